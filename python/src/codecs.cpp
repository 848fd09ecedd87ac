// The codecs' incremental forms over the library's stream: the Converter
// (bytes to bytes) and the decoder of zuv's Python codecs (bytes to str).
#include <cstring>
#include <string>

#include "arguments.h"
#include "buffers.h"
#include "errors.h"
#include "module.h"

namespace zuv_py {

namespace {

py::dict info_dict(const zuv_stream_info &i) {
    py::dict d;
    d["offset"] = i.offset;
    d["ended"] = bool(i.ended);
    d["end_at"] = i.end_at;
    d["decided"] = bool(i.decided);
    d["decided_at"] = i.decided_at;
    d["replaced"] = i.replaced;
    d["first_replaced"] = i.first_replaced;
    d["stopped"] = bool(i.stopped);
    return d;
}

// An incremental conversion over the library's stream.  Its output buffer
// is allocated once; a call that is working with the GIL released marks the
// object busy, so that another thread gets an error instead of a race.
class converter {
  public:
    converter(py::handle to, py::handle frm, const zuv_options &o) {
        s_ = open_stream(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o, 0);
    }

    py::bytes feed(py::handle chunk) {
        if (done_) throw py::value_error("feed() after finish()");
        const text in(chunk);
        return step(in.data(), in.size(), false);
    }

    py::bytes finish() { return step(nullptr, 0, true); }

    py::object result() const { return done_ ? py::object(py::int_(code_)) : py::none(); }

    py::dict info() const {
        zuv_stream_info i{};
        ZUV_stream_info(s_.get(), &i);
        return info_dict(i);
    }

  private:
    py::bytes step(const char *p, size_t n, bool end) {
        const busy_guard guard(busy_, "Converter");
        if (!buf_) buf_.reset(new char[ZUV_STREAM_MIN_ROOM]);
        std::string more; // the output when it takes more than one call
        size_t first = 0;
        int rc = 0;
        run(n, [&] {
            for (;;) {
                size_t used = 0, len = 0;
                rc = end ? ZUV_stream_finish(s_.get(), buf_.get(), ZUV_STREAM_MIN_ROOM, &len)
                         : ZUV_stream_feed(s_.get(), p, n, &used, buf_.get(), ZUV_STREAM_MIN_ROOM,
                                           &len);
                p += used;
                n -= used;
                if (rc != ZUV_E_SPACE && more.empty()) {
                    first = len;
                    return;
                }
                more.append(buf_.get(), len);
                if (rc != ZUV_E_SPACE) return;
            }
        });
        if (rc >= 0 && stream_report(s_.get()).stopped) rc = ZUV_E_UNMAPPED;
        if (rc == ZUV_E_UNMAPPED) {
            const zuv_report_ex r = stream_report(s_.get());
            raise_conversion(stopped_at(r.first_kind), r.first_replaced,
                             r.first_replaced + r.first_length);
        }
        if (end) {
            if (rc < 0) raise_code(rc);
            done_ = true;
            code_ = rc;
        } else if (rc != ZUV_OK) {
            raise_code(rc);
        }
        if (more.empty()) return py::bytes(buf_.get(), first);
        return py::bytes(more);
    }

    stream_ptr s_;
    std::unique_ptr<char[]> buf_;
    bool busy_ = false, done_ = false;
    int code_ = 0;
};

// The length of the UTF-8 text p[0, n) without an incomplete last character.
size_t utf8_whole(const char *p, size_t n) {
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return back >= need ? n : n - back;
    }
    return n;
}

// The codecs' incremental decoder: any encoding to a str, chunk by chunk,
// the same text however it is split: decode() of the whole text, but for
// the stream's UTF-8 detection (UTF-8 once 8 KiB of lines are valid).  Pieces between
// NUL and 0xFF bytes go to streams of their own, as decode() converts them.
//
// A strict decoder also keeps a copy of the bytes it holds, those whose
// characters it has not given out yet: an error found later (at the end of
// a line, or of the text) is reported, as Python's own decoders do, on the
// held bytes followed by the chunk of the call.  The stream gives out whole
// lines (held lines too come out whole, and a line always gives a line
// feed), so the held bytes start after as many line feeds as the output
// had; only of a line too long to gather, which comes out a window at a
// time, the copy keeps the last KEEP_LONG bytes, more than the stream holds
// of it.
class text_decoder {
  public:
    text_decoder(py::handle encoding, const zuv_options &o)
        : encoding_(py::reinterpret_borrow<py::object>(encoding)),
          first_name_(name_arg(encoding.ptr(), false)), name_(first_name_), o_(o) {}

