/*
 * zuv.dll as a host program sees it: loaded at run time with LoadLibrary,
 * its functions looked up by name and by ordinal, and a table of
 * conversions and checks, and a stream, run through the pointers so found.
 *
 * Usage: dll_test [path of zuv.dll]   (default: zuv.dll next to the program)
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "zuv.h"

typedef int(ZUV_CALL *filter_fn)(char *, const char *, const char *, const char *, int, int, int);
typedef int(ZUV_CALL *check_fn)(const char *, int);
typedef int(ZUV_CALL *convert_fn)(char *, size_t, size_t *, const char *, const char *, size_t,
                                  const char *, int, int, int);
typedef int(ZUV_CALL *detect_fn)(const char *, size_t, int);
typedef zuv_stream *(ZUV_CALL *open_fn)(const char *, const char *, int, int, int, unsigned,
                                        size_t);
typedef int(ZUV_CALL *feed_fn)(zuv_stream *, const char *, size_t, size_t *, char *, size_t,
                               size_t *);
typedef int(ZUV_CALL *finish_fn)(zuv_stream *, char *, size_t, size_t *);
typedef void(ZUV_CALL *close_fn)(zuv_stream *);
typedef size_t(ZUV_CALL *room_fn)(const zuv_stream *, size_t);
typedef int(ZUV_CALL *info_fn)(const zuv_stream *, zuv_stream_info *);
typedef int(ZUV_CALL *known_fn)(const char *, int);
typedef int(ZUV_CALL *convert_ex_fn)(char *, size_t, size_t *, const char *, const char *, size_t,
                                     const char *, const zuv_options *, zuv_report_ex *);
typedef int(ZUV_CALL *report_fn)(const zuv_stream *, zuv_report_ex *);

/* The pointer types above must be those of the declarations in zuv.h: a
 * mismatch is a "distinct pointer types" diagnostic, an error with -Werror.
 * Nothing here is evaluated, so the program does not link against the DLL. */
static void check_pointer_types(void) {
    filter_fn f = NULL;
    check_fn c = NULL;
    convert_fn v = NULL;
    detect_fn d = NULL;
    open_fn o = NULL;
    feed_fn fe = NULL;
    finish_fn fi = NULL;
    close_fn cl = NULL;
    room_fn r = NULL;
    info_fn in = NULL;
    known_fn k = NULL;
    convert_ex_fn ex = NULL;
    report_fn rep = NULL;
    (void)sizeof(k == &ZUV_name_known);
    (void)sizeof(ex == &ZUV_convert_ex);
    (void)sizeof(rep == &ZUV_stream_report);
    (void)sizeof(o == &ZUV_stream_open);
    (void)sizeof(fe == &ZUV_stream_feed);
    (void)sizeof(fi == &ZUV_stream_finish);
    (void)sizeof(cl == &ZUV_stream_close);
    (void)sizeof(r == &ZUV_stream_room);
    (void)sizeof(in == &ZUV_stream_info);
    (void)sizeof(f == &ZUV_filter);
    (void)sizeof(c == &ZUV_check);
    (void)sizeof(v == &ZUV_convert);
    (void)sizeof(d == &ZUV_detect);
}

static struct {
    filter_fn filter;
    check_fn check;
    convert_fn convert;
    detect_fn detect;
    open_fn open;
    feed_fn feed;
    finish_fn finish;
    close_fn close;
    room_fn room;
    info_fn info;
    known_fn known;
    convert_ex_fn convert_ex;
    report_fn report;
} zuv;

static int failures;

static void fail(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    printf("FAIL: ");
    vprintf(fmt, ap);
    printf("\n");
    va_end(ap);
    ++failures;
}

/* "B0 A1 0A" -> bytes; returns the number of bytes. */
static size_t unhex(const char *s, char *out) {
    size_t n = 0;
    unsigned v;
    int used;
    while (*s) {
        if (*s == ' ') {
            ++s;
            continue;
        }
        if (sscanf(s, "%2x%n", &v, &used) != 1) {
            fprintf(stderr, "bad hex in test table: %s\n", s);
            exit(2);
        }
        out[n++] = (char)v;
        s += used;
    }
    return n;
}

static const char *hex(const char *p, size_t n, char *buf) {
    size_t i;
    buf[0] = 0;
    for (i = 0; i < n; ++i) sprintf(buf + 3 * i, i ? " %02X" : "%02X", (unsigned char)p[i]);
    if (!n) strcpy(buf, "(empty)");
    return buf;
}

#define MAX_BYTES 64
#define HEX_SIZE (3 * MAX_BYTES + 8)

/* ---- Loading and exports ---------------------------------------------- */

