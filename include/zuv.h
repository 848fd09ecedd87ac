/*
 * zuv - conversion and detection of Japanese text between the byte
 * encodings of the JIS character sets (EUC-JP, Shift_JIS, DEC Kanji and the
 * 7-bit/8-bit JIS forms).  Plain C interface, usable from C89 and C++.
 *
 * Encoding names (upper or lower case):
 *   input:  "AUTO" (detect), "SJIS", "DEC", "JIS", "JIS8", "JISI";
 *           any other name, "EUC" included, means "AUTO".
 *   output: "EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI".  A name that
 *           begins with "JIS" is a JIS output ("JIS8..." and "JISI..." the
 *           8-bit and ESC ( I kana forms); any other name means "EUC".
 *           The two characters after the stem may choose the kanji-in and
 *           kanji-out escape sequences: {B,@,+} then {B,J,H}, e.g. "JISBB"
 *           for ESC $ B / ESC ( B, "JIS8@J", "JISI+H"; other characters
 *           choose nothing.  The choice stays in force for later calls
 *           until another call makes a new one; the initial pair is
 *           ESC $ B / ESC ( J.
 */
#ifndef ZUV_H
#define ZUV_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(ZUV_BUILDING_DLL)
#define ZUV_API __declspec(dllexport)
#elif defined(ZUV_STATIC)
#define ZUV_API
#else
#define ZUV_API __declspec(dllimport)
#endif
#define ZUV_CALL __cdecl
#else
#if defined(ZUV_BUILDING_DLL) && defined(__GNUC__)
#define ZUV_API __attribute__((visibility("default")))
#else
#define ZUV_API
#endif
#define ZUV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: the encoding a text was taken to be in. */
enum {
    CODE_ASCII = 0x000,   /* only 7-bit bytes and no escape sequence */
    CODE_JIS = 0x002,     /* 7-bit JIS: escape sequences or SO seen */
    CODE_EUC = 0x010,     /* EUC-JP */
    CODE_DEC = 0x020,     /* DEC Kanji (reported only with extended on) */
    CODE_SJIS = 0x040,    /* Shift_JIS */
    CODE_JIS8 = 0x080,    /* JIS with 8-bit half-width kana */
    CODE_UNKNOWN = 0x100, /* 8-bit bytes that fit no encoding */
    CODE_UTF8 = 0x200,    /* UTF-8: input named so, or found by UTF-8 detection */
    CODE_UTF16LE = 0x400, /* UTF-16LE: input named so, or found by its byte order mark */
    CODE_UTF16BE = 0x800  /* UTF-16BE: the same, big-endian */
};

/* Errors of the bounded functions. */
#define ZUV_E_SPACE (-2)    /* the output did not fit; see out_len */
#define ZUV_E_ARG (-3)      /* a null out_len, or a null out with a size */
#define ZUV_E_UNMAPPED (-4) /* ZUV_UNMAPPED_ERROR: a character without a form stopped it */

/*
 * Converts the NUL-terminated text `in` (a byte 0xFF also ends it) from the
 * encoding `in_name` to `out_name`, writing the result and a terminating NUL
 * to `out`, and nothing else.  extended: detection also accepts DEC Kanji,
 * EUC SS3 and C1 bytes, and Shift_JIS user-defined leads.  no_kana:
 * detection assumes the text has no half-width kana.  substitute:
 * supplementary-plane characters become a white square and invalid kana a
 * middle dot.  Options below 0 count as 0, above 1 as 1.  `in` and `out`
 * must not overlap.
 *
 * No output size is passed: `out` must hold 9 * strlen(in) + 1 bytes, which
 * always suffices (ordinary text needs far less: a buffer sized for the
 * actual output and its NUL is enough).  For malformed input the output can
 * hold NUL bytes, so its length is not strlen(out): use ZUV_convert, which
 * reports it, and for a bounded buffer.
 *
 * Returns the result code of the text, ZUV_E_ARG for a null `out` (a null
 * `in` is an empty text).  -1 is reserved for a failed allocation; this
 * implementation keeps all its working memory on the call's stack and never
 * returns it.  Concurrent calls are safe.
 */
ZUV_API int ZUV_CALL ZUV_filter(char *out, const char *out_name, const char *in,
                                const char *in_name, int extended, int no_kana, int substitute);

