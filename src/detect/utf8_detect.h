// Whether a text is UTF-8: valid UTF-8 with at least one multi-byte
// sequence, or anything after a UTF-8 byte order mark.  Plain ASCII is not
// UTF-8 here: the legacy codes read it alike.  The scanner takes the text
// in pieces of any size, a sequence split between pieces included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zuv {

struct utf8_scan {
    uint8_t need = 0;             // continuation bytes the open sequence still needs
    uint8_t lo = 0x80, hi = 0xBF; // the range of its next byte
    uint8_t bom = 0;              // BOM bytes matched at the start; 3: a BOM, 4: none
    bool multibyte = false;       // a whole multi-byte sequence seen
    bool invalid = false;         // an ill-formed sequence seen
    uint64_t taken = 0;           // bytes fed so far
    uint64_t invalid_at = 0;      // where the first ill-formed sequence starts
    uint64_t open_at = 0;         // where the open sequence starts
};

namespace detail {
// A byte that cannot go on with the open sequence, or start one.
inline void utf8_fail(utf8_scan &s, uint64_t at) {
    if (!s.invalid) s.invalid_at = at;
    s.invalid = true;
}
} // namespace detail

// Feeds the next n bytes of the text.
inline void utf8_scan_feed(utf8_scan &s, const uint8_t *p, size_t n) {
    const uint8_t *const end = p + n;
    // The BOM's bytes are read as a sequence below as well.
    static constexpr uint8_t bom[3] = {0xEF, 0xBB, 0xBF};
    for (size_t i = 0; s.bom < 3 && i < n; ++i) {
        if (p[i] != bom[s.bom]) {
            s.bom = 4;
            break;
        }
        ++s.bom;
    }
    for (; p < end; ++p) {
        const unsigned b = *p;
        const uint64_t at = s.taken + uint64_t(p - (end - n));
        if (s.need) {
            if (b < s.lo || b > s.hi) {
                // The open sequence is cut short; this byte starts afresh.
                detail::utf8_fail(s, s.open_at);
                s.need = 0;
            } else {
                s.lo = 0x80, s.hi = 0xBF;
                if (--s.need == 0) s.multibyte = true;
                continue;
            }
        }
        if (b < 0x80) {
            // Runs of ASCII, 32 and then eight bytes a turn.
            while (end - p >= 33) {
                uint64_t w[4];
                std::memcpy(w, p + 1, 32);
                if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080u) break;
                p += 32;
            }
            while (end - p >= 9) {
                uint64_t w;
                std::memcpy(&w, p + 1, 8);
                if (w & 0x8080808080808080u) break;
                p += 8;
            }
            continue;
        }
        s.open_at = at;
        if (b >= 0xC2 && b <= 0xDF) {
            s.need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            s.need = 2;
            if (b == 0xE0) s.lo = 0xA0;
            if (b == 0xED) s.hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            s.need = 3;
            if (b == 0xF0) s.lo = 0x90;
            if (b == 0xF4) s.hi = 0x8F;
        } else {
            detail::utf8_fail(s, at);
        }
    }
    s.taken += n;
}

// Whether the answer can no longer change: a BOM makes the text UTF-8, an
// ill-formed sequence without one rules UTF-8 out.
inline bool utf8_scan_settled(const utf8_scan &s) {
    return s.bom == 3 || s.invalid;
}

// The answer for the text fed so far as a whole text: a sequence still open
// at its end is ill-formed.
inline bool utf8_scan_result(const utf8_scan &s) {
    return s.bom == 3 || (s.multibyte && !s.invalid && s.need == 0);
}

// The answer for a whole text, whose last sequence may be cut short by the
// end (a file cut off): it counts as UTF-8 if the rest is.
inline bool utf8_scan_text(const utf8_scan &s) {
    return s.bom == 3 || (s.multibyte && !s.invalid);
}

// The same for a whole text in memory.
inline bool is_utf8_text(const uint8_t *p, size_t n) {
    utf8_scan s;
    utf8_scan_feed(s, p, n);
    return utf8_scan_result(s);
}

} // namespace zuv
