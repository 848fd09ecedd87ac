// The decoder of a conversion with UTF-8 on either side: legacy input or
// UTF-8 into UTF-8 (utf8_out.h), UTF-8 into a legacy output (utf8_in.h).
#pragma once

#include "utf8_in.h"
#include "utf8_out.h"

namespace zuv::ZUV_ARCH_NS {

// profile: 0 whatwg, 1 jis.
inline decode_fn utf8_decoder(int out_code, bool utf8_input, int profile) {
    const unicode::profile p = profile ? unicode::profile::jis : unicode::profile::whatwg;
    if (out_code == OUT_UTF8) return utf8_output_decoder(p, utf8_input);
    if (out_code == OUT_UTF16) return utf16_output_decoder(p, utf8_input);
    return utf8_input_decoder(out_code, p);
}

} // namespace zuv::ZUV_ARCH_NS
