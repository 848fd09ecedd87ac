// UTF-8 into Shift_JIS and EUC-JP through the entry points: the runs that
// read a directly indexed table against the per-character path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simd/arch.h"
#include "zuv.h"

namespace {

std::string convert(const std::string &text, const char *to, const zuv_options &o) {
    size_t len = 0;
    ZUV_convert_opt(nullptr, 0, &len, to, text.data(), text.size(), "UTF-8", &o, nullptr);
    std::vector<char> buf(len + 1);
    ZUV_convert_opt(buf.data(), buf.size(), &len, to, text.data(), text.size(), "UTF-8", &o,
                    nullptr);
    return std::string(buf.data(), len);
}

// The run of three-byte sequences into Shift_JIS and EUC-JP (a table of the
// whole BMP) writes each character as it is written alone, where the
// per-character path takes it: every value from U+0800 up, between ASCII
// now and then, in each profile and build.
TEST(Utf8Runs, EachValueWritesWhatItWritesAlone) {
    std::string text;
    std::vector<std::string> alone;
    for (char32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        const char u8[3] = {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)),
                            char(0x80 | (cp & 0x3F))};
        alone.emplace_back(u8, 3);
        text.append(u8, 3);
        if (cp % 7 == 0) alone.emplace_back(cp % 49 ? " " : "\n"), text += alone.back();
    }
    for (const int profile :
         {ZUV_PROFILE_WHATWG, ZUV_PROFILE_JIS, ZUV_PROFILE_JIS | ZUV_PROFILE_STRICT})
        for (const char *to : {"SJIS", "EUC"}) {
            SCOPED_TRACE(std::string(to) + " " + std::to_string(profile));
            zuv_options o = ZUV_OPTIONS_DEFAULT;
            o.profile = profile;
            o.unmapped = ZUV_UNMAPPED_NCR;
            o.detect_utf8 = 0;
            std::string want;
            // After an ASCII byte, so that U+FEFF is no byte order mark.
            for (const std::string &c : alone) want += convert("a" + c, to, o).substr(1);
            const zuv::kernels was = zuv::force_kernels(zuv::kernels::portable);
            for (const zuv::kernels k :
                 {zuv::kernels::portable, zuv::kernels::sse2, zuv::kernels::avx2}) {
                zuv::force_kernels(k);
                const std::string got = convert(text, to, o);
                EXPECT_EQ(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                              got.begin(),
                          std::ptrdiff_t(want.size()))
                    << int(k);
            }
            zuv::force_kernels(was);
        }
}

} // namespace
