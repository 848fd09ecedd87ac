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

#include "pieces.h"
#include "progress.h"
#include "zuv.h"

namespace {

constexpr size_t BLOCK = 256 * 1024;
// What the stream holds of an undecided line from a pipe (ZUV_stream_open's
// default).
constexpr unsigned long long default_hold_limit = 64ull << 20;

// The names and the replacement options, for messages.
const options *o_now = nullptr;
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

// The text stopped at a replaced position (ZUV_UNMAPPED_ERROR): an invalid
// sequence of the encoding the text was read in, or a valid character the
// output cannot hold, as the stream's report says.
void report_stopped(const source &src, zuv_stream *s, int result) {
    zuv_report_ex r = ZUV_REPORT_EX_INIT;
    ZUV_stream_report(s, &r);
    const char *name = src.name.c_str();
    const char *how = "--replace writes a replacement";
    if (r.first_kind == ZUV_REPLACED_UNMAPPABLE) {
        say("%s: the character at offset %llu cannot be written in %s (%s)", name, r.first_replaced,
            o_now->to_given.c_str(), how);
        return;
    }
    // A label names what was read; otherwise the reading taken, if any.
    std::string read = result == CODE_UTF8 ? "UTF-8"
                       : o_now->exact      ? o_now->from
                                           : report_name(result, false);
    if (!o_now->exact && (read == "ASCII" || read == "UNKNOWN")) read.clear();
    say("%s: invalid %s%ssequence at offset %llu (%s)", name, read.c_str(), read.empty() ? "" : " ",
        r.first_replaced, how);
}

// The library's pump reads the text through this and hands the output over
// to the writer, a block at a time.  What the stream says after each step
// (a line decided early, the end of the text, a character that stopped it)
// is told after the output before it, and before the output after it.
struct pump_io {
    pipeline &p;
    zuv_stream *s;
    const source &src;
    sink &out;
    const zuv_pump *pump = nullptr;
    int64_t start = 0;      // the file's position when the text began
    uint64_t read_end = 0;  // text offset past the last block read
    out_block *b = nullptr; // the block the stream writes into
    int read_error = 0;     // a read failed with this errno (not yet told)
    bool told_decided = false, told_end = false;

    static long long ZUV_CALL read(void *ctx, unsigned long long offset, char *buf, size_t n) {
        auto &io = *static_cast<pump_io *>(ctx);
        if (!ready_to_read(io.p, io.out)) return -1;
        meter.tick(io.src.name, offset, io.src.size);
        const ssize_t got =
            read_at(io.src, reinterpret_cast<uint8_t *>(buf), n, offset, io.start, &io.read_error);
        if (got > 0) io.read_end = offset + uint64_t(got);
        return got;
    }

    static char *ZUV_CALL write(void *ctx, char *, size_t len, size_t *room) {
        auto &io = *static_cast<pump_io *>(ctx);
        if (len) {
            io.p.taken = io.read_end;
            queue_output(io.p, *io.b, len);
            io.b = nullptr;
        }
        if (!io.tell()) return nullptr;
        if (!io.b) io.b = output_room(io.p, io.out);
        if (!io.b) return nullptr;
        *room = OUT_BLOCK;
        return reinterpret_cast<char *>(io.b->data.get());
    }

