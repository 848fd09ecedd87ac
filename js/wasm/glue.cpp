// What the JavaScript package needs beyond the C interface: UTF-16 output
// (a JavaScript string's own units, decoded without a UTF-8 pass) and the
// sizes of the structures it reads from the module's memory.
#include <cstddef>
#include <cstdint>

#include "interface/utf16.h"
#include "zuv.h"

// The layouts js/src/core.js reads and writes.
static_assert(sizeof(zuv_options) == 24);
static_assert(sizeof(zuv_report) == 32 && offsetof(zuv_report, unwritable) == 24);
static_assert(sizeof(zuv_stream_info) == 72 && offsetof(zuv_stream_info, unwritable) == 64);

extern "C" {

// convert_utf16 of in[0, n) into out (room for 2 * n + 16 bytes); the
// UTF-16 bytes written go to *out_len, the report to *report.
ZUV_API int ZUV_wasm_utf16(uint8_t *out, size_t *out_len, const char *in, size_t n,
                           const char *in_name, const zuv_options *opt, zuv_report *report) {
    const zuv::utf16_result r = zuv::convert_utf16(out, in, n, in_name, opt);
    *out_len = r.bytes;
    if (report) *report = r.report;
    return r.code;
}

} // extern "C"
