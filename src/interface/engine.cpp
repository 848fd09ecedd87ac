#include "engine.h"

#include <atomic>
#include <cstring>

#include "../convert/decode.h"

namespace zuv {

namespace {

// A chunk this short holds no character boundary that leaves the decoder its
// lookahead.
constexpr size_t DECODE_WINDOW_MIN = DECODE_LOOKAHEAD + 1;

int clamp01(int v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Compares the stem ignoring ASCII case; n = 0 compares whole strings.
bool name_is(const char *name, const char *stem, size_t n = 0) {
    size_t i = 0;
    for (; stem[i]; ++i)
        if (upper(name[i]) != stem[i]) return false;
    return n ? i == n : name[i] == '\0';
}

// The kanji-in/kanji-out sequences stay in force from call to call.  A call
// takes its copy at the start, under a lock, so that concurrent calls never
// see a half-written pair.
jis_sequences stored_sequences;
std::atomic_flag sequences_lock = ATOMIC_FLAG_INIT;

jis_sequences take_sequences(char e1, char e2) {
    while (sequences_lock.test_and_set(std::memory_order_acquire)) {
    }
    set_jis_sequences(stored_sequences, e1, e2);
    const jis_sequences copy = stored_sequences;
    sequences_lock.clear(std::memory_order_release);
    return copy;
}

decode_fn select_writers(int out_code) {
#if ZUV_WIDE
    if (wide_kernels()) return wide_decoder(out_code);
#endif
    switch (out_code) {
    case OUT_DEC: return decode_text<dec_writers>;
    case OUT_SJIS: return decode_text<sjis_writers>;
    case OUT_JIS: return decode_text<jis_so_writers>;
    case OUT_JISI: return decode_text<jis_esc_writers>;
    case OUT_JIS8: return decode_text<jis_8bit_writers>;
    default: return decode_text<euc_writers>;
    }
}

void decode_call(conversion &c, const uint8_t *p, size_t n, size_t *used) {
    const flags r = c.decode(c.out, p, n, c.word, &c.decode_shift, used);
    c.last = r;
    c.word = fold_decode(c.word, r);
}

// Decoding a text in windows that end at character boundaries gives what one
// call gives: the word each window returns is the one the next starts from.
void decode_into(conversion &c, const uint8_t *p, size_t n) {
    if (!c.hook) return decode_call(c, p, n, nullptr);
    for (;;) {
        const size_t w = c.hook->before(c.hook->ctx, c.out, n);
        if (w >= n) {
            decode_call(c, p, n, nullptr);
            c.hook->after(c.hook->ctx, c.out);
            return;
        }
        size_t used;
        decode_call(c, p, w, &used);
        c.hook->after(c.hook->ctx, c.out);
        p += used;
        n -= used;
    }
}

void release_held(conversion &c) {
    decode_into(c, c.held, c.held_len);
    c.held_len = 0;
}

} // namespace

int input_code(const char *name) {
    if (!name) return 0;
    // Whole-name comparisons: at most one row matches.
    if (name_is(name, "SJIS")) return CODE_SJIS;
    if (name_is(name, "DEC")) return CODE_DEC;
    if (name_is(name, "JIS")) return CODE_JIS;
    if (name_is(name, "JIS8")) return CODE_JIS8;
    if (name_is(name, "JISI")) return CODE_JISI;
    return 0; // "AUTO" and anything else
}

bool name_known(const char *name, bool output) {
    if (!name) return false;
    if (!output && (name_is(name, "AUTO") || name_is(name, "EUC"))) return true;
    for (const char *stem : {"EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"})
        if (name_is(name, stem)) return true;
    if (!output) return false;
    // A JIS family name with a valid pair of sequence characters.
    for (const char *stem : {"JIS", "JIS8", "JISI"}) {
        const size_t n = std::strlen(stem);
        if (!name_is(name, stem, n) || std::strlen(name) != n + 2) continue;
        if (std::strchr("B@+", name[n]) && std::strchr("BJH", name[n + 1])) return true;
    }
    return false;
}

output_choice output_code(const char *name) {
    output_choice o{OUT_EUC, 0, 0};
    if (!name) return o;
    if (name_is(name, "SJIS")) o = {OUT_SJIS, 0, 0};
    if (name_is(name, "DEC")) o = {OUT_DEC, 0, 0};
    // The prefix rows overlap; a later match wins.
    if (name_is(name, "JIS", 3)) {
        o = {OUT_JIS, 0, 0};
        if (name[3] && name[3] != '8' && name[3] != 'I') o = {OUT_JIS, name[3], name[4]};
    }
    if (name_is(name, "JIS8", 4)) o = {OUT_JIS8, name[4], name[4] ? name[5] : '\0'};
    if (name_is(name, "JISI", 4)) o = {OUT_JISI, name[4], name[4] ? name[5] : '\0'};
    return o;
}

void conversion_begin(conversion &c, const char *out_name, const char *in_name, int extended,
                      int no_kana, int substitute, bool copy_hold) {
    c.out.substitute = clamp01(substitute);
    c.extended = clamp01(extended);
    c.no_kana = clamp01(no_kana);
    c.last = 0;
    const int in = input_code(in_name);
    const output_choice out = output_code(out_name);
    c.out_code = out.code;
    c.decode = select_writers(out.code);
    if (out.code & CODE_JIS) c.out.seq = take_sequences(out.e1, out.e2);
    reset_output(c.out);
    c.decode_shift = c.detect_shift = 0;
    c.hook = nullptr;
    c.held = nullptr;
    c.held_len = 0;
    c.copy_hold = copy_hold;
    c.word = in ? flags(in) : initial_candidates(c.extended);
}

void conversion_line(conversion &c, const uint8_t *line, size_t len) {
    flags &f = c.word;
    const detection d = detection_for(f);
    if (d.open || d.tie) {
        f = fold_detect(
            f, detect_wanted(line, len, c.extended, c.no_kana, &c.detect_shift, f & CANDIDATES));
        if ((f & CODE_8BIT) && (f & EUC_LIKE) && (f & CODE_SJIS)) {
            if (c.held_len + len <= HOLD_SIZE) {
                if (c.copy_hold) {
                    std::memcpy(c.hold_copy + c.held_len, line, len);
                    c.held = c.hold_copy;
                } else if (c.held_len == 0) {
                    c.held = line; // the held lines lie back to back in the text
                }
                c.held_len += len;
                return;
            }
            f |= CODE_FORCED;
        }
    }
    if (c.held_len) release_held(c);
    decode_into(c, line, len);
}

void conversion_lines(conversion &c, const uint8_t *run, size_t len) {
    flags &f = c.word;
    const detection d = detection_for(f);
    if (!d.open && !d.tie) {
        // Settled for good: detection would not run for any of the lines.
        if (c.held_len) release_held(c);
        decode_into(c, run, len);
        return;
    }
    if (d.open && !c.held_len) {
        // Lines without 8-bit bytes leave the candidates as they are, and the
        // decoder does not look at the JIS bit: if the run as a whole changes
        // nothing else, each piece would have been decoded with the same word.
        int shift = c.detect_shift;
        const flags g =
            fold_detect(f, detect_wanted(run, len, c.extended, c.no_kana, &shift, f & CANDIDATES));
        if (!(g & CODE_8BIT) && !((g ^ f) & CANDIDATES)) {
            c.detect_shift = shift;
            f = g;
            decode_into(c, run, len);
            return;
        }
    }
    while (len) {
        // Once a line settles the word, the rest of the run goes at once.
        const detection now = detection_for(f);
        if (!now.open && !now.tie) {
            if (c.held_len) release_held(c);
            decode_into(c, run, len);
            return;
        }
        const size_t n = line_length(run, len);
        conversion_line(c, run, n);
        run += n;
        len -= n;
    }
}

int conversion_end(conversion &c) {
    if (c.held_len) {
        c.word |= CODE_FORCED;
        release_held(c);
    }
    if (c.hook) c.hook->before(c.hook->ctx, c.out, 0);
    finish_output(c.out);
    if (c.hook) c.hook->after(c.hook->ctx, c.out);
    return classify_codes(c.last);
}

void conversion_long_line_detected(conversion &c, flags r) {
    flags &f = c.word;
    f = fold_detect(f, r);
    if ((f & CODE_8BIT) && (f & EUC_LIKE) && (f & CODE_SJIS)) f |= CODE_FORCED;
}

void conversion_release(conversion &c) {
    if (c.held_len) release_held(c);
}

size_t conversion_decode_start(conversion &c, const uint8_t *p, size_t n) {
    if (n <= DECODE_WINDOW_MIN) return 0;
    size_t used;
    decode_call(c, p, n, &used);
    return used;
}

void conversion_decode_rest(conversion &c, const uint8_t *p, size_t n) {
    decode_call(c, p, n, nullptr);
}

} // namespace zuv