    py::object decode(py::handle chunk, bool final) {
        const busy_guard guard(busy_, "decoder");
        const text in(chunk);
        const char *p = in.data();
        const size_t n = in.size();
        const bool strict = o_.unmapped == ZUV_UNMAPPED_ERROR;
        const unsigned long long fed_before = fed_;
        outbuf b;
        b.put(tail_.data(), tail_.size());
        int rc = ZUV_OK;
        size_t pos = 0, piece = 0, piece_out = 0; // where the last piece began, in p and in b
        bool bad_ff = false;
        run(n, [&] {
            for (;;) {
                // A text its name reads whole is fed whole; by a byte
                // order mark, that is decided on the first chunk.
                if (fed_ == 0 && pos == 0)
                    if (const char *w = whole_text_name(name_, p, n, o_)) name_ = w;
                if (!s_) s_ = open_stream("UTF-8", name_, o_, 0);
                const size_t len =
                    (ZUV_name_roles(name_) & ZUV_NAME_EXACT) ? n - pos : text_end(p + pos, n - pos);
                piece = pos;
                piece_out = b.size();
                rc = stream_into(b, s_.get(), p + pos, len, false);
                if (rc != ZUV_OK) return;
                fed_ += len;
                pos += len;
                if (pos == n) break;
                // A piece ends: the text so far, then U+0000 or the error.
                rc = stream_into(b, s_.get(), nullptr, 0, true);
                if (rc < 0) return;
                if (p[pos] != 0 && o_.unmapped == ZUV_UNMAPPED_ERROR) {
                    bad_ff = true;
                    return;
                }
                if (!p[pos] || o_.unmapped != ZUV_UNMAPPED_DROP)
                    b.put(p[pos] ? "\xEF\xBF\xBD" : "", p[pos] ? 3 : 1);
                name_ = input_for(rc, name_);
                s_.reset();
                ++pos;
                base_ = fed_ += 1;
            }
            if (final) rc = stream_into(b, s_.get(), nullptr, 0, true);
        });
        if (bad_ff) fail(b, p, n, fed_before + pos, 1);
        if (rc == ZUV_E_UNMAPPED) {
            const zuv_report_ex r = stream_report(s_.get());
            fail(b, p, n, base_ + r.first_replaced, r.first_length);
        }
        if (rc < 0) raise_code(rc);
        if (final) {
            reset();
        } else if (strict) {
            keep_held(p + piece, n - piece, piece > 0, b.data() + piece_out, b.size() - piece_out);
        }
        const size_t whole = final ? b.size() : utf8_whole(b.data(), b.size());
        PyObject *s = PyUnicode_DecodeUTF8(b.data(), Py_ssize_t(whole), "strict");
        if (!s) throw py::error_already_set();
        py::object out = py::reinterpret_steal<py::object>(s);
        if (!final) tail_.assign(b.data() + whole, b.size() - whole);
        return out;
    }

    void reset() {
        s_.reset();
        name_ = first_name_;
        tail_.clear();
        held_.clear();
        fed_ = base_ = held_at_ = 0;
        line_out_ = false;
    }

    bool fresh() const { return !s_ && fed_ == 0 && tail_.empty(); }

  private:
    // Twice what the stream holds at most of a line it gives out a window at
    // a time: its 64 KiB window and 8 KiB of held lines.
    static constexpr size_t KEEP_LONG = 2 * (64 * 1024 + 8192);

