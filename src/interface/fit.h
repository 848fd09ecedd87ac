// Reading a text as exactly one form, and the best fit that chooses the
// form when a line no candidate reads leaves the text undecided.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine.h"

namespace zuv {

// One replacement for the invalid sequence of `len` bytes at `at` of an
// exactly read input, in the legacy output `out_code`, or with `control`
// >= 0 that byte as it is; false when decoding stops there.
using replace_fn = bool (*)(out_ctx &o, size_t at, size_t len, int control);
replace_fn replacer_for(int out_code);

// The decoder's call on the valid stretches of an exactly read input, and a
// replacement for each invalid sequence between them (engine.h's chunk
// contract, `used` as for decode_fn).
flags decode_exact(conversion &c, const uint8_t *p, size_t n, size_t *used);

// From here on the text is read as exactly `form`.
void read_exactly(conversion &c, int form);

// Best fit (conversion_options::best_fit).  fit_fold: the word f after a
// line with detection result r, as fold_detect for detection without it; fit_pending: whether
// more than one stays and one of them missed lines; fit_settle: decides
// among them now (`line`, which may be null, with the held lines);
// fit_tie: at a forced decision between the EUC-like and Shift_JIS
// readings, what the held bytes tell.
flags fit_fold(conversion &c, flags f, flags r);
bool fit_pending(const conversion &c, flags alive);
void fit_settle(conversion &c, const uint8_t *line, size_t len);
void fit_tie(conversion &c);

} // namespace zuv
