// The input decoder: turns a chunk of input into characters for the writer
// set, following the input shift state and the candidate bits of the
// code-flags word, which it may narrow further.
#pragma once

#include <cstddef>
#include <cstring>

#include "../detect/escape.h"
#include "writers.h"

namespace zuv {

// The longest look past the current byte: an escape sequence.
constexpr size_t DECODE_LOOKAHEAD = ESCAPE_LOOKAHEAD;

struct decoder {
    out_ctx &o;
    flags f;
    int shift;

    // One character at p; returns how many positions it took.  p[1] ..
    // p[DECODE_LOOKAHEAD] must be readable.
    template <class W>
    size_t step(const uint8_t *p) {
        const int b = p[0];
        if (shift == 0) {
            if (b < 0x80) {
                if (b == SO) {
                    f |= CODE_JIS;
                    shift = 3;
                    return 1;
                }
                if (b == ESC)
                    if (size_t n = escape(p)) return n;
                W::ascii(o, b);
                return 1;
            }
            if (f & EUC_LIKE) return euc_like<W>(p);
            if (f & (CODE_SJIS | CODE_JIS8)) {
                if ((f & CODE_SJIS) && !in_range(b, 0xA1, 0xDF)) {
                    f &= ~CODE_JIS8;
                    const jis_pair j = sjis_to_jis(b, p[1]);
                    if (j.supplementary)
                        W::kanji2(o, j.row, j.cell);
                    else
                        W::kanji(o, j.row, j.cell);
                    return 2;
                }
                W::kana(o, b & 0x7F);
                return 1;
            }
            W::ascii(o, b);
            return 1;
        }
        if (b == SI && shift == 3) {
            shift = 0;
            return 1;
        }
        if (b == ESC && shift != 3)
            if (size_t n = escape(p)) return n;
        if (b <= 0x20 || b >= 0x7F) {
            W::ascii(o, b);
            return 1;
        }
        switch (shift) {
        case 1: W::kanji(o, b, p[1] & 0x7F); return 2;
        case 2: W::kanji2(o, b, p[1] & 0x7F); return 2;
        default: W::kana(o, b); return 1; // 3 and 4
        }
    }

    size_t escape(const uint8_t *p) {
        const escape_row *row = match_escape(p + 1);
        if (!row) return 0;
        shift = row->decoder_state;
        f |= CODE_JIS;
        return row->length;
    }

    // A high byte in state 0 while an EUC-like reading is open.
    template <class W>
    size_t euc_like(const uint8_t *p) {
        const int b = p[0], b1 = p[1];
        if (in_range(b, 0xA1, 0xFE)) {
            if (b1 < 0x80 && (f & CODE_DEC)) { // a DEC supplementary character
                f &= ~CODE_EUC;
                W::kanji2(o, b & 0x7F, b1);
            } else {
                W::kanji(o, b & 0x7F, b1 & 0x7F);
            }
            return 2;
        }
        if (f & CODE_EUC) {
            if (b == 0x8E && in_range(b1, 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                W::kana(o, b1 & 0x7F);
                return 2;
            }
            if (b == 0x8F && in_range(b1, 0xA1, 0xFE) && in_range(p[2], 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                W::kanji2(o, b1 & 0x7F, p[2] & 0x7F);
                return 3;
            }
        }
        // A stray byte bypasses the writers.
        if (W::code == OUT_SJIS || (W::code == OUT_EUC && (b == 0x8E || b == 0x8F))) return 1;
        o.put(b);
        return 1;
    }
};

// Decodes [buf, buf + len).  Positions past the end read as line feeds; a
// character begun before the end takes its positions even past it.
template <class W>
flags decode_text(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift) {
    decoder d{o, f, *shift};
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    if (len > DECODE_LOOKAHEAD) {
        const uint8_t *const safe = end - DECODE_LOOKAHEAD;
        while (p < safe) p += d.step<W>(p);
    }
    if (p < end) {
        // The last few positions run on a copy padded with line feeds.
        uint8_t tail[2 * DECODE_LOOKAHEAD + 1];
        std::memset(tail, LF, sizeof tail);
        const size_t rest = size_t(end - p);
        std::memcpy(tail, p, rest);
        const uint8_t *q = tail;
        while (q < tail + rest) q += d.step<W>(q);
    }
    *shift = d.shift;
    return d.f;
}

} // namespace zuv