/*
 * The encoding the NUL-terminated text (a byte 0xFF also ends it) is taken
 * to be in: one of the CODE_ values.  extended as for ZUV_filter.
 * Re-entrant; stops reading once no encoding fits.
 */
ZUV_API int ZUV_CALL ZUV_check(const char *text, int extended);

/*
 * ZUV_filter with explicit sizes.  The text ends at in_len or at the first
 * NUL or 0xFF byte before it, and nothing past that byte is read (so in_len
 * may be larger than the text, up to SIZE_MAX, when a terminator ends it).
 * At most out_size bytes are written: the output, or as much of it as fits
 * before a terminating NUL, and that NUL (when out_size > 0), nothing after
 * it.  *out_len receives the full length of the output (without the NUL)
 * even when it did not fit, so out = NULL, out_size = 0 measures.  Returns
 * the result code, ZUV_E_SPACE when the output and its NUL did not fit
 * (always so for out_size 0), ZUV_E_ARG for a null out_len or a null out
 * with out_size > 0.  A null name behaves as an unknown name.  `in` and
 * `out` must not overlap.
 */
ZUV_API int ZUV_CALL ZUV_convert(char *out, size_t out_size, size_t *out_len, const char *out_name,
                                 const char *in, size_t in_len, const char *in_name, int extended,
                                 int no_kana, int substitute);

/* ZUV_check on a text of explicit length (ending as for ZUV_convert). */
ZUV_API int ZUV_CALL ZUV_detect(const char *text, size_t len, int extended);

/*
 * 1 when `name` is an encoding name whose every character means something:
 * for input (output = 0) AUTO, EUC, SJIS, DEC, JIS, JIS8, JISI; for output
 * EUC, SJIS, DEC, JIS, JIS8, JISI, and JIS, JIS8, JISI followed by a valid
 * pair of sequence characters ({B,@,+} then {B,J,H}); letter case of the
 * stem ignored.  0 for any other name, which the functions above take by
 * their fallback ("AUTO", "EUC", or a JIS output whose extra characters
 * choose nothing), and for NULL.
 */
ZUV_API int ZUV_CALL ZUV_name_known(const char *name, int output);

/*
 * Streaming conversion: the text comes in chunks of any size and gives
 * exactly the bytes and the result code of ZUV_convert (ZUV_stream_open) or
 * ZUV_convert_opt (ZUV_stream_open_opt) on the whole text, however it is
 * split, in bounded memory and without allocating per chunk (but for UTF-8
 * detection, which a stream without ZUV_STREAM_REREAD may decide on the
 * first 8 KiB: see below).
 *
 *   zuv_stream *s = ZUV_stream_open("SJIS", "AUTO", 0, 0, 0, 0, 0);
 *   for each chunk (in, n):
 *       while (n) {
 *           size_t used, len;
 *           int rc = ZUV_stream_feed(s, in, n, &used, out, sizeof out, &len);
 *           write out[0, len); in += used; n -= used;
 *           (rc is ZUV_OK, or ZUV_E_SPACE when the output filled up first)
 *       }
 *   do { rc = ZUV_stream_finish(s, out, sizeof out, &len); write out[0, len); }
 *   while (rc == ZUV_E_SPACE);          -- rc is then the result code
 *   ZUV_stream_close(s);
 *
 * Lines.  Detection decides a line at a time and needs a line whole before
 * its first byte can be decoded, as long as the text's encoding is still
 * open.  Lines of up to 64 KiB are gathered whole; a longer one is decoded
 * as it comes when the text is settled, or while it is 7-bit.  Otherwise it
 * is held, up to `hold_limit` bytes (0: 64 MiB), past which its reading is
 * decided on what has come (ZUV_stream_info tells where) and the output may
 * then differ from ZUV_convert's.  With ZUV_STREAM_REREAD the caller can
 * instead feed such a line again: the line is only scanned, and the call
 * that reaches its end returns ZUV_REREAD; the caller then feeds the text
 * again from the offset that ZUV_stream_info gives (reading it twice, as a
 * file can be, rather than holding it).
 */
typedef struct zuv_stream zuv_stream;

#define ZUV_OK 0
#define ZUV_REREAD 1 /* feed again from zuv_stream_info.offset */
#define ZUV_STREAM_REREAD 0x1u
#define ZUV_STREAM_CHECK 0x2u /* only detect, as ZUV_check: no output; names ignored */
#define ZUV_STREAM_END_ASCII                                                                       \
    0x4u /* JIS output ends in the single-byte set: SI or the                                      \
            kanji-out sequence is added at the end when needed */

