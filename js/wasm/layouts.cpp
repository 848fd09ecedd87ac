// The layouts of zuv.h's structures on wasm32, which js/src/core.js reads
// and writes in the module's memory by offset.
#include <cstddef>

#include "zuv.h"

static_assert(sizeof(size_t) == 4 && sizeof(void *) == 4);
static_assert(sizeof(zuv_options) == 24 && offsetof(zuv_options, detect_utf8) == 20);
static_assert(sizeof(zuv_report_ex) == 56 && ZUV_REPORT_EX_SIZE_1 == 48 &&
              offsetof(zuv_report_ex, first_kind) == 48 && offsetof(zuv_report_ex, replaced) == 8 &&
              offsetof(zuv_report_ex, first_replaced) == 16 &&
              offsetof(zuv_report_ex, first_length) == 24 &&
              offsetof(zuv_report_ex, stopped) == 32 && offsetof(zuv_report_ex, unwritable) == 40);
static_assert(sizeof(zuv_stream_info) == 72 && offsetof(zuv_stream_info, ended) == 24 &&
              offsetof(zuv_stream_info, replaced) == 40 &&
              offsetof(zuv_stream_info, stopped) == 56 &&
              offsetof(zuv_stream_info, unwritable) == 64);
