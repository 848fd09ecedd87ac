#include "fit.h"

#include "../base/forms.h"
#include "../convert/decode.h"
#include "../convert/exact.h"
#include "../convert/unicode_decoders.h"
#include "evidence.h"

namespace zuv {

namespace {

// An invalid sequence of an exactly named input, in a legacy output: one
// replacement, as a character without a form is written.
template <class W>
bool replace_with(out_ctx &o, size_t at, size_t len, int control) {
    if (control >= 0) {
        W::ascii(o, control);
        return true;
    }
    return utf8_impl::put_unmapped<W>(o, at, len, 0xFFFD, false);
}

// The same into UTF-8, UTF-16 or ASCII: U+FFFD (in ASCII its stand-in), or
// the control character.
template <unicode_form Form>
bool replace_unicode(out_ctx &o, size_t at, size_t len, int control) {
    if (control >= 0) {
        utf8_impl::put_code_point<Form>(o, char32_t(control));
        return true;
    }
    if (!zuv::detail::note_replaced(o, at, len)) return !o.stopped;
    utf8_impl::put_code_point<Form>(o, 0xFFFD);
    return true;
}

} // namespace

replace_fn replacer_for(int out_code) {
    if (out_code == OUT_UTF8) return replace_unicode<unicode_form::utf8>;
    if (out_code == OUT_UTF16LE || out_code == OUT_UTF16)
        return replace_unicode<unicode_form::utf16le>;
    if (out_code == OUT_UTF16BE) return replace_unicode<unicode_form::utf16be>;
    if (out_code == OUT_ASCII) return replace_unicode<unicode_form::ascii>;
    return with_writers(out_code, [](auto w) -> replace_fn { return replace_with<decltype(w)>; });
}

// The decoder's call on the valid stretches of an exactly named input, and
// a replacement for each invalid sequence between them.  In a window that
// does not end the line (used), sequences that start in its last
// DECODE_WINDOW_MIN bytes are left to the next one.
flags decode_exact(conversion &c, const uint8_t *p, size_t n, size_t *used) {
    const size_t limit = !used ? n : n > DECODE_WINDOW_MIN ? n - DECODE_WINDOW_MIN : 0;
    // Into Unicode the decoder checks the sequences itself, by the rules of
    // the profile: only ESC and SO are taken from it.
    const bool controls_only = unicode_output(c.out_code);
    flags r = 0;
    size_t i = 0;
    // The decoder on the k bytes at i (with u: a window's end); its first
    // replacement's offset is counted from p, and its stop is the text's.
    const auto decode = [&](size_t k, size_t *u) {
        const uint64_t before = c.out.replaced;
        r |= c.decode(c.out, p + i, k, c.word, &c.decode_shift, u);
        if (before == 0 && c.out.replaced) c.out.first_replaced += i;
        return !c.out.stopped;
    };
    while (i < limit) {
        const shift_state shift = c.exact_shift;
        const invalid_span bad =
            c.seven_bit     ? find_high(p + i, limit - i)
            : controls_only ? find_control(p + i, limit - i)
                            : find_invalid(c.exact, p + i, limit - i, n - i, c.exact_shift);
        if (!bad.len && used) {
            // The window goes on past here: the decoder takes what it can
            // of the checked bytes, up to a boundary of its own (an escape
            // sequence or a pair is never cut), and the check's state is
            // the one where it stopped.
            size_t u = 0;
            if (bad.at && !decode(bad.at, &u)) u = n - i;
            if (u < bad.at && !controls_only) {
                c.exact_shift = shift;
                find_invalid(c.exact, p + i, u, u, c.exact_shift);
            }
            i += u;
            break;
        }
        if (bad.at && !decode(bad.at, nullptr)) {
            i = n; // stopped there
            break;
        }
        i += bad.at;
        if (!bad.len) break;
        if (bad.control) {
            c.replace(c.out, i, 1, p[i]);
            i += 1;
            continue;
        }
        if (!c.replace(c.out, i, bad.len, -1)) {
            i = n; // stopped there
            break;
        }
        if (code_has(c.exact, FORM_8BIT)) r |= CODE_8BIT; // the form's own high bytes
        i += bad.len;
    }
    if (used) *used = i;
    return r;
}

// From here on the text is read as exactly `form`: the reading the text
// was taken to be in, or the one that fits it best.
void read_exactly(conversion &c, int form) {
    c.exact = form;
    c.word = flags(form) | CODE_8BIT | (c.word & CODE_JIS);
    const bool escapes = code_has(form, FORM_ESCAPES);
    if (!unicode_output(c.out_code) || !escapes) {
        c.replace = replacer_for(c.out_code);
        // The forms without escape sequences read ESC as a byte (exact.h):
        // a shift that earlier text took ends here.
        if (!escapes) c.decode_shift = shift_int(shift_state::single);
    }
    c.exact_shift = shift_of(c.decode_shift);
}

namespace {

size_t high_bytes(const uint8_t *p, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += p[i] >> 7;
    return k;
}

// ---- best fit ----
//
// An invalid line does not rule a candidate out at once: each keeps a count
// of the lines it could not read, and stays while it is within one line of
// the fewest.  While more than one stays and one of them has such lines,
// lines are held as for a tie.  The decision, once one stays or the hold is
// full or the text ends, is the fewest, then the fewest invalid sequences,
// then EUC-JP, Shift_JIS, JIS8, DEC Kanji (JIS8 first in text with escape
// sequences); one that fits every line only by detection's leave (C1 bytes)
// gives way to one with fewer invalid sequences.  One with invalid lines
// is then read exactly, each invalid sequence one replacement, unless those
// are more than half of the held lines' high bytes (no reading: UNKNOWN).
// Clean text reads as without it: a candidate that fits every line wins
// over one that does not.
constexpr flags FIT_FORMS[4] = {CODE_EUC, CODE_DEC, CODE_SJIS, CODE_JIS8};

// The order of preference, and where the first of `forms` stands in it.
const flags *order_of(flags f) {
    static constexpr flags plain[] = {CODE_EUC, CODE_SJIS, CODE_JIS8, CODE_DEC};
    static constexpr flags escaped[] = {CODE_JIS8, CODE_EUC, CODE_SJIS, CODE_DEC};
    return (f & CODE_JIS) ? escaped : plain;
}
size_t rank(flags f, flags forms) {
    const flags *order = order_of(f);
    size_t i = 0;
    while (i < 4 && !(forms & order[i])) ++i;
    return i;
}

} // namespace

flags fit_fold(conversion &c, flags f, flags r) {
    // Lines without high bytes rule nothing out but as detection does.
    if (!(r & CODE_8BIT)) return fold_detect(f, r);
    const flags alive = f & CANDIDATES;
    uint32_t fewest = UINT32_MAX;
    for (size_t i = 0; i < 4; ++i) {
        if (!(alive & FIT_FORMS[i])) continue;
        if (!(r & FIT_FORMS[i])) ++c.errs[i];
        if (c.errs[i] < fewest) fewest = c.errs[i];
    }
    flags keep = 0;
    for (size_t i = 0; i < 4; ++i)
        if ((alive & FIT_FORMS[i]) && c.errs[i] <= fewest + 1) keep |= FIT_FORMS[i];
    return ((f | (r & (CODE_8BIT | CODE_JIS))) & ~CANDIDATES) | keep;
}

bool fit_pending(const conversion &c, flags alive) {
    if (!c.best_fit || (alive & (alive - 1) & CANDIDATES) == 0) return false; // one or none
    for (size_t i = 0; i < 4; ++i)
        if ((alive & FIT_FORMS[i]) && c.errs[i]) return true;
    return false;
}

namespace {
// The sequences of `form` in the held lines and `line` (which may be null)
// that give no character: the invalid ones, counted no further than
// most + 1, and, within that, those in cells with no character.
size_t fit_count(const conversion &c, flags form, const uint8_t *line, size_t len, size_t most) {
    size_t n = count_invalid(int(form), c.held, c.held_len, most, c.extended, c.no_kana);
    if (line && n <= most)
        n += count_invalid(int(form), line, len, most - n, c.extended, c.no_kana);
    if (n > most) return n;
    n += count_unassigned(int(form), c.held, c.held_len, c.profile, c.extended);
    if (line) n += count_unassigned(int(form), line, len, c.profile, c.extended);
    return n;
}
} // namespace

void fit_settle(conversion &c, const uint8_t *line, size_t len) {
    flags &f = c.word;
    const flags alive = f & CANDIDATES;
    uint32_t fewest = UINT32_MAX;
    for (size_t i = 0; i < 4; ++i)
        if ((alive & FIT_FORMS[i]) && c.errs[i] < fewest) fewest = c.errs[i];
    if (fewest == UINT32_MAX) return;
    flags best = 0;
    for (size_t i = 0; i < 4; ++i)
        if ((alive & FIT_FORMS[i]) && c.errs[i] == fewest) best |= FIT_FORMS[i];
    if (fewest == 0) { // those that fit every line, as without best fit
        // unless they fit only by what detection lets pass (C1 bytes) and
        // one that missed a line has fewer invalid sequences by the check.
        size_t zero = SIZE_MAX;
        for (size_t i = 0; i < 4; ++i)
            if (best & FIT_FORMS[i]) {
                const size_t n = fit_count(c, FIT_FORMS[i], line, len, SIZE_MAX - 1);
                if (n < zero) zero = n;
            }
        // As many gives way too if the order puts it first.
        flags other = 0;
        for (size_t i = 0; i < 4 && zero; ++i) {
            if (!(alive & FIT_FORMS[i]) || c.errs[i] != 1) continue;
            const bool first = rank(f, FIT_FORMS[i]) < rank(f, best);
            const size_t n = fit_count(c, FIT_FORMS[i], line, len, first ? zero : zero - 1);
            if (n < zero || (n == zero && first)) {
                zero = n;
                other = FIT_FORMS[i];
            }
        }
        if (other) {
            read_exactly(c, int(other));
            return;
        }
        f = (f & ~CANDIDATES) | best;
        return;
    }
    // Among those, the fewest invalid sequences in the held lines and this
    // one, then the order.
    const flags *order = order_of(f);
    const size_t high = high_bytes(c.held, c.held_len) + (line ? high_bytes(line, len) : 0);
    const size_t most = high / 2;
    flags form = 0;
    size_t bad = SIZE_MAX;
    for (size_t i = 0; i < 4; ++i) {
        if (!(best & order[i])) continue;
        const size_t cap = bad == SIZE_MAX ? most : bad - 1 < most ? bad - 1 : most;
        const size_t n = fit_count(c, order[i], line, len, cap);
        if (form == 0 || n < bad) {
            form = int(order[i]);
            bad = n;
        }
    }
    if (bad <= most) {
        read_exactly(c, int(form));
    } else {
        f &= ~CANDIDATES; // no reading: UNKNOWN
    }
}

void fit_tie(conversion &c) {
    flags &f = c.word;
    const flags alive = f & CANDIDATES;
    if (!c.best_fit || !c.held_len || !(alive & CODE_SJIS) || !(alive & (EUC_LIKE | CODE_JIS8)))
        return; // nothing to weigh (a long line is not held)
    const tie_evidence e = weigh_tie(c.held, c.held_len, c.profile);
    if ((f & CODE_JIS) && (alive & CODE_JIS8) && e.all_kana) {
        f = (f & ~CANDIDATES) | CODE_JIS8;
        return;
    }
    if ((alive & EUC_LIKE) && (e.euc_pairs == 0 || e.euc_unassigned > e.sjis_unassigned))
        f &= ~EUC_LIKE;
}

} // namespace zuv
