// The conversion, or the check, of one text, on the library's public
// streaming API.  The main thread reads and converts; a writer thread
// writes behind.
#include "pipeline.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "progress.h"
#include "zuv.h"

namespace {

constexpr size_t BLOCK = 256 * 1024;
// What the stream holds of an undecided line from a pipe (ZUV_stream_open's
// default).
constexpr unsigned long long default_hold_limit = 64ull << 20;

// The output name and the replacement options, for messages.
std::string out_label;
bool o_substitute = false;
int o_unmapped = 0;

// Blocks converted but not yet written.  Each output block takes a whole
// input block's worst case when it can; the stream never needs more than
// ZUV_STREAM_MIN_ROOM to go on.
constexpr size_t WRITE_BEHIND = 3;
constexpr size_t OUT_BLOCK = ZUV_STREAM_MIN_ROOM > 4 * BLOCK ? ZUV_STREAM_MIN_ROOM : 4 * BLOCK;

// Blocks start on a page boundary: the kernel copies file data to and from
// such a buffer several times faster than to one 16 bytes into a page,
// where the allocator puts large blocks.
constexpr std::align_val_t PAGE{4096};
struct page_free {
    void operator()(uint8_t *p) const { ::operator delete[](p, PAGE); }
};
using page_block = std::unique_ptr<uint8_t[], page_free>;
page_block page_alloc(size_t n) {
    return page_block(static_cast<uint8_t *>(::operator new[](n, PAGE)));
}

struct out_block {
    page_block data = page_alloc(OUT_BLOCK);
    size_t len = 0;
    uint64_t read_to = 0; // input bytes taken when the block was made
};

struct buffers {
    page_block in = page_alloc(BLOCK);
    out_block out[WRITE_BEHIND];
};

// Reports where a NUL or 0xFF ended the text; `b` is the byte.
void report_end(const source &src, uint64_t offset, uint8_t b) {
    say("%s: text ends at offset %llu with a %s byte; the rest is not read", src.name.c_str(),
        static_cast<unsigned long long>(offset), b ? "0xFF" : "NUL");
}

// ---- the conversion pipeline ----
//
// The main thread reads and converts, and a writer thread writes what the
// blocks became.  Only the main thread prints, and before a message it
// waits until all earlier output is written, so that messages come out as
// when each block is read, converted and written in turn.  Block k lives in
// slot k % WRITE_BEHIND; the counts below hand the slots over and are
// guarded by `m`.  When the thread cannot be started, writing runs in line.
struct pipeline {
    const source *src = nullptr;
    const sink *out = nullptr;
    buffers *buf = nullptr;
    std::thread writer;
    std::mutex m;
    std::condition_variable write_cv;
    uint64_t queued = 0, written = 0; // output blocks handed over, and written
    bool no_more = false;             // the last output block is handed over
    int write_error = 0;              // the writer stopped on this errno ...
    uint64_t failed_read_to = 0;      // ... writing this block's output
    uint64_t taken = 0;               // input bytes converted (main thread only)
};

void write_behind(pipeline &p) {
    for (;;) {
        uint64_t k;
        {
            std::unique_lock<std::mutex> lock(p.m);
            p.write_cv.wait(lock, [&] { return p.queued > p.written || p.no_more; });
            if (p.queued == p.written) return;
            k = p.written;
        }
        const out_block &b = p.buf->out[k % WRITE_BEHIND];
        const int error = write_all(p.out->fd, b.data.get(), b.len);
        {
            std::lock_guard<std::mutex> lock(p.m);
            if (error) {
                p.write_error = error;
                p.failed_read_to = b.read_to;
            } else {
                ++p.written;
            }
        }
        p.write_cv.notify_all();
        if (error) return;
    }
}

void start_writer(pipeline &p) {
    try {
        p.writer = std::thread(write_behind, std::ref(p));
    } catch (const std::system_error &) {
    }
}

// Lets the writer finish what it was given.
void end_writer(pipeline &p) {
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.no_more = true;
    }
    p.write_cv.notify_all();
    if (p.writer.joinable()) p.writer.join();
}

