// One large file on several threads.  The stream reads the start of the
// text as on one thread until its reading is settled; from there the text
// is cut at line ends into pieces, which forks of the stream convert at
// once and the main thread writes in order.  A piece that did not begin in
// the state the one before it ended in (a JIS shift state across the cut,
// or a reading that changed within the text) is converted again from a
// fork of that one, so the bytes are always those of one stream.
//
// Memory: the map of the file, and jobs + 2 buffers for the output of
// pieces of PIECE input bytes (about 1.5 times that from dense Shift_JIS into
// UTF-8, at the very worst 11 times).
#include "pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "progress.h"

unsigned default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n < 8 ? n : 8;
}

#ifdef _WIN32

pieces_end convert_in_pieces(source &, sink &, const options &, zuv_stream *, zuv_stream **,
                             report &, uint64_t *) {
    return pieces_end::untaken; // one thread on Windows
}

#else

namespace {

constexpr int64_t MIN_SIZE = 16 << 20; // a smaller file: one thread
constexpr uint64_t PIECE = 4 << 20;
// ZUV_PIECE_SIZE=N, for tests: pieces of N bytes, whatever the file's size.
constexpr const char *PIECE_SIZE_VARIABLE = "ZUV_PIECE_SIZE";
constexpr size_t FEED = 256 << 10;
constexpr size_t WRITE_CHUNK = 1 << 20;
// The start of a text converted on the main thread, at most, for its
// reading to settle; one that has not (7-bit JIS read as AUTO) goes on
// through the one-thread pipeline, which writes behind.  What UTF-8
// detection only scans does not count.
constexpr uint64_t SETTLE_MAX = 64 << 20;
// How far back a cut looks for the last escape sequence.
constexpr uint64_t LOOK_BACK = 64 << 10;

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

// A piece's output, grown as needed and not cleared.
struct out_buf {
    uint8_t *p = nullptr;
    size_t len = 0, cap = 0;
    out_buf() = default;
    out_buf(const out_buf &) = delete;
    ~out_buf() { std::free(p); }
    // Room for n more bytes, or null.
    uint8_t *room(size_t n) {
        if (cap - len < n) {
            const size_t c = std::max(cap * 2, len + n);
            void *q = std::realloc(p, c);
            if (!q) return nullptr;
            p = static_cast<uint8_t *>(q);
            cap = c;
        }
        return p + len;
    }
};

struct piece {
    uint64_t at = 0, end = 0; // text offsets
    stream_ptr s;
    out_buf *out = nullptr; // a slot of text_run::slots
    int code = 0;           // what the stream's finish returned
    bool ok = false;        // converted: the fork and the memory were had
    bool done = false;      // the worker is through with it (guarded)
};

// Feeds text[at, at + n) to s, its output appended to `out`; the stream's
// return, or ZUV_E_SPACE when memory fails.
int feed(zuv_stream *s, const uint8_t *text, uint64_t at, size_t n, out_buf &out) {
    const size_t room = ZUV_stream_room(s, n);
    uint8_t *o = out.room(room);
    if (!o) return ZUV_E_SPACE;
    size_t used = 0, len = 0;
    const int rc = ZUV_stream_feed(s, reinterpret_cast<const char *>(text + at), n, &used,
                                   reinterpret_cast<char *>(o), room, &len);
    out.len += len;
    // The room was what n bytes need: all of them were taken.
    return rc == ZUV_OK && used != n ? ZUV_E_SPACE : rc;
}

// Finishes s, its output appended to `out`: what the stream returns, or
// ZUV_E_SPACE when memory fails.
int finish(zuv_stream *s, out_buf &out) {
    for (;;) {
        uint8_t *o = out.room(ZUV_STREAM_MIN_ROOM);
        if (!o) return ZUV_E_SPACE;
        size_t len = 0;
        const int rc = ZUV_stream_finish(s, reinterpret_cast<char *>(o), ZUV_STREAM_MIN_ROOM, &len);
        out.len += len;
        if (rc != ZUV_E_SPACE) return rc;
    }
}

// Converts the piece on its stream, to its finish; false when memory fails.
bool run_piece(const uint8_t *text, piece &p) {
    out_buf &out = *p.out;
    out.len = 0;
    if (!out.room(size_t(2 * (p.end - p.at)) + ZUV_STREAM_MIN_ROOM)) return false;
    for (uint64_t at = p.at; at < p.end; at += FEED) {
        const int rc = feed(p.s.get(), text, at, size_t(std::min<uint64_t>(FEED, p.end - at)), out);
        if (rc == ZUV_E_UNMAPPED) break; // stopped there
        if (rc != ZUV_OK) return false;
    }
    p.code = finish(p.s.get(), out);
    return p.code != ZUV_E_SPACE;
}

// The start of the line after the first line feed at or after `at`; n when
// there is none.
uint64_t line_after(const uint8_t *text, uint64_t at, uint64_t n) {
    const void *lf = std::memchr(text + at, '\n', size_t(n - at));
    return lf ? uint64_t(static_cast<const uint8_t *>(lf) - text) + 1 : n;
}

// Whether a cut at `cut` keeps a JIS shift state from crossing it: the last
// escape sequence before it (looking back no further than `from` and
// LOOK_BACK) is ESC ( B, or there is none.  A cut that does not is still
// right, only converted again.
bool single_bytes_at(const uint8_t *text, uint64_t from, uint64_t cut) {
    const uint64_t lo = cut - from > LOOK_BACK ? cut - LOOK_BACK : from;
    const void *e = memrchr(text + lo, 0x1B, size_t(cut - lo));
    if (!e) return true;
    const uint8_t *q = static_cast<const uint8_t *>(e);
    return uint64_t(text + cut - q) > 2 && q[1] == '(' && q[2] == 'B';
}

// Where the pieces of text[from, n) begin, and n: the first line end at or
// after `size` bytes into each.
std::vector<uint64_t> cuts(const uint8_t *text, uint64_t from, uint64_t n, uint64_t size) {
    std::vector<uint64_t> v{from};
    for (uint64_t c = from; n - c > size + size / 2;) {
        uint64_t t = line_after(text, c + size - 1, n);
        for (int tries = 0; t < n && tries < 64 && !single_bytes_at(text, c, t); ++tries)
            t = line_after(text, t, n);
        if (t >= n) break;
        v.push_back(t);
        c = t;
    }
    v.push_back(n);
    return v;
}

struct mapping {
    void *p = MAP_FAILED;
    size_t n = 0;
    ~mapping() {
        if (p != MAP_FAILED) munmap(p, n);
    }
};

bool has_terminator(const uint8_t *p, size_t n) {
    return std::memchr(p, 0, n) || std::memchr(p, 0xFF, n);
}

// One text in pieces: the main thread settles the reading and writes, the
// workers convert.
struct text_run {
    source &src;
    sink &out;
    const options &o;
    const uint8_t *text;
    uint64_t n;
    zuv_stream *main; // settled: every piece forks from it
    report &r;
    uint64_t *upto;
    uint64_t piece_size = PIECE;
    std::vector<piece> ps;
    std::vector<out_buf> slots;
    std::mutex m;
    std::condition_variable cv;
    size_t next = 0, written = 0, window = 0; // guarded by m
    bool stop = false;

