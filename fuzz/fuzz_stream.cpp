// The streaming core fed in blocks of sizes the input chooses: the same
// output and result as ZUV_filter on the whole text.
//
// Input: in-name and out-name selectors and the three options (see
// fuzz_input.h), four bytes of block sizes used in turn, then the text as
// raw bytes (a NUL or 0xFF ends it; what follows is fed all the same).
#include <memory>

#include "fuzz_input.h"
#include "interface/engine.h"

namespace {

// 0-199 as they are, the rest spread over 200 to about 5600, across the
// 2047-byte piece limit and the hold buffer's size.
size_t block_size(uint8_t b) {
    return b < 200 ? b : 200 + size_t(b - 200) * 97;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::reader r{data, size};
    const fuzz::conversion_args a(r);
    size_t blocks[4];
    for (size_t &b : blocks) b = block_size(r.byte());
    if (!blocks[0] && !blocks[1] && !blocks[2] && !blocks[3]) blocks[0] = 1;
    const std::vector<uint8_t> raw = r.rest();

    fuzz::reset_sequences();
    std::vector<uint8_t> streamed;
    auto s = std::make_unique<zuv::stream>();
    zuv::stream_begin(*s, a.out_name.c_str(), a.in_name.c_str(), a.extended, a.no_kana,
                      a.substitute);
    for (size_t pos = 0, i = 0; pos < raw.size(); ++i) {
        const size_t k = std::min(blocks[i % 4], raw.size() - pos);
        // Each block gets exactly the room the stream asks for.
        const size_t room = zuv::stream_room(k);
        fuzz::exact_block in(k), out(room);
        fuzz::copy(in.data, raw.data() + pos, k);
        const size_t m = zuv::stream_feed(*s, in.data, k, reinterpret_cast<uint8_t *>(out.data));
        FUZZ_CHECK(m <= room);
        streamed.insert(streamed.end(), out.data, out.data + m);
        pos += k;
    }
    int streamed_code = -1;
    {
        const size_t room = zuv::stream_room(0);
        fuzz::exact_block out(room);
        const size_t m =
            zuv::stream_finish(*s, reinterpret_cast<uint8_t *>(out.data), &streamed_code);
        FUZZ_CHECK(m <= room);
        streamed.insert(streamed.end(), out.data, out.data + m);
    }

    // The whole text at once.
    const size_t n = fuzz::text_length(raw.data(), raw.size());
    fuzz::exact_block text(n + 1), whole(9 * n + 1);
    fuzz::copy(text.data, raw.data(), n);
    text.data[n] = 0;
    const int code = ZUV_filter(whole.data, a.out_name.c_str(), text.data, a.in_name.c_str(),
                                a.extended, a.no_kana, a.substitute);
    FUZZ_CHECK(streamed_code == code);
    FUZZ_CHECK(streamed.size() <= 9 * n);
    FUZZ_CHECK(streamed.empty() || std::memcmp(whole.data, streamed.data(), streamed.size()) == 0);
    FUZZ_CHECK(whole.data[streamed.size()] == 0);
    // The exact length, which the NUL above cannot tell when the output
    // holds NUL bytes of its own.
    size_t len = 0;
    ZUV_convert(nullptr, 0, &len, a.out_name.c_str(), text.data, n, a.in_name.c_str(), a.extended,
                a.no_kana, a.substitute);
    FUZZ_CHECK(len == streamed.size());
    return 0;
}
