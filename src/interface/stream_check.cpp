// The stream that only checks, as ZUV_check would on the whole text: the
// lines are scanned, nothing is decoded, and the answer is final once no
// encoding fits.
#include "stream_steps.h"

namespace zuv {

namespace stream_impl {

// The check: whole lines go to check_line as in memory; the rest of a line
// is kept while it is short, and scanned as it comes once it is long.
void check_feed(stream &s, const uint8_t *p, size_t n) {
    while (n && !s.check_over) {
        if (s.mode == line_mode::gather) {
            const size_t k = n < STREAM_WINDOW - s.len ? n : STREAM_WINDOW - s.len;
            if (s.len == 0) {
                if (const uint8_t *lf = last_line_feed(p, k)) {
                    const size_t m = size_t(lf - p) + 1;
                    s.check_over = !check_line(s.check, p, m);
                    p += m;
                    n -= m;
                    continue;
                }
            } else if (const void *lf = std::memchr(p, '\n', k)) {
                const size_t m = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
                append(s, p, m);
                s.check_over = !check_line(s.check, s.buf, s.len);
                s.len = 0;
                p += m;
                n -= m;
                continue;
            }
            append(s, p, k);
            p += k;
            n -= k;
            if (s.len == STREAM_WINDOW) {
                s.scan = line_scan_begin(s.check.extended, false, s.check.shift);
                s.scanned = 0;
                s.mode = line_mode::scan;
            }
            continue;
        }
        // A long line: its pieces go through the line scan; the scan's
        // undecided tail waits in buf, with the bytes that decide it.
        const void *lf = std::memchr(p, '\n', n);
        size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : n;
        if (s.len && k > 16) k = 16;
        const bool ends = lf && k == size_t(static_cast<const uint8_t *>(lf) - p) + 1;
        if (s.len) {
            append(s, p, k);
            drop_front(s, line_scan_feed(s.scan, s.buf, s.len, ends));
        } else {
            const size_t t = line_scan_feed(s.scan, p, k, ends);
            append(s, p + t, k - t);
        }
        p += k;
        n -= k;
        if (ends) {
            s.check.word = fold_detect(s.check.word, line_scan_end(s.scan, &s.check.shift));
            s.check_over = (s.check.word & CODE_8BIT) && !(s.check.word & CANDIDATES);
            s.len = 0;
            s.mode = line_mode::gather;
        }
    }
}

void check_finish(stream &s) {
    // A long line ends here even when its scan has taken all of it.
    if (!s.check_over && (s.len || s.mode != line_mode::gather)) {
        if (s.mode == line_mode::gather) {
            check_line(s.check, s.buf, s.len);
        } else {
            line_scan_feed(s.scan, s.buf, s.len, true);
            s.check.word = fold_detect(s.check.word, line_scan_end(s.scan, &s.check.shift));
        }
    }
    s.len = 0;
    s.mode = line_mode::gather;
    s.result = classify_codes(s.check.word);
    s.finished = true;
}
} // namespace stream_impl

bool stream_begin_check(stream &s, int extended) {
    conversion_options o;
    o.extended = extended;
    const bool ok = stream_begin(s, nullptr, nullptr, o, false, 0);
    s.check_only = true;
    s.check = check_begin(extended != 0);
    s.check_over = false;
    return ok;
}

} // namespace zuv
