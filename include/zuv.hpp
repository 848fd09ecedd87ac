/*
 * zuv - C++ interface over the C functions of zuv.h.  Header only: it needs
 * the zuv library and C++17 or later, which the CMake target zuv::zuv asks
 * for (with pkg-config, add -std=c++17 or later); the designated
 * initializers below are C++20.
 *
 *   #include <zuv.hpp>
 *
 *   zuv::result r = zuv::convert(text, "SJIS");          // from "AUTO"
 *   zuv::result e = zuv::convert(text, "EUC", "SJIS", {.substitute = true});
 *   std::cout << zuv::name(r.code) << '\n';              // "EUC", "JIS", ...
 *   int code = zuv::check(text);                         // a CODE_ value
 *
 *   zuv::result u = zuv::convert(text, "UTF-8");         // into UTF-8, whatwg profile
 *   zuv::result j = zuv::convert(u.text, "SJIS", "UTF-8",
 *                                {.profile = zuv::profile::jis});
 *
 *   zuv::stream s("SJIS");                               // chunks of any size
 *   std::string out;
 *   for (auto chunk : chunks) s.feed(chunk, out);        // appends to out
 *   int code = s.finish(out);                            // as zuv::convert's
 *
 * Texts.  As in the C interface, a text read by zuv's own names or AUTO
 * ends at its first NUL or 0xFF byte; the bytes after it are neither
 * converted nor examined.  A text named exactly (a label, "UTF-8", a UTF-16
 * name, or UTF-16 found by its byte order mark) ends only at its end: NUL
 * is a character there.  A std::string_view need not be NUL-terminated:
 * only its own bytes are read.
 *
 * Output.  result::text holds exactly the converted bytes.  Its size is the
 * length of the output, and bytes 0x00 inside it are kept: malformed input
 * can produce them, e.g. a pair 0x21 0x80 after ESC $ B converted to "JIS".
 *
 * UTF-8.  Unlike the C functions without _opt, zuv::convert, zuv::check and
 * zuv::stream also tell UTF-8 input by default (options::detect_utf8; see
 * ZUV_convert_opt in zuv.h), so a UTF-8 text reads as UTF-8, not as Shift_JIS.
 *
 * Names.  The encoding names are those of zuv.h's functions with options,
 * in upper or lower case: zuv's own ("AUTO", "EUC", "SJIS", "JISBB", ...,
 * with their rules) and the labels other software uses ("Shift_JIS",
 * "CP932", "EUC-JP", "ISO-2022-JP", "UTF-16LE", "UTF-16BE", "UTF-16", ...),
 * which name an encoding exactly.
 * Any other name, one holding a NUL included, throws zuv::name_error, whose
 * message lists the valid names.
 *
 * Errors.  Any text is accepted (as always, a view must refer to readable
 * bytes), and the functions never return ZUV_E_SPACE or ZUV_E_ARG;
 * zuv::convert returns ZUV_E_UNMAPPED, with the output up to there, when
 * unmapped::error stopped the text.  The exceptions are zuv::name_error
 * (a std::invalid_argument) for a name the library does not take, and
 * those of std::string when it allocates the output: std::bad_alloc, or
 * std::length_error for an output longer than std::string::max_size().  A
 * result code of -1 means that the library could not allocate its working
 * memory; the text is then empty.
 *
 * Threads: as for the C functions, concurrent calls are safe.  The choice of
 * JIS escape sequences made by an output name such as "JISBB" stays in force
 * for later calls, in every thread.
 */
#ifndef ZUV_HPP
#define ZUV_HPP

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zuv.h"

