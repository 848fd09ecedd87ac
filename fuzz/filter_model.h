// A second, deliberately plain reading of the conversion rules, written
// apart from the library: names, the line loop with its hold buffer, the
// decoder and the four writer families.  fuzz_filter compares ZUV_filter
// against it.  Bytes past the end of a chunk read as line feeds, as the
// library's reader promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "detect_model.h"

namespace model {

// Converts text line by line. While the input code is undecided, filter runs detect_line on each
// line and holds back those that fit both EUC or DEC and SJIS. Once that is settled, decode splits
// the bytes into characters and hands them to a writer as 7-bit row and cell or kana values, and
// the writer encodes them for the chosen output. The flag word, the decoder's shift state and the
// writer's own state run on from line to line, so held text must be decoded before the line that
// follows it.
enum : int {
    OUT_EUC = 0x10,
    OUT_DEC = 0x20,
    OUT_SJIS = 0x40,
    OUT_JIS = 0x02,
    OUT_JISI = 0x06,
    OUT_JIS8 = 0x82
};

inline char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// The first n characters of name equal stem (n = 0: the whole name).
inline bool same(const std::string &name, const char *stem, size_t n = 0) {
    const size_t len = std::strlen(stem);
    // A nonzero n only turns the whole-name test into a prefix test; the count compared is stem's
    // own length. Only name is folded, so stem must be upper case.
    if (n == 0 && name.size() != len) return false;
    if (name.size() < len) return false;
    for (size_t i = 0; i < len; ++i)
        if (upper(name[i]) != stem[i]) return false;
    return true;
}

// The result becomes filter's starting flag word: SJIS leaves one candidate, JIS and JISI leave
// none, and 0 asks for the full candidate set.
inline int input_code(const std::string &name) {
    if (same(name, "SJIS")) return 0x40;
    if (same(name, "DEC")) return 0x20;
    if (same(name, "JIS")) return 0x02;
    if (same(name, "JIS8")) return 0x80;
    if (same(name, "JISI")) return 0x04;
    return 0;
}

struct output_name {
    int code = OUT_EUC;
    char e1 = 0, e2 = 0;
};

inline output_name output_code(const std::string &name) {
    output_name o;
    const auto at = [&](size_t i) { return i < name.size() ? name[i] : '\0'; };
    if (same(name, "EUC")) o = {OUT_EUC, 0, 0};
    if (same(name, "SJIS")) o = {OUT_SJIS, 0, 0};
    if (same(name, "DEC")) o = {OUT_DEC, 0, 0};
    // This prefix test also accepts JIS8 and JISI names, so their own tests must come later and
    // overwrite the result. "JISBJ" gives the letters B and J.
    if (same(name, "JIS", 3)) {
        o = {OUT_JIS, 0, 0};
        if (at(3) && at(3) != '8' && at(3) != 'I') o = {OUT_JIS, at(3), at(4)};
    }
    if (same(name, "JIS8", 4)) o = {OUT_JIS8, at(4), at(4) ? at(5) : '\0'};
    if (same(name, "JISI", 4)) o = {OUT_JISI, at(4), at(4) ? at(5) : '\0'};
    return o;
}

// Full-width forms of the kana values 0x20-0x5F, and the marks they take.
inline const uint16_t FULL[64] = {
    0,      0xA1A3, 0xA1D6, 0xA1D7, 0xA1A2, 0xA1A6, 0xA5F2, 0xA5A1, 0xA5A3, 0xA5A5, 0xA5A7,
    0xA5A9, 0xA5E3, 0xA5E5, 0xA5E7, 0xA5C3, 0xA1BC, 0xA5A2, 0xA5A4, 0xA5A6, 0xA5A8, 0xA5AA,
    0xA5AB, 0xA5AD, 0xA5AF, 0xA5B1, 0xA5B3, 0xA5B5, 0xA5B7, 0xA5B9, 0xA5BB, 0xA5BD, 0xA5BF,
    0xA5C1, 0xA5C4, 0xA5C6, 0xA5C8, 0xA5CA, 0xA5CB, 0xA5CC, 0xA5CD, 0xA5CE, 0xA5CF, 0xA5D2,
    0xA5D5, 0xA5D8, 0xA5DB, 0xA5DE, 0xA5DF, 0xA5E0, 0xA5E1, 0xA5E2, 0xA5E4, 0xA5E6, 0xA5E8,
    0xA5E9, 0xA5EA, 0xA5EB, 0xA5EC, 0xA5ED, 0xA5EF, 0xA5F3, 0xA1AB, 0xA1AC,
};
// Returns a mask of the marks a kana can take: bit 1 for 0x5E, bit 2 for 0x5F. The same numbers
// are the offsets from the plain full-width code to the marked one.
inline int voicing(int index) {
    const int k = index + 0x20;
    if (k >= 0x36 && k <= 0x44) return 1;
    if (k >= 0x4A && k <= 0x4E) return 3;
    return 0;
}

inline bool valid_kana(int k) {
    return k >= 0x21 && k <= 0x5F;
}

// The kanji-in/kanji-out pair, kept by the caller from call to call.
struct sequences {
    std::string in = "\x1b$B", out = "\x1b(J";
    void set(char e1, char e2) {
        // Both letters must be acceptable, in upper case, or the pair from the earlier call stays
        // in force.
        if ((e1 == 'B' || e1 == '@' || e1 == '+') && (e2 == 'B' || e2 == 'J' || e2 == 'H')) {
            in = e1 == '+' ? std::string("\x1b&@\x1b$B") : std::string("\x1b$") + e1;
            out = std::string("\x1b(") + e2;
        }
    }
};

struct writer {
    int code;
    bool sub;
    const sequences &seq;
    std::string out;
    // 0 is ASCII, 1 kanji, 2 the kanji2 set, 3 kana after 0x0E, and 4 kana after ESC ( I.
    int state = 0;   // JIS output shift state
    // 0 can mean that nothing is held because valid kana start at 0x21, which is index 1.
    int pending = 0; // DEC held kana index