#define EXPORTS 23
static const char *const export_names[EXPORTS] = {
    "ZUV_filter",        "ZUV_check",           "ZUV_convert",       "ZUV_detect",
    "ZUV_stream_open",   "ZUV_stream_feed",     "ZUV_stream_finish", "ZUV_stream_close",
    "ZUV_stream_room",   "ZUV_stream_info",     "ZUV_name_known",    "ZUV_convert_opt",
    "ZUV_detect_opt",    "ZUV_stream_open_opt", "ZUV_stream_pump",   "ZUV_name_at",
    "ZUV_name_roles",    "ZUV_code_name",       "ZUV_convert_ex",    "ZUV_stream_report",
    "ZUV_convert_utf16", "ZUV_stream_fork",     "ZUV_stream_follows"};

static HMODULE load(const char *path) {
    HMODULE h = LoadLibraryA(path);
    FARPROC by_name[EXPORTS];
    int i;
    if (!h) {
        fail("LoadLibrary(%s): error %lu", path, (unsigned long)GetLastError());
        return NULL;
    }
    for (i = 0; i < EXPORTS; ++i) {
        FARPROC by_ordinal = GetProcAddress(h, MAKEINTRESOURCEA(i + 1));
        by_name[i] = GetProcAddress(h, export_names[i]);
        if (!by_name[i]) fail("%s is not exported by name", export_names[i]);
        if (!by_ordinal) fail("ordinal %d is not exported", i + 1);
        if (by_name[i] != by_ordinal)
            fail("%s and ordinal %d are different functions", export_names[i], i + 1);
    }
    /* Undecorated cdecl names only, and no ordinal beyond the last. */
    {
        static const char *const decorated[] = {"_ZUV_filter", "ZUV_filter@28", "_ZUV_check",
                                                "ZUV_check@8", "_ZUV_convert",  "_ZUV_detect"};
        for (i = 0; i < (int)(sizeof decorated / sizeof *decorated); ++i)
            if (GetProcAddress(h, decorated[i]))
                fail("decorated name %s is exported", decorated[i]);
        if (GetProcAddress(h, MAKEINTRESOURCEA(EXPORTS + 1)))
            fail("ordinal %d is exported", EXPORTS + 1);
    }
    zuv.filter = (filter_fn)(void (*)(void))by_name[0];
    zuv.check = (check_fn)(void (*)(void))by_name[1];
    zuv.convert = (convert_fn)(void (*)(void))by_name[2];
    zuv.detect = (detect_fn)(void (*)(void))by_name[3];
    zuv.open = (open_fn)(void (*)(void))by_name[4];
    zuv.feed = (feed_fn)(void (*)(void))by_name[5];
    zuv.finish = (finish_fn)(void (*)(void))by_name[6];
    zuv.close = (close_fn)(void (*)(void))by_name[7];
    zuv.room = (room_fn)(void (*)(void))by_name[8];
    zuv.info = (info_fn)(void (*)(void))by_name[9];
    zuv.known = (known_fn)(void (*)(void))by_name[10];
    zuv.convert_ex = (convert_ex_fn)(void (*)(void))by_name[18];
    zuv.report = (report_fn)(void (*)(void))by_name[19];
    if (!zuv.filter || !zuv.check || !zuv.convert || !zuv.detect || !zuv.open || !zuv.feed ||
        !zuv.finish || !zuv.close || !zuv.room || !zuv.info || !zuv.known || !zuv.convert_ex ||
        !zuv.report) {
        FreeLibrary(h);
        return NULL;
    }
    return h;
}

/* ---- ZUV_filter --------------------------------------------------------- */

struct filter_case {
    const char *in; /* hex */
    const char *in_name;
    const char *out_name;
    int extended, no_kana, substitute;
    const char *out; /* hex, without the NUL */
    int code;
};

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

static void run_filter_case(const struct filter_case *t) {
    char in[MAX_BYTES + 1], want[MAX_BYTES], out[9 * MAX_BYTES + 16];
    char h1[HEX_SIZE], h2[HEX_SIZE], h3[HEX_SIZE];
    const size_t in_len = unhex(t->in, in);
    const size_t want_len = unhex(t->out, want);
    const size_t bound = 9 * in_len + 1;
    const char *nul;
    size_t got_len;
    int code;
    in[in_len] = 0;
    memset(out, 0x55, sizeof out);
    code = zuv.filter(out, t->out_name, in, t->in_name, t->extended, t->no_kana, t->substitute);
    nul = memchr(out, 0, bound);
    if (!nul) {
        fail("filter %s %s->%s: no NUL within %u bytes", hex(in, in_len, h1), t->in_name,
             t->out_name, (unsigned)bound);
        return;
    }
    got_len = (size_t)(nul - out);
    if (got_len != want_len || memcmp(out, want, want_len) != 0 || code != t->code)
        fail("filter %s %s->%s ext=%d nokana=%d subst=%d: got %s (0x%X), want %s (0x%X)",
             hex(in, in_len, h1), t->in_name, t->out_name, t->extended, t->no_kana, t->substitute,
             hex(out, got_len, h2), code, hex(want, want_len, h3), t->code);
    if ((unsigned char)out[got_len + 1] != 0x55)
        fail("filter %s %s->%s wrote past its NUL", hex(in, in_len, h1), t->in_name, t->out_name);
}

