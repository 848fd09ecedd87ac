/*
 * dll_test on the stream: a long line fed a byte at a time, and the span of
 * the first replacement as the call and the stream report it.
 */
#include <stdio.h>
#include <string.h>

#include "dll_test.h"
#include "zuv.h"

/* ---- The stream ---------------------------------------------------------- */

/* A text fed a byte at a time gives ZUV_convert's bytes and result; a long
 * undecided line is held whole. */
void stream_round(void) {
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
void report_span(void) {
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
