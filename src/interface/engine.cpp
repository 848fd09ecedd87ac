#include "engine.h"

#include "fit.h"
#include "names.h"

#include <atomic>
#include <cstring>

#include "../base/forms.h"
#include "../convert/decode.h"
#include "../convert/unicode_decoders.h"
#include "../detect/utf8_detect.h"

namespace zuv {

namespace {

int clamp01(int v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The kanji-in/kanji-out sequences stay in force from call to call.  A call
// takes its copy at the start, under a lock, so that concurrent calls never
// see a half-written pair.  A std::atomic_flag starts clear.
jis_sequences stored_sequences;
std::atomic_flag sequences_lock;

jis_sequences take_sequences(char e1, char e2) {
    while (sequences_lock.test_and_set(std::memory_order_acquire)) {
    }
    set_jis_sequences(stored_sequences, e1, e2);
    const jis_sequences copy = stored_sequences;
    sequences_lock.clear(std::memory_order_release);
    return copy;
}

// The decoders of a conversion, in the build of the block code that runs:
// with Unicode on either side (unicode_decoders.h), and between legacy
// forms; UTF-16 input's and ASCII output's, which use no block code, built
// once.
decode_fn select_decoder(int out_code, int in_code, int profile) {
    if (out_code == OUT_ASCII) return ascii_decoder(in_code, profile);
    if (in_code & int(CODE_UTF16)) return utf16_decoder(out_code, in_code, profile);
    return active_set().unicode_decoder(out_code, in_code, profile);
}

decode_fn select_writers(int out_code) {
    return active_set().legacy_decoder(out_code);
}

// One decoding call on the chunk at text offset `at`: the first replaced
// character's offset is kept, and a stop is the conversion's.
void decode_call(conversion &c, const uint8_t *p, size_t n, size_t *used, uint64_t at) {
    if (c.stopped) { // held lines released before it stopped the text
        if (used) *used = n;
        return;
    }
    const uint64_t before = c.out.replaced;
    if (c.bom_due) { // UTF-16 output with a byte order mark: before the first character
        c.out.cur = put_unit<OUT_UTF16_HOST != OUT_UTF16LE>(c.out.cur, 0xFEFF);
        c.bom_due = false;
    }
    flags r = c.replace ? decode_exact(c, p, n, used)
                        : c.decode(c.out, p, n, c.word | c.ends, &c.decode_shift, used);
    c.decoded_to = at + (used ? *used : n);
    if (before == 0 && c.out.replaced) c.first_replaced = at + c.out.first_replaced;
    if (c.out.stopped) c.stopped = true;
    // A named form stays the reading, whatever the bytes.
    if (c.exact) r = (r & ~CANDIDATES) | (flags(c.exact) & CANDIDATES);
    c.word = fold_decode(c.word, r);
    if (c.word & CODE_UTF16) c.word = (c.word & ~CODE_UTF16) | (r & CODE_UTF16); // the order read
    // Reading UTF-8, 8BIT says the text went beyond ASCII somewhere: it holds
    // for the rest of the text, whichever window or chunk comes last.
    if (c.word & CODE_UTF8) c.word |= r & CODE_8BIT;
    c.last = r | (c.word & CODE_UTF8 ? c.word & CODE_8BIT : 0);
    // The functions with options tell the whole text's reading, not the
    // last piece's: a last piece without escapes or high bytes does not
    // make JIS8 Shift_JIS, or Shift_JIS ASCII.
    if (c.best_fit) c.last = c.word;
}

// Decoding a text in windows that end at character boundaries gives what one
// call gives: the word each window returns is the one the next starts from.
void decode_into(conversion &c, const uint8_t *p, size_t n, uint64_t at) {
    if (!c.hook) return decode_call(c, p, n, nullptr, at);
    for (;;) {
        const size_t w = c.hook->before(c.hook->ctx, c.out, n);
        if (w >= n) {
            decode_call(c, p, n, nullptr, at);
            c.hook->after(c.hook->ctx, c.out);
            return;
        }
        size_t used;
        decode_call(c, p, w, &used, at);
        c.hook->after(c.hook->ctx, c.out);
        if (c.stopped) return;
        p += used;
        n -= used;
        at += used;
    }
}

// The text is UTF-8 from here on: nothing is held (holding needs a high
// byte, which this line is the first to show), and what came before was
// 7-bit, which both readings read alike.  A byte order mark counts only at
// the start of the text.
void take_utf8(conversion &c, uint64_t at) {
    c.word = CODE_UTF8 | CODE_8BIT;
    c.exact = 0; // a best fit taken before it no longer counts
    c.replace = nullptr;
    c.decode = select_decoder(c.out_code, int(CODE_UTF8), c.profile);
    c.decode_shift = at == 0 ? 0 : 1;
}

void release_held(conversion &c) {
    decode_into(c, c.held, c.held_len, c.held_at);
    c.held_len = 0;
}

// Keeps a line back; false when the hold has no room for it.
bool hold_line(conversion &c, const uint8_t *line, size_t len, uint64_t at) {
    if (c.held_len + len > HOLD_SIZE) return false;
    if (c.held_len == 0) {
        c.held_at = at;
        c.held_word = c.word_before;
        c.held_detect_shift = c.shift_before;
        std::memcpy(c.held_errs, c.errs_before, sizeof c.errs);
    }
    if (c.copy_hold) {
        std::memcpy(c.hold_copy + c.held_len, line, len);
        c.held = c.hold_copy;
    } else if (c.held_len == 0) {
        c.held = line; // the held lines lie back to back in the text
    }
    c.held_len += len;
    return true;
}

// UTF-8 detection decided: what is held goes out in the reading taken.
void utf8_decided(conversion &c, bool utf8, uint64_t at) {
    c.utf8_open = c.utf8_held = false;
    if (utf8) take_utf8(c, c.held_len ? c.held_at : at);
}

// UTF-8 detection on a line while it is open (its bytes already scanned);
// true when the line was taken: held, decoded as UTF-8, or left to the
// caller's measure.
bool utf8_line(conversion &c, const uint8_t *line, size_t len, uint64_t at) {
    if (!(c.word & CODE_8BIT) && !c.utf8_held) return false; // nothing to tell yet
    if (c.utf8_known < 0 && c.whole) c.utf8_known = text_is_utf8(c.whole, c.whole_len);
    int utf8 = c.utf8_known;
    if (utf8 < 0 && utf8_scan_settled(c.u8)) utf8 = c.u8.bom == 3;
    if (utf8 < 0) {
        if (hold_line(c, line, len, at)) {
            c.utf8_held = true;
            return true;
        }
        if (c.utf8_reread) {
            c.utf8_measure = true;
            return true;
        }
        utf8 = 1; // the hold is full of valid UTF-8
    }
    utf8_decided(c, utf8 != 0, at);
    if (!utf8) return false;
    if (c.held_len) release_held(c);
    decode_into(c, line, len, at);
    return true;
}

} // namespace

void conversion_begin(conversion &c, const char *out_name, const char *in_name, int extended,
                      int no_kana, int substitute, bool copy_hold) {
    conversion_options o;
    o.extended = extended;
    o.no_kana = no_kana;
    o.substitute = substitute;
    o.profile = PROFILE_STRICT; // the functions of old keep the standard encoders
    conversion_begin(c, out_name, in_name, o, copy_hold);
}

void conversion_begin(conversion &c, const char *out_name, const char *in_name,
                      const conversion_options &opt, bool copy_hold) {
    c.out.substitute = clamp01(opt.substitute);
    c.extended = clamp01(opt.extended);
    c.no_kana = clamp01(opt.no_kana);
    c.profile = clamp01(opt.profile & ~PROFILE_STRICT);
    c.out.strict_mapping = (opt.profile & PROFILE_STRICT) != 0;
    c.out.no_x0212 = opt.no_x0212;
    c.last = 0;
    const int in = opt.exact ? opt.exact : input_code(in_name);
    const output_choice out = opt.utf16    ? output_choice{OUT_UTF16_HOST, 0, 0}
                              : opt.output ? output_choice{opt.output, 0, 0}
                                           : output_code(out_name);
    c.out_code = out.code;
    c.out.widen_kana = opt.widen_kana && out.code == OUT_JISI;
    const bool unicode_in = in == int(CODE_UTF8) || (in & int(CODE_UTF16));
    c.decode = (unicode_in || unicode_output(out.code)) ? select_decoder(out.code, in, c.profile)
                                                        : select_writers(out.code);
    c.bom_due = out.code == OUT_UTF16;
    c.ends = 0;
    c.decoded_to = 0;
    // Named exactly, a text ends only at its length (the functions with
    // terminators name nothing exactly).
    c.nul_data = opt.exact != 0;
    c.utf16_mark_open = opt.detect_utf8 && opt.best_fit && in == 0;
    // A text known not to be UTF-8 reads as without UTF-8 detection.
    c.utf8_open = opt.detect_utf8 && in == 0 && opt.utf8_known != 0;
    c.utf8_known = opt.utf8_known;
    c.whole = opt.whole;
    c.whole_len = opt.whole_len;
    c.utf8_held = c.utf8_reread = c.utf8_measure = false;
    c.u8 = utf8_scan{};
    if (out.code & CODE_JIS) c.out.seq = take_sequences(out.e1, out.e2);
    reset_output(c.out);
    c.out.unmapped = uint8_t(opt.unmapped < 0 || opt.unmapped > UNMAPPED_DROP ? 0 : opt.unmapped);
    c.out.replaced = 0;
    c.out.first_replaced = 0;
    c.out.first_length = 0;
    c.out.first_unmappable = false;
    c.out.unwritable = 0;
    c.out.stopped = false;
    c.out.scratch_past_end = opt.utf16; // ZUV_convert_utf16's buffer holds the bound
    c.first_replaced = 0;
    c.stopped = false;
    c.decode_shift = c.detect_shift = 0;
    c.hook = nullptr;
    c.held = nullptr;
    c.held_len = 0;
    c.copy_hold = copy_hold;
    c.word = in ? flags(in) : initial_candidates(c.extended);
    // A named form is settled from the start: nothing is detected.
    c.exact = unicode_in ? 0 : opt.exact;
    c.exact_shift = shift_state::single;
    c.replace = nullptr;
    c.best_fit = opt.best_fit;
    c.named_jis8 = opt.exact == int(CODE_JIS8);
    c.seven_bit = opt.seven_bit;
    for (uint32_t &e : c.errs) e = 0;
    if (c.exact) {
        if (code_has(c.exact, FORM_8BIT)) c.word |= CODE_8BIT;
        // Into UTF-8 the Unicode decoder checks as it goes, but for the
        // forms without escape sequences ESC and SO must not reach it.
        if (!unicode_output(out.code) || !code_has(c.exact, FORM_ESCAPES))
            c.replace = replacer_for(out.code);
    }
}

void conversion_line(conversion &c, const uint8_t *line, size_t len, uint64_t at) {
    if (c.stopped) return;
    if (c.utf8_measure) { // only scanned until the caller measures the rest
        utf8_scan_feed(c.u8, line, len);
        return;
    }
    flags &f = c.word;
    c.word_before = f;
    c.shift_before = c.detect_shift;
    std::memcpy(c.errs_before, c.errs, sizeof c.errs);
    const detection d = detection_for(f);
    const bool detecting = d.open || d.tie || fit_pending(c, f & CANDIDATES);
    if (detecting) {
        const flags r =
            detect_wanted(line, len, c.extended, c.no_kana, &c.detect_shift, f & CANDIDATES);
        f = c.best_fit ? fit_fold(c, f, r) : fold_detect(f, r);
    }
    if (c.utf8_open) {
        if (c.utf8_known < 0 && !c.whole) utf8_scan_feed(c.u8, line, len);
        if (utf8_line(c, line, len, at)) return;
    }
    if (detecting && (f & CODE_8BIT)) {
        const flags alive = f & CANDIDATES;
        const bool tie = (alive & EUC_LIKE) && (alive & CODE_SJIS);
        if (tie || fit_pending(c, alive)) {
            if (hold_line(c, line, len, at)) return;
            if (c.best_fit) fit_settle(c, line, len);
            fit_tie(c);
            f |= CODE_FORCED;
        } else if (c.best_fit && !c.exact) {
            fit_settle(c, line, len); // one stays: read exactly if it missed lines
        }
    }
    if (c.held_len) release_held(c);
    decode_into(c, line, len, at);
}

void conversion_lines(conversion &c, const uint8_t *run, size_t len, uint64_t at) {
    if (c.stopped) return;
    flags &f = c.word;
    const detection d = detection_for(f);
    if (!d.open && !d.tie && !c.utf8_open && !fit_pending(c, f & CANDIDATES)) {
        // Settled for good: detection would not run for any of the lines.
        if (c.held_len) release_held(c);
        decode_into(c, run, len, at);
        return;
    }
    if (d.open && !c.held_len) {
        // Lines without 8-bit bytes leave the candidates as they are, and the
        // legacy decoders do not look at the JIS bit: if the run as a whole
        // changes nothing else, each piece would have been decoded with the
        // same word.  Decoding into UTF-8 reads the JIS bit, so there it must
        // not change either.
        int shift = c.detect_shift;
        const flags g =
            fold_detect(f, detect_wanted(run, len, c.extended, c.no_kana, &shift, f & CANDIDATES));
        const flags kept = CANDIDATES | (unicode_output(c.out_code) ? CODE_JIS : 0);
        if (!(g & CODE_8BIT) && !((g ^ f) & kept)) {
            c.detect_shift = shift;
            f = g;
            if (c.utf8_open && c.utf8_known < 0 && !c.whole) utf8_scan_feed(c.u8, run, len);
            decode_into(c, run, len, at);
            return;
        }
    }
    while (len) {
        // Once a line settles the word, the rest of the run goes at once.
        const detection now = detection_for(f);
        if (!now.open && !now.tie && !c.utf8_open && !fit_pending(c, f & CANDIDATES)) {
            if (c.held_len) release_held(c);
            decode_into(c, run, len, at);
            return;
        }
        const size_t n = line_length(run, len);
        conversion_line(c, run, n, at);
        run += n;
        len -= n;
        at += n;
    }
}

int conversion_end(conversion &c) {
    if (c.stopped) c.held_len = 0;
    if (c.utf8_held)
        utf8_decided(c, c.utf8_known >= 0 ? c.utf8_known != 0 : utf8_scan_text(c.u8), 0);
    if (c.held_len) {
        if (fit_pending(c, c.word & CANDIDATES)) fit_settle(c, nullptr, 0);
        fit_tie(c);
        c.word |= CODE_FORCED;
        release_held(c);
    }
    if ((c.word & CODE_UTF16) && c.decode_shift && !c.stopped) {
        // What the last chunk left of a code unit or a surrogate pair.
        static const uint8_t none = 0;
        c.ends = TEXT_ENDS;
        decode_into(c, &none, 0, c.decoded_to);
        c.ends = 0;
    }
    if (c.hook) c.hook->before(c.hook->ctx, c.out, 0);
    finish_output(c.out);
    if (c.hook) c.hook->after(c.hook->ctx, c.out);
    const int code = classify_codes(c.last);
    if (c.seven_bit) return int(CODE_ASCII);
    return c.named_jis8 && code == int(CODE_SJIS) ? int(CODE_JIS8) : code;
}

int utf16_mark(const uint8_t *p, size_t n) {
    if (n == 0 || (p[0] != 0xFE && p[0] != 0xFF)) return 0;
    if (n == 1) return -1;
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF) ? 1 : 0;
}

void conversion_read_utf16(conversion &c, int in_code) {
    c.utf8_open = c.utf8_held = c.utf16_mark_open = false;
    c.word = flags(in_code);
    c.exact = 0;
    c.replace = nullptr;
    c.nul_data = true;
    c.decode_shift = 0;
    c.decode = select_decoder(c.out_code, in_code, c.profile);
}

bool text_is_utf8(const uint8_t *p, size_t n) {
    utf8_scan s;
    // In pieces that grow, so that a text that is not UTF-8 is read only a
    // little past the first byte that tells.
    for (size_t piece = 256;; piece = piece < 65536 ? 2 * piece : piece) {
        const size_t want = n < piece ? n : piece;
        const size_t k = find_terminator(p, want);
        utf8_scan_feed(s, p, k);
        if (utf8_scan_settled(s) || k < want || k == n) break;
        p += k;
        n -= k;
    }
    return utf8_scan_text(s);
}

void conversion_long_line_detected(conversion &c, flags r, const utf8_scan &line,
                                   uint64_t resume_at) {
    flags &f = c.word;
    if (c.utf8_open && ((r & CODE_8BIT) || c.utf8_held)) {
        // Decided on the line, after what was held: too long to hold.
        bool utf8 = c.utf8_known >= 0 ? c.utf8_known != 0 : c.u8.bom == 3;
        if (c.utf8_known < 0 && !utf8)
            utf8 = line.bom == 3 || (!c.u8.invalid && c.u8.need == 0 && !line.invalid &&
                                     line.need == 0 && (c.u8.multibyte || line.multibyte));
        utf8_decided(c, utf8, resume_at);
        if (utf8) return;
    }
    f = c.best_fit ? fit_fold(c, f, r) : fold_detect(f, r);
    if (c.best_fit && (r & CODE_8BIT) && !c.exact) fit_settle(c, nullptr, 0); // not held
    if ((f & CODE_8BIT) && (f & EUC_LIKE) && (f & CODE_SJIS)) {
        fit_tie(c);
        f |= CODE_FORCED;
    }
}

void conversion_utf8_measured(conversion &c, bool utf8) {
    c.utf8_known = utf8;
    c.utf8_measure = c.utf8_held = false;
    c.held_len = 0;
    c.word = c.held_word;
    c.detect_shift = c.held_detect_shift;
    std::memcpy(c.errs, c.held_errs, sizeof c.errs);
}

void conversion_release(conversion &c) {
    if (c.held_len) release_held(c);
}

size_t conversion_decode_start(conversion &c, const uint8_t *p, size_t n, uint64_t at) {
    if (n <= DECODE_WINDOW_MIN || c.stopped) return c.stopped ? n : 0;
    size_t used;
    decode_call(c, p, n, &used, at);
    return used;
}

void conversion_decode_rest(conversion &c, const uint8_t *p, size_t n, uint64_t at) {
    if (!c.stopped) decode_call(c, p, n, nullptr, at);
}

} // namespace zuv