// A free output block, or null when a write failed (reported).
out_block *output_room(pipeline &p, sink &out) {
    int error;
    {
        std::unique_lock<std::mutex> lock(p.m);
        p.write_cv.wait(lock, [&] { return p.write_error || p.queued - p.written < WRITE_BEHIND; });
        error = p.write_error;
    }
    if (!error) return &p.buf->out[p.queued % WRITE_BEHIND];
    report_write_error(out, error);
    return nullptr;
}

// Hands over the block output_room gave, filled with `len` bytes.
void queue_output(pipeline &p, out_block &b, size_t len) {
    if (len == 0) return;
    b.len = len;
    b.read_to = p.taken;
    if (p.writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(p.m);
            ++p.queued;
        }
        p.write_cv.notify_all();
        return;
    }
    const int error = write_all(p.out->fd, b.data.get(), len);
    std::lock_guard<std::mutex> lock(p.m);
    if (error) {
        p.write_error = error;
        p.failed_read_to = b.read_to;
    } else {
        ++p.queued;
        ++p.written;
    }
}

// Waits until all output handed over is written; false when a write failed
// (reported).
bool flush_output(pipeline &p, sink &out) {
    int error;
    {
        std::unique_lock<std::mutex> lock(p.m);
        p.write_cv.wait(lock, [&] { return p.write_error || p.written == p.queued; });
        error = p.write_error;
    }
    if (error) report_write_error(out, error);
    return !error;
}

// Before a read from a pipe or a terminal that may wait for input, waits
// until the output so far is written, so that a failure to write it is told
// at once, not when more input comes; false then (reported).
bool ready_to_read(pipeline &p, sink &out) {
    if (p.src->size >= 0) return true; // a file's reads end promptly
    return input_ready(*p.src) || flush_output(p, out);
}

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

// Finishes the stream into as many output blocks as it asks for; false when
// a write failed (reported).  *rc: the stream's last answer.
bool finish_stream(pipeline &p, zuv_stream *s, sink &out, int *rc) {
    do {
        out_block *b = output_room(p, out);
        if (!b) return false;
        size_t len = 0;
        *rc = ZUV_stream_finish(s, reinterpret_cast<char *>(b->data.get()), OUT_BLOCK, &len);
        queue_output(p, *b, len);
    } while (*rc == ZUV_E_SPACE);
    return true;
}

// A character without a form in the output encoding stopped the conversion.
void report_stopped(const source &src, const zuv_stream_info &info) {
    say("%s: cannot convert the character at offset %llu to %s (--replace writes a replacement)",
        src.name.c_str(), static_cast<unsigned long long>(info.first_replaced), out_label.c_str());
}

// Feeds one block; false when a write failed (reported).  *reread: the
// stream asks for the text again from *offset.
bool feed_block(pipeline &p, zuv_stream *s, sink &out, const uint8_t *in, size_t n, bool *reread,
                uint64_t *offset) {
    while (n) {
        out_block *b = output_room(p, out);
        if (!b) return false;
        size_t used = 0, len = 0;
        const int rc = ZUV_stream_feed(s, reinterpret_cast<const char *>(in), n, &used,
                                       reinterpret_cast<char *>(b->data.get()), OUT_BLOCK, &len);
        p.taken += used;
        queue_output(p, *b, len);
        if (rc == ZUV_E_UNMAPPED) return true; // the stream says where (convert_blocks)
        if (rc == ZUV_REREAD) {
            zuv_stream_info info;
            ZUV_stream_info(s, &info);
            *offset = info.offset;
            *reread = true;
            return true;
        }
        in += used;
        n -= used;
    }
    return true;
}

