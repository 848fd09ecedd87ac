/*
 * The tables of dll_test: ZUV_filter, ZUV_check, ZUV_detect and ZUV_convert
 * through the pointers dll_test looked up.
 */
#include <stdio.h>
#include <string.h>

#include "dll_test.h"
#include "zuv.h"

/* ---- ZUV_filter --------------------------------------------------------- */
/* Run in order: the kanji-in and kanji-out sequences chosen by a JIS output
 * name stay in force for later calls, so the JIS rows build on each other. */
static const struct filter_case filter_cases[] = {
    {"", "AUTO", "EUC", 0, 0, 0, "", CODE_ASCII},
    {"61 62 63 0A", "AUTO", "EUC", 0, 0, 0, "61 62 63 0A", CODE_ASCII},
    {"41 FF 42", "AUTO", "EUC", 0, 0, 0, "41", CODE_ASCII},

    /* A freshly loaded library starts with ESC $ B / ESC ( J. */
    {"B0 A1 0A", "AUTO", "JIS", 0, 0, 0, "1B 24 42 30 21 1B 28 4A 0A", CODE_EUC},
    {"B0 A1 B0 A1 0A", "AUTO", "JIS", 0, 0, 0, "1B 24 42 30 21 30 21 1B 28 4A 0A", CODE_EUC},
    {"B0 A1 20 B0 A1 0A", "AUTO", "JIS", 0, 0, 0,
     "1B 24 42 30 21 1B 28 4A 20 1B 24 42 30 21 1B 28 4A 0A", CODE_EUC},
    {"B0 A1", "AUTO", "JIS", 0, 0, 0, "1B 24 42 30 21", CODE_EUC},
    {"8E B1 0A", "AUTO", "JIS", 0, 0, 0, "0E 31 0F 0A", CODE_EUC},
    {"8E B1 0A", "AUTO", "JISI", 0, 0, 0, "1B 28 49 31 1B 28 4A 0A", CODE_EUC},
    {"8E B1 0A", "AUTO", "JIS8", 0, 0, 0, "B1 0A", CODE_EUC},
    {"8E B1 B0 A1 0A", "AUTO", "JIS", 0, 0, 0, "0E 31 0F 1B 24 42 30 21 1B 28 4A 0A", CODE_EUC},
    {"8F B0 A1 0A", "AUTO", "JIS", 1, 0, 0, "1B 24 28 44 30 21 1B 28 4A 0A", CODE_EUC},
    {"8F B0 A1 0A", "AUTO", "JIS", 1, 0, 1, "1B 24 42 22 22 1B 28 4A 0A", CODE_EUC},
    /* JIS@B chooses ESC $ @ / ESC ( B, and plain JIS keeps them. */
    {"B0 A1 0A", "AUTO", "JIS@B", 0, 0, 0, "1B 24 40 30 21 1B 28 42 0A", CODE_EUC},
    {"B0 A1 0A", "AUTO", "JIS", 0, 0, 0, "1B 24 40 30 21 1B 28 42 0A", CODE_EUC},
    {"8E B1 0A", "AUTO", "JISI", 0, 0, 0, "1B 28 49 31 1B 28 42 0A", CODE_EUC},
    /* Invalid pairs change nothing. */
    {"B0 A1 0A", "AUTO", "JISXY", 0, 0, 0, "1B 24 40 30 21 1B 28 42 0A", CODE_EUC},
    {"B0 A1 0A", "AUTO", "JISIHJ", 0, 0, 0, "1B 24 40 30 21 1B 28 42 0A", CODE_EUC},
    {"B0 A1 0A", "AUTO", "JIS+J", 0, 0, 0, "1B 26 40 1B 24 42 30 21 1B 28 4A 0A", CODE_EUC},
    {"B0 A1 0A", "AUTO", "JIS8BH", 0, 0, 0, "1B 24 42 30 21 1B 28 48 0A", CODE_EUC},
    {"B0 A1 0A", "AUTO", "JISBJ", 0, 0, 0, "1B 24 42 30 21 1B 28 4A 0A", CODE_EUC},

    /* Held lines: B0 A1 is EUC and two Shift_JIS kana alike. */
    {"B0 A1 0A", "AUTO", "SJIS", 0, 0, 0, "88 9F 0A", CODE_EUC},
    {"B0 A1 0A 88 9F 0A", "AUTO", "SJIS", 0, 0, 0, "B0 A1 0A 88 9F 0A", CODE_SJIS},
    {"B0 A1 0A 88 9F 0A", "AUTO", "EUC", 0, 0, 0, "8E B0 8E A1 0A B0 A1 0A", CODE_SJIS},

    /* Shift_JIS input and output. */
    {"88 9F 0A", "AUTO", "EUC", 0, 0, 0, "B0 A1 0A", CODE_SJIS},
    {"E0 40 0A", "AUTO", "EUC", 0, 0, 0, "DF A1 0A", CODE_SJIS},
    {"E0 40 0A", "AUTO", "SJIS", 0, 0, 0, "E0 40 0A", CODE_SJIS},
    {"EA A4 0A", "SJIS", "EUC", 0, 0, 0, "F4 A6 0A", CODE_SJIS},
    {"B1 0A", "AUTO", "EUC", 0, 0, 0, "8E B1 0A", CODE_SJIS},
    {"B1 0A", "AUTO", "JIS8", 0, 0, 0, "B1 0A", CODE_SJIS},
    {"B1 0A", "AUTO", "JIS", 0, 0, 0, "0E 31 0F 0A", CODE_SJIS},
    {"F0 40 0A", "SJIS", "EUC", 1, 0, 0, "8F A1 A1 0A", CODE_SJIS},
    {"F0 40 0A", "SJIS", "SJIS", 1, 0, 0, "F0 40 0A", CODE_SJIS},
    {"88 0A", "AUTO", "SJIS", 0, 0, 0, "88 0A", CODE_UNKNOWN},

    /* The supplementary plane in every output form. */
    {"8F B0 A1 0A", "AUTO", "EUC", 1, 0, 0, "8F B0 A1 0A", CODE_EUC},
    {"8F B0 A1 0A", "AUTO", "EUC", 1, 0, 5, "A2 A2 0A", CODE_EUC},
    {"8F B0 A1 0A", "AUTO", "SJIS", 1, 0, 0, "F7 9F 0A", CODE_EUC},
    {"8F B0 A1 0A", "AUTO", "DEC", 1, 0, 0, "B0 21 0A", CODE_EUC},
    {"F0 40 0A", "AUTO", "EUC", 1, 0, 0, "8F F0 C0 0A", CODE_DEC},

    /* DEC output: full-width kana, voiced marks merged. */
    {"B0 A1 0A", "AUTO", "DEC", 0, 0, 0, "B0 A1 0A", CODE_EUC},
    {"8E B6 8E DE 0A", "AUTO", "DEC", 0, 0, 0, "A5 AC 0A", CODE_EUC},
    {"8E B6 0A", "AUTO", "DEC", 0, 0, 0, "A5 AB 0A", CODE_EUC},
    {"8E CA 8E DF 0A", "AUTO", "DEC", 0, 0, 0, "A5 D1 0A", CODE_EUC},
    {"8E CA 8E DE 0A", "AUTO", "DEC", 0, 0, 0, "A5 D0 0A", CODE_EUC},
    {"8E B3 8E DE 0A", "AUTO", "DEC", 0, 0, 0, "A5 A6 A1 AB 0A", CODE_EUC},
    {"B1 0A", "AUTO", "DEC", 0, 0, 0, "A5 A2 0A", CODE_SJIS},
    /* A kana at the very end comes out before the NUL; the next call starts
     * with nothing held. */
    {"8E B1", "AUTO", "DEC", 0, 0, 0, "A5 A2", CODE_EUC},
    {"61 62 63", "AUTO", "DEC", 0, 0, 0, "61 62 63", CODE_ASCII},

    /* 7-bit JIS input. */
    {"61 62 63 1B 24 42 30 21 1B 28 42 0A", "JIS", "EUC", 0, 0, 0, "61 62 63 B0 A1 0A", CODE_JIS},
    {"61 62 63 1B 24 42 30 21 1B 28 42 0A", "AUTO", "SJIS", 0, 0, 0, "61 62 63 88 9F 0A", CODE_JIS},
    {"0E 31 0F 0A", "AUTO", "EUC", 0, 0, 0, "8E B1 0A", CODE_JIS},

    /* Names and options that fall back. */
    {"B0 A1 0A", "EUC", "EUC", 0, 0, 0, "B0 A1 0A", CODE_EUC},
    {"88 9F 0A", "AUTO", "BOGUS", 0, 0, 0, "B0 A1 0A", CODE_SJIS},
    {"B0 A1 0A", "AUTO", "EUC", -3, 0, 0, "B0 A1 0A", CODE_EUC},
};

