// ZUV_convert into an output block of a size the input chooses, against the
// same call with room to spare and against ZUV_filter; and the library's
// internal UTF-16 output against its UTF-8 output of the same text, and both
// against the portable build of the block code.
//
// Input: in-name and out-name selectors and the three options (see
// fuzz_input.h), a byte of flags (null names, argument errors), a byte and
// two bytes choosing the output size, then the text as raw bytes; in_len is
// their count and the block holding them has no NUL after them.
#include "fuzz_input.h"
#include "interface/utf16.h"
#include "simd/arch.h"

namespace {

enum : uint8_t { NULL_IN_NAME = 1, NULL_OUT_NAME = 2, NULL_OUT = 4, BAD_ARGS = 8 };

// The UTF-16 code units of valid UTF-8 (checked).
std::vector<uint16_t> utf16_of(const uint8_t *p, size_t n) {
    std::vector<uint16_t> u;
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        FUZZ_CHECK(b < 0x80 || (b >= 0xC2 && b <= 0xF4));
        FUZZ_CHECK(i + len <= n);
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            FUZZ_CHECK((p[i + k] & 0xC0) == 0x80);
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (cp < 0x10000) {
            u.push_back(uint16_t(cp));
        } else {
            u.push_back(uint16_t(0xD7C0 + (cp >> 10)));
            u.push_back(uint16_t(0xDC00 | (cp & 0x3FF)));
        }
        i += len;
    }
    return u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::reader r{data, size};
    const fuzz::conversion_args a(r);
    const uint8_t opts = r.byte();
    const uint8_t size_mode = r.byte();
    const size_t size_pick = r.u16();
    const std::vector<uint8_t> raw = r.rest();

    const size_t in_len = raw.size();
    fuzz::exact_block in(in_len);
    fuzz::copy(in.data, raw.data(), in_len);
    const char *in_name = (opts & NULL_IN_NAME) ? nullptr : a.in_name.c_str();
    const char *out_name = (opts & NULL_OUT_NAME) ? nullptr : a.out_name.c_str();
    const auto convert = [&](char *out, size_t out_size, size_t *out_len) {
        return ZUV_convert(out, out_size, out_len, out_name, in.data, in_len, in_name, a.extended,
                           a.no_kana, a.substitute);
    };

    fuzz::reset_sequences();
    if (opts & BAD_ARGS) {
        char one[1] = {'x'};
        FUZZ_CHECK(convert(one, 1, nullptr) == ZUV_E_ARG);
        FUZZ_CHECK(one[0] == 'x');
        size_t len = 12345;
        FUZZ_CHECK(convert(nullptr, 1 + size_pick, &len) == ZUV_E_ARG);
    }

    // Measuring.
    size_t full_len = size_t(-1);
    const int measured = convert(nullptr, 0, &full_len);
    const size_t text = fuzz::text_length(raw.data(), raw.size());
    FUZZ_CHECK(full_len <= 9 * text);

    // With exactly the room the measurement asked for.
    fuzz::exact_block full(full_len + 1);
    size_t len = size_t(-1);
    const int code = convert(full.data, full_len + 1, &len);
    FUZZ_CHECK(fuzz::is_result_code(code));
    FUZZ_CHECK(len == full_len);
    FUZZ_CHECK(full.data[full_len] == 0);
    FUZZ_CHECK(measured == ZUV_E_SPACE); // no room for the NUL

    // ZUV_filter on the same text as a C string, with the same names (an
    // unknown name stands for a null one).
    {
        fuzz::exact_block ctext(text + 1), fout(9 * text + 1);
        fuzz::copy(ctext.data, raw.data(), text);
        ctext.data[text] = 0;
        const int fcode = ZUV_filter(fout.data, out_name ? out_name : "", ctext.data,
                                     in_name ? in_name : "", a.extended, a.no_kana, a.substitute);
        FUZZ_CHECK(fcode == code);
        FUZZ_CHECK(std::memcmp(fout.data, full.data, full_len + 1) == 0);
    }

