// The zuv command run as a program: a scratch folder per test, and runs of
// the tool in it with their statuses and what they printed; what the
// library makes of a text, the names the tool reports, and the corpus.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zuv.h"

namespace zuv_cli {

namespace fs = std::filesystem;

// Tests on the corpus skip where it is not at hand.
#define NEED_CORPUS()                                                                              \
    if (!fs::exists(ZUV_CORPUS)) GTEST_SKIP() << "no corpus at " << ZUV_CORPUS

inline std::string read_file(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const fs::path &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A scratch folder per test, removed afterwards.
class Tool : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        char tmpl[] = "/tmp/zuv-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    struct run_result {
        int status;
        std::string out, err;
    };

    // How a run differs from the plain one.
    struct run_setup {
        const char *out_path = nullptr; // standard output instead of a capture
        int in_fd = -1;                 // standard input instead of a pipe with `input`
        void (*prepare)() = nullptr;    // called in the child just before the tool starts
        bool input_stays_open = false;  // the pipe is closed only once the run is over
        int closed = -1;                // a standard descriptor the tool starts without
    };

    // Runs the tool in the scratch folder with `input` on a pipe as standard
    // input; standard output goes to `out_path` when given.
    run_result run(const std::vector<std::string> &args, const std::string &input = "",
                   const char *out_path = nullptr) {
        run_setup setup;
        setup.out_path = out_path;
        return run(args, input, setup);
    }

    run_result run(const std::vector<std::string> &args, const std::string &input,
                   const run_setup &setup) {
        const child c = start(args, setup);
        for (size_t done = 0; done < input.size();) {
            const ssize_t w = write(c.input, input.data() + done, input.size() - done);
            if (w <= 0) break; // the tool stopped reading
            done += size_t(w);
        }
        return finish(c, setup);
    }

    // A run under way; `input` is the write end of its standard input.
    struct child {
        pid_t pid;
        int input;
    };