/* Output room with which every ZUV_stream_feed and ZUV_stream_finish call
 * makes progress (about 800 KiB). */
#define ZUV_STREAM_MIN_ROOM ((size_t)11 * (8192 + 65536) + 16)

typedef struct zuv_stream_info {
    unsigned long long offset;     /* text offset of the next byte the stream expects */
    unsigned long long end_at;     /* where a NUL or 0xFF ended the text, when `ended` */
    unsigned long long decided_at; /* where a line too long to hold was decided, when `decided` */
    int ended;                     /* a NUL or 0xFF ended the text */
    int decided;                   /* a line was decided on its first hold_limit bytes */
    int result;                    /* the result code, once ZUV_stream_finish is done */
    int answered;                  /* ZUV_STREAM_CHECK: the answer is final, the rest of
                                      the text need not be fed */
    unsigned long long replaced;   /* characters written as replacements (zuv_options) */
    unsigned long long first_replaced; /* text offset of the first of them */
    int stopped;                       /* ZUV_UNMAPPED_ERROR stopped the text at first_replaced */
    unsigned long long unwritable;     /* supplementary characters Shift_JIS output cannot
                                          hold, written as FC FC */
} zuv_stream_info;

/* Opens a conversion, as ZUV_convert takes its names and options, with its
 * reading of lines that no encoding fits (and the defaults of zuv_options
 * for the rest, UTF-8 detection included: see ZUV_stream_open_opt); flags 0,
 * ZUV_STREAM_REREAD, or ZUV_STREAM_CHECK for ZUV_check's answer on a text
 * fed in chunks (only `extended` counts then; finish gives the answer).  NULL when memory cannot be
 * allocated (about 100 KiB and the held lines). */
ZUV_API zuv_stream *ZUV_CALL ZUV_stream_open(const char *out_name, const char *in_name,
                                             int extended, int no_kana, int substitute,
                                             unsigned flags, size_t hold_limit);