    text_run(source &src_, sink &out_, const options &o_, const uint8_t *text_, uint64_t n_,
             zuv_stream *main_, report &r_, uint64_t *upto_)
        : src(src_), out(out_), o(o_), text(text_), n(n_), main(main_), r(r_), upto(upto_) {}

    // Writes what b holds, from the text at `at`; false when that failed
    // (reported).
    bool write(out_buf &b, uint64_t at) {
        int error = 0;
        for (size_t done = 0; done < b.len && !error; done += WRITE_CHUNK)
            error = write_all(out.fd, b.p + done, std::min(WRITE_CHUNK, b.len - done));
        b.len = 0;
        if (!error) return true;
        report_write_error(out, error);
        *upto = at;
        return false;
    }

    // The map's pages wholly within text[from, to), read and written, are
    // let go: the resident set stays that of the pieces at work.
    void forget(uint64_t from, uint64_t to) const {
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t lo = (uintptr_t(text + from) + page - 1) & ~(page - 1);
        const uintptr_t hi = uintptr_t(text + to) & ~(page - 1);
        if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_DONTNEED);
    }

    // Feeds the start of the text to the main stream, up to line ends, until
    // its reading is settled there (true, *at there); or false with `e`:
    // rest when one thread is to go on (at a NUL or 0xFF, a stop, the end of
    // a text that did not settle), or failed.
    bool settle(uint64_t &at, pieces_end &e) {
        out_buf b;
        e = pieces_end::rest;
        uint64_t converted = 0; // bytes fed that gave output (not only scanned)
        for (at = 0; converted < SETTLE_MAX;) {
            if (at == n) {
                // UTF-8 detection may wait for the end of the text and then
                // want it again; otherwise the stream is done, and the
                // pipeline tells what it came to.
                const int rc = finish(main, b);
                if (!write(b, at)) {
                    e = pieces_end::failed;
                    return false;
                }
                if (rc != ZUV_REREAD) return false;
                zuv_stream_info info;
                ZUV_stream_info(main, &info);
                at = info.offset;
                continue;
            }
            // Up to the first line end a piece's size on, within FEED bytes.
            const uint64_t from = at + std::min(std::min<uint64_t>(piece_size, FEED), n - at) - 1;
            const void *lf =
                std::memchr(text + from, '\n', size_t(std::min<uint64_t>(FEED, n - from)));
            const size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - (text + at)) + 1
                                : size_t(std::min<uint64_t>(FEED, n - at));
            // The pump tells where the text ends, from the byte it read.
            if (has_terminator(text + at, k)) return false;
            const int rc = feed(main, text, at, k, b);
            if (b.len) converted += k;
            if (!write(b, at)) {
                e = pieces_end::failed;
                return false;
            }
            zuv_stream_info info;
            ZUV_stream_info(main, &info);
            if (rc == ZUV_REREAD) { // UTF-8 detection wants the text again
                at = info.offset;
                continue;
            }
            if (rc != ZUV_OK || (info.unwritable && told_unwritable())) return false;
            at += k;
            if (lf && stream_ptr(ZUV_stream_fork(main, at, 0))) {
                r.replaced = info.replaced;
                r.first_replaced = info.first_replaced;
                r.unwritable = info.unwritable;
                return true;
            }
        }
        return false;
    }

    // Characters Shift_JIS output loses are told, by the one-thread path.
    bool told_unwritable() const { return o.unmapped == ZUV_UNMAPPED_ERROR && !o.substitute; }

    void work() {
        for (;;) {
            size_t j;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return stop || next == ps.size() || next < written + window; });
                if (stop || next == ps.size()) return;
                j = next++;
            }
            piece &p = ps[j];
            p.s.reset(ZUV_stream_fork(main, p.at, j + 1 == ps.size() ? ZUV_FORK_LAST : 0));
            p.ok = p.s && run_piece(text, p);
            {
                std::lock_guard<std::mutex> lock(m);
                p.done = true;
            }
            cv.notify_all();
        }
    }

    // Writes the pieces in order, each once it follows the one before.
    pieces_end write_pieces(zuv_stream **rest) {
        zuv_stream *prev = main;
        stream_ptr kept; // prev, once a piece
        for (size_t k = 0; k < ps.size(); ++k) {
            piece &p = ps[k];
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return p.done; });
            }
            const unsigned last = k + 1 == ps.size() ? ZUV_FORK_LAST : 0;
            if (!p.ok || !ZUV_stream_follows(prev, p.s.get())) {
                // It began in another state than prev ended in: again from there.
                p.s.reset(ZUV_stream_fork(prev, p.at, last));
                p.ok = p.s && run_piece(text, p);
            }
            zuv_stream_info info{};
            if (p.ok) ZUV_stream_info(p.s.get(), &info);
            if (!p.ok || info.stopped || info.ended || (info.unwritable && told_unwritable())) {
                // One thread takes the text from this piece on, and tells of it.
                *rest = ZUV_stream_fork(prev, p.at, ZUV_FORK_LAST);
                if (*rest) return pieces_end::rest;
                say("%s: out of memory", src.name.c_str());
                *upto = p.at;
                return pieces_end::failed;
            }
            if (!write(*p.out, p.at)) return pieces_end::failed;
            forget(p.at, p.end);
            if (!r.replaced) r.first_replaced = info.first_replaced;
            r.replaced += info.replaced;
            r.unwritable += info.unwritable;
            r.code = p.code;
            meter.tick(src.name, p.end, int64_t(n));
            kept = std::move(p.s);
            prev = kept.get();
            {
                std::lock_guard<std::mutex> lock(m);
                written = k + 1;
            }
            cv.notify_all();
        }
        *upto = n;
        return pieces_end::whole;
    }

    pieces_end in_pieces(uint64_t from, zuv_stream **rest, unsigned jobs) {
        const std::vector<uint64_t> c = cuts(text, from, n, piece_size);
        ps = std::vector<piece>(c.size() - 1);
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            ps[i].at = c[i];
            ps[i].end = c[i + 1];
        }
        const size_t threads_wanted = std::min<size_t>(jobs, ps.size());
        window = threads_wanted + 2;
        // Piece j writes into slot j % window, which the piece `window`
        // before it has left once written: the memory is touched once.
        slots = std::vector<out_buf>(window);
        for (size_t i = 0; i < ps.size(); ++i) ps[i].out = &slots[i % window];
        std::vector<std::thread> threads;
        try {
            while (threads.size() < threads_wanted) threads.emplace_back(&text_run::work, this);
        } catch (const std::system_error &) {
        }
        if (threads.empty()) r.replaced = r.first_replaced = r.unwritable = 0; // main goes on
        const pieces_end e = threads.empty() ? pieces_end::rest : write_pieces(rest);
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        for (std::thread &t : threads) t.join();
        return e;
    }
};

} // namespace

