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
    size_t euc_unassigned = 0;  // pairs and triples in cells with no character
    size_t sjis_unassigned = 0; // Shift_JIS pairs Unicode has no character for
    bool all_kana = true;       // every high byte is one of A1-DF
};

// The characters a reading as `code` puts into cells the profile maps to
// no character: the JIS X 0208 pairs and JIS X 0212 triples of EUC-JP and
// DEC Kanji, the pairs of Shift_JIS.  The JIS forms count none, and
// without `extended` neither do the sequences count_invalid then counts
// (Shift_JIS leads F0-FC, EUC-JP's SS3).
inline size_t count_unassigned(int code, const uint8_t *p, size_t n, int profile,
                               bool extended = true) {
    using unicode::byte_form;
    const unicode::profile prof = profile ? unicode::profile::jis : unicode::profile::whatwg;
    size_t k = 0;
    for (size_t i = 0; i + 1 < n;) {
        const int b = p[i], t = p[i + 1];
        if (b < 0x80 || (code == CODE_SJIS && in_range(b, 0xA1, 0xDF))) {
            ++i;
        } else if (code == CODE_SJIS) {
            if (!extended && b >= 0xF0) {
                i += 2;
                continue;
            }
            const jis_pair j = sjis_to_jis(b, t);
            k += !(j.supplementary ? unicode::supplementary_to_unicode(prof, byte_form::shift_jis,
                                                                       j.row, j.cell)
                                   : unicode::jis0208_to_unicode(prof, j.row, j.cell));
            i += 2;
        } else if (code != CODE_EUC && code != CODE_DEC) {
            return 0;
        } else if (in_range(b, 0xA1, 0xFE) && in_range(t, 0xA1, 0xFE)) {
            k += !unicode::jis0208_to_unicode(prof, b & 0x7F, t & 0x7F);
            i += 2;
        } else if (code == CODE_DEC && in_range(b, 0xA1, 0xFE) && in_range(t, 0x21, 0x7E)) {
            k += !unicode::supplementary_to_unicode(prof, byte_form::dec_kanji, b & 0x7F, t);
            i += 2;
        } else if (code == CODE_EUC && b == 0x8F && in_range(t, 0xA1, 0xFE) && i + 2 < n &&
                   in_range(p[i + 2], 0xA1, 0xFE)) {
            k += extended && !unicode::supplementary_to_unicode(prof, byte_form::euc_jp, t & 0x7F,
                                                                p[i + 2] & 0x7F);
            i += 3;
        } else {
            i += 1 + (b == 0x8E && in_range(t, 0xA1, 0xDF));
        }
    }
    return k;
}

inline tie_evidence weigh_tie(const uint8_t *p, size_t n, int profile) {
    tie_evidence e;
    // The EUC-like reading.
    for (size_t i = 0; i < n;) {
        const int b = p[i], t = i + 1 < n ? p[i + 1] : -1;
        if (b >= 0x80 && !in_range(b, 0xA1, 0xDF)) e.all_kana = false;
        if (in_range(b, 0xA1, 0xFE) && in_range(t, 0xA1, 0xFE)) {
            ++e.euc_pairs;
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
    e.euc_unassigned = count_unassigned(CODE_EUC, p, n, profile);
    e.sjis_unassigned = count_unassigned(CODE_SJIS, p, n, profile);
    return e;
}

} // namespace zuv