/*
 * UTF-8 and the options beyond the legacy three.
 *
 * "UTF-8" and "UTF8" (either case) name UTF-8 as input and as output in
 * every function.  Unicode comes in through mapping tables of the JIS X 0208
 * and JIS X 0212 cells and the kana, in one of two profiles:
 *   ZUV_PROFILE_WHATWG  the WHATWG Encoding Standard (index jis0208 with NEC
 *                       row 13 and the IBM extensions, index jis0212, and its
 *                       decoders' and encoders' rules), as browsers and
 *                       Windows (CP932) read Japanese text;
 *   ZUV_PROFILE_JIS     plain JIS X 0208 / JIS X 0212, as Unix tools and
 *                       Python's euc_jp / shift_jis / iso2022_jp_1 read it.
 * From Unicode, each profile's encoder also takes the other profile's code
 * point of the six JIS X 0208 cells where the two differ (U+301C and
 * U+FF5E, U+2016 and U+2225, U+2212 and U+FF0D, U+00A2 and U+FFE0, U+00A3
 * and U+FFE1, U+00AC and U+FFE2), one way (decoding gives the profile's
 * own), as Python's cp932 does; and ZUV_PROFILE_WHATWG writes a character
 * JIS X 0208 lacks in JIS X 0212 where the output holds it: EUC-JP (8F),
 * DEC Kanji, zuv's JIS forms and ISO-2022-JP-1 (ESC $ ( D); not Shift_JIS,
 * not the ISO-2022-JP labels (RFC 1468) nor CP5022x.  ZUV_PROFILE_STRICT,
 * added to the profile (ZUV_PROFILE_WHATWG | ZUV_PROFILE_STRICT), keeps
 * the profile's standard encoder without either; the functions without
 * zuv_options always do.  Into the JIS forms U+00A5 and U+203E are
 * ESC ( J 5C and 7E (ESC ( B before the next ASCII), as iconv and Python's
 * iso2022_jp write them; into EUC-JP and Shift_JIS, 5C and 7E.
 * Invalid input becomes U+FFFD (one per error) in UTF-8 output.
 *
 * Best fit.  In these functions and ZUV_stream_open_opt, a line that an
 * encoding cannot read does not rule it out at once: each keeps a count of
 * such lines and stays while it is within one line of the fewest (lines
 * are held meanwhile, as for a tie).  The one with the fewest wins (ties:
 * the fewest sequences in the held lines that give no character, invalid
 * or in a cell the profile leaves empty, then EUC-JP, Shift_JIS, JIS8,
 * DEC Kanji; JIS8 first in text with escape sequences); one that reads
 * every line only by taking C1 bytes gives way to one that missed a line
 * with no more such sequences.  One that missed lines is then read
 * exactly from the held lines on, each invalid sequence one character
 * written as `unmapped` says, unless they are more than half of those
 * lines' high bytes (the text is then UNKNOWN).  Text
 * that one encoding reads whole reads as before.  Once a text is settled,
 * a later invalid sequence reads as in the settled encoding: one U+FFFD
 * into UTF-8.
 *
 * A character with no form in a legacy output, and invalid UTF-8 input, is
 * written as `unmapped` says: ZUV_UNMAPPED_GETA (the geta mark, the
 * default), ZUV_UNMAPPED_QUESTION ('?'), ZUV_UNMAPPED_NCR ("&#N;"),
 * ZUV_UNMAPPED_DROP, which leaves it out (counted as a replacement all the
 * same, as iconv -c leaves it out), or ZUV_UNMAPPED_ERROR, which stops the
 * conversion there (ZUV_E_UNMAPPED).  Into UTF-8 an invalid sequence is
 * U+FFFD but with ZUV_UNMAPPED_DROP and ZUV_UNMAPPED_ERROR.
 *
 * With detect_utf8, AUTO input is taken to be UTF-8 when the text starts
 * with a UTF-8 byte order mark (which is skipped), or when all of it is
 * valid UTF-8 with a multi-byte sequence (its last sequence may be cut
 * short by the end of the text).  ZUV_convert_opt and ZUV_detect_opt see
 * the whole text.  A stream decides at or after the first line with a byte
 * above 0x7F outside a 7-bit shift mode (the lines before it read as in
 * the legacy forms): it holds the lines from there on while they are valid
 * UTF-8 and takes UTF-8 when they fill 8 KiB, when a line longer than
 * 64 KiB is valid too, or at the end of the text; a stream opened with
 * ZUV_STREAM_REREAD instead only scans the rest of the text for UTF-8 and
 * then asks for the text again from the first held line (ZUV_REREAD), so
 * that it reads as ZUV_convert_opt would.  AUTO input is also taken to be
 * UTF-16 when the text starts with a UTF-16 byte order mark (FF FE
 * little-endian, FE FF big-endian; the result CODE_UTF16LE or
 * CODE_UTF16BE), in these functions and ZUV_stream_open_opt (a stream
 * whose first chunk is that one byte waits for the next); a text without
 * one is never taken for UTF-16.
 * The functions above never detect UTF-8.
 */
#define ZUV_PROFILE_WHATWG 0
#define ZUV_PROFILE_JIS 1
#define ZUV_PROFILE_STRICT 0x100
#define ZUV_UNMAPPED_GETA 0
#define ZUV_UNMAPPED_QUESTION 1
#define ZUV_UNMAPPED_NCR 2
#define ZUV_UNMAPPED_ERROR 3
#define ZUV_UNMAPPED_DROP 4

typedef struct zuv_options {
    int extended, no_kana, substitute; /* as for ZUV_convert */
    int profile;                       /* ZUV_PROFILE_ */
    int unmapped;                      /* ZUV_UNMAPPED_ */
    int detect_utf8;                   /* AUTO input also tells UTF-8 */
} zuv_options;
/* The defaults of the functions that take zuv_options (and of a NULL one). */
#define ZUV_OPTIONS_DEFAULT                                                                        \
    { 0, 0, 0, ZUV_PROFILE_WHATWG, ZUV_UNMAPPED_GETA, 1 }

typedef struct zuv_report {
    unsigned long long replaced;       /* characters written as replacements */
    unsigned long long first_replaced; /* text offset of the first of them */
    int stopped;                       /* ZUV_UNMAPPED_ERROR stopped the text there */
    unsigned long long unwritable;     /* supplementary characters written as FC FC in
                                          Shift_JIS output, which cannot hold them */
} zuv_report;

