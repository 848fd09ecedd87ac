// 7-bit JIS output.  One output shift state decides which sequence comes
// before a character:
//   state 0  single bytes        reached by the kanji-out sequence, or SI from 3
//   state 1  JIS X 0208          kanji-in sequence (ESC $ B, ESC $ @ or
//                                ESC & @ ESC $ B); SI first when in state 3
//   state 2  JIS X 0212          ESC $ ( D; SI first when in state 3
//   state 3  kana after SO       SO; the kanji-out sequence first unless in 0
//   state 4  kana after ESC ( I  ESC ( I
//   state 5  JIS X 0201 Roman    ESC ( J, for U+00A5 and U+203E from Unicode
//                                input (5C, 7E); left by ESC ( B
// "JIS8" writes kana as 8-bit bytes in state 0.  Nothing is written at the
// end of a text: it ends in the state of its last character.
#pragma once

#include "dec.h"
#include "output.h"

namespace zuv {

// Chooses new kanji-in/kanji-out sequences from the two characters after the
// stem of a JIS output name; any pair but {B,@,+} x {B,J,H} changes nothing.
inline void set_jis_sequences(jis_sequences &s, char e1, char e2) {
    if (!(e1 == 'B' || e1 == '@' || e1 == '+') || !(e2 == 'B' || e2 == 'J' || e2 == 'H')) return;
    if (e1 == '+') {
        const uint8_t seq[] = {0x1B, '&', '@', 0x1B, '$', 'B'};
        for (int i = 0; i < 6; ++i) s.in[i] = seq[i];
        s.in_len = 6;
    } else {
        s.in[0] = 0x1B;
        s.in[1] = '$';
        s.in[2] = uint8_t(e1);
        s.in_len = 3;
    }
    s.out[0] = 0x1B;
    s.out[1] = '(';
    s.out[2] = uint8_t(e2);
    s.out_len = 3;
}

namespace detail {
inline uint8_t *put_seq(uint8_t *cur, const uint8_t *s, int n) {
    for (int i = 0; i < n; ++i) cur[i] = s[i];
    return cur + n;
}
inline void put_seq(out_ctx &o, const uint8_t *s, int n) {
    o.cur = put_seq(o.cur, s, n);
}
inline void kanji_out(out_ctx &o) {
    put_seq(o, o.seq.out, o.seq.out_len);
}
inline void kanji_in(out_ctx &o) {
    put_seq(o, o.seq.in, o.seq.in_len);
}
inline int jis_kana_value(const out_ctx &o, int k) {
    return o.substitute && !is_kana(k) ? 0x25 : k;
}
} // namespace detail

// Back to single bytes: SI after SO kana, ESC ( B after Roman, the
// kanji-out sequence after any other set.
[[gnu::always_inline]] inline void jis_to_ascii(out_ctx &o) {
    if (o.out_state == 3) {
        o.put(0x0F);
    } else if (o.out_state == 5) {
        const uint8_t seq[] = {0x1B, '(', 'B'};
        detail::put_seq(o, seq, 3);
    } else if (o.out_state != 0) {
        detail::kanji_out(o);
    }
    o.out_state = 0;
}

[[gnu::always_inline]] inline void jis_ascii(out_ctx &o, int c) {
    jis_to_ascii(o);
    o.put(c);
}

// A JIS X 0201 Roman byte (U+00A5 as 5C, U+203E as 7E) after ESC ( J, as
// the references' ISO-2022-JP encoders write them: in ASCII they would read
// as backslash and tilde.
inline void jis_roman(out_ctx &o, int c) {
    if (o.out_state != 5) {
        if (o.out_state == 3) o.put(0x0F);
        const uint8_t seq[] = {0x1B, '(', 'J'};
        detail::put_seq(o, seq, 3);
        o.out_state = 5;
    }
    o.put(c);
}

[[gnu::always_inline]] inline void jis_kanji(out_ctx &o, int row, int cell) {
    if (o.out_state != 1) {
        if (o.out_state == 3) o.put(0x0F);
        detail::kanji_in(o);
        o.out_state = 1;
    }
    o.put2(row, cell);
}

inline void jis_kanji2(out_ctx &o, int row, int cell) {
    if (o.substitute) return jis_kanji(o, 0x22, 0x22); // white square
    if (o.out_state != 2) {
        if (o.out_state == 3) o.put(0x0F);
        const uint8_t seq[] = {0x1B, '$', '(', 'D'};
        detail::put_seq(o, seq, 4);
        o.out_state = 2;
    }
    o.put2(row, cell);
}

[[gnu::always_inline]] inline void jis_kana_so(out_ctx &o, int k) {
    if (o.out_state != 3) {
        if (o.out_state != 0) detail::kanji_out(o);
        o.put(0x0E);
        o.out_state = 3;
    }
    o.put(detail::jis_kana_value(o, k));
}

[[gnu::always_inline]] inline void jis_kana_8bit(out_ctx &o, int k) {
    if (o.out_state != 0) {
        detail::kanji_out(o);
        o.out_state = 0;
    }
    o.put(detail::jis_kana_value(o, k) | 0x80);
}

// ISO-2022-JP by its labels (RFC 1468) has no half-width kana: each is
// its full-width form, one to one (a voicing mark stays a mark), as the
// WHATWG encoder writes them.  Those labels write with the ESC ( I writers,
// whose kana no block path takes.
inline void jis_kana_wide(out_ctx &o, int k) {
    const int code = kana_fullwidth[(is_kana(k) ? k : 0x25) - 0x20];
    jis_kanji(o, code >> 8 & 0x7F, code & 0x7F);
}

[[gnu::always_inline]] inline void jis_kana_esc(out_ctx &o, int k) {
    if (o.widen_kana) [[unlikely]]
        return jis_kana_wide(o, k);
    if (o.out_state != 4) {
        const uint8_t seq[] = {0x1B, '(', 'I'};
        detail::put_seq(o, seq, 3);
        o.out_state = 4;
    }
    o.put(detail::jis_kana_value(o, k));
}

} // namespace zuv
