// The input decoder: turns a chunk of input into characters for the writer
// set, following the input shift state and the candidate bits of the
// code-flags word, which it may narrow further.  The per-byte machine comes
// first; the block runs it hands the common text to live in block_runs.h
// (state 0 and 1), stretches.h (their long stretches) and escape_runs.h
// (from an ESC).
#pragma once

#include <cstddef>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "block_runs.h"
#include "decode_state.h"
#include "escape_runs.h"
#include "high_read.h"
#include "sjis.h"
#include "whole_store.h"
#include "writers.h"

namespace zuv::ZUV_ARCH_NS {

struct decoder : decode_state {
    // One character at p; returns how many positions it took.  p[1] ..
    // p[DECODE_LOOKAHEAD] must be readable.
    template <class W>
    ZUV_ALWAYS_INLINE size_t step(const uint8_t *p) {
        const int b = p[0];
        if (shift == shift_state::single) return b < 0x80 ? single<W>(p) : high<W>(p);
        if (b == SI && shift == shift_state::so_kana) {
            shift = shift_state::single;
            return 1;
        }
        if (b == ESC && shift != shift_state::so_kana)
            if (size_t n = escape(p)) return n;
        if (b <= 0x20 || b >= 0x7F) {
            W::ascii(o, b);
            return 1;
        }
        switch (shift) {
        case shift_state::x0208: W::kanji(o, b, p[1] & 0x7F); return 2;
        case shift_state::x0212: W::kanji2(o, b, p[1] & 0x7F); return 2;
        default: W::kana(o, b); return 1; // so_kana and esc_kana
        }
    }

    // A byte below 0x80 in state 0.
    template <class W>
    ZUV_ALWAYS_INLINE size_t single(const uint8_t *p) {
        const int b = p[0];
        if (b == SO) {
            f |= CODE_JIS;
            shift = shift_state::so_kana;
            return 1;
        }
        if (b == ESC)
            if (size_t n = escape(p)) return n;
        W::ascii(o, b);
        return 1;
    }

    // A byte 80-FF in state 0, as the open readings take it (high_read.h).
    template <class W>
    ZUV_ALWAYS_INLINE size_t high(const uint8_t *p) {
        high_sink<W> to{o};
        return read_high(p, f, to);
    }

    // The writers' side of read_high: the legacy view of each character.
    template <class W>
    struct high_sink {
        out_ctx &o;
        ZUV_ALWAYS_INLINE size_t kanji(int r, int c, unsigned len, unsigned) {
            W::kanji(o, r, c);
            return len;
        }
        ZUV_ALWAYS_INLINE size_t kanji2_euc(int r, int c, unsigned) {
            W::kanji2(o, r, c);
            return 3;
        }
        ZUV_ALWAYS_INLINE size_t kanji2_dec(int r, int c, unsigned) {
            W::kanji2(o, r, c);
            return 2;
        }
        ZUV_ALWAYS_INLINE size_t sjis(jis_pair j, unsigned) {
            if (!j.supplementary)
                W::kanji(o, j.row, j.cell);
            else if constexpr (requires { W::user(o, 0, 0); })
                W::user(o, j.row, j.cell); // families without it take kanji2
            else
                W::kanji2(o, j.row, j.cell);
            return 2;
        }
        ZUV_ALWAYS_INLINE size_t kana(int k, unsigned len, unsigned) {
            W::kana(o, k);
            return len;
        }
        // A stray byte bypasses the writers.
        ZUV_ALWAYS_INLINE size_t stray(int b, unsigned) {
            if (!(W::code == OUT_SJIS || (W::code == OUT_EUC && (b == 0x8E || b == 0x8F))))
                o.put(b);
            return 1;
        }
        ZUV_ALWAYS_INLINE size_t byte(int b) {
            W::ascii(o, b);
            return 1;
        }
    };

    ZUV_ALWAYS_INLINE size_t escape(const uint8_t *p) {
        const escape_row *row = match_escape(p + 1);
        if (!row) return 0;
        shift = row->decoder_state;
        f |= CODE_JIS;
        return row->length;
    }
};

// Decodes [buf, buf + len).  Positions past the end read as line feeds; a
// character begun before the end takes its positions even past it.
//
// With `used`, the chunk is the start of a longer one: decoding stops at the
// first character boundary from which fewer than DECODE_LOOKAHEAD + 1 bytes
// are left, without looking past the end, and *used tells where.  Every
// character taken so far is one the whole chunk would give, since each is
// decided by the bytes it looks at, all of which lie before the end; the
// rest is decoded with what follows it.
template <class W>
flags decode_text(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift, size_t *used) {
    decoder d{{o, f, shift_of(*shift), buf}};
#if ZUV_SIMD
    // With `used`, decoding stops up to DECODE_LOOKAHEAD + 3 bytes before the
    // end, whose characters then put out nothing in this call.
    if (len > 2 * DECODE_LOOKAHEAD + 8)
        d.whole_until = whole_store_limit(buf, buf + len - (used ? DECODE_LOOKAHEAD + 8 : 0));
#endif
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    if (len > DECODE_LOOKAHEAD) {
        const uint8_t *const safe = end - DECODE_LOOKAHEAD;
        while (p < safe) {
            if (d.shift <= shift_state::x0208 && d.blocks_open<W>()) {
                if (*p != ESC) {
                    const uint8_t *q = d.shift == shift_state::single ? plain_run<W>(d, p, end)
                                                                      : pair_run<W>(d, p, end);
                    if (q == p) {
                        // The blocks take nothing here (kana, strays): a few
                        // characters one at a time before they look again.
                        const uint8_t *const stop = size_t(safe - p) > 8 ? p + 8 : safe;
                        do p += d.step<W>(p);
                        while (p < stop);
                        continue;
                    }
                    p = q;
                    if (p >= safe) break;
                }
                // The fast runs stop at escapes, which take JIS text on.
                if (*p == ESC) {
                    const uint8_t *q = jis_run<W>(d, p, end);
                    if (q != p) {
                        p = q;
                        continue;
                    }
                }
            }
            p += d.step<W>(p);
        }
    }
    if (used) {
        *used = size_t(p - buf);
    } else if (p < end) {
        // The last few positions run on a copy padded with line feeds.
        uint8_t tail[2 * DECODE_LOOKAHEAD + 1];
        std::memset(tail, LF, sizeof tail);
        const size_t rest = size_t(end - p);
        std::memcpy(tail, p, rest);
        const uint8_t *q = tail;
        while (q < tail + rest) q += d.step<W>(q);
    }
    *shift = shift_int(d.shift);
    return d.f;
}

} // namespace zuv::ZUV_ARCH_NS