    // UTF-16 output gives the characters of UTF-8 output, within its bound.
    {
        zuv_options o = ZUV_OPTIONS_DEFAULT;
        o.extended = a.extended;
        o.no_kana = a.no_kana;
        o.substitute = a.substitute;
        o.detect_utf8 = opts >> 4 & 1;
        o.profile = opts >> 5 & 1;
        size_t n8 = 0;
        ZUV_convert_opt(nullptr, 0, &n8, "UTF-8", in.data, in_len, in_name, &o, nullptr);
        std::vector<uint8_t> u8(n8 + 1);
        const int c8 = ZUV_convert_opt(reinterpret_cast<char *>(u8.data()), n8 + 1, &n8, "UTF-8",
                                       in.data, in_len, in_name, &o, nullptr);
        fuzz::exact_block u16(zuv::utf16_bound(in_len));
        const zuv::utf16_result r =
            zuv::convert_utf16(reinterpret_cast<uint8_t *>(u16.data), in.data, in_len, in_name, &o);
        FUZZ_CHECK(r.code == c8);
        // A text named exactly, or UTF-16 by its byte order mark, ends only
        // at in_len.
        const bool whole = (in_name && (ZUV_name_roles(in_name) & ZUV_NAME_EXACT)) ||
                           r.code == CODE_UTF16LE || r.code == CODE_UTF16BE;
        FUZZ_CHECK(r.bytes % 2 == 0 && r.bytes <= zuv::utf16_bound(whole ? in_len : text));
        const std::vector<uint16_t> want = utf16_of(u8.data(), n8);
        FUZZ_CHECK(r.bytes == 2 * want.size());
        FUZZ_CHECK(want.empty() || std::memcmp(u16.data, want.data(), r.bytes) == 0);

        // The portable build of the block code gives the same characters
        // as the AVX2 one, where the processor has it.
        const zuv::kernels was = zuv::force_kernels(zuv::kernels::portable);
        std::vector<uint8_t> p8(u8.size());
        size_t np = 0;
        const int cp = ZUV_convert_opt(reinterpret_cast<char *>(p8.data()), p8.size(), &np, "UTF-8",
                                       in.data, in_len, in_name, &o, nullptr);
        fuzz::exact_block p16(zuv::utf16_bound(in_len));
        const zuv::utf16_result pr =
            zuv::convert_utf16(reinterpret_cast<uint8_t *>(p16.data), in.data, in_len, in_name, &o);
        zuv::force_kernels(was);
        FUZZ_CHECK(cp == c8 && np == n8 && p8 == u8);
        FUZZ_CHECK(pr.code == r.code && pr.bytes == r.bytes &&
                   std::memcmp(p16.data, u16.data, r.bytes) == 0);
    }

    // The mapping beyond the standard encoders only gives a form to what
    // they have none for: where the strict mapping replaced nothing, the
    // default writes the same bytes (ISO-2022-JP's kana included).
    {
        zuv_options o = ZUV_OPTIONS_DEFAULT;
        o.profile = opts >> 5 & 1;
        o.substitute = a.substitute;
        size_t n = 0, ns = 0;
        zuv_report rep{}, srep{};
        ZUV_convert_opt(nullptr, 0, &n, out_name, in.data, in_len, in_name, &o, nullptr);
        std::vector<char> lenient(n + 1);
        const int code = ZUV_convert_opt(lenient.data(), n + 1, &n, out_name, in.data, in_len,
                                         in_name, &o, &rep);
        o.profile |= ZUV_PROFILE_STRICT;
        ZUV_convert_opt(nullptr, 0, &ns, out_name, in.data, in_len, in_name, &o, nullptr);
        std::vector<char> strict(ns + 1);
        const int scode = ZUV_convert_opt(strict.data(), strict.size(), &ns, out_name, in.data,
                                          in_len, in_name, &o, &srep);
        FUZZ_CHECK(srep.replaced >= rep.replaced);
        if (scode >= 0 && srep.replaced == 0)
            FUZZ_CHECK(scode == code && ns == n &&
                       std::memcmp(strict.data(), lenient.data(), n) == 0);
    }

    // A bounded call: too small, just right, or larger.
    size_t out_size;
    switch (size_mode % 4) {
    case 0: out_size = size_pick % (full_len + 2); break;
    case 1: out_size = full_len; break;
    case 2: out_size = full_len + 1 + size_pick % 16; break;
    default: out_size = size_pick; break;
    }
    const bool null_out = out_size == 0 && (opts & NULL_OUT);
    fuzz::exact_block out(out_size);
    std::memset(out.data, 0xAA, out_size ? out_size : 1);
    len = size_t(-1);
    const int bounded = convert(null_out ? nullptr : out.data, out_size, &len);
    FUZZ_CHECK(len == full_len);
    const bool fits = out_size > full_len;
    FUZZ_CHECK(bounded == (fits ? code : ZUV_E_SPACE));
    if (out_size) {
        const size_t kept = fits ? full_len : out_size - 1;
        FUZZ_CHECK(std::memcmp(out.data, full.data, kept) == 0);
        FUZZ_CHECK(out.data[kept] == 0);
    } else if (!null_out) {
        FUZZ_CHECK(static_cast<uint8_t>(out.data[0]) == 0xAA); // no room, nothing written
    }
    return 0;
}
