// The writer set: the slots that receive every character the decoder finds:
// ascii, kanji (JIS X 0208), kanji2 (the supplementary plane), kana, and
// user, a Shift_JIS pair with a user-defined lead (F0-FC), which the legacy
// forms write as kanji2 and UTF-8 maps apart.  Each output code gets its own
// family, fixed at compile time, so the decoder is instantiated once per
// output code and calls no function through a pointer.
#pragma once

#include "../base/codes.h"
#include "dec.h"
#include "euc.h"
#include "jis.h"
#include "sjis.h"

namespace zuv {

// Output codes: 0x10 EUC, 0x20 DEC, 0x40 SJIS, 0x02 JIS (SO/SI kana),
// 0x06 JIS with ESC ( I kana, 0x82 JIS with 8-bit kana.
constexpr int OUT_EUC = CODE_EUC, OUT_DEC = CODE_DEC, OUT_SJIS = CODE_SJIS, OUT_JIS = CODE_JIS,
              OUT_JISI = CODE_JIS | CODE_JISI, OUT_JIS8 = CODE_JIS | CODE_JIS8;

struct euc_writers {
    static constexpr int code = OUT_EUC;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { raw_byte(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { euc_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { euc_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { euc_kana(o, k); }
};
struct dec_writers {
    static constexpr int code = OUT_DEC;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { dec_ascii(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { dec_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { dec_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { dec_kana(o, k); }
};
struct sjis_writers {
    static constexpr int code = OUT_SJIS;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { raw_byte(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { sjis_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { sjis_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { sjis_kana(o, k); }
};
template <int Code, void (*Kana)(out_ctx &, int)>
struct jis_writers {
    static constexpr int code = Code;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { jis_ascii(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { jis_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { jis_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { Kana(o, k); }
};
using jis_so_writers = jis_writers<OUT_JIS, jis_kana_so>;
using jis_esc_writers = jis_writers<OUT_JISI, jis_kana_esc>;
using jis_8bit_writers = jis_writers<OUT_JIS8, jis_kana_8bit>;

// The writer family of an output code, handed to `f` as a value (the
// families are empty types, and f's result the same type for each): the
// one choice of writers that every decoder's selection goes through.
template <class F>
constexpr auto with_writers(int out_code, F f) {
    switch (out_code) {
    case OUT_DEC: return f(dec_writers{});
    case OUT_SJIS: return f(sjis_writers{});
    case OUT_JIS: return f(jis_so_writers{});
    case OUT_JISI: return f(jis_esc_writers{});
    case OUT_JIS8: return f(jis_8bit_writers{});
    default: return f(euc_writers{});
    }
}

// Clears the output state at the start of a conversion.
inline void reset_output(out_ctx &o) {
    o.out_state = 0;
    o.pending_kana = 0;
}

// Puts out what the writers still hold at the end of a conversion (a DEC
// kana); no JIS shift sequence is added.
inline void finish_output(out_ctx &o) {
    flush_pending_kana(o);
}

} // namespace zuv