/* Runs one row through ZUV_filter, passing the output name before the input name although the row
   lists the input name first. The call also carries over JIS sequences chosen by earlier calls, so
   a row's result can depend on what ran before it. main reuses this function for a single row
   after reloading the DLL. */
void run_filter_case(const struct filter_case *t) {
    /* unhex does not check the size of its buffer, so a row may spell at most MAX_BYTES bytes on
       either side. in has one byte more for the NUL added below. */
    char in[MAX_BYTES + 1], want[MAX_BYTES], out[9 * MAX_BYTES + 16];
    /* hex returns the buffer it was given, and one failure message can hold three such results, so
       each needs its own. */
    char h1[HEX_SIZE], h2[HEX_SIZE], h3[HEX_SIZE];
    const size_t in_len = unhex(t->in, in);
    const size_t want_len = unhex(t->out, want);
    /* The output may take up to nine bytes for each input byte, plus the NUL. For B0 A1 0A that is
       9 * 3 + 1 = 28, and for a full 64 bytes 577, still inside the 592 bytes of out. */
    const size_t bound = 9 * in_len + 1;
    const char *nul;
    size_t got_len;
    int code;
    /* ZUV_filter is given no length, so the text has to end in a NUL. */
    in[in_len] = 0;
    /* The fill holds no zero byte, so a NUL found later was written by the call, and a changed
       byte after it shows a write too far. */
    memset(out, 0x55, sizeof out);
    code = zuv.filter(out, t->out_name, in, t->in_name, t->extended, t->no_kana, t->substitute);
    /* The search stops at the bound instead of using strlen, because an output without a NUL would
       otherwise be read past the end of out. Without a NUL there is no length to compare, so the
       function returns early. */
    nul = memchr(out, 0, bound);
    if (!nul) {
        fail("filter %s %s->%s: no NUL within %u bytes", hex(in, in_len, h1), t->in_name,
             t->out_name, (unsigned)bound);
        return;
    }
    got_len = (size_t)(nul - out);
    /* Lengths are compared first, so memcmp runs only when both sides have want_len bytes. For 41
       FF 42 the NUL is found at index 1, which matches the single wanted byte 41. */
    if (got_len != want_len || memcmp(out, want, want_len) != 0 || code != t->code)
        fail("filter %s %s->%s ext=%d nokana=%d subst=%d: got %s (0x%X), want %s (0x%X)",
             hex(in, in_len, h1), t->in_name, t->out_name, t->extended, t->no_kana, t->substitute,
             hex(out, got_len, h2), code, hex(want, want_len, h3), t->code);
    /* Looks at the one byte after the NUL. The NUL lies below bound, so this index is at most 577
       and stays inside out. */
    if ((unsigned char)out[got_len + 1] != 0x55)
        fail("filter %s %s->%s wrote past its NUL", hex(in, in_len, h1), t->in_name, t->out_name);
}

