// ZUV_stream_fork and ZUV_stream_follows: pieces of one text converted
// apart, each following the one before, give one stream's bytes and result;
// a fork is refused until the reading is settled between lines, and a piece
// that began in another state than the one before ended in does not follow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zuv.h"

namespace {

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

stream_ptr open(const char *to, const char *from) {
    const zuv_options o = ZUV_OPTIONS_DEFAULT;
    return stream_ptr(
        ZUV_stream_open_opt(to, from, &o, ZUV_STREAM_REREAD | ZUV_STREAM_END_ASCII, 0));
}

// Feeds t[from, to) whole; the output appended to `out`.
int feed(zuv_stream *s, const std::string &t, size_t from, size_t to, std::string &out) {
    std::vector<char> room(ZUV_stream_room(s, to - from));
    size_t used = 0, len = 0;
    const int rc =
        ZUV_stream_feed(s, t.data() + from, to - from, &used, room.data(), room.size(), &len);
    out.append(room.data(), len);
    return rc;
}

int finish(zuv_stream *s, std::string &out) {
    std::vector<char> room(ZUV_STREAM_MIN_ROOM);
    int rc;
    do {
        size_t len = 0;
        rc = ZUV_stream_finish(s, room.data(), room.size(), &len);
        out.append(room.data(), len);
    } while (rc == ZUV_E_SPACE);
    return rc;
}

struct one_stream {
    std::string out;
    int code;
};
one_stream whole(const std::string &t, const char *to, const char *from) {
    stream_ptr s = open(to, from);
    one_stream r;
    EXPECT_EQ(feed(s.get(), t, 0, t.size(), r.out), ZUV_OK);
    r.code = finish(s.get(), r.out);
    return r;
}

// The text fed to a stream a line at a time until it can be forked, then
// in pieces of a line, each a fork of the stream, or of the piece before
// when it does not follow: the joined output and the last piece's result,
// and how many pieces were converted again.
struct pieced {
    std::string out;
    int code = 0;
    int again = 0;
};
pieced in_pieces(const std::string &t, const char *to, const char *from) {
    pieced r;
    stream_ptr main = open(to, from);
    std::vector<size_t> at;
    for (size_t fed = 0, i = 0; i < t.size(); ++i) {
        if (t[i] != '\n') continue;
        if (at.empty()) {
            EXPECT_EQ(feed(main.get(), t, fed, i + 1, r.out), ZUV_OK);
            if (stream_ptr(ZUV_stream_fork(main.get(), i + 1, 0))) at.push_back(i + 1);
            fed = i + 1;
        } else if (i + 1 < t.size()) {
            at.push_back(i + 1);
        }
    }
    EXPECT_GT(at.size(), 2u); // settled, with pieces to follow
    if (at.empty()) return r;
    at.push_back(t.size());
    std::vector<stream_ptr> ps;
    std::vector<std::string> outs(at.size() - 1);
    for (size_t k = 0; k + 1 < at.size(); ++k) { // as if at once: all from main
        const unsigned last = k + 2 == at.size() ? ZUV_FORK_LAST : 0;
        ps.emplace_back(ZUV_stream_fork(main.get(), at[k], last));
        if (!ps.back()) {
            ADD_FAILURE() << "no fork at " << at[k];
            return r;
        }
        feed(ps[k].get(), t, at[k], at[k + 1], outs[k]);
        r.code = finish(ps[k].get(), outs[k]);
    }
    for (size_t k = 0; k < ps.size(); ++k) {
        zuv_stream *prev = k ? ps[k - 1].get() : main.get();
        if (!ZUV_stream_follows(prev, ps[k].get())) {
            ++r.again;
            const unsigned last = k + 1 == ps.size() ? ZUV_FORK_LAST : 0;
            ps[k].reset(ZUV_stream_fork(prev, at[k], last));
            outs[k].clear();
            feed(ps[k].get(), t, at[k], at[k + 1], outs[k]);
            r.code = finish(ps[k].get(), outs[k]);
            EXPECT_TRUE(ZUV_stream_follows(prev, ps[k].get()));
        }
        r.out += outs[k];
    }
    return r;
}

TEST(Fork, RefusedUntilSettledBetweenLines) {
    stream_ptr s = open("UTF-8", "AUTO");
    std::string out;
    const std::string ascii = "plain ascii\n";
    feed(s.get(), ascii, 0, ascii.size(), out);
    EXPECT_EQ(ZUV_stream_fork(s.get(), ascii.size(), 0), nullptr); // 7-bit: still detected
    stream_ptr check(ZUV_stream_open(nullptr, nullptr, 0, 0, 0, ZUV_STREAM_CHECK, 0));
    EXPECT_EQ(ZUV_stream_fork(check.get(), 0, 0), nullptr);
    EXPECT_EQ(ZUV_stream_fork(nullptr, 0, 0), nullptr);
    EXPECT_EQ(ZUV_stream_follows(nullptr, s.get()), 0);

    stream_ptr e = open("UTF-8", "EUC-JP"); // named: settled from the start
    const std::string half = "\xB0\xA1\n\xB0";
    feed(e.get(), half, 0, half.size(), out);
    EXPECT_EQ(ZUV_stream_fork(e.get(), half.size(), 0), nullptr); // inside a line
    stream_ptr e2 = open("UTF-8", "EUC-JP");
    feed(e2.get(), half, 0, 3, out);
    stream_ptr g(ZUV_stream_fork(e2.get(), 3, 0));
    EXPECT_NE(g, nullptr);
}

TEST(Fork, PiecesGiveOneStreamsBytes) {
    std::string sjis;
    for (int i = 0; i < 300; ++i)
        sjis += std::string(size_t(i % 17), 'a') + "\x88\x9F\x82\xA0\xB1" + (i % 3 ? "\n" : "\r\n");
    std::string bad = sjis;
    bad.insert(1000, "\x81\x7F"); // an invalid sequence in a later piece
    // JIS whose kanji run goes on over a line end, so over the cut after it.
    const std::string jis =
        "ab\x1B$B0!0\"\n0#0$\x1B(Bcd\n" + std::string(40, 'x') + "\n" + "\x1B$B0%\n0&\x1B(B\n";
    const struct {
        const char *name, *to, *from;
        std::string text;
    } cases[] = {
        {"Shift_JIS to UTF-8", "UTF-8", "AUTO", sjis},
        {"Shift_JIS to JIS", "JIS", "AUTO", sjis},
        {"Shift_JIS to DEC", "DEC", "AUTO", sjis},
        {"a replacement", "EUC", "AUTO", bad},
        {"JIS across cuts", "UTF-8", "ISO-2022-JP", jis},
        {"JIS across cuts to JIS", "JIS", "ISO-2022-JP", jis},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const one_stream want = whole(c.text, c.to, c.from);
        const pieced got = in_pieces(c.text, c.to, c.from);
        EXPECT_TRUE(got.out == want.out);
        EXPECT_EQ(got.code, want.code);
        if (c.text == jis) {
            EXPECT_GT(got.again, 0); // the shift state crossed a cut
        } else {
            EXPECT_EQ(got.again, 0);
        }
    }
}

TEST(Fork, PieceCountsItsOwnReplacements) {
    const std::string t = "\x88\x9F\n\x81\x7F\n\x88\x9F\n\x81\x7F\n";
    stream_ptr main = open("UTF-8", "Shift_JIS");
    std::string out;
    feed(main.get(), t, 0, 3, out);
    stream_ptr p(ZUV_stream_fork(main.get(), 6, ZUV_FORK_LAST));
    feed(p.get(), t, 6, t.size(), out);
    finish(p.get(), out);
    zuv_stream_info info;
    ZUV_stream_info(p.get(), &info);
    EXPECT_EQ(info.replaced, 1u);
    EXPECT_EQ(info.first_replaced, 9u);                    // a text offset
    EXPECT_EQ(ZUV_stream_follows(main.get(), p.get()), 0); // main stands at 3, not 6
}

} // namespace
