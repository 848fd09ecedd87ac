// zuv: converts Japanese text between the JIS byte encodings, or tells which
// one a text is in.  Every file is read in fixed-size blocks and fed through
// the streaming conversion, so memory stays bounded however large the input.
// A conversion reads and splits blocks ahead, and writes behind, in two more
// threads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "zuv.hpp"

#ifndef ZUV_VERSION
#define ZUV_VERSION "unknown"
#endif

namespace {

constexpr size_t BLOCK = 256 * 1024;
// What the stream holds of an undecided line from a pipe (ZUV_stream_open's
// default).
constexpr unsigned long long default_hold_limit = 64ull << 20;
constexpr const char *STDIN_NAME = "-";

// Exit statuses; a run reports the worst it met.
enum status { OK = 0, CUT_SHORT = 1, FAILED = 2 };

const char USAGE[] = R"(Usage: zuv [OPTION]... [FILE]...
   or: zuv -c|--check [-x] [FILE]...
   or: zuv -l|--list
Convert Japanese text between JIS byte encodings, or tell which one it is in.
Each FILE is a text of its own, converted in order; the results follow one
another on the output.  With no FILE, or when FILE is -, read standard input.

  -f, --from=NAME      input encoding (default AUTO: detect it)
  -t, --to=NAME        output encoding (default EUC)
  -x, --extended       detection also accepts DEC Kanji, EUC SS3 and C1
                       bytes, and Shift_JIS user-defined lead bytes
  -k, --no-kana        detection assumes the text has no half-width kana
  -s, --substitute     write supplementary-plane characters as a white
                       square and invalid kana as a middle dot
  -o, --output=FILE    write to FILE instead of standard output; FILE is
                       replaced only when all went well, and may be one of
                       the inputs
  -v, --verbose        after each text, print "FILE: NAME" on standard error,
                       NAME being the encoding the text was taken to be in
  -c, --check          print "FILE: NAME" for each FILE instead of converting
  -l, --list           list the encoding names and the JIS sequence suffixes
      --help           show this help and exit
      --version        show the version and exit

Input names: AUTO, EUC (same as AUTO), SJIS, DEC, JIS, JIS8, JISI.
Output names: EUC, SJIS, DEC, JIS, JIS8, JISI.  JIS, JIS8 and JISI may carry
two more characters that choose the kanji-in and kanji-out sequences: one of
B @ + and one of B J H, e.g. JISBB or JIS8@J (see --list).  Names may be in
either case; the two suffix characters may not.
Reported names: ASCII, JIS, EUC, DEC, SJIS, JIS8, UNKNOWN.  Standard input is
shown as "-".

Exit status: 0 if all went well, 1 if a text ended early at a NUL or 0xFF
byte (it is converted up to there), 2 on bad usage, a file that cannot be
read, or a write error.
)";