/* ZUV_convert with zuv_options (NULL: ZUV_OPTIONS_DEFAULT); `report`, when
 * not NULL, tells what was replaced.  Also returns ZUV_E_UNMAPPED, having
 * written the output up to the character that stopped it. */
ZUV_API int ZUV_CALL ZUV_convert_opt(char *out, size_t out_size, size_t *out_len,
                                     const char *out_name, const char *in, size_t in_len,
                                     const char *in_name, const zuv_options *opt,
                                     zuv_report *report);

/*
 * The report with the span of the first replacement: first_replaced and
 * first_length are the text offset and the length of the bytes that made
 * it, the invalid sequence or the character without a form in the output
 * (with ZUV_UNMAPPED_ERROR, the one that stopped the text); first_length is
 * 0 when nothing was replaced.  first_kind says what that first one was:
 * ZUV_REPLACED_INVALID, a sequence the input encoding does not hold (a
 * cell its profile leaves empty included), or ZUV_REPLACED_UNMAPPABLE, a
 * valid character the output encoding cannot hold; 0 when nothing was
 * replaced.  zuv_report and zuv_stream_info keep their size; this form
 * begins with its own: the caller sets `size` to sizeof(zuv_report_ex),
 * and the library fills the fields it knows and sets `size` to the bytes
 * it filled, so that a later version may add fields at the end and a
 * caller can tell which it got.  A caller built with the first version
 * (size ZUV_REPORT_EX_SIZE_1, up to `unwritable`) gets those fields only;
 * a `size` below that is ZUV_E_ARG.
 *
 *   zuv_report_ex r = ZUV_REPORT_EX_INIT;
 *   rc = ZUV_convert_ex(out, size, &len, "UTF-8", in, n, "SJIS", &opt, &r);
 *   if (r.replaced) the first: in[r.first_replaced, r.first_replaced + r.first_length)
 */
typedef struct zuv_report_ex {
    size_t size;                       /* sizeof(zuv_report_ex), set by the caller */
    unsigned long long replaced;       /* as in zuv_report */
    unsigned long long first_replaced; /* text offset of the first replacement */
    unsigned long long first_length;   /* bytes of input that made it */
    int stopped;
    unsigned long long unwritable;
    int first_kind; /* ZUV_REPLACED_ (added after the first version) */
} zuv_report_ex;
#define ZUV_REPORT_EX_INIT                                                                         \
    { sizeof(zuv_report_ex), 0, 0, 0, 0, 0, 0 }
#define ZUV_REPORT_EX_SIZE_1 offsetof(zuv_report_ex, first_kind)
#define ZUV_REPLACED_INVALID 1
#define ZUV_REPLACED_UNMAPPABLE 2

/* ZUV_convert_opt with the report in zuv_report_ex's form (NULL: none);
 * also ZUV_E_ARG for a report whose size is too small, then writing
 * nothing. */
ZUV_API int ZUV_CALL ZUV_convert_ex(char *out, size_t out_size, size_t *out_len,
                                    const char *out_name, const char *in, size_t in_len,
                                    const char *in_name, const zuv_options *opt,
                                    zuv_report_ex *report);

/* Bytes of output ZUV_convert_utf16 may need for a text of n bytes: a code
 * unit an input byte at the most, and 16 bytes of slack. */
#define ZUV_UTF16_BOUND(n) (2 * (size_t)(n) + 16)

/* ZUV_convert_ex into UTF-16 in the machine's byte order, which no output
 * name selects: for hosts whose strings are UTF-16 or UCS-2.  `out` must
 * hold ZUV_UTF16_BOUND(in_len) bytes; with a smaller out_size nothing is
 * converted, *out_len is that bound and the result ZUV_E_SPACE.  *out_len:
 * the bytes written, no terminator; a conversion that ZUV_UNMAPPED_ERROR
 * stops may also have written over bytes of out past them, within the
 * bound (the room the rest of the text would have taken).  As in
 * ZUV_convert_opt, the text ends at its first NUL or 0xFF byte unless its
 * input name names it exactly (see Names).  The output is that of the name
 * "UTF-16LE" or "UTF-16BE", whichever the machine's order is.  ZUV_E_ARG
 * for a null out or out_len, or a report whose size is too small. */
