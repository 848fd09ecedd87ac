// What the held bytes of a tie between the EUC-like and the Shift_JIS
// readings tell, when the text ends or the hold fills before a line decides:
// an EUC-like reading that rests only on C1 bytes or DEC's 7-bit trails, or
// that puts more characters into unassigned cells than Shift_JIS does, is
// the less likely one; JIS text whose high bytes are all kana is JIS8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../convert/sjis.h"
#include "../unicode/unicode.h"

namespace zuv {

struct tie_evidence {
    size_t euc_pairs = 0;       // A1-FE A1-FE pairs, SS2 kana and SS3 triples
    size_t euc_unassigned = 0;  // pairs in cells JIS X 0208 leaves empty
    size_t sjis_unassigned = 0; // Shift_JIS pairs Unicode has no character for
    bool all_kana = true;       // every high byte is one of A1-DF
};

inline tie_evidence weigh_tie(const uint8_t *p, size_t n, int profile) {
    const unicode::profile prof = profile ? unicode::profile::jis : unicode::profile::whatwg;
    tie_evidence e;
    // The EUC-like reading.
    for (size_t i = 0; i < n;) {
        const int b = p[i], t = i + 1 < n ? p[i + 1] : -1;
        if (b >= 0x80 && !in_range(b, 0xA1, 0xDF)) e.all_kana = false;
        if (in_range(b, 0xA1, 0xFE) && in_range(t, 0xA1, 0xFE)) {
            ++e.euc_pairs;
            if (!unicode::jis0208_to_unicode(prof, b & 0x7F, t & 0x7F)) ++e.euc_unassigned;
            if (!in_range(t, 0xA1, 0xDF)) e.all_kana = false;
            i += 2;
        } else if (b == 0x8E && in_range(t, 0xA1, 0xDF)) {
            ++e.euc_pairs;
            i += 2;
        } else if (b == 0x8F && in_range(t, 0xA1, 0xFE) && i + 2 < n &&
                   in_range(p[i + 2], 0xA1, 0xFE)) {
            ++e.euc_pairs; // JIS X 0212, not a JIS X 0208 cell
            e.all_kana = false;
            i += 3;
        } else {
            i += 1;
        }
    }
    // The Shift_JIS reading.
    for (size_t i = 0; i < n;) {
        const int b = p[i], t = i + 1 < n ? p[i + 1] : -1;
        if (b < 0x80 || in_range(b, 0xA1, 0xDF) || t < 0) {
            ++i;
            continue;
        }
        const jis_pair j = sjis_to_jis(b, t);
        const char32_t cp = j.supplementary
                                ? unicode::supplementary_to_unicode(
                                      prof, unicode::source_kind::shift_jis, j.row, j.cell)
                                : unicode::jis0208_to_unicode(prof, j.row, j.cell);
        if (!cp) ++e.sjis_unassigned;
        i += 2;
    }
    return e;
}

} // namespace zuv