    void put(int v) { out += char(uint8_t(v & 0xFF)); }
    void put(const std::string &s) { out += s; }
    bool jis() const { return code & 0x02; }

    void flush() {
        if (pending) {
            put(FULL[pending] >> 8);
            put(FULL[pending] & 0xFF);
            pending = 0;
        }
    }
    void sjis_kanji(int row, int cell) {
        // Two rows share one lead byte. Row 0x30, cell 0x21 gives 0x17 + 0x71 = 0x88 and, the row
        // being even, 0x21 + 0x7E = 0x9F.
        put(((row - 1) >> 1) + (row <= 0x5E ? 0x71 : 0xB1));
        // In odd rows the offset grows by one from cell 0x60 on, so that the trail byte skips
        // 0x7F.
        put((row & 1) ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E);
    }

    void ascii(int c) {
        // A held kana precedes this character in the text, so it has to be written first.
        if (code == OUT_DEC) flush();
        if (jis()) {
            if (state == 3)
                put(0x0F);
            else if (state != 0)
                put(seq.out);
            // Line feeds come through here too, so JIS output is back in ASCII before each one.
            state = 0;
        }
        put(c);
    }
    void kanji(int row, int cell) {
        switch (code) {
        case OUT_EUC: put(row | 0x80), put(cell | 0x80); return;
        case OUT_SJIS: sjis_kanji(row, cell); return;
        case OUT_DEC: flush(), put(row | 0x80), put(cell | 0x80); return;
        default:
            if (state != 1) {
                // Kana begun with 0x0E must be closed with 0x0F before the escape; the other
                // states go straight to the new set.
                if (state == 3) put(0x0F);
                put(seq.in);
                state = 1;
            }
            put(row), put(cell);
        }
    }
    void kanji2(int row, int cell) {
        switch (code) {
        case OUT_EUC:
            if (sub)
                put(0xA2), put(0xA2);
            else
                put(0x8F), put(row | 0x80), put(cell | 0x80);
            return;
        case OUT_SJIS:
            if (sub)
                sjis_kanji(0x22, 0x22);
            else if (row < 0x3B) {
                // Row 0x21 gives lead 0xF0 and row 0x3A gives 0xFC, the highest lead used, hence
                // the limit on row.
                put(((row - 1) >> 1) + 0xE0);
                put((row & 1) ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E);
            } else
                put(0xFC), put(0xFC);
            return;
        case OUT_DEC:
            flush();
            if (sub)
                put(0xA2), put(0xA2);
            else
                put(row | 0x80), put(cell);
            return;
        default:
            // Substituting before the state test keeps ESC $ ( D out of the output.
            if (sub) return kanji(0x22, 0x22);
            if (state != 2) {
                if (state == 3) put(0x0F);
                put("\x1b$(D");
                state = 2;
            }
            put(row), put(cell);
        }
    }
    void kana(int k) {
        switch (code) {
        case OUT_EUC: put(0x8E), put((sub && !valid_kana(k)) ? 0xA5 : k | 0x80); return;
        // Other values are replaced even without sub: 0x60 would become 0xE0, which SJIS reads as
        // a lead byte.
        case OUT_SJIS: put(valid_kana(k) ? k | 0x80 : 0xA5); return;
        // A kana is held for one call so that a following mark can merge with it. 0x36 is held as
        // index 0x16; 0x5E then turns 0xA5AB into 0xA5AC and is used up, while 0x5F does not apply
        // and is held in its turn.
        case OUT_DEC: {
            bool consumed = false;
            if (pending) {
                int full = FULL[pending];
                if (k == 0x5E || k == 0x5F) {
                    const int m = voicing(pending) & (k == 0x5E ? 1 : 2);
                    if (m) full += m, consumed = true;
                }
                put(full >> 8), put(full & 0xFF);
            }
            if (!consumed && valid_kana(k)) {
                pending = k - 0x20;
            } else {
                pending = 0;
                if (!consumed && k > 0) put(0x22), put(0x22);
            }
            return;
        }
        default: break;
        }
        if (sub && !valid_kana(k)) k = 0x25;
        if (code == OUT_JIS) {
            if (state != 3) {
                if (state != 0) put(seq.out);
                put(0x0E);
                state = 3;
            }
            put(k);
        } else if (code == OUT_JIS8) {
            // Kana here are single high bytes written in the ASCII state, so only an open kanji
            // set needs closing.
            if (state != 0) put(seq.out), state = 0;
            put(k | 0x80);
        } else {
            if (state != 4) put("\x1b(I"), state = 4;
            put(k);
        }
    }
};

struct decode_escape {
    const char *after_esc;
    size_t length;
    int state;
};
// Unlike ESCAPES, this table gives "(I" and "$(D" states of their own, because decode must choose
// between kana, kanji and kanji2.
inline const decode_escape DECODE_ESCAPES[] = {
    {"$B", 3, 1}, {"$@", 3, 1}, {"&@\x1b$B", 6, 1}, {"(B", 3, 0},
    {"(J", 3, 0}, {"(H", 3, 0}, {"(I", 3, 4},       {"$(D", 4, 2},
};

inline unsigned decode(writer &w, const std::string &chunk, unsigned f, int &shift) {
    const size_t len = chunk.size();
    // Reads past the end give a line feed, so an escape cut off by the chunk's end fails to match
    // and lookahead needs no bounds test.
    const auto at = [&](size_t i) { return i < len ? int(uint8_t(chunk[i])) : 0x0A; };
    size_t i = 0;
    while (i < len) {
        const int b = at(i), b1 = at(i + 1), b2 = at(i + 2);
        if (b == 0x0E && shift == 0) {
            f |= 0x02, shift = 3, ++i;
            continue;
        }
        if (b == 0x0F && shift == 3) {
            shift = 0, ++i;
            continue;
        }
        if (b == 0x1B && shift != 3) {
            const decode_escape *hit = nullptr;
            for (const decode_escape &e : DECODE_ESCAPES) {
                bool ok = true;
                for (size_t j = 0; e.after_esc[j] && ok; ++j)
                    ok = at(i + 1 + j) == uint8_t(e.after_esc[j]);
                if (ok) {
                    hit = &e;
                    break;
                }
            }
            if (hit) {
                shift = hit->state, f |= 0x02, i += hit->length;
                continue;
            }
        }
        if (shift != 0) {
            // Controls, spaces and high bytes are written as they are and leave shift alone, so
            // shifted text goes on after a line feed.
            if (b <= 0x20 || b >= 0x7F)
                w.ascii(b), ++i;
            else if (shift == 1)
                w.kanji(b, b1 & 0x7F), i += 2;
            else if (shift == 2)
                w.kanji2(b, b1 & 0x7F), i += 2;
            else
                w.kana(b), ++i;
        } else if (b < 0x80) {
            w.ascii(b), ++i;
        } else if (f & 0x30) {
            if (in(b, 0xA1, 0xFE)) {
                // A high byte followed by a 7-bit one exists only in DEC, so meeting it strikes
                // out EUC for the rest of the text.
                if (b1 < 0x80 && (f & 0x20))
                    f &= ~0x10u, w.kanji2(b & 0x7F, b1);
                else
                    w.kanji(b & 0x7F, b1 & 0x7F);
                i += 2;
            } else if (b == 0x8E && (f & 0x10) && in(b1, 0xA1, 0xFE)) {
                f &= ~0x20u, w.kana(b1 & 0x7F), i += 2;
            } else if (b == 0x8F && (f & 0x10) && in(b1, 0xA1, 0xFE) && in(b2, 0xA1, 0xFE)) {
                f &= ~0x20u, w.kanji2(b1 & 0x7F, b2 & 0x7F), i += 3;
            } else {
                // SJIS output drops a stray high byte, and EUC output drops 0x8E and 0x8F, which
                // would start a character there.
                const bool drop =
                    w.code == OUT_SJIS || (w.code == OUT_EUC && (b == 0x8E || b == 0x8F));
                if (!drop) w.put(b);
                ++i;
            }
        } else if (f & 0xC0) {
            if ((f & 0x40) && !in(b, 0xA1, 0xDF)) {
                f &= ~0x80u;
                // Undoes sjis_kanji: 0x88 gives row 0x110 - 0xE1 = 0x2F, then trail 0x9F gives
                // cell 0x21 and moves the row to 0x30.
                int row = 2 * b - (b <= 0x9F ? 0xE1 : b <= 0xEF ? 0x161 : 0x1BF), cell;
                if (b1 < 0x9F)
                    cell = b1 - (b1 <= 0x7F ? 0x1F : 0x20);
                else
                    cell = b1 - 0x7E, ++row;
                if (b <= 0xEF)
                    w.kanji(row, cell);
                else
                    w.kanji2(row, cell);
                i += 2;
            } else {
                // Reached by bytes 0xA1 to 0xDF, or by any high byte when 0x80 is the only
                // candidate left.
                w.kana(b & 0x7F), ++i;
            }
        } else {
            w.ascii(b), ++i;
        }
    }
    return f;
}

struct filter_result {
    std::string out;
    int code;
};

// ZUV_filter on the text (which holds no NUL or 0xFF); seq is the stored
// pair before the call and is updated as the call would.
inline filter_result filter(const std::string &text, const std::string &out_name,
                            const std::string &in_name, int extended, int no_kana, int substitute,
                            sequences &seq) {
    const auto clamp = [](int v) { return v < 0 ? 0 : v > 1 ? 1 : v; };
    const bool ext = clamp(extended), nk = clamp(no_kana), sub = clamp(substitute);
    const output_name o = output_code(out_name);
    if (o.code & 0x02) seq.set(o.e1, o.e2);
    writer w{o.code, sub, seq, {}};
    const int in = input_code(in_name);
    unsigned f = in ? unsigned(in) : (ext ? 0xF0u : 0xD0u), last = 0;
    // Detection runs ahead of decoding while lines are held, so each needs its own shift state.
    int detect_shift = 0, decode_shift = 0;
    std::string held;
    // Takes over candidates that decode struck out: 0x31 with a result of 0x11 becomes 0x11.
    const auto fold = [](unsigned f, unsigned r) { return (f | (r & 0x02)) & (r | ~0xF0u); };
    for (size_t pos = 0; pos < text.size();) {
        size_t n = 0;
        while (pos + n < text.size())
            if (text[pos + n++] == '\n') break;
        const std::string line = text.substr(pos, n);
        pos += n;
        // Detection goes on until a high byte has been seen, and after that only while the tie
        // lasts.
        const bool open = !(f & 0x01) && (f & 0xF0);
        const bool tie = (f & 0x30) && (f & 0x40) && !(f & 0x08);
        if (open || tie) {
            const unsigned r = detect_line(reinterpret_cast<const uint8_t *>(line.data()),
                                           line.size(), ext, nk, detect_shift);
            f = (f | (r & 0x03)) & (r | ~0xF0u);
            if ((f & 0x01) && (f & 0x30) && (f & 0x40)) {
                if (held.size() + line.size() <= 8192) {
                    held += line;
                    continue;
                }
                // The hold buffer would pass 8192 bytes, so 0x08 ends the tie in favour of EUC or
                // DEC.
                f |= 0x08;
            }
        }
        if (!held.empty()) {
            last = decode(w, held, f, decode_shift);
            f = fold(f, last);
            held.clear();
        }
        last = decode(w, line, f, decode_shift);
        f = fold(f, last);
    }
    // The text ended with the tie unbroken. For E0 A1 and a line feed, f goes from 0x51 to 0x59
    // and the result is 0x10, where check answers 0x40.
    if (!held.empty()) {
        f |= 0x08;
        last = decode(w, held, f, decode_shift);
        f = fold(f, last);
    }
    // A kana at the very end has no later character to push it out.
    if (o.code == OUT_DEC) w.flush();
    return {w.out, classify(last)};
}

} // namespace model