    child start(const std::vector<std::string> &args, const run_setup &setup) {
        const fs::path out = dir / ".stdout", err = dir / ".stderr";
        int in_pipe[2];
        if (pipe(in_pipe) != 0) return {-1, -1};
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            umask(022);
            if (chdir(dir.c_str()) != 0) _exit(127);
            dup2(setup.in_fd >= 0 ? setup.in_fd : in_pipe[0], 0);
            close(in_pipe[0]);
            close(in_pipe[1]);
            const int o = open(setup.out_path ? setup.out_path : out.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (o > 2) close(o);
            if (e > 2) close(e);
            if (setup.closed >= 0) close(setup.closed);
            if (setup.prepare) setup.prepare();
            std::vector<char *> argv{const_cast<char *>(ZUV_TOOL)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(ZUV_TOOL, argv.data());
            _exit(127);
        }
        close(in_pipe[0]);
        return {pid, in_pipe[1]};
    }

    run_result finish(const child &c, const run_setup &setup) {
        const fs::path out = dir / ".stdout", err = dir / ".stderr";
        if (!setup.input_stays_open) close(c.input);
        int status = 0;
        waitpid(c.pid, &status, 0);
        if (setup.input_stays_open) close(c.input);
        run_result r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                     setup.out_path ? "" : read_file(out), read_file(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    // The names in the scratch folder.
    std::set<std::string> entries() const {
        std::set<std::string> s;
        for (const auto &e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
        return s;
    }
};

struct converted {
    std::string out;
    int code;
    unsigned long long replaced = 0, first = 0; // tool_output: as the stream tells
};

inline converted filter(const std::string &text, const std::string &to,
                        const std::string &from = "AUTO", int x = 0, int k = 0, int s = 0) {
    std::vector<char> buf(9 * text.size() + 1);
    const int code = ZUV_filter(buf.data(), to.c_str(), text.c_str(), from.c_str(), x, k, s);
    return {buf.data(), code};
}

// What the tool writes for a text with --replace=geta: the library's stream
// with the tool's settings (names as the functions with options take them,
// JIS output ending in the single-byte set), and the result code.
inline converted tool_output(const std::string &text, const std::string &to,
                             const std::string &from = "AUTO", int x = 1, int k = 0, int s = 0) {
    zuv_options opt = ZUV_OPTIONS_DEFAULT;
    opt.extended = x;
    opt.no_kana = k;
    opt.substitute = s;
    zuv_stream *z = ZUV_stream_open_opt(to.c_str(), from.c_str(), &opt, ZUV_STREAM_END_ASCII, 0);
    std::vector<char> buf(ZUV_STREAM_MIN_ROOM);
    converted r{{}, 0};
    size_t used = 0, len = 0;
    for (size_t pos = 0; pos < text.size(); pos += used) {
        ZUV_stream_feed(z, text.data() + pos, text.size() - pos, &used, buf.data(), buf.size(),
                        &len);
        r.out.append(buf.data(), len);
    }
    do {
        r.code = ZUV_stream_finish(z, buf.data(), buf.size(), &len);
        r.out.append(buf.data(), len);
    } while (r.code == ZUV_E_SPACE);
    zuv_stream_info info;
    ZUV_stream_info(z, &info);
    r.replaced = info.replaced;
    r.first = info.first_replaced;
    ZUV_stream_close(z);
    return r;
}

const std::string GOOD = "abc\n\xB0\xA1\n"; // EUC text that EUC output keeps as it is

// The names the tool reports: the standard ones, and zuv's (--short-names).
inline const char *code_name(int code) {
    switch (code) {
    case CODE_ASCII: return "ASCII";
    case CODE_JIS: return "ISO-2022-JP";
    case CODE_EUC: return "EUC-JP";
    case CODE_DEC: return "DEC";
    case CODE_SJIS: return "SHIFT_JIS";
    case CODE_JIS8: return "ISO-2022-JP-JIS8";
    case CODE_UNKNOWN: return "UNKNOWN";
    case CODE_UTF8: return "UTF-8";
    }
    return "?";
}
inline const char *short_name(int code) {
    switch (code) {
    case CODE_ASCII: return "ASCII";
    case CODE_JIS: return "JIS";
    case CODE_EUC: return "EUC";
    case CODE_DEC: return "DEC";
    case CODE_SJIS: return "SJIS";
    case CODE_JIS8: return "JIS8";
    case CODE_UNKNOWN: return "UNKNOWN";
    case CODE_UTF8: return "UTF-8";
    }
    return "?";
}

// What -v and --check add on the invalid sequences of a legacy reading.
inline std::string invalid_note(const converted &c) {
    if (!c.replaced) return "";
    if (c.replaced == 1) return " (1 invalid sequence, at offset " + std::to_string(c.first) + ")";
    return " (" + std::to_string(c.replaced) + " invalid sequences, the first at offset " +
           std::to_string(c.first) + ")";
}

// The library's name for a tool's output name: a bare JIS family name means
// the tool's default sequences, ESC $ B and ESC ( B.
inline std::string library_output(const std::string &to) {
    return (to == "JIS" || to == "JIS8" || to == "JISI") ? to + "BB" : to;
}

inline std::vector<std::string> documents(const char *folder) {
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(fs::path(ZUV_CORPUS) / "docs" / folder))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The corpus's 1 MB file of dense text in `encoding`; where the corpus has no
// big/ folder (tests/corpus), the folder's documents one after another,
// repeated to the same size.
inline std::string big_text(const char *encoding) {
    const fs::path big =
        fs::path(ZUV_CORPUS) / "big" / ("dense-1M." + std::string(encoding) + ".txt");
    if (fs::exists(big)) return read_file(big);
    std::string docs, text;
    for (const std::string &file : documents(encoding)) docs += read_file(file);
    while (!docs.empty() && text.size() < 1000000) text += docs;
    return text;
}

} // namespace zuv_cli
