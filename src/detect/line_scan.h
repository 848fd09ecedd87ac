// The detector written out a byte at a time, and resumable: a line may come
// in pieces of any size.  This is the readable form of the detection rules
// (the block scans of scan.h give the same answers faster) and what a stream
// uses for a line too long to hold.
//
// Bytes outside 7-bit shift modes are fed to three machines, each 0 (ruled
// out), 1 (between characters) or 2 (inside one):
//   EUC   A1-FE A1-FE; 8E A1-DF (A1-FE extended) unless no_kana; extended
//         also 8F A1-FE A1-FE and lone C1 bytes 80-9F.
//   DEC   (extended only) A1-FE then a byte whose low seven bits are 21-7E.
//   SJIS  single bytes A1-DF (unless no_kana); leads 81-9F, E0-EF (E0-FC
//         extended) then a trail 40-FC other than 7F.
// A machine still inside a character at the end of the line is ruled out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/codes.h"
#include "../base/escape.h"

namespace zuv {

enum class machine : uint8_t { out, between, inside };

struct line_scan {
    bool extended = false, no_kana = false;
    machine euc = machine::between, dec = machine::out, sjis = machine::between;
    bool no_lead = true;
    flags result = 0;
    shift_state shift = shift_state::single; // single, so_kana, or x0208 for any other
    int prev = -1;                           // the byte before the next one in the line
    size_t taken = 0;                        // bytes of the line taken so far
    size_t high_at = 0;                      // where the first fed high byte was (with CODE_8BIT)
};

inline line_scan line_scan_begin(bool extended, bool no_kana, int shift) {
    line_scan s;
    s.extended = extended;
    s.no_kana = no_kana;
    s.dec = extended ? machine::between : machine::out;
    s.shift = shift_of(shift);
    return s;
}

namespace detail {

inline void feed_euc(line_scan &s, int b) {
    switch (s.euc) {
    case machine::out: return;
    case machine::between:
        if (in_range(b, 0xA1, 0xFE) || (b == 0x8E && !s.no_kana))
            s.euc = machine::inside;
        else if (b < 0x80)
            return;
        else if (!s.extended)
            s.euc = machine::out;
        else if (b == 0x8F)
            s.euc = machine::inside;
        else if (b == 0xA0 || b == 0xFF)
            s.euc = machine::out;
        return; // other C1 bytes are tolerated with extended
    case machine::inside:
        if (s.prev == 0x8E)
            s.euc = in_range(b, 0xA1, s.extended ? 0xFE : 0xDF) ? machine::between : machine::out;
        else if (!in_range(b, 0xA1, 0xFE))
            s.euc = machine::out;
        else if (s.prev != 0x8F) // the first of the two bytes after SS3 keeps it inside
            s.euc = machine::between;
        return;
    }
}

inline void feed_dec(line_scan &s, int b) {
    switch (s.dec) {
    case machine::out: return;
    case machine::between:
        if (in_range(b, 0xA1, 0xFE))
            s.dec = machine::inside;
        else if (b == 0xA0 || b == 0xFF)
            s.dec = machine::out;
        return;
    case machine::inside:
        s.dec = in_range(b & 0x7F, 0x21, 0x7E) ? machine::between : machine::out;
        return;
    }
}

inline void feed_sjis(line_scan &s, int b) {
    switch (s.sjis) {
    case machine::out: return;
    case machine::between:
        if (b < 0x80) return;
        if (in_range(b, 0xA1, 0xDF)) {
            if (s.no_kana) s.sjis = machine::out;
        } else if (b == 0x80 || b == 0xA0 || b > (s.extended ? 0xFC : 0xEF)) {
            s.sjis = machine::out;
        } else {
            s.sjis = machine::inside;
            s.no_lead = false;
        }
        return;
    case machine::inside:
        s.sjis = (in_range(b, 0x40, 0xFC) && b != 0x7F) ? machine::between : machine::out;
        return;
    }
}

// Feeds the byte at offset i of the piece.
inline void feed(line_scan &s, int b, size_t i) {
    if (b >= 0x80 && !(s.result & CODE_8BIT)) {
        s.result |= CODE_8BIT;
        s.high_at = s.taken + i;
    }
    feed_euc(s, b);
    feed_dec(s, b);
    feed_sjis(s, b);
}

// Whether the n bytes at p begin some pattern of the escape table.
inline bool escape_may_follow(const uint8_t *p, size_t n) {
    for (const escape_row &row : escape_table) {
        size_t i = 0;
        while (i < n && row.pattern[i] && uint8_t(row.pattern[i]) == p[i]) ++i;
        if (i == n && row.pattern[i]) return true;
    }
    return false;
}

} // namespace detail

// Takes the n bytes at p, the next piece of the line; returns how many it
// took.  Unless `line_ends` (the piece ends the line), an ESC too near the
// end to tell whether it starts a sequence is left with what follows it (at
// most ESCAPE_LOOKAHEAD bytes), to come again at the start of the next
// piece.
inline size_t line_scan_feed(line_scan &s, const uint8_t *p, size_t n, bool line_ends) {
    size_t i = 0;
    while (i < n) {
        const int b = p[i];
        size_t step = 1;
        switch (b) {
        case SO:
            if (s.shift == shift_state::single) {
                s.result |= CODE_JIS;
                s.shift = shift_state::so_kana;
                detail::feed(s, b, i);
            }
            break;
        case SI:
            if (s.shift == shift_state::so_kana)
                s.shift = shift_state::single;
            else if (s.shift == shift_state::single)
                detail::feed(s, b, i);
            break;
        case ESC: {
            if (s.shift == shift_state::so_kana) break;
            uint8_t after[ESCAPE_LOOKAHEAD];
            const size_t have = n - i - 1 < ESCAPE_LOOKAHEAD ? n - i - 1 : ESCAPE_LOOKAHEAD;
            if (have < ESCAPE_LOOKAHEAD && !line_ends &&
                detail::escape_may_follow(p + i + 1, have)) {
                s.taken += i;
                s.prev = i ? p[i - 1] : s.prev;
                return i;
            }
            // Past the end of the line no sequence goes on.
            std::memset(after, LF, sizeof after);
            std::memcpy(after, p + i + 1, have);
            if (const escape_row *row = match_escape(after)) {
                if (s.shift == shift_state::single) detail::feed(s, b, i);
                s.shift = row->detector_state;
                s.result |= CODE_JIS;
                step = row->length;
            } else {
                detail::feed(s, b, i); // an ordinary byte, whatever the state
            }
            break;
        }
        default:
            if (s.shift == shift_state::single) detail::feed(s, b, i);
            break;
        }
        s.prev = b;
        i += step;
        if (step > 1) s.prev = p[i - 1];
    }
    s.taken += n;
    return n;
}

// The line's code-flags word, as detect_codes gives it; the shift state goes
// on to the next line.
inline flags line_scan_end(const line_scan &s, int *shift) {
    *shift = shift_int(s.shift);
    flags r = s.result;
    if (s.euc == machine::between) r |= CODE_EUC;
    if (s.dec == machine::between) r |= CODE_DEC;
    if (s.sjis == machine::between) {
        r |= CODE_SJIS;
        if (!s.no_kana && s.no_lead) r |= CODE_JIS8;
    }
    return r;
}

} // namespace zuv
