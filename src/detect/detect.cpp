// The detector runs three machines over the bytes that lie outside 7-bit
// shift modes (the "fed" bytes):
//   EUC   A1-FE A1-FE; 8E A1-DF (A1-FE extended) unless no_kana; extended
//         also 8F A1-FE A1-FE and lone C1 bytes 80-9F.
//   DEC   (extended only) A1-FE then a byte whose low seven bits are 21-7E.
//   SJIS  single bytes A1-DF (unless no_kana); leads 81-9F, E0-EF (E0-FC
//         extended) then a trail 40-FC other than 7F.
// A machine that meets a byte it cannot take is out for the rest of the line,
// and so is one left inside a character at the end of the line.
//
// Every fed control byte (SO, SI, ESC) ends any character a machine is
// inside, and in a state other than 0 no machine is inside one.  So a line
// splits into runs of fed bytes between control bytes, each machine takes or
// rejects each run as a whole, and the runs can be checked one machine at a
// time.
#include "detect.h"

#include "../simd/kernel_set.h"

namespace zuv {

flags detect_wanted(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                    flags wanted) {
    return active_set().scan_line(buf, len, extended, no_kana, shift, wanted);
}

flags detect_codes(const uint8_t *buf, size_t len, int extended, int no_kana, int *shift) {
    return detect_wanted(buf, len, extended != 0, no_kana != 0, shift, CANDIDATES);
}

bool check_line(check_state &c, const uint8_t *line, size_t len) {
    const flags r = detect_wanted(line, len, c.extended, false, &c.shift, c.word & CANDIDATES);
    c.word = fold_detect(c.word, r);
    return !((c.word & CODE_8BIT) && !(c.word & CANDIDATES));
}

} // namespace zuv
