// One large file on several threads.  The stream reads the start of the
// text as on one thread until its reading is settled; from there the text
// is cut at line ends into pieces, which forks of the stream convert at
// once and the main thread writes in order.  A piece that did not begin in
// the state the one before it ended in (a JIS shift state across the cut,
// or a reading that changed within the text) is converted again from a
// fork of that one, so the bytes are always those of one stream.
//
// The file is read with pread() (piece_cuts.h), each piece by the worker
// that converts it: from a piece the file no longer holds whole, or one
// that ends where the file has since grown, the one-thread path reads what
// is there, as it would have alone.
//
// Memory: jobs + 2 buffers for the input of pieces (about PIECE bytes each,
// max_piece at most) and as many for their output (about 1.5 times the
// input from dense Shift_JIS into UTF-8, at the very worst 11 times).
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
#include <unistd.h>

#include "piece_cuts.h"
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
// ZUV_TRUNCATE_AT=N, for tests: the input file is truncated to N bytes (or
// lengthened), as another process might, once the pieces are cut and before
// they are read, or with ZUV_TRUNCATE_WHEN=settled before they are cut.
constexpr const char *TRUNCATE_VARIABLE = "ZUV_TRUNCATE_AT";
constexpr const char *TRUNCATE_WHEN_VARIABLE = "ZUV_TRUNCATE_WHEN";
constexpr size_t FEED = 256 << 10;
constexpr size_t WRITE_CHUNK = 1 << 20;
// The start of a text converted on the main thread, at most, for its
// reading to settle; one that has not (7-bit JIS read as AUTO) goes on
// through the one-thread pipeline, which writes behind.  What UTF-8
// detection only scans does not count.
constexpr uint64_t SETTLE_MAX = 64 << 20;

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

// A piece's bytes or its output, grown as needed and not cleared.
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
    // Room for n bytes from the start, grown to that and no more (`least`
    // at first), or null.
    uint8_t *fit(size_t n, size_t least) {
        len = 0;
        if (cap < n) {
            const size_t c = std::max(n, least);
            void *q = std::realloc(p, c);
            if (!q) return nullptr;
            p = static_cast<uint8_t *>(q);
            cap = c;
        }
        return p;
    }
};

struct piece {
    uint64_t at = 0, end = 0; // text offsets
    stream_ptr s;
    out_buf *in = nullptr;  // a slot of text_run::inputs: the piece's bytes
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

// Converts the piece, whose bytes p.in holds, on its stream, to its finish;
// false when memory fails.
bool convert_piece(piece &p) {
    out_buf &out = *p.out;
    out.len = 0;
    const uint64_t n = p.end - p.at;
    if (!out.room(size_t(2 * n) + ZUV_STREAM_MIN_ROOM)) return false;
    for (uint64_t at = 0; at < n; at += FEED) {
        const int rc = feed(p.s.get(), p.in->p, at, size_t(std::min<uint64_t>(FEED, n - at)), out);
        if (rc == ZUV_E_UNMAPPED) break; // stopped there
        if (rc != ZUV_OK) return false;
    }
    p.code = finish(p.s.get(), out);
    return p.code != ZUV_E_SPACE;
}

bool has_terminator(const uint8_t *p, size_t n) {
    return std::memchr(p, 0, n) || std::memchr(p, 0xFF, n);
}

// One text in pieces: the main thread settles the reading and writes, the
// workers convert.
struct text_run {
    source &src;
    sink &out;
    const options &o;
    text_file t;
    uint64_t n;       // t.n
    zuv_stream *main; // settled: every piece forks from it
    report &r;
    uint64_t *upto;
    uint64_t piece_size = PIECE;
    std::vector<piece> ps;
    bool complete = false; // the pieces reach n (else one thread goes on)
    std::vector<out_buf> inputs, slots;
    std::mutex m;
    std::condition_variable cv;
    size_t next = 0, written = 0, window = 0; // guarded by m
    bool stop = false;

    text_run(source &src_, sink &out_, const options &o_, text_file t_, zuv_stream *main_,
             report &r_, uint64_t *upto_)
        : src(src_), out(out_), o(o_), t(t_), n(t_.n), main(main_), r(r_), upto(upto_) {}

    // Reads text[at, at + len) into b; false when that is not to be had
    // whole (read_text), or memory.
    bool read(out_buf &b, uint64_t at, uint64_t len) {
        const size_t usual = size_t(piece_size + piece_size / 2) + (64 << 10);
        return b.fit(size_t(len) + 1, std::min(usual, size_t(max_piece(piece_size)) + 1)) &&
               read_text(t, b.p, at, len);
    }