ZUV_API int ZUV_CALL ZUV_convert_utf16(void *out, size_t out_size, size_t *out_len, const char *in,
                                       size_t in_len, const char *in_name, const zuv_options *opt,
                                       zuv_report_ex *report);

/* The encoding ZUV_convert_opt with the same options takes the text to be
 * in (only extended, no_kana and detect_utf8 count), which may differ from
 * ZUV_detect's: a tie between EUC-JP and Shift_JIS reads as EUC-JP, and a
 * text with a line no encoding fits reads as the one that fits best. */
ZUV_API int ZUV_CALL ZUV_detect_opt(const char *text, size_t len, const zuv_options *opt);

/* ZUV_stream_open with zuv_options (NULL: ZUV_OPTIONS_DEFAULT): the output
 * of ZUV_convert_opt with the same options.  ZUV_stream_open takes the
 * defaults for the other options, UTF-8 detection included. */
ZUV_API zuv_stream *ZUV_CALL ZUV_stream_open_opt(const char *out_name, const char *in_name,
                                                 const zuv_options *opt, unsigned flags,
                                                 size_t hold_limit);

/* Takes the next chunk of the text.  *in_used: how much of it was taken;
 * *out_len: how many bytes were written to out (at most out_size, no NUL).
 * Returns ZUV_OK when the whole chunk was taken, ZUV_E_SPACE when the output
 * filled up first (feed the rest again), ZUV_REREAD (see above), ZUV_E_ARG
 * for null arguments or a stream already finished. */
ZUV_API int ZUV_CALL ZUV_stream_feed(zuv_stream *s, const char *in, size_t in_len, size_t *in_used,
                                     char *out, size_t out_size, size_t *out_len);

/* Ends the text: writes what is left.  Returns the result code (as
 * ZUV_convert's), ZUV_E_SPACE when the output filled up first (call again),
 * ZUV_REREAD (see above; then feed and finish again), ZUV_E_ARG for null
 * arguments or a text that was not fed again after ZUV_REREAD.  Once done,
 * further calls return the result code and write nothing. */
ZUV_API int ZUV_CALL ZUV_stream_finish(zuv_stream *s, char *out, size_t out_size, size_t *out_len);

/* Output room with which feeding the next in_len bytes takes them all; at
 * least ZUV_STREAM_MIN_ROOM guarantees progress. */
ZUV_API size_t ZUV_CALL ZUV_stream_room(const zuv_stream *s, size_t in_len);

/* Where the stream stands; ZUV_E_ARG for null arguments. */
ZUV_API int ZUV_CALL ZUV_stream_info(const zuv_stream *s, zuv_stream_info *info);

/* What the stream has replaced in the output written so far (once it is
 * finished, what ZUV_convert_ex reports on the whole text): the fields of
 * zuv_stream_info on replacements, and the first one's length.  ZUV_E_ARG
 * for null arguments or a report whose size is too small. */
ZUV_API int ZUV_CALL ZUV_stream_report(const zuv_stream *s, zuv_report_ex *report);

/* Frees the stream; NULL is ignored. */
ZUV_API void ZUV_CALL ZUV_stream_close(zuv_stream *s);

/*
 * One text through a stream, from its first byte to its result: the loop
 * of feeds, finishes, ZUV_E_SPACE and ZUV_REREAD that every reader of a file
 * or a pipe needs, written once.
 *
 *   read   puts up to `size` bytes of the text from `offset` on into `buf`
 *          and returns how many (0 at the end of the text), or -1, which
 *          stops the pump (ZUV_E_IO).  Offsets run on from 0 by what was
 *          returned (from the stream's offset: 0 for a new stream); only
 *          a stream opened with ZUV_STREAM_REREAD is asked for an earlier
 *          offset again.  A reader that cannot seek ignores
 *          the offset (and opens its stream without ZUV_STREAM_REREAD).
 *   write  takes the `len` bytes of output at `data` (the room it gave last;
 *          NULL and 0 on the first call) and returns the room for the next
 *          output, at least ZUV_STREAM_MIN_ROOM bytes, with its size in
 *          *room; NULL stops the pump (ZUV_E_IO).  It is called for the
 *          first room and after every feed and finish of the stream, with
 *          len 0 when that wrote nothing, so that what ZUV_stream_info says
 *          (the end of the text, a line decided early) can be acted on in
 *          order with the output.  NULL for a ZUV_STREAM_CHECK stream,
 *          which writes nothing.
 *   in     the read buffer, `in_size` bytes (at least 1).
 *
 * Reading stops where the text ends: at the end of the input, at a NUL or
 * 0xFF that ended the text (read again if a line held across it is asked
 * for again), at a character that stopped the conversion
 * (ZUV_UNMAPPED_ERROR), or once a check's answer is final.  Returns what
 * ZUV_stream_finish returns at last (the result code, or ZUV_E_UNMAPPED),
 * ZUV_E_IO when a callback stopped it, ZUV_E_ARG for a null stream, pump or
 * buffer, a missing callback, or a room below ZUV_STREAM_MIN_ROOM.  The pump's results
 * say how far the text was read and which byte ended it.
 */
