// ZUV_stream_pump: one text through a stream by read and write callbacks,
// at every read size, with the re-reads of lines too long to hold, and with
// texts that a NUL or 0xFF ends inside such a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util.h"
#include "zuv.h"

namespace {

using test::bytes;

// A text in memory, read in pieces of at most `piece` bytes; the output is
// gathered from rooms of ZUV_STREAM_MIN_ROOM bytes.
struct memory_io {
    memory_io(const std::string *t, size_t p) : text(t), piece(p) {}
    const std::string *text;
    size_t piece;
    std::string out;
    std::vector<char> room = std::vector<char>(ZUV_STREAM_MIN_ROOM);
    int reads = 0, fail_read_at = -1, fail_write_at = -1, writes = 0;
    unsigned long long read_end = 0;
    bool went_back = false;

    static long long ZUV_CALL read(void *ctx, unsigned long long offset, char *buf, size_t size) {
        auto &m = *static_cast<memory_io *>(ctx);
        if (m.reads++ == m.fail_read_at) return -1;
        if (offset < m.read_end) m.went_back = true;
        if (offset >= m.text->size()) return 0;
        const size_t n = std::min({size, m.piece, size_t(m.text->size() - offset)});
        m.read_end = offset + n;
        m.text->copy(buf, n, size_t(offset));
        return static_cast<long long>(n);
    }
    static char *ZUV_CALL write(void *ctx, char *data, size_t len, size_t *room) {
        auto &m = *static_cast<memory_io *>(ctx);
        if (data) m.out.append(data, len);
        if (m.writes++ == m.fail_write_at) return nullptr;
        *room = m.room.size();
        return m.room.data();
    }
};

zuv_pump make_pump(memory_io *m, bool write, char *in, size_t in_size) {
    zuv_pump p{};
    p.ctx = m;
    p.read = memory_io::read;
    p.write = write ? memory_io::write : nullptr;
    p.in = in;
    p.in_size = in_size;
    return p;
}

struct pumped {
    std::string out;
    int code;
    int end_byte;
    unsigned long long read_to;
    bool went_back;
};

pumped pump(const std::string &text, const char *to, const char *from, size_t piece, unsigned flags,
            int extended = 1) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = extended;
    zuv_stream *s = ZUV_stream_open_opt(to, from, &o, flags, 0);
    memory_io m(&text, piece);
    std::vector<char> in(1 << 16);
    zuv_pump p = make_pump(&m, !(flags & ZUV_STREAM_CHECK), in.data(), in.size());
    const int code = ZUV_stream_pump(s, &p);
    ZUV_stream_close(s);
    return {m.out, code, p.end_byte, p.read_to, m.went_back};
}

test::result whole(const std::string &text, const char *to, const char *from) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = 1;
    size_t len = 0;
    ZUV_convert_opt(nullptr, 0, &len, to, text.data(), text.size(), from, &o, nullptr);
    std::vector<char> buf(len + 1);
    const int code = ZUV_convert_opt(buf.data(), buf.size(), &len, to, text.data(), text.size(),
                                     from, &o, nullptr);
    return {std::string(buf.data(), len), code};
}

std::string repeat(const std::string &s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

struct text_case {
    const char *what;
    std::string text;
    const char *to;
    int end_byte;      // -1: the text is not ended early
    bool rereads;      // read from a file, a line is read twice
    bool pipe_differs; // from a pipe, decided before its end (see below)
};

// Lines of valid UTF-8 beyond what a stream holds for UTF-8 detection.
std::string utf8_lines() {
    std::string s;
    while (s.size() < 9000) s += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";
    return s;
}

const std::vector<text_case> &cases() {
    // One undecided line longer than the stream gathers (64 KiB): both
    // EUC-JP and Shift_JIS, or 7-bit JIS whose kana reading stays open.
    static const std::string both = repeat(bytes("A4 A2"), 32769);
    static const std::string jis = repeat(bytes("1B 24 42 30 21 1B 28 42 'ab'"), 6000);
    static const std::string u8 = utf8_lines();
    static const std::vector<text_case> v = {
        {"short lines", bytes("'abc' 0A C6 FC CB DC 0A 'x' 0A"), "SJIS", -1, false, false},
        {"undecided long line", both + bytes("0A"), "SJIS", -1, true, false},
        {"undecided long line, then a NUL", both + bytes("00 'tail' 0A"), "SJIS", 0x00, true,
         false},
        {"undecided long line, then 0xFF", both + bytes("FF 'tail' 0A"), "UTF-8", 0xFF, true,
         false},
        {"NUL inside a held line", both + bytes("00") + both, "EUC", 0x00, true, false},
        {"long JIS line, then a NUL", jis + bytes("00 'x'"), "SJIS", 0x00, false, false},
        {"decided by its last line", both + bytes("0A 82 A0 0A"), "EUC", -1, true, false},
        {"NUL on a short line", bytes("'abc' 0A A4 A2 00 'precious' 0A"), "SJIS", 0x00, false,
         false},
        {"empty", "", "SJIS", -1, false, false},
        // UTF-8 detection reads the whole text where it can read it twice.
        {"UTF-8 to the end", "ab\n" + u8 + "end\n", "EUC", -1, true, false},
        {"UTF-8, then a line that is not", "ab\n" + u8 + bytes("C6 FC CB DC 0A"), "SJIS", -1, true,
         true},
        {"UTF-8, then a NUL", u8 + bytes("00 C6 FC 0A"), "EUC", 0x00, true, false},
        {"UTF-8, then a NUL inside a sequence", u8 + bytes("E6 97 00 0A"), "EUC", 0x00, true,
         false},
    };
    return v;
}

TEST(Pump, GivesTheWholeTextsOutputAtEveryReadSize) {
    for (const auto &c : cases()) {
        const test::result want = whole(c.text, c.to, "AUTO");
        for (size_t piece :
             {size_t(1), size_t(3), size_t(4093), size_t(65536), size_t(65537), size_t(1) << 20}) {
            if (piece < 4093 && c.text.size() > 20000) continue; // the same loop, slowly
            for (unsigned flags : {0u, unsigned(ZUV_STREAM_REREAD)}) {
                if (!flags && c.pipe_differs) continue;
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) +
                             (flags ? ", re-read" : ""));
                const pumped got = pump(c.text, c.to, "AUTO", piece, flags);
                EXPECT_EQ(got.code, want.code);
                EXPECT_TRUE(got.out == want.out)
                    << got.out.size() << " bytes, want " << want.out.size();
                EXPECT_EQ(got.end_byte, c.end_byte);
                EXPECT_EQ(got.went_back, flags && c.rereads);
            }
        }
    }
}

