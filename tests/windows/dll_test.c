/*
 * zuv.dll as a host program sees it: loaded at run time with LoadLibrary,
 * its functions looked up by name and by ordinal, and a table of
 * conversions and checks, and a stream, run through the pointers so found
 * (the tables in dll_cases.c, the stream in dll_stream.c).
 *
 * Usage: dll_test [path of zuv.dll]   (default: zuv.dll next to the program)
 */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "dll_test.h"
#include "zuv.h"

/* The pointer types of dll_test.h must be those of the declarations in
 * zuv.h: a mismatch is a "distinct pointer types" diagnostic, an error with
 * -Werror.  Nothing here is evaluated, so the program does not link against
 * the DLL. */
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

struct zuv_functions zuv;

/* One case can add several failures. main turns a count above zero into exit status 1. */
static int failures;

void fail(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    printf("FAIL: ");
    vprintf(fmt, ap);
    printf("\n");
    va_end(ap);
    ++failures;
}

size_t unhex(const char *s, char *out) {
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

const char *hex(const char *p, size_t n, char *buf) {
    size_t i;
    buf[0] = 0;
    for (i = 0; i < n; ++i) sprintf(buf + 3 * i, i ? " %02X" : "%02X", (unsigned char)p[i]);
    if (!n) strcpy(buf, "(empty)");
    return buf;
}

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
    run_case_tables();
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
