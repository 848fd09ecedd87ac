// A conversion reads and splits blocks ahead, and writes behind, in two more
// threads than the one converting.
#include "pipeline.h"

#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "interface/engine.h"
#include "progress.h"
#include "zuv.hpp"

namespace {

constexpr size_t BLOCK = 256 * 1024;

// Blocks read ahead and blocks converted but not yet written.  The rings
// hold at most 1 MiB of input and about 7 MiB of output room, of which a
// conversion touches only what it fills: about a block per output block.
constexpr size_t READ_AHEAD = 4, WRITE_BEHIND = 3;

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

// A run of whole pieces as split_runs delivers it, in the block's data or
// in its head.  A block has at most BLOCK / LINE_LIMIT + 2 of them: runs end
// at pieces cut at the line limit, and at the end of the block, and a piece
// begun in the block before comes alone.
struct piece_run {
    const uint8_t *p;
    size_t len;
};

struct in_block {
    page_block data = page_alloc(BLOCK);
    ssize_t len = 0; // -1: the read failed with `error`
    int error = 0;
    std::vector<piece_run> runs;
    uint8_t head[zuv::LINE_LIMIT]; // a piece begun in the block before
    bool cut = false;              // a NUL or 0xFF ends the text here ...
    uint8_t cut_byte = 0;          // ... this one
    in_block() { runs.reserve(BLOCK / zuv::LINE_LIMIT + 2); }
};

struct out_block {
    page_block data = page_alloc(zuv::stream_room(BLOCK));
    size_t len = 0;
    uint64_t read_to = 0; // input bytes taken when the block was made
};

struct buffers {
    in_block in[READ_AHEAD];
    out_block out[WRITE_BEHIND];
    std::unique_ptr<zuv::stream> conv{new zuv::stream};
    std::unique_ptr<zuv::line_splitter> lines{new zuv::line_splitter};
};

// Reports where a NUL or 0xFF ended the text; `b` is the byte.
void report_end(const source &src, uint64_t offset, uint8_t b) {
    say("%s: text ends at offset %llu with a %s byte; the rest is not read", src.name.c_str(),
        static_cast<unsigned long long>(offset), b ? "0xFF" : "NUL");
}

// ---- the conversion pipeline ----
//
// A reader thread reads blocks ahead and splits them into runs of lines, the
// main thread converts the runs, and a writer thread writes what they became.
// The two halves of stream_feed cost about the same, so they go to two
// threads; the stream's lines belong to the reading stage until the last
// block of the text is handed over.  Only the main thread prints, and
// before a message it waits until all earlier output is written, so that
// messages come out as when each block is read, converted and written in
// turn.  Block k of a text lives in slot k % size of its ring; the counts
// below hand the slots over and are guarded by `m`, the slots themselves
// belong to one side at a time.  When a thread cannot be started, its stage
// runs in line on the main thread.
struct pipeline {
    const source *src = nullptr;
    zuv::stream *s = nullptr;
    const sink *out = nullptr;
    buffers *buf = nullptr;
    std::thread reader, writer;
    std::mutex m;
    std::condition_variable read_cv, write_cv;
    uint64_t filled = 0, emptied = 0; // input blocks read, and given back
    uint64_t read_bytes = 0;          // what has been read from the file
    bool stop_reading = false;
    uint64_t queued = 0, written = 0; // output blocks handed over, and written
    bool no_more = false;             // the last output block is handed over
    int write_error = 0;              // the writer stopped on this errno ...
    uint64_t failed_read_to = 0;      // ... writing this block's output
    uint64_t taken = 0;               // input bytes converted (main thread only)
};

// Reads a block and splits it into runs of pieces: the first half of
// stream_feed.
void fill_block(pipeline &p, in_block &b) {
    b.len = read_block(*p.src, b.data.get(), BLOCK, &b.error);
    b.runs.clear();
    b.cut = false;
    if (b.len <= 0) return;
    zuv::line_splitter &lines = p.s->lines;
    const uint64_t before = lines.offset;
    zuv::split_runs(lines, b.data.get(), size_t(b.len), [&](const uint8_t *run, size_t len) {
        if (run == lines.partial) {
            std::memcpy(b.head, run, len);
            run = b.head;
        }
        b.runs.push_back({run, len});
    });
    if (lines.ended) {
        b.cut = true;
        b.cut_byte = b.data[lines.offset - before];
    }
}

void read_ahead(pipeline &p) {
    for (;;) {
        uint64_t k;
        {
            std::unique_lock<std::mutex> lock(p.m);
            p.read_cv.wait(lock,
                           [&] { return p.stop_reading || p.filled - p.emptied < READ_AHEAD; });
            if (p.stop_reading) return;
            k = p.filled;
        }
        in_block &b = p.buf->in[k % READ_AHEAD];
        fill_block(p, b);
        const ssize_t n = b.len;
        const bool last = n <= 0 || b.cut;
        {
            std::lock_guard<std::mutex> lock(p.m);
            ++p.filled;
            if (n > 0) p.read_bytes += uint64_t(n);
        }
        p.read_cv.notify_all();
        if (last) return; // the end, an error, or the end of the text
    }
}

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

// Only a regular file is read ahead.  A pipe or a terminal may keep a read
// waiting for ever, which would hold up the end of a text, and what a text
// ended early leaves unread there stays for the next text to read.
void start_stages(pipeline &p) {
    try {
        if (p.src->size >= 0) p.reader = std::thread(read_ahead, std::ref(p));
    } catch (const std::system_error &) {
    }
    try {
        p.writer = std::thread(write_behind, std::ref(p));
    } catch (const std::system_error &) {
    }
}

// Stops the reader and lets the writer finish what it was given.
void end_stages(pipeline &p) {
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.stop_reading = true;
        p.no_more = true;
    }
    p.read_cv.notify_all();
    p.write_cv.notify_all();
    if (p.reader.joinable()) p.reader.join();
    if (p.writer.joinable()) p.writer.join();
}