// From a pipe, UTF-8 detection is decided once the lines from the first
// high byte on fill the stream's hold (8 KiB) and are all valid: a later
// line that is not UTF-8 is then read as UTF-8, with replacements.
TEST(Pump, FromAPipeUtf8IsDecidedOnTheHeldLines) {
    const std::string text = "ab\n" + utf8_lines() + bytes("C6 FC CB DC 0A");
    const pumped pipe = pump(text, "UTF-8", "AUTO", 4096, 0);
    EXPECT_EQ(pipe.code, CODE_UTF8);
    EXPECT_EQ(pipe.out.substr(0, 3 + utf8_lines().size()), "ab\n" + utf8_lines());
    const pumped file = pump(text, "UTF-8", "AUTO", 4096, ZUV_STREAM_REREAD);
    EXPECT_EQ(file.code, whole(text, "UTF-8", "AUTO").code);
    EXPECT_NE(file.code, CODE_UTF8);
}

TEST(Pump, ReadsNothingPastTheEndOfTheText) {
    // From a pipe, what follows a terminator is left unread.
    const std::string text = bytes("'abc' 0A 00") + std::string(1 << 20, 'x');
    const pumped got = pump(text, "SJIS", "AUTO", 4, 0);
    EXPECT_EQ(got.end_byte, 0);
    EXPECT_LE(got.read_to, 8u);
}

TEST(Pump, CheckStreamsStopOnceTheAnswerIsFinal) {
    // A line no encoding fits settles the answer (without the extended codes).
    const std::string bad = bytes("'a' 0A 82 0A") + std::string(1 << 20, 'x');
    const pumped got = pump(bad, nullptr, nullptr, 4096, ZUV_STREAM_CHECK, 0);
    EXPECT_EQ(got.code, CODE_UNKNOWN);
    EXPECT_LT(got.read_to, bad.size());
    const std::string ended = bytes("'a' 0A A4 A2 FF 82 A0");
    const pumped e = pump(ended, nullptr, nullptr, 1, ZUV_STREAM_CHECK, 0);
    EXPECT_EQ(e.code, ZUV_detect(ended.data(), ended.size(), 0));
    EXPECT_EQ(e.end_byte, 0xFF);
}

TEST(Pump, CallbackFailuresAndBadArgumentsStopIt) {
    const std::string text = repeat(bytes("A4 A2 0A"), 100000);
    struct failing {
        const char *what;
        int read_at, write_at;
    };
    for (const failing f : {failing{"first read", 0, -1}, failing{"a later read", 3, -1},
                            failing{"first room", -1, 0}, failing{"a later write", -1, 1}}) {
        SCOPED_TRACE(f.what);
        zuv_stream *s = ZUV_stream_open("SJIS", "AUTO", 0, 0, 0, 0, 0);
        memory_io m(&text, 4096);
        m.fail_read_at = f.read_at;
        m.fail_write_at = f.write_at;
        std::vector<char> in(4096);
        zuv_pump p = make_pump(&m, true, in.data(), in.size());
        EXPECT_EQ(ZUV_stream_pump(s, &p), ZUV_E_IO);
        ZUV_stream_close(s);
    }
    zuv_stream *s = ZUV_stream_open("SJIS", "AUTO", 0, 0, 0, 0, 0);
    memory_io m(&text, 4096);
    char in[16];
    zuv_pump none = make_pump(&m, true, nullptr, 0);
    EXPECT_EQ(ZUV_stream_pump(s, &none), ZUV_E_ARG);
    EXPECT_EQ(ZUV_stream_pump(nullptr, &none), ZUV_E_ARG);
    zuv_pump no_write = make_pump(&m, false, in, sizeof in);
    EXPECT_EQ(ZUV_stream_pump(s, &no_write), ZUV_E_ARG); // a conversion needs its output
    m.room.resize(100);
    zuv_pump small = make_pump(&m, true, in, sizeof in);
    EXPECT_EQ(ZUV_stream_pump(s, &small), ZUV_E_ARG);
    ZUV_stream_close(s);
}

} // namespace