    // Tells each event once, after the output so far is written; false when
    // that output could not be written (reported).  A stop is told once the
    // text is `done`, when its result says what it was read as.
    bool tell(bool done = false) {
        zuv_stream_info info;
        ZUV_stream_info(s, &info);
        const bool decided = info.decided && !told_decided;
        const bool end = (info.ended || (info.stopped && done)) && !told_end;
        if (!decided && !end) return true;
        meter.clear();
        if (!flush_output(p, out)) return false;
        if (decided) {
            told_decided = true;
            const unsigned long long at = info.decided_at;
            say("%s: the line at offset %llu is too long to hold: its encoding was decided at "
                "offset %llu, on its first %llu bytes",
                src.name.c_str(), at >= default_hold_limit ? at - default_hold_limit : 0, at,
                default_hold_limit);
        }
        if (end) {
            told_end = true;
            // As iconv: the output goes up to the character that stopped
            // it, and the text counts as cut short there.
            if (info.stopped) {
                report_stopped(src, s, info.result);
            } else {
                report_end(src, info.end_at, uint8_t(pump->end_byte));
            }
        }
        return true;
    }
};

status convert_blocks(pipeline &p, zuv_stream *s, const source &src, sink &out, report &r,
                      uint64_t *read_upto) {
    pump_io io{p, s, src, out};
    io.start = src.size >= 0 ? tell(src) : 0;
    zuv_pump pump{};
    io.pump = &pump;
    pump.ctx = &io;
    pump.read = pump_io::read;
    pump.write = pump_io::write;
    pump.in = reinterpret_cast<char *>(p.buf->in.get());
    pump.in_size = BLOCK;
    meter.begin();
    const int rc = ZUV_stream_pump(s, &pump);
    meter.clear();
    *read_upto = pump.read_to;
    if (rc == ZUV_E_IO && !io.read_error) return FAILED; // a write failed (reported)
    if (!flush_output(p, out) || !io.tell(true)) return FAILED;
    if (rc == ZUV_E_IO) {
        report_read_error(src, io.read_error);
        return FAILED;
    }
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    status st = OK;
    if (info.stopped || info.ended) {
        r.ended = true;
        st = CUT_SHORT;
    }
    r.code = rc == ZUV_E_UNMAPPED ? info.result : rc;
    // What pieces converted before the stream's offset replaced counts too.
    if (!r.replaced) r.first_replaced = info.first_replaced;
    r.replaced += info.replaced;
    r.unwritable += info.unwritable;
    // Characters the output cannot hold are told like any other, unless a
    // replacement was asked for.
    if (r.unwritable && !o_substitute && o_unmapped == ZUV_UNMAPPED_ERROR) {
        say("%s: %llu characters of JIS X 0212 have no form in Shift_JIS and were written as "
            "FC FC (-s writes a white square, --replace keeps FC FC without this)",
            src.name.c_str(), r.unwritable);
        st = worse(st, CUT_SHORT);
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
    z.detect_utf8 = o.detect_utf8;
    return z;
}

status convert_text(source &src, sink &out, const options &o, report &r) {
    buffers &buf = the_buffers();
    const zuv_options opt = stream_options(o);
    o_now = &o;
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
    // A large file goes in pieces on several threads, as far as they take it.
    zuv_stream *rest = nullptr;
    const pieces_end e = convert_in_pieces(src, out, o, s.get(), &rest, r, &read_upto);
    if (e == pieces_end::whole || e == pieces_end::failed) {
        seek(src, start + int64_t(read_upto));
        return e == pieces_end::failed ? FAILED : OK;
    }
    if (rest) s.reset(rest); // the text from the first piece one thread takes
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

// Reads a text for an answer only: the check's, or a conversion's whose
// output is dropped.
struct check_io {
    const source &src;
    int64_t start = 0;
    int read_error = 0;
    char *scratch = nullptr;

    static long long ZUV_CALL read(void *ctx, unsigned long long offset, char *buf, size_t n) {
        auto &io = *static_cast<check_io *>(ctx);
        return read_at(io.src, reinterpret_cast<uint8_t *>(buf), n, offset, io.start,
                       &io.read_error);
    }
    static char *ZUV_CALL drop(void *ctx, char *, size_t, size_t *room) {
        *room = OUT_BLOCK;
        return static_cast<check_io *>(ctx)->scratch;
    }
};

// Pumps the text through `s`; the answer goes to r.code.
status check_with(zuv_stream *s, source &src, bool check_only, report &r) {
    buffers &buf = the_buffers();
    const bool file = src.size >= 0;
    check_io io{src};
    io.start = file ? tell(src) : 0;
    io.scratch = reinterpret_cast<char *>(buf.out[0].data.get());
    zuv_pump pump{};
    pump.ctx = &io;
    pump.read = check_io::read;
    pump.write = check_only ? nullptr : check_io::drop;
    pump.in = reinterpret_cast<char *>(buf.in.get());
    pump.in_size = BLOCK;
    const int rc = ZUV_stream_pump(s, &pump);
    if (file) seek(src, io.start + int64_t(pump.read_to));
    if (rc == ZUV_E_IO) {
        report_read_error(src, io.read_error);
        return FAILED;
    }
    r.code = rc;
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    r.replaced = info.replaced;
    r.first_replaced = info.first_replaced;
    if (!info.ended) return OK;
    report_end(src, info.end_at, uint8_t(pump.end_byte));
    return CUT_SHORT;
}

// The library's check, which stops reading once its answer is final.
status quick_check(source &src, bool extended, report &r) {
    stream_ptr s(ZUV_stream_open(nullptr, nullptr, extended, 0, 0, ZUV_STREAM_CHECK, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    return check_with(s.get(), src, true, r);
}

// What a conversion with the same options takes the text to be: the same
// stream, its output dropped.
status check_by_conversion(source &src, const options &o, report &r) {
    zuv_options opt = stream_options(o);
    opt.unmapped = ZUV_UNMAPPED_GETA; // the answer only: nothing stops it
    stream_ptr s(ZUV_stream_open_opt("UTF-8", o.from.c_str(), &opt,
                                     src.size >= 0 ? ZUV_STREAM_REREAD : 0, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    return check_with(s.get(), src, false, r);
}

} // namespace

status check_text(source &src, const options &o, report &r) {
    return o.quick_check ? quick_check(src, o.extended, r) : check_by_conversion(src, o, r);
}