    // Reads and converts a piece: false when its bytes or memory were not
    // to be had.
    bool run_piece(piece &p) { return read(*p.in, p.at, p.end - p.at) && convert_piece(p); }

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

    // Feeds the start of the text to the main stream, up to line ends, until
    // its reading is settled there (true, *at there); or false with `e`:
    // rest when one thread is to go on (at a NUL or 0xFF, a stop, the end of
    // a text that did not settle), or failed.
    bool settle(uint64_t &at, pieces_end &e) {
        out_buf b, in;
        e = pieces_end::rest;
        uint64_t converted = 0; // bytes fed that gave output (not only scanned)
        for (at = 0; converted < SETTLE_MAX;) {
            if (at == n) {
                if (!read(in, at, 0)) return false; // it has grown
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
            const uint64_t to = from + std::min<uint64_t>(FEED, n - from);
            if (!read(in, at, to - at)) return false;
            const void *lf = std::memchr(in.p + (from - at), '\n', size_t(to - from));
            const size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - in.p) + 1
                                : size_t(std::min<uint64_t>(FEED, n - at));
            // The pump tells where the text ends, from the byte it read.
            if (has_terminator(in.p, k)) return false;
            const int rc = feed(main, in.p, 0, k, b);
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
            p.s.reset(ZUV_stream_fork(main, p.at, last(j)));
            p.ok = p.s && run_piece(p);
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
            if (!p.ok || !ZUV_stream_follows(prev, p.s.get())) {
                // It began in another state than prev ended in: again from there.
                p.s.reset(ZUV_stream_fork(prev, p.at, last(k)));
                p.ok = p.s && run_piece(p);
            }
            zuv_stream_info info{};
            if (p.ok) ZUV_stream_info(p.s.get(), &info);
            if (!p.ok || info.stopped || info.ended || (info.unwritable && told_unwritable())) {
                // One thread takes the text from this piece on, and tells of it.
                return one_thread_from(prev, p.at, rest);
            }
            if (!write(*p.out, p.at)) return pieces_end::failed;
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
        if (!complete) return one_thread_from(prev, ps.back().end, rest);
        *upto = n;
        return pieces_end::whole;
    }

    unsigned last(size_t j) const { return complete && j + 1 == ps.size() ? ZUV_FORK_LAST : 0; }

    pieces_end one_thread_from(zuv_stream *prev, uint64_t at, zuv_stream **rest) {
        *rest = ZUV_stream_fork(prev, at, ZUV_FORK_LAST);
        if (*rest) return pieces_end::rest;
        say("%s: out of memory", src.name.c_str());
        *upto = at;
        return pieces_end::failed;
    }

    void truncate_for_tests() const {
        if (const char *size = std::getenv(TRUNCATE_VARIABLE)) {
            [[maybe_unused]] const int rc =
                truncate(src.name.c_str(), off_t(std::strtoull(size, nullptr, 10)));
        }
    }

    pieces_end in_pieces(uint64_t from, zuv_stream **rest, unsigned jobs) {
        const char *when = std::getenv(TRUNCATE_WHEN_VARIABLE);
        const bool settled = when && std::strcmp(when, "settled") == 0;
        if (settled) truncate_for_tests();
        const std::vector<uint64_t> c = cuts(t, from, piece_size);
        complete = c.back() == n;
        if (!settled) truncate_for_tests();
        ps = std::vector<piece>(c.size() - 1);
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            ps[i].at = c[i];
            ps[i].end = c[i + 1];
        }
        const size_t threads_wanted = std::min<size_t>(jobs, ps.size());
        window = threads_wanted + 2;
        // Piece j writes into slot j % window, which the piece `window`
        // before it has left once written: the memory is touched once.
        inputs = std::vector<out_buf>(window);
        slots = std::vector<out_buf>(window);
        for (size_t i = 0; i < ps.size(); ++i) {
            ps[i].in = &inputs[i % window];
            ps[i].out = &slots[i % window];
        }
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
    text_run run(src, out, o, text_file{src.fd, start, uint64_t(src.size - start)}, s, r, upto);
    if (piece_size) run.piece_size = piece_size;
    meter.begin();
    uint64_t at = 0;
    pieces_end e;
    if (run.settle(at, e)) e = run.in_pieces(at, next, jobs);
    meter.clear();
    return e;
}

#endif
