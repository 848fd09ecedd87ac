// ZUV_filter with the names, options and text the input chooses, into an
// output block of exactly the documented bound, 9 * strlen(text) + 1 bytes,
// against the plain second reading of the conversion in filter_model.h,
// with nothing written past the output's NUL.
//
// Input: in-name selector, out-name selector, extended, no_kana, substitute
// (see fuzz_input.h), then the text; it ends at its first NUL as a C string
// would.
#include "filter_model.h"
#include "fuzz_input.h"
#include "simd/arch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::reader r{data, size};
    const fuzz::conversion_args a(r);
    const std::vector<uint8_t> rest = r.rest();

    // The text in a block of its own size, so that reading past its NUL is
    // caught as well.
    size_t n = 0;
    while (n < rest.size() && rest[n]) ++n;
    fuzz::exact_block text(n + 1);
    fuzz::copy(text.data, rest.data(), n);
    text.data[n] = 0;

    fuzz::reset_sequences();
    const size_t bound = 9 * n + 1;
    fuzz::exact_block out(bound), again(bound);
    std::memset(out.data, 0xAA, bound);
    std::memset(again.data, 0xAA, bound);
    const int code = ZUV_filter(out.data, a.out_name.c_str(), text.data, a.in_name.c_str(),
                                a.extended, a.no_kana, a.substitute);
    FUZZ_CHECK(fuzz::is_result_code(code));

    // A second reading of the conversion rules gives the same bytes.  The
    // model knows the legacy forms: with UTF-8 on either side, the exact
    // length comes from ZUV_convert instead.
    const std::string text_bytes(text.data, fuzz::text_length(rest.data(), n));
    model::filter_result m;
    if (fuzz::is_utf8_name(a.in_name) || fuzz::is_utf8_name(a.out_name)) {
        size_t len = 0;
        ZUV_convert(nullptr, 0, &len, a.out_name.c_str(), text.data, n, a.in_name.c_str(),
                    a.extended, a.no_kana, a.substitute);
        m.code = code;
        m.out.assign(out.data, len);
    } else {
        model::sequences seq;
        m = model::filter(text_bytes, a.out_name, a.in_name, a.extended, a.no_kana, a.substitute,
                          seq);
    }
    FUZZ_CHECK(code == m.code);
    FUZZ_CHECK(m.out.size() < bound);
    FUZZ_CHECK(std::memcmp(out.data, m.out.data(), m.out.size()) == 0);
    FUZZ_CHECK(out.data[m.out.size()] == 0);
    // Nothing is written past the NUL.
    for (size_t i = m.out.size() + 1; i < bound; ++i) FUZZ_CHECK(uint8_t(out.data[i]) == 0xAA);

    // Nothing of one call leaks into the next one with the same names (the
    // stored JIS sequences are the same for both, see reset_sequences), and
    // options out of range count as 0 or 1.  The second call keeps to the
    // sse2 build of the block code, which must agree with the avx2 one where
    // the processor has it.
    const auto clamp = [](int v) { return v < 0 ? 0 : v > 1 ? 1 : v; };
    const zuv::kernels was = zuv::force_kernels(zuv::kernels::sse2);
    const int code2 = ZUV_filter(again.data, a.out_name.c_str(), text.data, a.in_name.c_str(),
                                 clamp(a.extended), clamp(a.no_kana), clamp(a.substitute));
    zuv::force_kernels(was);
    FUZZ_CHECK(code2 == code);
    FUZZ_CHECK(std::memcmp(out.data, again.data, bound) == 0);
    return 0;
}