namespace zuv {

// The Unicode mappings of UTF-8 conversions (zuv.h).
enum class profile { whatwg = ZUV_PROFILE_WHATWG, jis = ZUV_PROFILE_JIS };
// How a character without a form in the output is written.
enum class unmapped {
    geta = ZUV_UNMAPPED_GETA,         // the geta mark
    question = ZUV_UNMAPPED_QUESTION, // '?'
    ncr = ZUV_UNMAPPED_NCR,           // &#N;
    error = ZUV_UNMAPPED_ERROR,       // the conversion stops (ZUV_E_UNMAPPED)
    drop = ZUV_UNMAPPED_DROP          // left out, as iconv -c
};

// The options of a conversion; all but UTF-8 detection off by default.
struct options {
    bool extended = false;   // detection also accepts DEC Kanji, EUC SS3, C1
                             // bytes and Shift_JIS user-defined leads
    bool no_kana = false;    // detection assumes there is no half-width kana
    bool substitute = false; // supplementary-plane characters become a white
                             // square, invalid kana a middle dot
    zuv::profile profile = zuv::profile::whatwg;
    zuv::unmapped unmapped = zuv::unmapped::geta;
    bool detect_utf8 = true; // AUTO input also tells UTF-8
    // The profile's standard encoder only (ZUV_PROFILE_STRICT): without the
    // other profile's code points of the cells where they differ, and
    // (whatwg) without JIS X 0212.
    bool strict_mapping = false;
};

// A converted text, the result code of the input (a CODE_ value, or
// ZUV_E_UNMAPPED when unmapped::error stopped it), and what was replaced.
struct result {
    std::string text;
    int code = CODE_ASCII;
    unsigned long long replaced = 0;       // characters written as replacements
    unsigned long long first_replaced = 0; // text offset of the first
    unsigned long long first_length = 0;   // bytes of input that made it
    // What the first was: ZUV_REPLACED_INVALID, an invalid input sequence,
    // or ZUV_REPLACED_UNMAPPABLE, a character the output cannot hold; 0: none.
    int first_kind = 0;
};

// An encoding name the library does not take.
class name_error : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

namespace detail {

// Longer than any valid name, with room for the NUL.
inline constexpr std::size_t name_capacity = 32;

// The message on a name that is not an input (output = false) or output
// name: the name, its bytes escaped, and the valid ones from the library's
// table.
inline std::string name_message(std::string_view name, bool output) {
    std::string m = output ? "unknown output encoding '" : "unknown input encoding '";
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            m += ch;
        } else {
            const char hex[] = "0123456789ABCDEF";
            m += "\\x";
            m += hex[c >> 4];
            m += hex[c & 15];
        }
    }
    m += "'; valid names, in either case:";
    const unsigned role = output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT;
    unsigned roles = 0;
    for (std::size_t i = 0; const char *n = ZUV_name_at(i, &roles); ++i) {
        if (!(roles & role)) continue;
        m += ' ';
        m += n;
        if (output && (roles & ZUV_NAME_PAIR)) m += "[xy]";
    }
    if (output) m += " (xy: one of B @ + and one of B J H)";
    return m;
}

// A name copied into a NUL-terminated buffer on the stack; name_error when
// the library does not take it.
class c_name {
  public:
    c_name(std::string_view name, bool output) {
        const bool fits = name.size() < name_capacity && name.find('\0') == name.npos;
        if (fits) {
            for (std::size_t i = 0; i < name.size(); ++i) buf_[i] = name[i];
            buf_[name.size()] = '\0';
        }
        if (!fits || !(ZUV_name_roles(buf_) & (output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT)))
            throw name_error(name_message(name, output));
    }
    c_name(const c_name &) = delete;
    c_name &operator=(const c_name &) = delete;

    const char *get() const noexcept { return buf_; }

  private:
    char buf_[name_capacity] = {};
};

inline zuv_options c_options(const options &o) noexcept {
    zuv_options c = ZUV_OPTIONS_DEFAULT;
    c.extended = o.extended;
    c.no_kana = o.no_kana;
    c.substitute = o.substitute;
    c.profile = int(o.profile) | (o.strict_mapping ? ZUV_PROFILE_STRICT : 0);
    c.unmapped = int(o.unmapped);
    c.detect_utf8 = o.detect_utf8;
    return c;
}

// Never a null pointer, which the C functions need not accept.
inline const char *text_data(std::string_view text) noexcept {
    return text.empty() ? "" : text.data();
}

} // namespace detail

// Converts `text` from the encoding `from` to `to`.  The output buffer is
// first sized for ordinary text; when the output does not fit, the library
// has reported its exact length and a second pass uses that.
inline result convert(std::string_view text, std::string_view to, std::string_view from = "AUTO",
                      options opt = {}) {
    const detail::c_name out_name(to, true);
    const detail::c_name in_name(from, false);
    const char *const in = detail::text_data(text);
    const std::size_t n = text.size();

    result r;
    const zuv_options c = detail::c_options(opt);
    zuv_report_ex report = ZUV_REPORT_EX_INIT;
    const std::size_t max = r.text.max_size();
    std::size_t size = n < max / 2 ? n + n / 4 + 32 : max;
    std::size_t len = 0;
    for (int pass = 0;; ++pass) {
        r.text.resize(size);
        r.code = ZUV_convert_ex(r.text.data(), r.text.size(), &len, out_name.get(), in, n,
                                in_name.get(), &c, &report);
        if (r.code != ZUV_E_SPACE) break;
        // The length changes from one pass to the next only when another
        // thread chooses new JIS escape sequences in between; from the third
        // pass on, the buffer takes the worst case, 11 bytes per input byte.
        size = len < max ? len + 1 : max;
        if (pass >= 1 && n < (max - 1) / 11 && 11 * n + 1 > size) size = 11 * n + 1;
    }
    r.replaced = report.replaced;
    r.first_replaced = report.first_replaced;
    r.first_length = report.first_length;
    r.first_kind = report.first_kind;
    if (r.code == ZUV_E_UNMAPPED) { // the output up to the character that stopped it
        r.text.resize(len);
        return r;
    }
    if (r.code < 0) {
        r.text.clear();
        r.text.shrink_to_fit();
        return r;
    }
    r.text.resize(len);
    if (r.text.capacity() - len > len / 8 + 64) r.text.shrink_to_fit();
    return r;
}

