// A second, deliberately plain reading of the detection rules, written
// apart from the library's detector: lines up to a line feed however long, the
// escape sequences, the three per-line machines and the classification.
// fuzz_check compares ZUV_check against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace model {

// Judges text one line at a time. detect_line skips shifted text and feeds the rest to three state
// machines, and each machine still at a character boundary at the line's end leaves its candidate
// bit set. check merges these bits into a running flag word where candidates can only be lost, and
// classify turns that word into the answer. The machines start fresh on each line, while the shift
// state is passed by reference and carries over.
struct escape {
    const char *after_esc;
    size_t length; // ESC included
    int state;     // the detector's new shift state
};
// Detection only tells 0, 3 and other states apart, so "(I" and "$(D" can share 1 with the kanji
// escapes.
inline const escape ESCAPES[] = {
    {"$B", 3, 1}, {"$@", 3, 1}, {"&@\x1b$B", 6, 1}, {"(B", 3, 0},
    {"(J", 3, 0}, {"(H", 3, 0}, {"(I", 3, 1},       {"$(D", 4, 1},
};

inline bool in(int b, int lo, int hi) {
    return b >= lo && b <= hi;
}

// In euc, dec and sjis, 1 means at a character boundary, 2 waiting for a further byte, and 0
// rejected, which no branch of feed leaves.
struct machines {
    bool extended, no_kana;
    int euc = 1, dec, sjis = 1;
    bool no_lead = true;
    unsigned result = 0;

    machines(bool ext, bool nk) : extended(ext), no_kana(nk), dec(ext ? 1 : 0) {}

    // Feeds buf[i]; p is the byte before it in the line.
    void feed(const uint8_t *buf, size_t i) {
        const int b = buf[i];
        const int p = i ? buf[i - 1] : -1;
        if (b >= 0x80) result |= 0x01;
        if (euc == 1) {
            if (in(b, 0xA1, 0xFE))
                euc = 2;
            else if (b == 0x8E && !no_kana)
                euc = 2;
            else if (b >= 0x80 && !extended)
                euc = 0;
            else if (b == 0x8F)
                euc = 2;
            else if (in(b, 0x80, 0x9F))
                euc = 1;
            else if (b == 0xA0 || b == 0xFF)
                euc = 0;
        } else if (euc == 2) {
            // The byte before decides the length: in 8F B0 A1, B0 follows 8F and keeps state 2,
            // then A1 follows B0 and returns to 1.
            if (p == 0x8E)
                euc = (in(b, 0xA1, 0xDF) || (extended && in(b, 0xA1, 0xFE))) ? 1 : 0;
            else if (in(b, 0xA1, 0xFE))
                euc = p == 0x8F ? 2 : 1;
            else
                euc = 0;
        }
        if (dec == 1) {
            if (in(b, 0xA1, 0xFE))
                dec = 2;
            else if (b == 0xA0 || b == 0xFF)
                dec = 0;
        } else if (dec == 2) {
            dec = in(b & 0x7F, 0x21, 0x7E) ? 1 : 0;
        }
        if (sjis == 1) {
            if (b < 0x80) {
            } else if (in(b, 0xA1, 0xDF)) {
                if (no_kana) sjis = 0;
            } else if (b == 0x80 || b == 0xA0) {
                sjis = 0;
            } else if (b <= (extended ? 0xFC : 0xEF)) {
                sjis = 2;
                no_lead = false;
            } else {
                sjis = 0;
            }
        } else if (sjis == 2) {
            sjis = (in(b, 0x40, 0xFC) && b != 0x7F) ? 1 : 0;
        }
    }
};

inline unsigned detect_line(const uint8_t *buf, size_t len, bool ext, bool nk, int &shift) {
    machines m(ext, nk);
    size_t i = 0;
    while (i < len) {
        const int b = buf[i];
        if (b == 0x0E) {
            if (shift == 0) {
                m.result |= 0x02;
                shift = 3;
                // Feeding the control byte rejects a machine still waiting for a trail byte, since
                // 0x0E lies outside every trail range.
                m.feed(buf, i);
            }
            ++i;
        } else if (b == 0x0F) {
            if (shift == 3)
                shift = 0;
            else if (shift == 0)
                m.feed(buf, i);
            ++i;
        } else if (b == 0x1B) {
            if (shift == 3) {
                ++i;
                continue;
            }
            const escape *hit = nullptr;
            for (const escape &e : ESCAPES) {
                const size_t n = std::strlen(e.after_esc);
                // The length test comes first, so a sequence cut off by the line's end is not
                // matched and its ESC is fed as an ordinary byte.
                if (i + 1 + n <= len && std::memcmp(buf + i + 1, e.after_esc, n) == 0) {
                    hit = &e;
                    break;
                }
            }
            if (hit) {
                if (shift == 0) m.feed(buf, i);
                shift = hit->state;
                m.result |= 0x02;
                i += hit->length;
            } else {
                m.feed(buf, i);
                ++i;
            }
        } else {
            if (shift == 0) m.feed(buf, i);
            ++i;
        }
    }
    // A machine left in state 2 by a cut-off character earns no bit. A pure ASCII line keeps every
    // machine at its starting state and so rules nothing out.
    if (m.euc == 1) m.result |= 0x10;
    if (m.dec == 1) m.result |= 0x20;
    if (m.sjis == 1) {
        m.result |= 0x40;
        if (!nk && m.no_lead) m.result |= 0x80;
    }
    return m.result;
}

inline int classify(unsigned f) {
    if (!(f & 0x01)) return (f & 0x02) ? 0x02 : 0x00;
    if (f & 0x30) {
        const int e = (f & 0x10) ? 0x10 : 0x20;
        if (!(f & 0x40)) return e;
        if (f & 0x80) return ((f & 0x08) && (f & 0x02)) ? 0x02 : e;
        if (f & 0x08) return e;
        // EUC or DEC and SJIS both still fit and 0x08 is not set, so SJIS wins.
        return 0x40;
    }
    if (f & 0x80) return (f & 0x02) ? 0x80 : 0x40;
    if (f & 0x40) return 0x40;
    return 0x100;
}

// ZUV_check's answer for the text (which holds no NUL or 0xFF).
inline int check(const uint8_t *text, size_t len, bool ext) {
    unsigned f = ext ? 0xF0 : 0xD0;
    int shift = 0;
    for (size_t pos = 0; pos < len;) {
        size_t n = 0;
        while (pos + n < len) {
            if (text[pos + n++] == '\n') break;
        }
        const unsigned r = detect_line(text + pos, n, ext, false, shift);
        // Bits 0x01 and 0x02 accumulate while the high four are intersected: 0xD0 with a line
        // result of 0x51 gives 0x51.
        f = (f | (r & 0x03)) & (r | ~0xF0u);
        pos += n;
        if ((f & 0x01) && !(f & 0xF0)) break;
    }
    return classify(f);
}

} // namespace model