/* ---- ZUV_check and ZUV_detect ------------------------------------------ */

struct check_case {
    const char *text; /* hex */
    int extended;
    int code;
};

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

static void run_check_case(const struct check_case *t) {
    char text[MAX_BYTES + 1], h[HEX_SIZE];
    const size_t n = unhex(t->text, text);
    int code;
    text[n] = 0;
    code = zuv.check(text, t->extended);
    if (code != t->code)
        fail("check %s ext=%d: got 0x%X, want 0x%X", hex(text, n, h), t->extended, code, t->code);
    code = zuv.detect(text, n, t->extended);
    if (code != t->code)
        fail("detect %s ext=%d: got 0x%X, want 0x%X", hex(text, n, h), t->extended, code, t->code);
}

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

static void run_detect_case(const struct detect_case *t) {
    char text[MAX_BYTES], h[HEX_SIZE];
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
    size_t out_size;
    const char *stored; /* hex: what lands in out before its NUL */
    size_t out_len;     /* the full length reported */
    int code;
};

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
    size_t out_len = 12345, want_len = 0;
    int code;
    memset(out, 0x55, sizeof out);
    code = zuv.convert(t->null_out ? NULL : out, t->out_size, &out_len, t->out_name, in, in_len,
                       t->in_name, 0, 0, 0);
    if (code != t->code || out_len != t->out_len)
        fail("convert %s size=%u: got 0x%X len=%u, want 0x%X len=%u", hex(in, in_len, h1),
             (unsigned)t->out_size, code, (unsigned)out_len, t->code, (unsigned)t->out_len);
    if (t->stored) {
        want_len = unhex(t->stored, want);
        if (memcmp(out, want, want_len) != 0 || out[want_len] != 0)
            fail("convert %s size=%u: stored %s, want %s", hex(in, in_len, h1),
                 (unsigned)t->out_size, hex(out, want_len + 1, h2), hex(want, want_len, h3));
    }
    if (!t->null_out && t->out_size < sizeof out && (unsigned char)out[t->out_size] != 0x55)
        fail("convert %s size=%u wrote past the buffer", hex(in, in_len, h1),
             (unsigned)t->out_size);
}

static void convert_argument_errors(void) {
    char out[16];
    size_t len = 0;
    if (zuv.convert(out, sizeof out, NULL, "EUC", "abc", 3, "AUTO", 0, 0, 0) != ZUV_E_ARG)
        fail("convert with a null out_len is not ZUV_E_ARG");
    if (zuv.convert(NULL, 5, &len, "EUC", "abc", 3, "AUTO", 0, 0, 0) != ZUV_E_ARG)
        fail("convert with a null out and a size is not ZUV_E_ARG");
}

/* ---- The stream ---------------------------------------------------------- */

/* A text fed a byte at a time gives ZUV_convert's bytes and result; a long
 * undecided line is held whole. */
static void stream_round(void) {
    static char text[200000], want[400000], got[400000];
    static char room[ZUV_STREAM_MIN_ROOM];
    size_t n = 0, want_len = 0, got_len = 0, used, len, i;
    zuv_stream_info info;
    zuv_stream *s;
    int code, rc;
    while (n + 4 < 150000) {
        memcpy(text + n, "\xb0\xa1\xa4\xa2", 4);
        n += 4;
    }
    memcpy(text + n, "\x88\x9f\n\xb0\xa1\n", 6);
    n += 6;
    code = zuv.convert(want, sizeof want, &want_len, "EUC", text, n, "AUTO", 0, 0, 0);
    if (code != CODE_SJIS) fail("stream text: convert gives %d", code);
    s = zuv.open("EUC", "AUTO", 0, 0, 0, 0, 0);
    if (!s) {
        fail("ZUV_stream_open failed");
        return;
    }
    for (i = 0; i < n; i += used) {
        const size_t k = i < 1000 ? 1 : n - i;
        rc = zuv.feed(s, text + i, k, &used, room, sizeof room, &len);
        if (rc != ZUV_OK && rc != ZUV_E_SPACE) fail("ZUV_stream_feed: %d", rc);
        memcpy(got + got_len, room, len);
        got_len += len;
    }
    if (zuv.room(s, 0) < 1) fail("ZUV_stream_room gives 0");
    do {
        rc = zuv.finish(s, room, sizeof room, &len);
        memcpy(got + got_len, room, len);
        got_len += len;
    } while (rc == ZUV_E_SPACE);
    if (rc != code) fail("stream result %d, convert %d", rc, code);
    if (got_len != want_len || memcmp(got, want, want_len) != 0)
        fail("stream output differs: %u bytes, want %u", (unsigned)got_len, (unsigned)want_len);
    if (zuv.info(s, &info) != ZUV_OK || info.result != code || info.offset != n)
        fail("ZUV_stream_info: result %d offset %u", info.result, (unsigned)info.offset);
    zuv.close(s);
}

