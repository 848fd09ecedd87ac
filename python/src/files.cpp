// Files by descriptor through the library's pump: convert_file and
// detect_file of the package.
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "arguments.h"
#include "buffers.h"
#include "errors.h"
#include "module.h"

namespace zuv_py {

namespace {

// What a file run did; err is an errno value, 0 when all went well.
struct file_run {
    int code = 0;
    unsigned long long out = 0;
    zuv_stream_info info{};
    int err = 0;
    bool on_output = false; // the error was the output's
};

// A file read by the library's pump: at an offset when it can seek (a line
// too long to hold is then read twice), else in turn; the output is written
// to `dst` (-1: dropped, for the answer only).
struct file_io {
    int src, dst;
    bool seekable;
    file_run &r;
    std::unique_ptr<char[]> out;
    size_t room;

    static long long ZUV_CALL read(void *ctx, unsigned long long offset, char *buf, size_t n) {
        auto &io = *static_cast<file_io *>(ctx);
        for (;;) {
            const ssize_t k =
                io.seekable ? pread(io.src, buf, n, off_t(offset)) : ::read(io.src, buf, n);
            if (k >= 0) return k;
            if (errno != EINTR) {
                io.r.err = errno;
                return -1;
            }
        }
    }

    static char *ZUV_CALL write(void *ctx, char *data, size_t n, size_t *room) {
        auto &io = *static_cast<file_io *>(ctx);
        for (const char *p = data; io.dst >= 0 && n;) {
            const ssize_t k = ::write(io.dst, p, n);
            if (k < 0) {
                if (errno == EINTR) continue;
                io.r.err = errno;
                io.r.on_output = true;
                return nullptr;
            }
            p += k;
            n -= size_t(k);
            io.r.out += size_t(k);
        }
        *room = io.room;
        return io.out.get();
    }
};

bool seekable(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Runs the text of `src` through `s`, writing its output to `dst` (or
// dropping it when `dst` is -1).
void file_run_pump(zuv_stream *s, int src, int dst, size_t chunk, file_run &r) {
    const std::unique_ptr<char[]> in(new char[chunk]);
    file_io io{src, dst, seekable(src), r, nullptr, 0};
    zuv_pump p{};
    p.ctx = &io;
    p.read = file_io::read;
    io.room = dst >= 0 && chunk * 2 > ZUV_STREAM_MIN_ROOM ? chunk * 2 : ZUV_STREAM_MIN_ROOM;
    io.out.reset(new char[io.room]);
    p.write = file_io::write;
    p.in = in.get();
    p.in_size = chunk;
    r.code = ZUV_stream_pump(s, &p);
    ZUV_stream_info(s, &r.info);
    // ZUV_E_IO: r.err says what failed.
}

size_t chunk_arg(long long chunk) {
    if (chunk < 1 || chunk > (1LL << 30)) throw py::value_error("chunk must be 1 to 2**30 bytes");
    return size_t(chunk);
}

py::tuple file_tuple(const file_run &r) {
    const unsigned long long in = r.info.ended ? r.info.end_at : r.info.offset;
    return py::make_tuple(r.code, in, r.out, bool(r.info.ended), r.info.end_at,
                          bool(r.info.decided), r.info.decided_at);
}

py::tuple convert_fd(int src, int dst, py::handle to, py::handle frm, const zuv_options &o,
                     long long chunk, py::handle src_name, py::handle dst_name) {
    const size_t n = chunk_arg(chunk);
    stream_ptr s = open_stream(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o,
                               seekable(src) ? ZUV_STREAM_REREAD : 0);
    file_run r;
    {
        py::gil_scoped_release nogil;
        file_run_pump(s.get(), src, dst, n, r);
    }
    if (r.err) raise_os(r.err, r.on_output ? dst_name : src_name);
    if (r.code == ZUV_E_UNMAPPED) {
        const zuv_report_ex rep = stream_report(s.get());
        raise_conversion(stopped_at(rep.first_kind), rep.first_replaced,
                         rep.first_replaced + rep.first_length);
    }
    if (r.code < 0) raise_code(r.code);
    return file_tuple(r);
}

// The encoding a conversion takes the text of `src` to be in, as detect()
// finds it on the whole text: the text converted into UTF-8 (a file read
// twice where a line is too long to hold, as convert_fd reads it) and the
// output dropped.  A ZUV_STREAM_CHECK stream would give ZUV_check's answer,
// which the conversion does not follow.  The whole text is read: no
// conversion stream tells that its answer is final before the end.
py::tuple check_fd(int src, py::handle extended, py::handle detect_utf8, long long chunk,
                   py::handle name) {
    const zuv_options o = detect_options(extended, detect_utf8);
    const size_t n = chunk_arg(chunk);
    stream_ptr s = open_stream("UTF-8", "AUTO", o, seekable(src) ? ZUV_STREAM_REREAD : 0);
    file_run r;
    {
        py::gil_scoped_release nogil;
        file_run_pump(s.get(), src, -1, n, r);
    }
    if (r.err) raise_os(r.err, name);
    if (r.code < 0) raise_code(r.code);
    const unsigned long long in = r.info.ended ? r.info.end_at : r.info.offset;
    return py::make_tuple(r.code, in, bool(r.info.ended), r.info.end_at);
}

} // namespace

void define_files(py::module_ &m) {
    m.def(
        "_convert_fd",
        [](int src, int dst, py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
           py::handle substitute, long long chunk, py::handle src_name, py::handle dst_name,
           py::handle profile, py::handle errors, py::handle detect_utf8,
           py::handle strict_mapping) {
            return convert_fd(src, dst, to, frm, ZUV_CONVERT_OPTIONS, chunk, src_name, dst_name);
        },
        py::arg("src"), py::arg("dst"), py::arg("to"), py::arg("frm"), py::arg("extended"),
        py::arg("no_kana"), py::arg("substitute"), py::arg("chunk"), py::arg("src_name"),
        py::arg("dst_name"), py::arg("profile") = "whatwg", py::arg("errors") = "replace",
        py::arg("detect_utf8") = true, py::arg("strict_mapping") = false,
        "Streams file descriptor src into dst; (code, bytes in, bytes out, ended, end_at, "
        "decided, decided_at).");
    m.def("_check_fd", &check_fd, py::arg("src"), py::arg("extended"), py::arg("detect_utf8"),
          py::arg("chunk"), py::arg("name"),
          "The encoding a conversion takes the text of file descriptor src to be in; (code, "
          "bytes of text, ended, end_at).");
}

} // namespace zuv_py