/* ---- ZUV_check and ZUV_detect ------------------------------------------ */

struct check_case {
    const char *text; /* hex */
    int extended;
    /* The one result expected of both ZUV_check and ZUV_detect. */
    int code;
};

/* Several texts appear twice with only the extended flag changed, to pin down its effect: A1 41 0A
   goes from CODE_SJIS to CODE_DEC, and 80 0A from CODE_UNKNOWN to CODE_EUC. B1 0A and B1 B2 0A
   differ in that the first leaves B1 without a partner. */
static const struct check_case check_cases[] = {
    {"", 0, CODE_ASCII},
    {"61 62 63 0A", 0, CODE_ASCII},
    {"61 62 63 1B 24 42 30 21 1B 28 42", 0, CODE_JIS},
    {"0E 31 0F", 0, CODE_JIS},
    {"B0 A1 0A", 0, CODE_EUC},
    {"B1 B2 0A", 0, CODE_EUC},
    {"B1 0A", 0, CODE_SJIS},
    {"88 9F 0A", 0, CODE_SJIS},
    {"1B 28 4A B1 0A", 0, CODE_JIS8},
    {"A1 41 0A", 0, CODE_SJIS},
    {"A1 41 0A", 1, CODE_DEC},
    {"80 0A", 0, CODE_UNKNOWN},
    {"80 0A", 1, CODE_EUC},
    {"F0 40 0A", 0, CODE_UNKNOWN},
    {"F0 40 0A", 1, CODE_SJIS},
    /* Once no encoding fits, later lines are not looked at. */
    {"80 0A 88 9F 0A", 0, CODE_UNKNOWN},
    /* 0xFF ends the text. */
    {"41 FF 80 0A", 0, CODE_ASCII},
};

/* Gives the same bytes to both functions and wants the same code from each, so a row fails twice
   if both are wrong. */