const char LIST[] = R"(Input encodings (-f):
  AUTO    detect the encoding (default)
  EUC     the same as AUTO
  SJIS    Shift_JIS
  DEC     DEC Kanji (detected only with -x)
  JIS     7-bit JIS, kana after SO
  JIS8    JIS with half-width kana as 8-bit bytes
  JISI    JIS with kana after ESC ( I
Output encodings (-t):
  EUC     EUC-JP (default)
  SJIS    Shift_JIS
  DEC     DEC Kanji
  JIS     7-bit JIS, kana between SO and SI
  JIS8    JIS, kana as 8-bit bytes
  JISI    JIS, kana after ESC ( I
JIS sequence suffixes, appended to JIS, JIS8 or JISI (e.g. JISBB, JIS8@J):
  first, kanji in:    B  ESC $ B (default)
                      @  ESC $ @
                      +  ESC & @ ESC $ B
  second, kanji out:  B  ESC ( B
                      J  ESC ( J (default)
                      H  ESC ( H
)";

// ---- messages and the progress line ----

struct progress {
    bool tty = false;   // standard error is a terminal
    bool shown = false; // a progress line is on the screen
    double start = 0, next = 0;

    static double now() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    void begin() {
        if (tty) next = (start = now()) + 1.0;
    }
    // Called once per block: the clock is read only on a terminal.
    void tick(const std::string &name, uint64_t done, int64_t total) {
        if (!tty) return;
        const double t = now();
        if (t < next) return;
        next = t + 0.25;
        const double mb = double(done) / 1e6, rate = mb / (t - start);
        if (total > 0)
            std::fprintf(stderr, "\rzuv: %s: %.1f of %.1f MB (%d%%), %.1f MB/s\033[K", name.c_str(),
                         mb, double(total) / 1e6, int(100.0 * double(done) / double(total)), rate);
        else
            std::fprintf(stderr, "\rzuv: %s: %.1f MB, %.1f MB/s\033[K", name.c_str(), mb, rate);
        shown = true;
    }
    void clear() {
        if (shown) std::fputs("\r\033[K", stderr);
        shown = false;
    }
};
progress meter;

void say(const char *fmt, ...) {
    meter.clear();
    std::fputs("zuv: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

status usage_error(const char *fmt, const char *arg) {
    say(fmt, arg);
    std::fputs("Try 'zuv --help' for more information.\n", stderr);
    return FAILED;
}

// ---- encoding names ----

bool stem_is(std::string_view name, std::string_view stem) {
    if (name.size() < stem.size()) return false;
    for (size_t i = 0; i < stem.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != stem[i]) return false;
    }
    return true;
}

// The name handed to the library, or empty when `name` is not an input name.
std::string input_name(std::string_view name) {
    for (const char *stem : {"AUTO", "SJIS", "DEC", "JIS", "JIS8", "JISI"})
        if (name.size() == std::strlen(stem) && stem_is(name, stem)) return stem;
    if (name.size() == 3 && stem_is(name, "EUC")) return "AUTO";
    return {};
}

// The same for output names.  A JIS family name always carries its pair of
// sequence characters, B and J by default, so that the result never depends
// on what an earlier conversion chose.
std::string output_name(std::string_view name) {
    for (const char *stem : {"EUC", "SJIS", "DEC"})
        if (name.size() == std::strlen(stem) && stem_is(name, stem)) return stem;
    for (const char *stem : {"JIS8", "JISI", "JIS"}) {
        const size_t n = std::strlen(stem);
        if (!stem_is(name, stem)) continue;
        if (name.size() == n) return std::string(stem) + "BJ";
        if (name.size() == n + 2 && std::strchr("B@+", name[n]) && std::strchr("BJH", name[n + 1]))
            return std::string(stem) + std::string(name.substr(n));
    }
    return {};
}

// ---- input and output ----

struct source {
    int fd = -1;
    std::string name;  // as shown in messages
    int64_t size = -1; // bytes, when known
    dev_t dev = 0;
    ino_t ino = 0;
};

bool open_source(const char *arg, source &s) {
    const bool is_stdin = std::strcmp(arg, "-") == 0;
    s.name = is_stdin ? STDIN_NAME : arg;
    s.fd = is_stdin ? STDIN_FILENO : open(arg, O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) {
        say("cannot open '%s': %s", arg, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(s.fd, &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            s.size = int64_t(st.st_size);
            posix_fadvise(s.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
        s.dev = st.st_dev;
        s.ino = st.st_ino;
    }
    return true;
}

void close_source(source &s) {
    if (s.fd > STDIN_FILENO) close(s.fd);
    s.fd = -1;
}

// Reads up to n bytes; -1 on an error, its errno in *error.  Not reported
// here: the reader thread may not print.
ssize_t read_block(const source &s, uint8_t *buf, size_t n, int *error) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(s.fd, buf + got, n - got);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return -1;
        }
        got += size_t(r);
        // A pipe or terminal delivers what it has; do not wait for a full block.
        if (s.size < 0) break;
    }
    return ssize_t(got);
}

void report_read_error(const source &s, int error) {
    say("cannot read '%s': %s", s.name.c_str(), std::strerror(error));
}

// Writes all n bytes; 0, or the errno of the failed write.
int write_all(int fd, const uint8_t *p, size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += w;
        n -= size_t(w);
    }
    return 0;
}

// Where the output goes: standard output, a device named by -o, or a
// temporary file beside the -o file that replaces it at the end.
struct sink {
    int fd = STDOUT_FILENO;
    std::string shown = "standard output";
    std::string target; // the file to replace, when writing to a temporary
    bool failed = false;
    bool have_target_id = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

void report_write_error(sink &out, int error) {
    say("write error on %s: %s", out.shown.c_str(), std::strerror(error));
    out.failed = true;
}

// The temporary file, removed if a signal ends the run.
char temp_path[PATH_MAX + 32];
volatile sig_atomic_t temp_live = 0;

void on_signal(int sig) {
    if (temp_live) unlink(temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

bool open_sink(const char *path, sink &out) {
    out.shown = std::string("'") + path + "'";
    std::string target = path;
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written to as it is.
        out.fd = open(path, O_WRONLY | O_CLOEXEC);
        if (out.fd < 0) {
            say("cannot open '%s': %s", path, std::strerror(errno));
            return false;
        }
        return true;
    }
    if (exists) {
        // Replace the file a symbolic link points to, not the link.
        if (char *real = realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
        out.have_target_id = true;
        out.dev = st.st_dev;
        out.ino = st.st_ino;
    }
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string temp = dir + "." + base + ".zuv-XXXXXX";
    if (temp.size() >= sizeof temp_path) {
        say("cannot write '%s': %s", path, std::strerror(ENAMETOOLONG));
        return false;
    }
    std::memcpy(temp_path, temp.c_str(), temp.size() + 1);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) signal(sig, on_signal);
    const int fd = mkstemp(temp_path);
    if (fd < 0) {
        say("cannot create a file beside '%s': %s", path, std::strerror(errno));
        return false;
    }
    temp_live = 1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    out.fd = fd;
    out.target = target;
    return true;
}

// Puts the temporary file in place when `keep`, otherwise removes it.
status close_sink(sink &out, bool keep) {
    if (out.target.empty()) {
        if (out.fd != STDOUT_FILENO) close(out.fd);
        return OK;
    }
    if (close(out.fd) != 0 && !out.failed) {
        say("write error on %s: %s", out.shown.c_str(), std::strerror(errno));
        out.failed = true;
    }
    status st = out.failed ? FAILED : OK;
    if (keep && !out.failed) {
        if (rename(temp_path, out.target.c_str()) == 0) {
            temp_live = 0;
            return st;
        }
        say("cannot replace '%s': %s", out.target.c_str(), std::strerror(errno));
        st = FAILED;
    }
    unlink(temp_path);
    temp_live = 0;
    say("%s %s", out.shown.c_str(), out.have_target_id ? "left as it was" : "not written");
    return st;
}

// ---- the two jobs ----

struct options {
    std::string from = "AUTO", to = "EUC";
    bool extended = false, no_kana = false, substitute = false, verbose = false;
    const char *output = nullptr;
};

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

// Reads the block of the text at `offset`: a regular file at that offset
// (the stream may ask for a long line again), anything else where it is.
ssize_t read_at(const source &s, uint8_t *buf, size_t n, uint64_t offset, off_t start, int *error) {
    if (s.size < 0) return read_block(s, buf, n, error);
    for (;;) {
        const ssize_t r = pread(s.fd, buf, n, start + off_t(offset));
        if (r >= 0) return r;
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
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
    pollfd f{p.src->fd, POLLIN, 0};
    return poll(&f, 1, 0) == 1 || flush_output(p, out);
}

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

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

status convert_blocks(pipeline &p, zuv_stream *s, const source &src, const options &o, sink &out,
                      bool *ended, uint64_t *read_upto) {
    status st = OK;
    const off_t start = src.size >= 0 ? lseek(src.fd, 0, SEEK_CUR) : 0;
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
            do {
                out_block *b = output_room(p, out);
                if (!b) return FAILED;
                size_t len = 0;
                rc = ZUV_stream_finish(s, reinterpret_cast<char *>(b->data.get()), OUT_BLOCK, &len);
                queue_output(p, *b, len);
            } while (rc == ZUV_E_SPACE);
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
        if (!reread && info.ended) {
            if (!flush_output(p, out)) return FAILED;
            *ended = true;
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
        do {
            out_block *b = output_room(p, out);
            if (!b) return FAILED;
            size_t len = 0;
            rc = ZUV_stream_finish(s, reinterpret_cast<char *>(b->data.get()), OUT_BLOCK, &len);
            queue_output(p, *b, len);
        } while (rc == ZUV_E_SPACE);
        if (!flush_output(p, out)) return FAILED;
        if (o.verbose)
            std::fprintf(stderr, "%s: %.*s\n", src.name.c_str(), int(zuv::name(rc).size()),
                         zuv::name(rc).data());
    }
    return st;
}

status convert_text(source &src, const options &o, sink &out, buffers &buf, bool *ended) {
    const bool file = src.size >= 0;
    stream_ptr s(ZUV_stream_open(o.to.c_str(), o.from.c_str(), o.extended, o.no_kana, o.substitute,
                                 file ? ZUV_STREAM_REREAD : 0, 0));
    if (!s) {
        say("%s: out of memory", src.name.c_str());
        return FAILED;
    }
    pipeline p;
    p.src = &src;
    p.out = &out;
    p.buf = &buf;
    const off_t start = file ? lseek(src.fd, 0, SEEK_CUR) : -1;
    uint64_t read_upto = 0;
    start_writer(p);
    const status st = convert_blocks(p, s.get(), src, o, out, ended, &read_upto);
    end_writer(p);
    // Leave a file where reading a block at a time would have stopped, for
    // whatever reads it next: after the block whose output failed to be
    // written, or else the last block read.
    const uint64_t upto = p.write_error ? p.failed_read_to : read_upto;
    if (start >= 0) lseek(src.fd, start + off_t(upto), SEEK_SET);
    return st;
}

status check_text(source &src, bool extended, buffers &buf, int *code) {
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
            st = FAILED;
        }
        if (n <= 0) break;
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
    *code = ZUV_stream_finish(s.get(), nullptr, 0, &len);
    return st;
}

// ---- the command line ----

enum class mode { convert, check, list, help, version };

struct command {
    mode job = mode::convert;
    options opt;
    std::vector<const char *> files;
    bool conversion_option = false; // an option that --check does not take
};

// Parses the arguments; FAILED on bad usage (reported).
status parse(int argc, char **argv, command &cmd) {
    struct long_option {
        const char *name;
        char key;
        bool takes_value;
    };
    static const long_option longs[] = {
        {"from", 'f', true},     {"to", 't', true},          {"extended", 'x', false},
        {"no-kana", 'k', false}, {"substitute", 's', false}, {"output", 'o', true},
        {"verbose", 'v', false}, {"check", 'c', false},      {"list", 'l', false},
        {"help", 'h', false},    {"version", 'V', false}};
    const char *from = nullptr, *to = nullptr;
    auto apply = [&](char key, const char *value) {
        switch (key) {
        case 'f': from = value; break;
        case 't': to = value; break;
        case 'x': cmd.opt.extended = true; return;
        case 'k': cmd.opt.no_kana = true; break;
        case 's': cmd.opt.substitute = true; break;
        case 'o': cmd.opt.output = value; break;
        case 'v': cmd.opt.verbose = true; break;
        case 'c': cmd.job = mode::check; return;
        case 'l': cmd.job = mode::list; return;
        case 'h': cmd.job = mode::help; return;
        case 'V': cmd.job = mode::version; return;
        }
        cmd.conversion_option = true;
    };
    bool options_end = false;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options_end || a[0] != '-' || a[1] == '\0') {
            cmd.files.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            options_end = true;
        } else if (a[1] == '-') {
            const char *eq = std::strchr(a + 2, '=');
            const std::string_view key(a + 2, eq ? size_t(eq - a - 2) : std::strlen(a + 2));
            const long_option *hit = nullptr;
            for (const long_option &l : longs)
                if (key == l.name) hit = &l;
            if (!hit) return usage_error("unknown option '%s'", a);
            const char *value = nullptr;
            if (hit->takes_value) {
                if (eq)
                    value = eq + 1;
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return usage_error("option '%s' needs an argument", a);
            } else if (eq) {
                return usage_error("option '--%s' takes no argument", hit->name);
            }
            help |= hit->key == 'h';
            version |= hit->key == 'V';
            apply(hit->key, value);
        } else {
            for (const char *p = a + 1; *p; ++p) {
                if (!std::strchr("ftxksovcl", *p)) {
                    const char opt[3] = {'-', *p, '\0'};
                    return usage_error("unknown option '%s'", opt);
                }
                const char *value = nullptr;
                if (std::strchr("fto", *p)) {
                    if (p[1])
                        value = p + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else {
                        const char opt[3] = {'-', *p, '\0'};
                        return usage_error("option '%s' needs an argument", opt);
                    }
                    apply(*p, value);
                    break;
                }
                apply(*p, value);
            }
        }
    }
    // --help and --version win over everything else.
    if (help)
        cmd.job = mode::help;
    else if (version)
        cmd.job = mode::version;
    if (cmd.job != mode::convert && cmd.job != mode::check) return OK;
    if (cmd.job == mode::check && cmd.conversion_option)
        return usage_error("%s takes no option but -x", "--check");
    if (from && (cmd.opt.from = input_name(from)).empty()) {
        say("unknown input encoding '%s'; valid names: AUTO, EUC, SJIS, DEC, JIS, JIS8, JISI",
            from);
        return FAILED;
    }
    if (to && (cmd.opt.to = output_name(to)).empty()) {
        say("unknown output encoding '%s'; valid names: EUC, SJIS, DEC, JIS, JIS8, JISI, and "
            "JIS, JIS8 or JISI followed by one of B @ + and one of B J H (e.g. JISBB, JIS8@J)",
            to);
        return FAILED;
    }
    if (cmd.files.empty()) cmd.files.push_back("-");
    return OK;
}

status worse(status a, status b) {
    return a > b ? a : b;
}

status run_check(const command &cmd, buffers &buf) {
    status st = OK;
    for (const char *f : cmd.files) {
        source src;
        if (!open_source(f, src)) {
            st = FAILED;
            continue;
        }
        int code = 0;
        const status s = check_text(src, cmd.opt.extended, buf, &code);
        close_source(src);
        std::printf("%s: %.*s\n", src.name.c_str(), int(zuv::name(code).size()),
                    zuv::name(code).data());
        st = worse(st, s);
    }
    if (std::fflush(stdout) != 0) {
        say("write error on standard output: %s", std::strerror(errno));
        st = FAILED;
    }
    return st;
}

status run_convert(const command &cmd, buffers &buf) {
    sink out;
    if (cmd.opt.output && !open_sink(cmd.opt.output, out)) return FAILED;
    status st = OK;
    bool overwrites_cut_input = false;
    for (const char *f : cmd.files) {
        source src;
        if (!open_source(f, src)) {
            st = FAILED;
            continue;
        }
        bool ended = false;
        st = worse(st, convert_text(src, cmd.opt, out, buf, &ended));
        close_source(src);
        if (ended && out.have_target_id && src.dev == out.dev && src.ino == out.ino)
            overwrites_cut_input = true;
        if (out.failed) break;
    }
    // Never replace an input by a conversion that stopped short of its end.
    if (overwrites_cut_input) say("%s is an input that was not read to its end", out.shown.c_str());
    return worse(st, close_sink(out, st != FAILED && !overwrites_cut_input));
}

} // namespace

int main(int argc, char **argv) {
    command cmd;
    if (parse(argc, argv, cmd) != OK) return FAILED;
    switch (cmd.job) {
    case mode::help: std::fputs(USAGE, stdout); return std::fflush(stdout) ? FAILED : OK;
    case mode::version: std::puts("zuv " ZUV_VERSION); return std::fflush(stdout) ? FAILED : OK;
    case mode::list: std::fputs(LIST, stdout); return std::fflush(stdout) ? FAILED : OK;
    default: break;
    }
    meter.tty = isatty(STDERR_FILENO);
    buffers buf;
    return cmd.job == mode::check ? run_check(cmd, buf) : run_convert(cmd, buf);
}
