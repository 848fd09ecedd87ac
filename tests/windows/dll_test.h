/*
 * What the parts of dll_test share: the pointer types of zuv.dll's
 * functions, the table of those dll_test looked up, failures, and bytes
 * written in hex.
 */
#pragma once

#include <stddef.h>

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

/* The functions dll_test looked up. */
struct zuv_functions {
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
};
/* Filled by the load in dll_test.c. */
extern struct zuv_functions zuv;

/* Counts a failure and prints it. */
void fail(const char *fmt, ...);
/* "B0 A1 0A" -> bytes; returns the number of bytes. */
size_t unhex(const char *s, char *out);
const char *hex(const char *p, size_t n, char *buf);

#define MAX_BYTES 64
#define HEX_SIZE (3 * MAX_BYTES + 8)

struct filter_case {
    const char *in; /* hex */
    const char *in_name;
    const char *out_name;
    int extended, no_kana, substitute;
    const char *out; /* hex, without the NUL */
    int code;
};
void run_filter_case(const struct filter_case *t);

/* The tables of ZUV_filter, ZUV_check, ZUV_detect and ZUV_convert. */
void run_case_tables(void);
/* A long line fed a byte at a time. */
void stream_round(void);
/* The span of the first replacement, by the call and the stream. */
void report_span(void);