// A conversion fed in chunks of any size, with exactly the output and the
// result code of zuv::convert on the whole text (see ZUV_stream_open in
// zuv.h for long lines, `flags` and `hold_limit`).  Output is appended to
// the caller's string.  Move-only; the constructor throws std::bad_alloc
// when the library cannot allocate the stream, zuv::name_error for a name it
// does not take.
class stream {
  public:
    explicit stream(std::string_view to, std::string_view from = "AUTO", options opt = {},
                    unsigned flags = 0, std::size_t hold_limit = 0) {
        const detail::c_name out_name(to, true);
        const detail::c_name in_name(from, false);
        const zuv_options c = detail::c_options(opt);
        s_ = ZUV_stream_open_opt(out_name.get(), in_name.get(), &c, flags, hold_limit);
        if (!s_) throw std::bad_alloc();
    }
    stream(stream &&o) noexcept : buf_(std::move(o.buf_)), s_(o.s_) { o.s_ = nullptr; }
    stream &operator=(stream &&o) noexcept {
        if (this != &o) {
            ZUV_stream_close(s_);
            buf_ = std::move(o.buf_);
            s_ = o.s_;
            o.s_ = nullptr;
        }
        return *this;
    }
    stream(const stream &) = delete;
    stream &operator=(const stream &) = delete;
    ~stream() { ZUV_stream_close(s_); }

    // Takes the chunk; ZUV_OK, or ZUV_REREAD when the text must be fed
    // again from info().offset (only with ZUV_STREAM_REREAD); ZUV_E_ARG
    // after finish.
    int feed(std::string_view chunk, std::string &out) {
        const char *p = chunk.data();
        std::size_t n = chunk.size();
        for (;;) {
            std::size_t used = 0, len = 0;
            const int rc = ZUV_stream_feed(s_, p, n, &used, buffer(), ZUV_STREAM_MIN_ROOM, &len);
            out.append(buf_.get(), len);
            p += used;
            n -= used;
            if (rc != ZUV_E_SPACE) return rc;
        }
    }

    // Ends the text and returns the result code (or ZUV_REREAD, as feed).
    int finish(std::string &out) {
        for (;;) {
            std::size_t len = 0;
            const int rc = ZUV_stream_finish(s_, buffer(), ZUV_STREAM_MIN_ROOM, &len);
            out.append(buf_.get(), len);
            if (rc != ZUV_E_SPACE) return rc;
        }
    }

    zuv_stream_info info() const noexcept {
        zuv_stream_info i{};
        ZUV_stream_info(s_, &i);
        return i;
    }

    // What was replaced so far, the first replacement's length included.
    zuv_report_ex report() const noexcept {
        zuv_report_ex r = ZUV_REPORT_EX_INIT;
        ZUV_stream_report(s_, &r);
        return r;
    }

  private:
    // The output of each call, allocated once.
    char *buffer() {
        if (!buf_) buf_.reset(new char[ZUV_STREAM_MIN_ROOM]);
        return buf_.get();
    }

    std::unique_ptr<char[]> buf_;
    zuv_stream *s_ = nullptr;
};

// The encoding `text` is taken to be in: one of the CODE_ values.
inline int check(std::string_view text, bool extended = false, bool detect_utf8 = true) noexcept {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = extended;
    o.detect_utf8 = detect_utf8;
    return ZUV_detect_opt(detail::text_data(text), text.size(), &o);
}

// The name of a result code: zuv's ("ASCII", "JIS", "EUC", "DEC", "SJIS",
// "JIS8", "UNKNOWN", "UTF-8", "UTF-16LE", "UTF-16BE"), or with `standard`
// the one other software
// uses ("SHIFT_JIS", "EUC-JP", "ISO-2022-JP", ...).  Any other value, -1
// included, gives an empty view.
inline std::string_view name(int code, bool standard = false) noexcept {
    const char *n = ZUV_code_name(code, standard);
    return n ? std::string_view(n) : std::string_view();
}

} // namespace zuv

#endif /* ZUV_HPP */