status convert_blocks(pipeline &p, zuv_stream *s, const source &src, sink &out, report &r,
                      uint64_t *read_upto) {
    status st = OK;
    const int64_t start = src.size >= 0 ? tell(src) : 0;
    uint64_t offset = 0; // of the next block in the text
    bool told_decided = false;
    uint8_t *const in = p.buf->in.get();
    meter.begin();
    for (;;) {
        if (!ready_to_read(p, out)) return FAILED;
        int error = 0;
        const ssize_t n = read_at(src, in, BLOCK, offset, start, &error);
        if (n < 0) {
            if (!flush_output(p, out)) return FAILED;
            report_read_error(src, error);
            st = FAILED;
            break;
        }
        if (n == 0) {
            // The end of the text; a long last line may be asked for again.
            meter.clear();
            int rc;
            if (!finish_stream(p, s, out, &rc)) return FAILED;
            if (rc != ZUV_REREAD) break;
            zuv_stream_info info;
            ZUV_stream_info(s, &info);
            offset = info.offset;
            continue;
        }
        const uint64_t block_at = offset;
        offset += uint64_t(n);
        if (offset > *read_upto) *read_upto = offset;
        bool reread = false;
        if (!feed_block(p, s, out, in, size_t(n), &reread, &offset)) return FAILED;
        zuv_stream_info info;
        ZUV_stream_info(s, &info);
        if (info.decided && !told_decided) {
            told_decided = true;
            if (!flush_output(p, out)) return FAILED;
            say("%s: a line at offset %llu is too long to hold: its encoding was decided on its "
                "first %llu bytes",
                src.name.c_str(), static_cast<unsigned long long>(info.decided_at),
                static_cast<unsigned long long>(default_hold_limit));
        }
        if (info.stopped) {
            // As iconv: the output goes up to the character, and the text
            // counts as cut short there.
            if (!flush_output(p, out)) return FAILED;
            r.ended = true;
            report_stopped(src, info);
            st = CUT_SHORT;
            *read_upto = offset;
            break;
        }
        if (!reread && info.ended) {
            if (!flush_output(p, out)) return FAILED;
            r.ended = true;
            report_end(src, info.end_at, in[info.end_at - block_at]);
            st = CUT_SHORT;
            *read_upto = offset;
            break;
        }
        meter.tick(src.name, offset, src.size);
    }
    meter.clear();
    if (st != FAILED) {
        int rc;
        if (!finish_stream(p, s, out, &rc)) return FAILED;
        if (!flush_output(p, out)) return FAILED;
        zuv_stream_info info;
        ZUV_stream_info(s, &info);
        if (rc == ZUV_E_UNMAPPED && !r.ended) {
            r.ended = true;
            report_stopped(src, info);
            st = worse(st, CUT_SHORT);
        }
        r.code = rc == ZUV_E_UNMAPPED ? info.result : rc;
        r.replaced = info.replaced;
        r.first_replaced = info.first_replaced;
        r.unwritable = info.unwritable;
        // Characters the output cannot hold are told like any other, unless
        // a replacement was asked for.
        if (r.unwritable && !o_substitute && o_unmapped == ZUV_UNMAPPED_ERROR) {
            say("%s: %llu characters of JIS X 0212 have no form in Shift_JIS and were written as "
                "FC FC (-s writes a white square, --replace keeps FC FC without this)",
                src.name.c_str(), r.unwritable);
            st = worse(st, CUT_SHORT);
        }
    }
    return st;
}

// Allocated at the first text and kept for the next ones.
buffers &the_buffers() {
    static std::unique_ptr<buffers> b(new buffers);
    return *b;
}

} // namespace

zuv_options stream_options(const options &o) {
    zuv_options z = ZUV_OPTIONS_DEFAULT; // UTF-8 detection included
    z.extended = o.extended;
    z.no_kana = o.no_kana;
    z.substitute = o.substitute;
    z.profile = o.profile;
    z.unmapped = o.unmapped;
    return z;
}