#define ZUV_E_IO (-5) /* ZUV_stream_pump: a read or write callback failed */

typedef struct zuv_pump {
    void *ctx; /* passed to the callbacks */
    long long(ZUV_CALL *read)(void *ctx, unsigned long long offset, char *buf, size_t size);
    char *(ZUV_CALL *write)(void *ctx, char *data, size_t len, size_t *room);
    char *in;
    size_t in_size;
    /* Set by ZUV_stream_pump: */
    unsigned long long read_to; /* text offset past the last byte read */
    int end_byte;               /* the byte that ended the text early (0x00 or
                                   0xFF), or -1 */
} zuv_pump;

ZUV_API int ZUV_CALL ZUV_stream_pump(zuv_stream *s, zuv_pump *p);

/*
 * Pieces of one text converted at once, on several threads.  Once a stream
 * opened by ZUV_stream_open_opt has settled the text's reading (it detects
 * no more, holds nothing and waits for no answer on UTF-8) and has been fed
 * up to the end of a line (a line feed), ZUV_stream_fork gives a new stream
 * that converts the text from offset `at` on, `at` being also the start of
 * a line, as s would if the text up to there left s's state as it is now.
 * With ZUV_FORK_LAST the piece runs to the end of the text and its finish
 * ends it as s's would; otherwise its finish writes what it was fed and
 * leaves the end to a later piece.  Its replacements (zuv_stream_info) are
 * the piece's own, at text offsets.  A piece finished without
 * ZUV_FORK_LAST forks like a stream just fed.  NULL when s is not so, or
 * memory cannot be had.
 *
 * ZUV_stream_follows is 1 when `next`, a fork, began where `prev` stands
 * (after prev's finish, for a piece) and in the state it is in, so that
 * their outputs joined are what one stream gives on both pieces; 0 when not
 * (then convert next's piece again, from a fork of prev).  The pieces, each
 * following the one before, give the bytes of one stream; the last one's
 * result code is the text's.
 */
#define ZUV_FORK_LAST 0x1u
ZUV_API zuv_stream *ZUV_CALL ZUV_stream_fork(const zuv_stream *s, unsigned long long at,
                                             unsigned flags);
ZUV_API int ZUV_CALL ZUV_stream_follows(const zuv_stream *prev, const zuv_stream *next);