static void run_check_case(const struct check_case *t) {
    char text[MAX_BYTES + 1], h[HEX_SIZE];
    const size_t n = unhex(t->text, text);
    int code;
    /* ZUV_check finds the end by this NUL. ZUV_detect gets n, which does not count it. */
    text[n] = 0;
    code = zuv.check(text, t->extended);
    if (code != t->code)
        fail("check %s ext=%d: got 0x%X, want 0x%X", hex(text, n, h), t->extended, code, t->code);
    code = zuv.detect(text, n, t->extended);
    if (code != t->code)
        fail("detect %s ext=%d: got 0x%X, want 0x%X", hex(text, n, h), t->extended, code, t->code);
}

/* Unlike check_case, a row here sets the length itself, so it can cut a text short or reach past a
   NUL inside it. */
struct detect_case {
    const char *text; /* hex */
    size_t len;       /* the length passed, at most the bytes given */
    int extended;
    int code;
};

/* The explicit length ends the text, as does a NUL or 0xFF before it. */
static const struct detect_case detect_cases[] = {
    {"88 9F 0A", 3, 0, CODE_SJIS},     {"88 9F 0A", 1, 0, CODE_UNKNOWN},
    {"B0 A1 88 9F", 2, 0, CODE_EUC},   {"B0 A1 88 9F", 4, 0, CODE_SJIS},
    {"41 00 80 0A", 4, 0, CODE_ASCII}, {"41 FF 80 0A", 4, 0, CODE_ASCII},
    {"80 0A", 0, 0, CODE_ASCII},
};

/* The text gets no NUL, so the length alone has to stop ZUV_detect. B0 A1 88 9F is CODE_EUC at
   length 2 and CODE_SJIS at length 4, where the second pair counts too. */
static void run_detect_case(const struct detect_case *t) {
    char text[MAX_BYTES], h[HEX_SIZE];
    /* n serves only the failure message. The call takes t->len, which must not exceed n, or bytes
       never set would be read. */
    const size_t n = unhex(t->text, text);
    const int code = zuv.detect(text, t->len, t->extended);
    if (code != t->code)
        fail("detect %s len=%u ext=%d: got 0x%X, want 0x%X", hex(text, n, h), (unsigned)t->len,
             t->extended, code, t->code);
}

/* ---- ZUV_convert --------------------------------------------------------- */

struct convert_case {
    const char *in; /* hex */
    const char *in_name, *out_name;
    int null_out; /* pass out = NULL */
    /* Counts the NUL: three bytes of output fit in 4, while 3 stores two of them and gives
       ZUV_E_SPACE. At most MAX_BYTES, the size of the runner's buffer. */
    size_t out_size;
    /* NULL skips the comparison. Rows with null_out need that, since the runner's buffer is then
       never handed to the call. */
    const char *stored; /* hex: what lands in out before its NUL */
    size_t out_len;     /* the full length reported */
    /* The encoding found, or ZUV_E_SPACE when the output and its NUL do not fit. */
    int code;
};

/* A short buffer is cut at a byte, not at a character: A5 A2 with a size of 2 leaves A5. The
   reported length stays that of the full output, as with JIS at size 6, which stores five bytes
   and reports 9. The plain JIS row expects ESC $ B / ESC ( J, the pair named by the JISBJ row
   before it and the last one chosen in filter_cases. */
static const struct convert_case convert_cases[] = {
    {"88 9F 0A", "AUTO", "EUC", 0, 16, "B0 A1 0A", 3, CODE_SJIS},
    {"88 9F 0A", "AUTO", "EUC", 0, 4, "B0 A1 0A", 3, CODE_SJIS},
    {"88 9F 0A", "AUTO", "EUC", 0, 3, "B0 A1", 3, ZUV_E_SPACE},
    {"88 9F 0A", "AUTO", "EUC", 0, 1, "", 3, ZUV_E_SPACE},
    {"88 9F 0A", "AUTO", "EUC", 1, 0, NULL, 3, ZUV_E_SPACE},
    /* Measuring: no room even for the NUL. */
    {"", "AUTO", "EUC", 1, 0, NULL, 0, ZUV_E_SPACE},
    {"88 9F 0A", NULL, NULL, 0, 16, "B0 A1 0A", 3, CODE_SJIS},
    {"41 00 42", "AUTO", "EUC", 0, 16, "41", 1, CODE_ASCII},
    {"41 FF 42", "AUTO", "EUC", 0, 16, "41", 1, CODE_ASCII},
    {"B0 A1 0A 88 9F 0A", "AUTO", "SJIS", 0, 16, "B0 A1 0A 88 9F 0A", 6, CODE_SJIS},
    {"B0 A1 0A 88 9F 0A", "AUTO", "SJIS", 0, 4, "B0 A1 0A", 6, ZUV_E_SPACE},
    {"B0 A1 0A", "AUTO", "JISBJ", 0, 16, "1B 24 42 30 21 1B 28 4A 0A", 9, CODE_EUC},
    {"B0 A1 0A", "AUTO", "JIS", 0, 6, "1B 24 42 30 21", 9, ZUV_E_SPACE},
    {"8E B1", "AUTO", "DEC", 0, 16, "A5 A2", 2, CODE_EUC},
    {"8E B1", "AUTO", "DEC", 0, 2, "A5", 2, ZUV_E_SPACE},
};

