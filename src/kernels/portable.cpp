// The decoder and the detector's scans built a third time, without vectors,
// in namespace zuv::portable: what a processor without SSE2 runs, and the
// reference of the block builds, which ZUV_KERNELS=portable makes a test
// suite run on x86-64 too.
#define ZUV_NO_SIMD 1
#define ZUV_ARCH_NS portable
#define ZUV_VEC v16

#include "../simd/arch.h"

#if ZUV_PORTABLE_BUILD

#include "../convert/decode.h"
#include "../convert/utf8.h"
#include "../detect/scan.h"
#include "../detect/terminator.h"

namespace zuv {

flags portable_scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                         flags wanted) {
    return portable::scan_line(buf, len, extended, no_kana, shift, wanted);
}

decode_fn portable_decoder(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return portable::decode_text<decltype(w)>; });
}

decode_fn portable_utf8_decoder(int out_code, bool utf8_input, int profile) {
    return portable::utf8_decoder(out_code, utf8_input, profile);
}

size_t portable_find_terminator(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0x00 || p[i] == 0xFF) return i;
    return n;
}

} // namespace zuv

#endif