status convert_text(source &src, sink &out, const options &o, report &r) {
    buffers &buf = the_buffers();
    const zuv_options opt = stream_options(o);
    out_label = o.to;
    o_substitute = o.substitute;
    o_unmapped = o.unmapped;
    const bool file = src.size >= 0;
    // A text's JIS output always ends in the single-byte set, so that files
    // can be joined and read by other software.
    stream_ptr s(ZUV_stream_open_opt(o.to.c_str(), o.from.c_str(), &opt,
                                     (file ? ZUV_STREAM_REREAD : 0) | ZUV_STREAM_END_ASCII, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    pipeline p;
    p.src = &src;
    p.out = &out;
    p.buf = &buf;
    const int64_t start = file ? tell(src) : -1;
    uint64_t read_upto = 0;
    start_writer(p);
    const status st = convert_blocks(p, s.get(), src, out, r, &read_upto);
    end_writer(p);
    // Leave a file where reading a block at a time would have stopped, for
    // whatever reads it next: after the block whose output failed to be
    // written, or else the last block read.
    const uint64_t upto = p.write_error ? p.failed_read_to : read_upto;
    if (start >= 0) seek(src, start + int64_t(upto));
    return st;
}

namespace {

// The library's check, which stops reading once its answer is final.
status quick_check(source &src, bool extended, report &r) {
    buffers &buf = the_buffers();
    stream_ptr s(ZUV_stream_open(nullptr, nullptr, extended, 0, 0, ZUV_STREAM_CHECK, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    status st = OK;
    uint8_t *const in = buf.in.get();
    uint64_t offset = 0;
    for (;;) {
        int error = 0;
        const ssize_t n = read_block(src, in, BLOCK, &error);
        if (n < 0) {
            report_read_error(src, error);
            return FAILED;
        }
        if (n == 0) break;
        size_t used, len;
        ZUV_stream_feed(s.get(), reinterpret_cast<const char *>(in), size_t(n), &used, nullptr, 0,
                        &len);
        zuv_stream_info info;
        ZUV_stream_info(s.get(), &info);
        if (info.answered) break;
        if (info.ended) {
            report_end(src, info.end_at, in[info.end_at - offset]);
            st = CUT_SHORT;
            break;
        }
        offset += uint64_t(n);
    }
    size_t len;
    r.code = ZUV_stream_finish(s.get(), nullptr, 0, &len);
    return st;
}

// Runs the finish of a stream whose output is not wanted; its result.
int finish_unwritten(zuv_stream *s, char *out) {
    size_t len;
    int rc;
    while ((rc = ZUV_stream_finish(s, out, OUT_BLOCK, &len)) == ZUV_E_SPACE) {
    }
    return rc;
}

// What a conversion with the same options takes the text to be: the same
// stream, its output dropped.
status check_by_conversion(source &src, const options &o, report &r) {
    buffers &buf = the_buffers();
    const bool file = src.size >= 0;
    zuv_options opt = stream_options(o);
    opt.unmapped = ZUV_UNMAPPED_GETA; // the answer only: nothing stops it
    stream_ptr s(
        ZUV_stream_open_opt("UTF-8", o.from.c_str(), &opt, file ? ZUV_STREAM_REREAD : 0, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    const int64_t start = file ? tell(src) : 0;
    uint8_t *const in = buf.in.get();
    char *const out = reinterpret_cast<char *>(buf.out[0].data.get());
    uint64_t offset = 0, read_upto = 0;
    status st = OK;
    for (;;) {
        int error = 0;
        const ssize_t n = read_at(src, in, BLOCK, offset, start, &error);
        if (n < 0) {
            report_read_error(src, error);
            return FAILED;
        }
        if (n == 0) {
            const int rc = finish_unwritten(s.get(), out);
            if (rc != ZUV_REREAD) {
                r.code = rc;
                break;
            }
            zuv_stream_info info;
            ZUV_stream_info(s.get(), &info);
            offset = info.offset;
            continue;
        }
        const uint64_t block_at = offset;
        offset += uint64_t(n);
        if (offset > read_upto) read_upto = offset;
        const char *p = reinterpret_cast<const char *>(in);
        size_t left = size_t(n);
        bool reread = false;
        while (left) {
            size_t used = 0, len = 0;
            if (ZUV_stream_feed(s.get(), p, left, &used, out, OUT_BLOCK, &len) == ZUV_REREAD) {
                zuv_stream_info info;
                ZUV_stream_info(s.get(), &info);
                offset = info.offset;
                reread = true;
                break;
            }
            p += used;
            left -= used;
        }
        if (reread) continue;
        zuv_stream_info info;
        ZUV_stream_info(s.get(), &info);
        if (info.ended) {
            report_end(src, info.end_at, in[info.end_at - block_at]);
            st = CUT_SHORT;
            r.code = finish_unwritten(s.get(), out);
            read_upto = offset;
            break;
        }
    }
    if (file) seek(src, start + int64_t(read_upto));
    return st;
}

} // namespace

status check_text(source &src, const options &o, report &r) {
    return o.quick_check ? quick_check(src, o.extended, r) : check_by_conversion(src, o, r);
}