// The next input block; give it back with done_with_block.
in_block &next_block(pipeline &p) {
    in_block &b = p.buf->in[p.emptied % READ_AHEAD];
    if (!p.reader.joinable()) {
        fill_block(p, b);
        if (b.len > 0) p.read_bytes += uint64_t(b.len);
        return b;
    }
    std::unique_lock<std::mutex> lock(p.m);
    p.read_cv.wait(lock, [&] { return p.filled > p.emptied; });
    return b;
}

void done_with_block(pipeline &p) {
    {
        std::lock_guard<std::mutex> lock(p.m);
        ++p.emptied;
    }
    p.read_cv.notify_all();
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
    pollfd f{p.src->fd, POLLIN, 0};
    return poll(&f, 1, 0) == 1 || flush_output(p, out);
}

status convert_blocks(pipeline &p, zuv::stream &s, const source &src, sink &out, report &r) {
    status st = OK;
    meter.begin();
    for (;;) {
        if (!ready_to_read(p, out)) return FAILED;
        in_block &in = next_block(p);
        const ssize_t n = in.len;
        if (n <= 0) {
            const int error = in.error;
            done_with_block(p);
            if (n == 0) break;
            if (!flush_output(p, out)) return FAILED;
            report_read_error(src, error);
            st = FAILED;
            break;
        }
        out_block *b = output_room(p, out);
        if (!b) return FAILED;
        // The second half of stream_feed.
        s.conv.out.cur = b->data.get();
        for (const piece_run &r : in.runs) zuv::conversion_lines(s.conv, r.p, r.len);
        const size_t m = size_t(s.conv.out.cur - b->data.get());
        const bool cut = in.cut;
        const uint8_t last = in.cut_byte;
        done_with_block(p);
        p.taken += uint64_t(n);
        queue_output(p, *b, m);
        if (cut) {
            if (!flush_output(p, out)) return FAILED;
            r.ended = true;
            report_end(src, s.lines.offset, last);
            st = CUT_SHORT;
            break;
        }
        meter.tick(src.name, p.taken, src.size);
    }
    meter.clear();
    out_block *b = output_room(p, out);
    if (!b) return FAILED;
    int code = 0;
    queue_output(p, *b, zuv::stream_finish(s, b->data.get(), &code));
    if (!flush_output(p, out)) return FAILED;
    r.encoding = zuv::name(code);
    return st;
}

// Allocated at the first text and kept for the next ones.
buffers &the_buffers() {
    static std::unique_ptr<buffers> b(new buffers);
    return *b;
}

} // namespace

status convert_text(source &src, sink &out, const options &o, report &r) {
    buffers &buf = the_buffers();
    zuv::stream &s = *buf.conv;
    zuv::stream_begin(s, o.to.c_str(), o.from.c_str(), o.extended, o.no_kana, o.substitute);
    pipeline p;
    p.src = &src;
    p.s = &s;
    p.out = &out;
    p.buf = &buf;
    const off_t start = src.size >= 0 ? lseek(src.fd, 0, SEEK_CUR) : -1;
    start_stages(p);
    const status st = convert_blocks(p, s, src, out, r);
    end_stages(p);
    // Leave a file read ahead where reading a block at a time would have
    // stopped, for whatever reads it next: after the block whose output
    // failed to be written, or else the last block converted.
    const uint64_t upto = p.write_error ? p.failed_read_to : p.taken;
    if (start >= 0 && p.read_bytes > upto) lseek(src.fd, start + off_t(upto), SEEK_SET);
    return st;
}

status check_text(source &src, bool extended, report &r) {
    buffers &buf = the_buffers();
    zuv::line_splitter &lines = *buf.lines;
    lines = zuv::line_splitter{};
    zuv::check_state c = zuv::check_begin(extended);
    bool going = true;
    status st = OK;
    auto on_line = [&](const uint8_t *p, size_t len) {
        if (going) going = zuv::check_line(c, p, len);
    };
    uint8_t *const in = buf.in[0].data.get();
    while (going) {
        int error = 0;
        const ssize_t n = read_block(src, in, BLOCK, &error);
        if (n < 0) {
            report_read_error(src, error);
            st = FAILED;
        }
        if (n <= 0) break;
        const uint64_t before = lines.offset;
        zuv::split_runs(lines, in, size_t(n), on_line);
        if (lines.ended) {
            // An early stop in the same block comes first: nothing after it counts.
            if (going) {
                report_end(src, lines.offset, in[lines.offset - before]);
                st = CUT_SHORT;
            }
            break;
        }
    }
    if (going) zuv::split_end(lines, on_line);
    r.encoding = zuv::name(zuv::classify_codes(c.word));
    return st;
}
