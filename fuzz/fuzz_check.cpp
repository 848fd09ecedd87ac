// ZUV_check and ZUV_detect on the same texts, and ZUV_check against the
// plain reading of the detection rules in detect_model.h.
//
// Input: a byte choosing the extended value, two bytes choosing a length
// limit, then the text as raw bytes, NUL and 0xFF included.
#include "detect_model.h"
#include "fuzz_input.h"
#include "simd/arch.h"

namespace {

// ZUV_check on the first `len` bytes of p, as a C string of its own.
int check_copy(const uint8_t *p, size_t len, int extended) {
    fuzz::exact_block text(len + 1);
    fuzz::copy(text.data, p, len);
    text.data[len] = 0;
    return ZUV_check(text.data, extended);
}

// ZUV_detect on the first `len` bytes of p, in a block of exactly that size.
int detect_copy(const uint8_t *p, size_t len, int extended) {
    fuzz::exact_block text(len);
    fuzz::copy(text.data, p, len);
    return ZUV_detect(text.data, len, extended);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::reader r{data, size};
    const int extended = r.option();
    const size_t limit = r.u16();
    const std::vector<uint8_t> raw = r.rest();
    const uint8_t *p = raw.data();
    const size_t n = raw.size();
    const size_t text = fuzz::text_length(p, n); // where NUL or 0xFF ends it
    const int on = extended != 0;

    // The C-string form: the text up to its terminator.
    const int checked = check_copy(p, text, extended);
    FUZZ_CHECK(fuzz::is_result_code(checked));
    if (!on) FUZZ_CHECK(checked != CODE_DEC);
    // Any non-zero value switches the extended codes on; the sse2 build of
    // the scans agrees with the avx2 one.
    const zuv::kernels was = zuv::force_kernels(zuv::kernels::sse2);
    FUZZ_CHECK(checked == check_copy(p, text, on));
    zuv::force_kernels(was);
    // A second reading of the detection rules agrees.
    FUZZ_CHECK(checked == model::check(p, text, on));

    // The sized form agrees with it on the same text...
    FUZZ_CHECK(detect_copy(p, text, extended) == checked);
    // ...and on the raw bytes, where NUL or 0xFF ends the text early.
    FUZZ_CHECK(detect_copy(p, n, extended) == checked);

    // A shorter length ends the text there.
    const size_t k = n ? limit % (n + 1) : 0;
    const size_t k_text = k < text ? k : text;
    FUZZ_CHECK(detect_copy(p, k, extended) == check_copy(p, k_text, extended));
    return 0;
}
