#include "direct_encode.h"

#include <cstring>

#include "sjis.h"

namespace zuv {

namespace {

struct direct_table {
    std::uint16_t entries[DIRECT_ENCODE_ENTRIES];
};
static_assert(sizeof(direct_table) == 128 * 1024);

void build(direct_table &t, unicode::profile p, unicode::target_kind to) {
    for (unsigned cp = 0; cp < DIRECT_ENCODE_ENTRIES; ++cp) {
        t.entries[cp] = 0;
        // Left to the per-character path (half-width kana: the output's kana form).
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFF61 && cp <= 0xFF9F))
            continue;
        const std::uint16_t e = unicode::encode_entry(p, to, char32_t(cp));
        if (e >> 14 != 1) continue;
        const unsigned row = e >> 7 & 0x7F, cell = e & 0x7F;
        std::uint8_t out[2];
        if (to == unicode::target_kind::shift_jis) {
            sjis_pair(row, cell, out);
        } else if (to == unicode::target_kind::iso2022_jp) {
            out[0] = std::uint8_t(row);
            out[1] = std::uint8_t(cell);
        } else {
            out[0] = std::uint8_t(row | 0x80);
            out[1] = std::uint8_t(cell | 0x80);
        }
        std::memcpy(&t.entries[cp], out, 2); // stored as the runs store it
    }
}

// Each filled the first time it is asked for (a static's initialization,
// which waits for another thread's).
template <unicode::profile P, unicode::target_kind To>
const std::uint16_t *table_of() {
    static direct_table t;
    static const bool built = (build(t, P, To), true);
    (void)built;
    return t.entries;
}

} // namespace

const std::uint16_t *direct_encode_table(unicode::profile p, unicode::target_kind to) {
    using unicode::profile, unicode::target_kind;
    if (p == profile::jis)
        return to == target_kind::euc_jp       ? table_of<profile::jis, target_kind::euc_jp>()
               : to == target_kind::iso2022_jp ? table_of<profile::jis, target_kind::iso2022_jp>()
                                               : table_of<profile::jis, target_kind::shift_jis>();
    return to == target_kind::euc_jp       ? table_of<profile::whatwg, target_kind::euc_jp>()
           : to == target_kind::iso2022_jp ? table_of<profile::whatwg, target_kind::iso2022_jp>()
                                           : table_of<profile::whatwg, target_kind::shift_jis>();
}

} // namespace zuv