static void run_convert_case(const struct convert_case *t) {
    char in[MAX_BYTES], want[MAX_BYTES], out[MAX_BYTES];
    char h1[HEX_SIZE], h2[HEX_SIZE], h3[HEX_SIZE];
    const size_t in_len = unhex(t->in, in);
    /* No row expects 12345, so a call that leaves out_len unset fails the comparison below. */
    size_t out_len = 12345, want_len = 0;
    int code;
    memset(out, 0x55, sizeof out);
    /* The input has no NUL after it; in_len marks its end. */
    code = zuv.convert(t->null_out ? NULL : out, t->out_size, &out_len, t->out_name, in, in_len,
                       t->in_name, 0, 0, 0);
    if (code != t->code || out_len != t->out_len)
        fail("convert %s size=%u: got 0x%X len=%u, want 0x%X len=%u", hex(in, in_len, h1),
             (unsigned)t->out_size, code, (unsigned)out_len, t->code, (unsigned)t->out_len);
    if (t->stored) {
        want_len = unhex(t->stored, want);
        /* Checks the stored bytes and then the NUL right behind them, so a truncated result must
           be terminated as well. A row with an empty stored text only needs out[0] to be zero. */
        if (memcmp(out, want, want_len) != 0 || out[want_len] != 0)
            fail("convert %s size=%u: stored %s, want %s", hex(in, in_len, h1),
                 (unsigned)t->out_size, hex(out, want_len + 1, h2), hex(want, want_len, h3));
    }
    /* The first byte beyond the size passed must still hold the fill. With a size of 4 that is
       out[4]. The size test keeps the index inside out when a row uses the whole buffer. */
    if (!t->null_out && t->out_size < sizeof out && (unsigned char)out[t->out_size] != 0x55)
        fail("convert %s size=%u wrote past the buffer", hex(in, in_len, h1),
             (unsigned)t->out_size);
}

/* The table cannot express a null out_len, so the calls that must give ZUV_E_ARG are made here. */
static void convert_argument_errors(void) {
    /* Sixteen bytes are ample for "abc", so lack of space cannot be the cause of an error. */
    char out[16];
    size_t len = 0;
    if (zuv.convert(out, sizeof out, NULL, "EUC", "abc", 3, "AUTO", 0, 0, 0) != ZUV_E_ARG)
        fail("convert with a null out_len is not ZUV_E_ARG");
    /* A null out is accepted only with size 0, the measuring call of convert_cases; here the size
       is 5. */
    if (zuv.convert(NULL, 5, &len, "EUC", "abc", 3, "AUTO", 0, 0, 0) != ZUV_E_ARG)
        fail("convert with a null out and a size is not ZUV_E_ARG");
}

/* The table must be a true array, because the count comes from sizeof; a pointer would give a
   wrong count. Rows run in table order, which filter_cases relies on. */
#define RUN_TABLE(table, fn)                                                                       \
    do {                                                                                           \
        size_t i_;                                                                                 \
        for (i_ = 0; i_ < sizeof(table) / sizeof *(table); ++i_) fn(&(table)[i_]);                 \
    } while (0)

/* Has to be the first use of the DLL after loading, since the first JIS rows expect the sequences
   of a fresh library. Failures are counted by fail and do not stop the run. */
void run_case_tables(void) {
    printf("ZUV_filter: %u cases\n", (unsigned)(sizeof filter_cases / sizeof *filter_cases));
    RUN_TABLE(filter_cases, run_filter_case);
    printf("ZUV_check / ZUV_detect: %u cases\n",
           (unsigned)(sizeof check_cases / sizeof *check_cases));
    RUN_TABLE(check_cases, run_check_case);
    printf("ZUV_detect with explicit lengths: %u cases\n",
           (unsigned)(sizeof detect_cases / sizeof *detect_cases));
    RUN_TABLE(detect_cases, run_detect_case);
    printf("ZUV_convert: %u cases and argument errors\n",
           (unsigned)(sizeof convert_cases / sizeof *convert_cases));
    RUN_TABLE(convert_cases, run_convert_case);
    convert_argument_errors();
}
