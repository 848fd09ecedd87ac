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

// The UTF-16 input's table from the direct table, with ASCII added: one
// byte for a unit below 0x80 (first in the store, as the table's bytes
// are), two for one the direct table has, DIRECT_NO_FORM elsewhere.
struct unit_table {
    std::uint32_t entries[DIRECT_ENCODE_ENTRIES];
};

void build(unit_table &t, unicode::profile p, unicode::target_kind to) {
    const std::uint16_t *const direct = direct_encode_table(p, to);
    for (unsigned u = 0; u < DIRECT_ENCODE_ENTRIES; ++u) {
        std::uint16_t ascii = 0;
        const std::uint8_t byte = std::uint8_t(u);
        std::memcpy(&ascii, &byte, 1);
        t.entries[u] = u < 0x80    ? 1u << 16 | ascii
                       : direct[u] ? 2u << 16 | direct[u]
                                   : DIRECT_NO_FORM;
    }
}

// Each filled the first time it is asked for (a static's initialization,
// which waits for another thread's).
template <class T, unicode::profile P, unicode::target_kind To>
const T &table_of() {
    static T t;
    static const bool built = (build(t, P, To), true);
    (void)built;
    return t;
}

template <class T>
const T &table_for(unicode::profile p, unicode::target_kind to) {
    using unicode::profile, unicode::target_kind;
    if (p == profile::jis)
        return to == target_kind::euc_jp ? table_of<T, profile::jis, target_kind::euc_jp>()
               : to == target_kind::iso2022_jp
                   ? table_of<T, profile::jis, target_kind::iso2022_jp>()
                   : table_of<T, profile::jis, target_kind::shift_jis>();
    return to == target_kind::euc_jp       ? table_of<T, profile::whatwg, target_kind::euc_jp>()
           : to == target_kind::iso2022_jp ? table_of<T, profile::whatwg, target_kind::iso2022_jp>()
                                           : table_of<T, profile::whatwg, target_kind::shift_jis>();
}

} // namespace

const std::uint16_t *direct_encode_table(unicode::profile p, unicode::target_kind to) {
    return table_for<direct_table>(p, to).entries;
}

const std::uint32_t *direct_unit_table(unicode::profile p, unicode::target_kind to) {
    return table_for<unit_table>(p, to).entries;
}

} // namespace zuv
