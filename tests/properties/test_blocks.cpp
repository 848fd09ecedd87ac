// The block code against the byte code.  The decoder's block runs against
// the decoder taking one character at a time: for every writer family,
// reading and build, the same output bytes, flags, shift state and output
// state.  The detector's block scans of 8-bit text against the machines,
// and its states over 7-bit JIS text against the same, written out a byte
// at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../util.h"
#include "convert/decode.h"
#include "detect/detect.h"
#include "detect/scan.h"

namespace {

using zuv::flags;

struct outcome {
    std::string out;
    flags f;
    int shift, out_state, pending_kana;
    bool operator==(const outcome &) const = default;
};

outcome finish(const zuv::out_ctx &o, const std::vector<uint8_t> &buf, flags f, int shift) {
    return {std::string(buf.begin(), buf.begin() + (o.cur - buf.data())), f, shift, o.out_state,
            o.pending_kana};
}

// One character at a time over a copy padded with line feeds, as the
// decoder sees past the end.
template <class W>
outcome one_at_a_time(const std::string &in, flags f, int shift, const zuv::jis_sequences &seq) {
    std::vector<uint8_t> text(in.begin(), in.end());
    text.resize(in.size() + 2 * zuv::DECODE_LOOKAHEAD + 1, zuv::LF);
    std::vector<uint8_t> buf(9 * in.size() + 64);
    zuv::out_ctx o;
    o.cur = buf.data();
    o.seq = seq;
    zuv::decoder d{o, f, zuv::shift_of(shift)};
    const uint8_t *p = text.data();
    while (p < text.data() + in.size()) p += d.template step<W>(p);
    return finish(o, buf, d.f, zuv::shift_int(d.shift));
}

outcome blocks(zuv::decode_fn decode, const std::string &in, flags f, int shift,
               const zuv::jis_sequences &seq) {
    std::vector<uint8_t> buf(9 * in.size() + 64);
    zuv::out_ctx o;
    o.cur = buf.data();
    o.seq = seq;
    const flags r =
        decode(o, reinterpret_cast<const uint8_t *>(in.data()), in.size(), f, &shift, nullptr);
    return finish(o, buf, r, shift);
}

// The same in two calls: the start of the text as the start of a longer
// chunk (which stops at a character boundary), then the rest.  A text read
// in windows gives the bytes of one call.
outcome two_calls(zuv::decode_fn decode, const std::string &in, size_t cut, flags f, int shift,
                  const zuv::jis_sequences &seq) {
    std::vector<uint8_t> buf(9 * in.size() + 64);
    zuv::out_ctx o;
    o.cur = buf.data();
    o.seq = seq;
    const auto *p = reinterpret_cast<const uint8_t *>(in.data());
    size_t used = 0;
    f = decode(o, p, cut, f, &shift, &used);
    if (used > cut || (cut > zuv::DECODE_LOOKAHEAD && cut - used > zuv::DECODE_LOOKAHEAD))
        return {{}, 0, -1, -1, -1};
    const flags r = decode(o, p + used, in.size() - used, f, &shift, nullptr);
    return finish(o, buf, r, shift);
}

// Texts of up to 400 bytes: long plain stretches and runs of pairs that put
// leads at every offset of a block, with the pieces each reading stops at.
std::vector<std::string> texts() {
    const std::vector<std::string> pieces = {"plain text, with words ",
                                             "\n",
                                             "x",
                                             "\xb0\xa1",
                                             "\xa4\xa2",
                                             "\xfe\xfe",
                                             "\xa1\xa1",
                                             "\x88\x9f",
                                             "\x82\xa0",
                                             "\xe0\x40",
                                             "\x9f\xfc",
                                             "\x81\x7e",
                                             "\x81\x80",
                                             "\x8e\xb1",
                                             "\x8f\xb0\xa1",
                                             "\xb1",
                                             "\xdf",
                                             "\x80",
                                             "\xa0",
                                             "\xff",
                                             "\xf0\x40",
                                             "\x81\x7f",
                                             "\xb0\x41",
                                             "\x1b$B",
                                             "\x1b(B",
                                             "0!",
                                             "\x0e",
                                             "\x0f",
                                             "\x1b",
                                             "\x7f"};
    // Mostly a few kinds, so that long runs of blocks without a stop occur.
    return test::piece_texts(pieces, {2024, 2000, 400, 13, 13, 32, 14, 14});
}

template <class W>
void compare(const std::vector<std::string> &all, zuv::decode_fn avx2) {
    const flags words[] = {zuv::EUC_LIKE | zuv::CODE_SJIS | zuv::CODE_JIS8,
                           zuv::CODE_EUC,
                           zuv::CODE_DEC,
                           zuv::EUC_LIKE,
                           zuv::CODE_SJIS,
                           zuv::CODE_SJIS | zuv::CODE_JIS8,
                           zuv::CODE_JIS8,
                           0};
    // JIS output also with its longest kanji-in sequence.
    zuv::jis_sequences long_in;
    zuv::set_jis_sequences(long_in, '+', 'H');
    std::vector<zuv::jis_sequences> seqs = {zuv::jis_sequences{}};
    if (W::code & zuv::CODE_JIS) seqs.push_back(long_in);
    for (const std::string &t : all) {
        for (const flags f : words) {
            for (const int shift : {0, 1}) {
                for (const zuv::jis_sequences &seq : seqs) {
                    const outcome want = one_at_a_time<W>(t, f, shift, seq);
                    ASSERT_EQ(blocks(zuv::decode_text<W>, t, f, shift, seq), want)
                        << "output " << W::code << " flags " << f << " shift " << shift
                        << " in_len " << int(seq.in_len) << ": " << test::hex(t);
                    for (const size_t cut : {size_t(7), size_t(18), size_t(40), t.size() / 2}) {
                        if (cut >= t.size()) continue;
                        ASSERT_EQ(two_calls(zuv::decode_text<W>, t, cut, f, shift, seq), want)
                            << "cut at " << cut << ", output " << W::code << " flags " << f
                            << " shift " << shift << ": " << test::hex(t);
                    }
                    if (avx2) {
                        ASSERT_EQ(two_calls(avx2, t, t.size() / 2, f, shift, seq), want)
                            << "avx2, cut, output " << W::code << ": " << test::hex(t);
                        ASSERT_EQ(blocks(avx2, t, f, shift, seq), want)
                            << "avx2, output " << W::code << " flags " << f << " shift " << shift
                            << " in_len " << int(seq.in_len) << ": " << test::hex(t);
                    }
                }
            }
        }
    }
}

zuv::decode_fn avx2_for(int code) {
    if (zuv::active_kernels() != zuv::kernels::avx2) return nullptr;
    return zuv::active_set().legacy_decoder(code);
}

// 7-bit JIS text: stretches of each state between designations, every
// escape the decoder knows and some it does not, pairs cut by an escape,
// and the bytes each state stops at.
std::vector<std::string> jis_texts() {
    const std::vector<std::string> pieces = {
        "\x1b$B", "\x1b(B", "0!F|", "$\"",   "words ",   "\n",     "\x1b(J",  "\x1b$@",
        "x",      "4A",     "\x1b", "\x1b$", "\x1b(",    "\x1b(I", "\x1b$(D", "\x1b&@\x1b$B",
        "\x0e",   "\x0f",   " ",    "\x7f",  "\xb0\xa1", "\x1b(H", "\x1b$A",  "~"};
    return test::piece_texts(pieces, {2027, 1500, 400, 10, 10, 32, 12, 12});
}

void compare_all(const std::vector<std::string> &all) {
    compare<zuv::euc_writers>(all, avx2_for(zuv::OUT_EUC));
    compare<zuv::sjis_writers>(all, avx2_for(zuv::OUT_SJIS));
    compare<zuv::dec_writers>(all, avx2_for(zuv::OUT_DEC));
    compare<zuv::jis_so_writers>(all, avx2_for(zuv::OUT_JIS));
    compare<zuv::jis_esc_writers>(all, avx2_for(zuv::OUT_JISI));
    compare<zuv::jis_8bit_writers>(all, avx2_for(zuv::OUT_JIS8));
}

TEST(Blocks, SameAsOneCharacterAtATime) {
    compare_all(texts());
    compare_all(jis_texts());
}

// The machines over a run of 8-bit text without control bytes, a byte at a
// time, as the detector defines them.
bool euc_machine(const std::string &t, bool extended, bool no_kana) {
    const auto at = [&](size_t i) { return i < t.size() ? uint8_t(t[i]) : 0; };
    const auto pair = [](int b) { return b >= 0xA1 && b <= 0xFE; };
    for (size_t i = 0; i < t.size();) {
        const int b = at(i);
        if (b < 0x80) {
            i += 1;
        } else if (pair(b)) {
            if (!pair(at(i + 1))) return false;
            i += 2;
        } else if (b == 0x8E && !no_kana) {
            const int k = at(i + 1);
            if (!(k >= 0xA1 && k <= (extended ? 0xFE : 0xDF))) return false;
            i += 2;
        } else if (!extended) {
            return false;
        } else if (b == 0x8F) {
            if (!pair(at(i + 1)) || !pair(at(i + 2))) return false;
            i += 3;
        } else if (b > 0x9F) {
            return false;
        } else {
            i += 1; // a lone C1 byte
        }
    }
    return true;
}

// Whether Shift_JIS takes the text, and whether it holds a lead.
std::pair<bool, bool> sjis_machine(const std::string &t, bool extended, bool no_kana) {
    bool lead = false;
    for (size_t i = 0; i < t.size();) {
        const int b = uint8_t(t[i]);
        if (b < 0x80) {
            i += 1;
        } else if (b >= 0xA1 && b <= 0xDF) {
            if (no_kana) return {false, lead};
            i += 1;
        } else if (b == 0x80 || b == 0xA0 || b > (extended ? 0xFC : 0xEF)) {
            return {false, lead};
        } else {
            lead = true;
            const int c = i + 1 < t.size() ? uint8_t(t[i + 1]) : 0;
            if (c < 0x40 || c > 0xFC || c == 0x7F) return {false, lead};
            i += 2;
        }
    }
    return {true, lead};
}

// Texts of 8-bit bytes and low bytes other than the control bytes.
std::vector<std::string> eight_bit_texts() {
    const std::vector<std::string> pieces = {
        "some words ", "\n",       "\xb0\xa1",     "\xa4\xa2", "\xfe\xfe", "\x88\x9f",
        "\x82\xa0",    "\xe0\x40", "\x9f\xfc",     "\x81\x7e", "\xf0\x40", "\xfc\xfc",
        "\x8e\xb1",    "\x8e\xe0", "\x8f\xb0\xa1", "\xb1",     "\xdf",     "\x80",
        "\x85",        "\xa0",     "\xff",         "\x81\x7f", "\xb0\x41", "\x7f"};
    return test::piece_texts(pieces, {77, 3000, 300, 10, pieces.size(), 64, 40, 20});
}

TEST(Blocks, DetectorMachinesAsDefined) {
    for (const std::string &t : eight_bit_texts()) {
        bool high = false;
        for (unsigned char c : t) high |= c >= 0x80;
        for (const bool extended : {false, true}) {
            for (const bool no_kana : {false, true}) {
                const auto [sjis, lead] = sjis_machine(t, extended, no_kana);
                flags want = high ? zuv::CODE_8BIT : 0;
                if (euc_machine(t, extended, no_kana)) want |= zuv::CODE_EUC;
                if (sjis) want |= zuv::CODE_SJIS | (!no_kana && !lead ? zuv::CODE_JIS8 : 0);
                const flags wanted = zuv::CODE_EUC | zuv::CODE_SJIS | zuv::CODE_JIS8;
                const auto *p = reinterpret_cast<const uint8_t *>(t.data());
                int shift = 0;
                ASSERT_EQ(zuv::scan_line(p, t.size(), extended, no_kana, &shift, wanted), want)
                    << "extended " << extended << " no_kana " << no_kana << ": " << test::hex(t);
                ASSERT_EQ(zuv::detect_wanted(p, t.size(), extended, no_kana, &shift, wanted), want)
                    << "dispatched, extended " << extended << " no_kana " << no_kana << ": "
                    << test::hex(t);
            }
        }
    }
}

// The detector's shift state and JIS bit over 7-bit JIS text, a byte at a
// time: in state 3 only SI counts, elsewhere an ESC that starts a sequence
// (the first row of the table it matches, line feeds past the end) and, in
// state 0, SO.
std::pair<int, bool> jis_states(const std::string &t, int s) {
    bool jis = false;
    for (size_t i = 0; i < t.size();) {
        const char b = t[i];
        if (s == 3) {
            s = b == '\x0f' ? 0 : 3;
            ++i;
            continue;
        }
        if (s == 0 && b == '\x0e') {
            jis = true;
            s = 3;
            ++i;
            continue;
        }
        const zuv::escape_row *hit = nullptr;
        if (b == '\x1b') {
            std::string after = t.substr(i + 1, zuv::ESCAPE_LOOKAHEAD);
            after.resize(zuv::ESCAPE_LOOKAHEAD, '\n');
            for (const zuv::escape_row &row : zuv::escape_table)
                if (!hit && after.compare(0, std::strlen(row.pattern), row.pattern) == 0)
                    hit = &row;
        }
        if (hit) {
            jis = true;
            s = zuv::shift_int(hit->detector_state);
            i += hit->length;
        } else {
            ++i;
        }
    }
    return {s, jis};
}

TEST(Blocks, DetectorJisStatesAsDefined) {
    for (const std::string &t : jis_texts()) {
        bool high = false;
        for (unsigned char c : t) high |= c >= 0x80;
        for (const int from : {0, 1, 3}) {
            const auto [state, jis] = jis_states(t, from);
            const auto *p = reinterpret_cast<const uint8_t *>(t.data());
            for (const bool dispatched : {false, true}) {
                int shift = from;
                const flags r =
                    dispatched
                        ? zuv::detect_wanted(p, t.size(), true, false, &shift, zuv::CANDIDATES)
                        : zuv::scan_line(p, t.size(), true, false, &shift, zuv::CANDIDATES);
                ASSERT_EQ(std::make_pair(shift, (r & zuv::CODE_JIS) != 0),
                          std::make_pair(state, jis))
                    << "dispatched " << dispatched << " from " << from << ": " << test::hex(t);
                // Without high bytes every machine takes the text.
                if (!high) {
                    ASSERT_EQ(r & ~zuv::CODE_JIS, zuv::CANDIDATES) << test::hex(t);
                }
            }
        }
    }
}

} // namespace
