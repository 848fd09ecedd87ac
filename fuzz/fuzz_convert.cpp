// ZUV_convert into an output block of a size the input chooses, against the
// same call with room to spare and against ZUV_filter.
//
// Input: in-name and out-name selectors and the three options (see
// fuzz_input.h), a byte of flags (null names, argument errors), a byte and
// two bytes choosing the output size, then the text as raw bytes; in_len is
// their count and the block holding them has no NUL after them.
#include "fuzz_input.h"

namespace {

enum : uint8_t { NULL_IN_NAME = 1, NULL_OUT_NAME = 2, NULL_OUT = 4, BAD_ARGS = 8 };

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