    // After a call whose last piece had the bytes p[0, n) of this chunk and
    // gave the output out[0, m): the bytes held from now on.  `restart`: the
    // piece began in this call, and what was held before is all given out.
    void keep_held(const char *p, size_t n, bool restart, const char *out, size_t m) {
        if (restart) {
            held_.clear();
            held_at_ = fed_ - n;
            line_out_ = false;
        }
        size_t lines = 0;
        const char *last_lf = nullptr;
        for (const char *q = out;
             (q = static_cast<const char *>(std::memchr(q, '\n', size_t(out + m - q))));
             ++q, ++lines)
            last_lf = q;
        line_out_ = last_lf ? last_lf + 1 < out + m : line_out_ || m > 0;
        // Past the lines given out.
        size_t drop = 0;
        for (; lines && drop < held_.size(); --lines) {
            const void *lf = std::memchr(held_.data() + drop, '\n', held_.size() - drop);
            if (!lf) break;
            drop = size_t(static_cast<const char *>(lf) - held_.data()) + 1;
        }
        size_t skip = 0;
        if (lines) {
            drop = held_.size();
            for (; lines; --lines) {
                const void *lf = std::memchr(p + skip, '\n', n - skip);
                if (!lf) { // more lines out than in: hold nothing
                    skip = n;
                    break;
                }
                skip = size_t(static_cast<const char *>(lf) - p) + 1;
            }
        }
        held_.erase(0, drop);
        held_.append(p + skip, n - skip);
        if (line_out_ && held_.size() > KEEP_LONG) held_.erase(0, held_.size() - KEEP_LONG);
        held_at_ = fed_ - held_.size();
    }

    // Raises the UnicodeDecodeError of the `span` bytes at text offset `at`
    // on the held bytes and the chunk p[0, n) (the part of them these hold).
    // Its attribute _zuv_decoded is the text before the error that no call
    // has returned (the output `out`), which the package's stream reader
    // gives out before it raises.
    [[noreturn]] void fail(outbuf &out, const char *p, size_t n, unsigned long long at,
                           unsigned long long span) {
        std::string object = held_;
        object.append(p, n);
        const size_t start = at > held_at_ ? size_t(at - held_at_) : 0;
        const unsigned long long end = at + span > held_at_ ? at + span - held_at_ : 0;
        if (start >= object.size()) {
            span = 0;
        } else {
            span = end > start ? end - start : 1;
            if (span > object.size() - start) span = object.size() - start;
        }
        const size_t first = start < object.size() ? start : object.size();
        reset();
        const py::object e =
            decode_error(encoding_, object.data(), object.size(), first, size_t(first + span));
        const size_t whole = utf8_whole(out.data(), out.size());
        PyObject *before = PyUnicode_DecodeUTF8(out.data(), Py_ssize_t(whole), "replace");
        if (!before) throw py::error_already_set();
        e.attr("_zuv_decoded") = py::reinterpret_steal<py::object>(before);
        raise_decode(e);
    }

    py::object encoding_;
    const char *first_name_, *name_;
    zuv_options o_;
    stream_ptr s_;
    std::string tail_;                      // an incomplete UTF-8 character of the output
    std::string held_;                      // strict: the bytes held, from text offset held_at_
    unsigned long long fed_ = 0, base_ = 0; // input taken, and where the stream's text began
    unsigned long long held_at_ = 0;
    bool line_out_ = false; // the held line has given out characters already
    bool busy_ = false;
};

} // namespace

void define_codecs(py::module_ &m) {
    py::class_<converter>(m, "Converter",
                          "An incremental conversion: feed() chunks, then finish().")
        .def(py::init([](py::handle to, py::handle frm, ZUV_CONVERT_ARGS) {
                 return new converter(to, frm, ZUV_CONVERT_OPTIONS);
             }),
             py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS)
        .def("feed", &converter::feed, py::arg("chunk"),
             "Takes the next chunk; the output it completes.")
        .def("finish", &converter::finish, "Ends the text; the rest of the output.")
        .def_property_readonly("result", &converter::result,
                               "The result code once finish() is done, else None.")
        .def("info", &converter::info, "Where the stream stands, as a dict.");

    py::class_<text_decoder>(m, "_Decoder")
        .def(py::init([](py::handle encoding, py::handle profile, py::handle errors,
                         py::handle extended) {
                 return new text_decoder(encoding, decode_options(profile, errors, extended));
             }),
             py::arg("encoding"), py::arg("profile"), py::arg("errors"), py::arg("extended"))
        .def("decode", &text_decoder::decode, py::arg("data"), py::arg("final"))
        .def("reset", &text_decoder::reset)
        .def_property_readonly("fresh", &text_decoder::fresh);
}

} // namespace zuv_py