/* ---- The span of the first replacement ----------------------------------- */

/* A UTF-8 sequence cut short by a line feed, at offset 1, two bytes long:
 * so the call and the stream say, through the report that begins with its
 * size, and a size too small is refused. */
static void report_span(void) {
    static const char text[] = "a\xe3\x81\n";
    static char room[ZUV_STREAM_MIN_ROOM];
    char out[64];
    size_t len = 0, used, i;
    zuv_report_ex r = ZUV_REPORT_EX_INIT;
    zuv_stream *s;
    int rc = zuv.convert_ex(out, sizeof out, &len, "SJIS", text, 4, "UTF-8", NULL, &r);
    if (rc != CODE_UTF8 || r.size != sizeof r || r.replaced != 1 || r.first_replaced != 1 ||
        r.first_length != 2)
        fail("ZUV_convert_ex: %d, size %u, replaced %u at %u, %u bytes", rc, (unsigned)r.size,
             (unsigned)r.replaced, (unsigned)r.first_replaced, (unsigned)r.first_length);
    r.size = ZUV_REPORT_EX_SIZE_1 - 1;
    if (zuv.convert_ex(out, sizeof out, &len, "SJIS", text, 4, "UTF-8", NULL, &r) != ZUV_E_ARG)
        fail("ZUV_convert_ex takes a report smaller than its first version");
    s = zuv.open("SJIS", "UTF-8", 0, 0, 0, 0, 0);
    if (!s) {
        fail("ZUV_stream_open failed");
        return;
    }
    for (i = 0; i < 4; ++i) zuv.feed(s, text + i, 1, &used, room, sizeof room, &len);
    zuv.finish(s, room, sizeof room, &len);
    r.size = sizeof r;
    rc = zuv.report(s, &r);
    if (rc != ZUV_OK || r.size != sizeof r || r.replaced != 1 || r.first_replaced != 1 ||
        r.first_length != 2)
        fail("ZUV_stream_report: %d, size %u, replaced %u at %u, %u bytes", rc, (unsigned)r.size,
             (unsigned)r.replaced, (unsigned)r.first_replaced, (unsigned)r.first_length);
    zuv.close(s);
}

/* ------------------------------------------------------------------------- */

#define RUN_TABLE(table, fn)                                                                       \
    do {                                                                                           \
        size_t i_;                                                                                 \
        for (i_ = 0; i_ < sizeof(table) / sizeof *(table); ++i_) fn(&(table)[i_]);                 \
    } while (0)

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "zuv.dll";
    HMODULE h;
    char out[64];

    check_pointer_types();
    setvbuf(stdout, NULL, _IONBF, 0);

    printf("loading %s, resolving the exports by name and by ordinal\n", path);
    if (!(h = load(path))) {
        printf("dll_test: cannot use %s\n", path);
        return 1;
    }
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
    printf("ZUV_stream_*: a long line fed a byte at a time\n");
    stream_round();
    printf("ZUV_convert_ex / ZUV_stream_report: the span of the first replacement\n");
    report_span();
    if (!zuv.known("jisBB", 1) || zuv.known("JISXY", 1) || zuv.known("EUC", 1) != 1 ||
        zuv.known("UNKNOWN", 0))
        fail("ZUV_name_known");

    /* Leave the JIS sequences at ESC $ @ / ESC ( H, unload, load again: a
     * fresh load starts from ESC $ B / ESC ( J. */
    printf("unloading and loading again\n");
    zuv.filter(out, "JIS@H", "", "AUTO", 0, 0, 0);
    if (!FreeLibrary(h)) fail("FreeLibrary: error %lu", (unsigned long)GetLastError());
    if (GetModuleHandleA("zuv.dll")) {
        printf("note: zuv.dll stayed loaded after FreeLibrary; skipping the reload check\n");
    } else if ((h = load(path)) != NULL) {
        static const struct filter_case fresh = {
            "B0 A1 0A", "AUTO", "JIS", 0, 0, 0, "1B 24 42 30 21 1B 28 4A 0A", CODE_EUC};
        run_filter_case(&fresh);
        FreeLibrary(h);
    }

    if (failures) {
        printf("dll_test: %d failure(s)\n", failures);
        return 1;
    }
    printf("dll_test: all passed\n");
    return 0;
}