/*
 * Names.  The functions that take zuv_options and the stream take zuv's own
 * names above (with their rules: "EUC" reads as AUTO; "SJIS", "DEC", "JIS8"
 * detect until a line with 8-bit bytes decides) and the labels other
 * software gives the same encodings: Shift_JIS, SHIFT-JIS, csShiftJIS,
 * MS_Kanji, x-sjis, CP932, MS932, Windows-31J; EUC-JP, eucJP, x-euc-jp,
 * csEUCPkdFmtJapanese; ISO-2022-JP, csISO2022JP (output: ESC $ B and
 * ESC ( B, and as RFC 1468 has no half-width kana, they are written
 * full-width, one to one, as the WHATWG encoder does, or with
 * ZUV_PROFILE_STRICT from Unicode unmappable; zuv's JIS, JISI and JIS8
 * keep their kana forms); the UTF-8 labels; and the names iconv takes for the same
 * encodings: UJIS, EUC-JP-MS, EUCJP-MS, eucJP-win, eucJP-open, CP51932
 * (EUC-JP); SJIS-WIN, SJIS-open, IBM-943, IBM943, CP943C (CP932);
 * ISO2022JP, ISO-2022-JP-1 (ISO-2022-JP); the Windows code pages CP50220
 * (ISO-2022-JP), CP50221 (kana after ESC ( I) and CP50222 (kana with SO
 * and SI), read as ISO-2022-JP; ISO-2022-JP-JIS8, the name
 * results give JIS with 8-bit kana; and ASCII, US-ASCII and ANSI_X3.4-1968
 * (src/unicode/README.md lists where iconv's tables for them differ).  As
 * input the ASCII names read each byte above 0x7F as invalid, the result
 * CODE_ASCII.  As output (only in these functions and the stream) every
 * character above U+007F is unmappable, as in iconv -t ASCII: '?' for
 * ZUV_UNMAPPED_GETA too (the geta mark is no ASCII), "&#N;", left out, or
 * the stop, first_kind ZUV_REPLACED_UNMAPPABLE; an invalid input sequence
 * is still ZUV_REPLACED_INVALID, its U+FFFD written the same way.  A name
 * may end in iconv's suffixes:
 * on an output name "//TRANSLIT" asks for a replacement (`unmapped` if it
 * is one, else ZUV_UNMAPPED_GETA) and "//IGNORE" for ZUV_UNMAPPED_DROP
 * (both: a replacement); on an input name they change nothing, as in
 * iconv; any other suffix is ZUV_E_NAME.  An input label names its
 * encoding exactly:
 * the text is read as that encoding, without detection (ESC and SO in
 * EUC-JP and Shift_JIS are characters, not shifts), and each invalid
 * sequence in it is one character written as `unmapped` says (ZUV_E_UNMAPPED
 * stops there).  Any other name is ZUV_E_NAME there (a NULL name is AUTO
 * and EUC).  ZUV_filter, ZUV_convert and ZUV_stream_open keep the fallbacks
 * described at the top.
 *
 * UTF-16, only by label and only in these functions: "UTF-16LE",
 * "UTF-16BE" and "UTF-16" (also "UTF16LE", "UTF16BE", "UTF16").  As input
 * "UTF-16" reads the order of a byte order mark, which it drops, and
 * little-endian without one; the other two keep a mark as U+FEFF.  As
 * output "UTF-16" writes a byte order mark before the first character (an
 * empty text stays empty) and then little-endian, as iconv and Python's
 * codecs do on little-endian machines, on every machine.  Each unpaired
 * surrogate is one replacement, and so is what the end of the text cuts
 * (half a code unit, a high surrogate, or both); characters above U+FFFF
 * are written as surrogate pairs.
 *
 * The end of a text.  Read by zuv's own names ("SJIS", "EUC", "JIS",
 * "UTF-8" too in ZUV_filter and ZUV_convert) or AUTO, a text ends at its
 * first NUL or 0xFF byte, as described above.  Named exactly in these
 * functions and the stream (a label, a Unicode name, or UTF-16 found by its
 * byte order mark), it ends only at in_len and at ZUV_stream_finish: a NUL
 * is a character, converted like any other, and 0xFF an invalid sequence.
 */
#define ZUV_E_NAME (-6) /* an encoding name the _opt functions do not take */
#define ZUV_NAME_INPUT 0x1u
#define ZUV_NAME_OUTPUT 0x2u
#define ZUV_NAME_EXACT 0x4u /* as input, exactly that encoding: no detection */
#define ZUV_NAME_OWN 0x8u   /* zuv's own name, not a label */
#define ZUV_NAME_PAIR 0x10u /* a JIS output name that may take two sequence characters */

/* The i-th name of the table (NULL past the last), with its ZUV_NAME_ roles
 * in *roles when not NULL. */
ZUV_API const char *ZUV_CALL ZUV_name_at(size_t i, unsigned *roles);
/* What `name` is to the _opt functions and the stream: ZUV_NAME_ bits, 0 for
 * a name they do not take (JIS names with their pair included). */
ZUV_API unsigned ZUV_CALL ZUV_name_roles(const char *name);
/* The name of a result code: zuv's ("EUC", "SJIS", "UTF8", ...) or, with
 * `standard`, the one other software uses ("EUC-JP", "SHIFT_JIS",
 * "ISO-2022-JP", "ISO-2022-JP-JIS8", "DEC", "UTF-8", "ASCII", "UNKNOWN");
 * NULL for another value. */
ZUV_API const char *ZUV_CALL ZUV_code_name(int code, int standard);

#ifdef __cplusplus
}
#endif

#endif /* ZUV_H */