pieces_end convert_in_pieces(source &src, sink &out, const options &o, zuv_stream *s,
                             zuv_stream **next, report &r, uint64_t *upto) {
    *next = nullptr;
    const unsigned jobs = o.jobs ? o.jobs : default_jobs();
    if (jobs < 2 || src.size < 0) return pieces_end::untaken;
    const char *size = std::getenv(PIECE_SIZE_VARIABLE);
    const uint64_t piece_size = size ? std::strtoull(size, nullptr, 10) : 0;
    const int64_t start = tell(src);
    if (start < 0 || src.size - start < (piece_size ? 1 : MIN_SIZE)) return pieces_end::untaken;
    mapping map;
    map.n = size_t(src.size);
    map.p = mmap(nullptr, map.n, PROT_READ, MAP_PRIVATE, src.fd, 0);
    if (map.p == MAP_FAILED) return pieces_end::untaken;
    text_run run(src, out, o, static_cast<const uint8_t *>(map.p) + start,
                 uint64_t(src.size - start), s, r, upto);
    if (piece_size) run.piece_size = piece_size;
    meter.begin();
    uint64_t at = 0;
    pieces_end e;
    if (run.settle(at, e)) e = run.in_pieces(at, next, jobs);
    meter.clear();
    return e;
}

#endif
