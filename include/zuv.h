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
    CODE_ASCII = 0x000,  /* only 7-bit bytes and no escape sequence */
    CODE_JIS = 0x002,    /* 7-bit JIS: escape sequences or SO seen */
    CODE_EUC = 0x010,    /* EUC-JP */
    CODE_DEC = 0x020,    /* DEC Kanji (reported only with extended on) */
    CODE_SJIS = 0x040,   /* Shift_JIS */
    CODE_JIS8 = 0x080,   /* JIS with 8-bit half-width kana */
    CODE_UNKNOWN = 0x100 /* 8-bit bytes that fit no encoding */
};

/* Errors of the bounded functions. */
#define ZUV_E_SPACE (-2) /* the output did not fit; see out_len */
#define ZUV_E_ARG (-3)   /* a null out_len, or a null out with a size */

/*
 * Converts the NUL-terminated text `in` (a byte 0xFF also ends it) from the
 * encoding `in_name` to `out_name`, writing the result and a terminating NUL
 * to `out`.  extended: detection also accepts DEC Kanji, EUC SS3 and C1
 * bytes, and Shift_JIS user-defined leads.  no_kana: detection assumes the
 * text has no half-width kana.  substitute: supplementary-plane characters
 * become a white square and invalid kana a middle dot.  Options below 0
 * count as 0, above 1 as 1.
 *
 * No output size is passed: `out` must hold 9 * strlen(in) + 1 bytes, which
 * always suffices (ordinary text needs far less).  Bytes of that room past
 * the terminating NUL may be overwritten.  Use ZUV_convert for a bounded
 * buffer.
 *
 * Returns the result code of the text.  -1 is reserved for a failed
 * allocation; this implementation keeps all its working memory on the
 * call's stack and never returns it.  Concurrent calls are safe.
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
 * NUL or 0xFF byte before it.  At most out_size bytes are written (bytes
 * past the terminating NUL may be among them); when out_size > 0 the output
 * is always NUL-terminated.  *out_len receives the
 * full length of the output (without the NUL) even when it did not fit, so
 * out = NULL, out_size = 0 measures.  Returns the result code, -1 when
 * working memory cannot be allocated, ZUV_E_SPACE when the output and its
 * NUL did not fit (always so for out_size 0), ZUV_E_ARG for a null out_len or a null out with
 * out_size > 0.  A null name behaves as an unknown name.
 */
ZUV_API int ZUV_CALL ZUV_convert(char *out, size_t out_size, size_t *out_len, const char *out_name,
                                 const char *in, size_t in_len, const char *in_name, int extended,
                                 int no_kana, int substitute);

/* ZUV_check on a text of explicit length (ending as for ZUV_convert). */
ZUV_API int ZUV_CALL ZUV_detect(const char *text, size_t len, int extended);

#ifdef __cplusplus
}
#endif

#endif /* ZUV_H */
