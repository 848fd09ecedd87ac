// The entry points run on many threads at once without disturbing each
// other.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "util.h"

namespace {
std::vector<std::string> corpus_texts() {
    namespace fs = std::filesystem;
    // The directory order is unspecified, so which 64 files are taken may vary between runs. The
    // expected answers are therefore computed from this same vector and not stored.
    std::vector<std::string> texts;
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (fs::exists(docs))
        for (const auto &e : fs::recursive_directory_iterator(docs))
            if (e.is_regular_file() && texts.size() < 64)
                texts.push_back(test::slurp(e.path().string()));
    // Texts of every kind even without the corpus.
    for (const char *t :
         {"\xB0\xA1\n\x88\x9F\n", "\x8E\xB6\x8E\xDE\n", "\x1b$B0!\x1b(B\n", "\x80\n", "abc\n"})
        texts.push_back(t);
    return texts;
}

template <class Job>
void on_threads(int threads, Job &&job) {
    std::vector<std::thread> pool;
    // The job is shared by reference but t is copied, since the loop changes it while threads
    // start. Joining all of them before returning keeps the captured references alive.
    for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { job(t); });
    for (auto &th : pool) th.join();
}
} // namespace

TEST(Threads, CheckAndFilterGiveTheSequentialAnswers) {
    const auto texts = corpus_texts();
    const char *outs[] = {"EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"};
    std::vector<int> checks;
    std::vector<test::result> converted;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Since 6 is even, the output name and the extended flag go together: EUC, DEC and JIS8
        // run with 0, SJIS, JIS and JISI with 1. The threads must derive both from i in the same
        // way.
        checks.push_back(ZUV_check(texts[i].c_str(), int(i % 2)));
        converted.push_back(test::filter(texts[i], outs[i % 6], "AUTO", int(i % 2)));
    }
    std::atomic<int> failures{0};
    on_threads(8, [&](int t) {
        for (int round = 0; round < 4; ++round)
            for (size_t k = 0; k < texts.size(); ++k) {
                // Each thread goes through all the texts but starts 7 further on than the one
                // before, so that different texts are converted at once: of 5 texts, thread 1
                // begins with number 2.
                const size_t i = (k + size_t(t) * 7) % texts.size();
                if (ZUV_check(texts[i].c_str(), int(i % 2)) != checks[i]) ++failures;
                const auto r = test::filter(texts[i], outs[i % 6], "AUTO", int(i % 2));
                if (r.out != converted[i].out || r.code != converted[i].code) ++failures;
            }
    });
    EXPECT_EQ(failures, 0);
}

TEST(Threads, EachCallUsesTheSequencesItChose) {
    const std::string line = "\xB0\xA1\n";
    const char *names[] = {"JISBB", "JIS@J", "JIS+H", "JIS8@B"};
    const char *expected[] = {"\x1b$B0!\x1b(B\n", "\x1b$@0!\x1b(J\n", "\x1b&@\x1b$B0!\x1b(H\n",
                              "\x1b$@0!\x1b(B\n"};
    std::atomic<int> failures{0};
    on_threads(8, [&](int t) {
        for (int round = 0; round < 2000; ++round)
            if (test::filter(line, names[t % 4]).out != expected[t % 4]) ++failures;
    });
    EXPECT_EQ(failures, 0);
    // The threads finish in no fixed order, so a call with an explicit pair puts a known one in
    // force for whatever runs next.
    test::filter("", "JISBJ");
}
