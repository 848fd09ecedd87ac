// The decoder and the detector's scans for any x86-64 processor (16-byte
// SSE2 blocks), in namespace zuv::sse2, the baseline build (arch.h).
#include "../simd/arch.h"

#if ZUV_SSE2_BUILD

#include "../convert/decode.h"
#include "../convert/unicode_decoders.h"
#include "../detect/scan.h"
#include "../detect/terminator.h"
#include "builds.h"

namespace zuv {

namespace {
decode_fn legacy_decoder(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return sse2::decode_text<decltype(w)>; });
}
} // namespace

const kernel_set SSE2_KERNELS = {
    .id = kernels::sse2,
    .name = "sse2",
    .scan_line = sse2::scan_line,
    .legacy_decoder = legacy_decoder,
    .unicode_decoder = sse2::unicode_decoder,
    .find_terminator = sse2::find_terminator_blocks,
};

} // namespace zuv

#endif
