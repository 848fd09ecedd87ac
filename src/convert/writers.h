// The writer set: the slots that receive every character the decoder finds:
// ascii, kanji (JIS X 0208), kanji2 (the supplementary plane), kana, and
// user, a Shift_JIS pair with a user-defined lead (F0-FC), which the legacy
// forms write as kanji2 and UTF-8 maps apart; the JIS writers also have
// roman, a JIS X 0201 Roman byte, which only Unicode input hands over.
// Each output code gets its own family, fixed at compile time, so the
// decoder is instantiated once per output code and calls no function
// through a pointer.  Which family an output code takes is the registry's
// (base/forms.h).
#pragma once

#include <utility>

#include "../base/codes.h"
#include "../base/forms.h"
#include "dec.h"
#include "euc.h"
#include "jis.h"
#include "sjis.h"

namespace zuv {

struct euc_writers {
    static constexpr int code = OUT_EUC;
    static constexpr writer_family family = writer_family::euc;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { raw_byte(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { euc_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { euc_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { euc_kana(o, k); }
};
struct dec_writers {
    static constexpr int code = OUT_DEC;
    static constexpr writer_family family = writer_family::dec;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { dec_ascii(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { dec_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { dec_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { dec_kana(o, k); }
};
struct sjis_writers {
    static constexpr int code = OUT_SJIS;
    static constexpr writer_family family = writer_family::sjis;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { raw_byte(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { sjis_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { sjis_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { sjis_kana(o, k); }
};
template <int Code, writer_family Family, void (*Kana)(out_ctx &, int)>
struct jis_writers {
    static constexpr int code = Code;
    static constexpr writer_family family = Family;
    [[gnu::always_inline]] static void ascii(out_ctx &o, int c) { jis_ascii(o, c); }
    [[gnu::always_inline]] static void kanji(out_ctx &o, int r, int c) { jis_kanji(o, r, c); }
    static void kanji2(out_ctx &o, int r, int c) { jis_kanji2(o, r, c); }
    static void user(out_ctx &o, int r, int c) { kanji2(o, r, c); }
    [[gnu::always_inline]] static void kana(out_ctx &o, int k) { Kana(o, k); }
    static void roman(out_ctx &o, int c) { jis_roman(o, c); }
};
using jis_so_writers = jis_writers<OUT_JIS, writer_family::jis_so, jis_kana_so>;
using jis_esc_writers = jis_writers<OUT_JISI, writer_family::jis_esc, jis_kana_esc>;
using jis_8bit_writers = jis_writers<OUT_JIS8, writer_family::jis_8bit, jis_kana_8bit>;

// The writer family of an output code, handed to `f` as a value (the
// families are empty types, and f's result the same type for each): the
// one choice of writers that every decoder's selection goes through.  EUC's
// for any code that is no legacy output, as the legacy functions take an
// unknown name.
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

// The switch is the registry's: every legacy output reaches the writers of
// its own code and family, and every other code EUC's.
constexpr bool writers_match_forms() {
    for (const form_info &f : FORMS) {
        const bool legacy = form_has(f, FORM_OUTPUT) && !form_has(f, FORM_UNICODE);
        const int code = legacy ? f.out : f.out >= 0 ? f.out : 0x7FFF;
        const auto [got, family] = with_writers(code, [](auto w) {
            return std::pair{decltype(w)::code, decltype(w)::family};
        });
        if (legacy ? got != f.out || family != f.writer : family != writer_family::euc)
            return false;
    }
    return true;
}
static_assert(writers_match_forms());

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
