#include "direct_encode.h"

#include <cstring>
#include <mutex>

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
        // What cell_run leaves to the per-character path.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFF61 && cp <= 0xFF9F))
            continue;
        const std::uint16_t e = unicode::encode_entry(p, to, char32_t(cp));
        if (e >> 14 != 1) continue;
        const unsigned row = e >> 7 & 0x7F, cell = e & 0x7F;
        std::uint8_t out[2];
        if (to == unicode::target_kind::shift_jis) {
            sjis_pair(row, cell, out);
        } else {
            out[0] = std::uint8_t(row | 0x80);
            out[1] = std::uint8_t(cell | 0x80);
        }
        std::memcpy(&t.entries[cp], out, 2); // stored as the runs store it
    }
}

// Profile by output; each filled the first time it is asked for.
direct_table tables[2][2];
std::once_flag built[2][2];

} // namespace

const std::uint16_t *direct_encode_table(unicode::profile p, unicode::target_kind to) {
    const int i = p == unicode::profile::jis, j = to == unicode::target_kind::euc_jp;
    std::call_once(built[i][j], [&] { build(tables[i][j], p, to); });
    return tables[i][j].entries;
}

} // namespace zuv
