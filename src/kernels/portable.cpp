// The decoder and the detector's scans without vectors, in namespace
// zuv::portable: what a processor without SSE2 runs, and the reference of
// the block builds, which ZUV_KERNELS=portable makes a test suite run on
// x86-64 too.
#define ZUV_NO_SIMD 1
#if defined(__SSE2__)
// Beside the sse2 build, which is the inline one (arch.h).
#define ZUV_ARCH_NS portable
#define ZUV_VEC v16
#endif

#include "../simd/arch.h"

#include "../convert/decode.h"
#include "../convert/unicode_decoders.h"
#include "../detect/scan.h"
#include "builds.h"

namespace zuv {

namespace {
decode_fn legacy_decoder(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return portable::decode_text<decltype(w)>; });
}

size_t find_terminator_bytes(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0x00 || p[i] == 0xFF) return i;
    return n;
}
} // namespace

const kernel_set PORTABLE_KERNELS = {
    .id = kernels::portable,
    .name = "portable",
    .scan_line = portable::scan_line,
    .legacy_decoder = legacy_decoder,
    .unicode_decoder = portable::unicode_decoder,
    .find_terminator = find_terminator_bytes,
};

} // namespace zuv
