// The files the zuv command writes with -o and the descriptors it is given:
// what an -o file keeps, what is refused, closed standard descriptors, an
// input that is also the output, and the signals that end a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tool.h"

using namespace zuv_cli;

namespace {

#define NEED_ROOT()                                                                                \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user"

const std::string SJIS_GOOD = filter(GOOD, "SJIS").out;

// The user nobody and its group, for the runs that prepare() makes its own.
uid_t nobody_uid = 65534;
gid_t nobody_gid = 65534;

void find_nobody() {
    if (const passwd *p = getpwnam("nobody")) {
        nobody_uid = p->pw_uid;
        nobody_gid = p->pw_gid;
    }
}

void become_nobody() {
    if (setgroups(0, nullptr) != 0 || setgid(nobody_gid) != 0 || setuid(nobody_uid) != 0)
        _exit(126);
}

// An -o file that exists keeps its owner, group and mode where the run may
// keep them; a set-ID bit goes with the owner or group it belongs to.
TEST_F(Tool, OutputKeepsOwnerGroupAndMode) {
    NEED_ROOT();
    find_nobody();
    fs::permissions(dir, fs::perms(0777)); // for the runs as nobody
    const struct {
        const char *name;
        bool as_nobody;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        uid_t want_uid; // -1: this process's
        mode_t want_mode;
    } cases[] = {
        {"nobody_private", false, nobody_uid, nobody_gid, 0600, nobody_uid, 0600},
        {"group_shared", false, 0, nobody_gid, 0660, 0, 0660},
        {"set_ids", false, nobody_uid, nobody_gid, 06755, nobody_uid, 06755},
        {"own_set_ids", true, nobody_uid, nobody_gid, 06755, nobody_uid, 06755},
        {"owner_lost", true, 0, 0, 06666, nobody_uid, 0666},
        {"group_kept", true, 0, nobody_gid, 06666, nobody_uid, 02666},
    };
    for (const auto &c : cases) {
        const fs::path f = dir / "f.txt";
        write_file(f, GOOD);
        ASSERT_EQ(chown(f.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(f.c_str(), c.mode), 0);
        run_setup setup;
        if (c.as_nobody) setup.prepare = become_nobody;
        const run_result r = run({"-t", "SJIS", "-o", "f.txt", "f.txt"}, "", setup);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(read_file(f), SJIS_GOOD) << c.name;
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        const gid_t want_gid = c.as_nobody && c.gid != nobody_gid ? nobody_gid : c.gid;
        EXPECT_EQ(st.st_uid, c.want_uid) << c.name;
        EXPECT_EQ(st.st_gid, want_gid) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.want_mode) << c.name;
        EXPECT_EQ(entries(), std::set<std::string>{"f.txt"}) << c.name;
        fs::remove(f);
    }
}

// Links: a live symbolic link is followed and stays; a dangling one, and a
// file with more than one hard link, are refused and left as they were.
TEST_F(Tool, OutputLinks) {
    write_file(dir / "f.txt", GOOD);
    fs::create_symlink("f.txt", dir / "link");
    fs::create_symlink("link", dir / "link2");
    fs::create_symlink("missing.txt", dir / "dangling");
    fs::create_hard_link(dir / "f.txt", dir / "hard.txt");
    const std::set<std::string> all{"f.txt", "link", "link2", "dangling", "hard.txt"};
    const struct {
        const char *target;
        int status;
        std::string err;
    } cases[] = {
        {"hard.txt", 2,
         "zuv: cannot replace 'hard.txt': it has 2 hard links, which replacing it would split\n"},
        {"link2", 2,
         "zuv: cannot replace 'link2': it has 2 hard links, which replacing it would split\n"},
        {"dangling", 2, "zuv: not writing through dangling symbolic link 'dangling'\n"},
    };
    for (const auto &c : cases) {
        const run_result r = run({"-t", "SJIS", "-o", c.target}, GOOD);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.err, c.err) << c.target;
        EXPECT_EQ(read_file(dir / "f.txt"), GOOD) << c.target;
        EXPECT_EQ(entries(), all) << c.target;
    }
    fs::remove(dir / "hard.txt");
    const run_result r = run({"-t", "SJIS", "-o", "link2"}, GOOD);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "f.txt"), SJIS_GOOD);
    EXPECT_TRUE(fs::is_symlink(dir / "link") && fs::is_symlink(dir / "link2"));
    EXPECT_EQ(fs::read_symlink(dir / "link2"), "link");
    EXPECT_EQ(entries(), (std::set<std::string>{"f.txt", "link", "link2", "dangling"}));
}

// Runs `command` with sh in the scratch folder, $Z being the tool; its
// status, and what it printed on standard error.
struct shell_result {
    int status;
    std::string err;
};
shell_result shell(const fs::path &dir, const std::string &command) {
    const std::string line = "cd '" + dir.string() + "' && Z='" + ZUV_TOOL +
                             "' && exec 2>.stderr </dev/null && " + command;
    const int st = std::system(line.c_str());
    shell_result r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir / ".stderr")};
    fs::remove(dir / ".stderr");
    return r;
}

// Names of standard output and of other descriptors are written to as they
// are, at their offset; - is standard output; an empty name is bad usage.
TEST_F(Tool, OutputNames) {
    write_file(dir / "good.txt", GOOD);
    const struct {
        const char *command;
        int status;
        std::string out; // out.txt, which held "head\n"
        std::string err;
    } cases[] = {
        {"$Z -t SJIS -o /dev/stdout good.txt >>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o /dev/fd/1 good.txt >>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o /proc/self/fd/1 good.txt >>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o out.txt good.txt >>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o /dev/fd/3 good.txt 3>>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o - good.txt >>out.txt", 0, "head\n" + SJIS_GOOD, ""},
        {"$Z -t SJIS -o /dev/fd/9 good.txt", 2, "head\n",
         "zuv: cannot open '/dev/fd/9': Bad file descriptor\n"},
        {"$Z -t SJIS -o '' good.txt", 2, "head\n",
         "zuv: the output file name is empty\nTry 'zuv --help' for more information.\n"},
    };
    for (const auto &c : cases) {
        write_file(dir / "out.txt", "head\n");
        const shell_result r = shell(dir, c.command);
        EXPECT_EQ(r.status, c.status) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(read_file(dir / "out.txt"), c.out) << c.command;
        EXPECT_EQ(entries(), (std::set<std::string>{"good.txt", "out.txt"})) << c.command;
    }
}

// The temporary name fits in a folder entry whatever the target's length.
TEST_F(Tool, OutputLongNames) {
    for (const size_t n : {1, 242, 243, 244, 250, 255}) {
        const std::string name(n, 'a');
        for (const bool exists : {false, true}) {
            if (exists) write_file(dir / name, "old\n");
            const run_result r = run({"-t", "SJIS", "-o", name}, GOOD);
            EXPECT_EQ(r.status, 0) << n << ": " << r.err;
            EXPECT_EQ(read_file(dir / name), SJIS_GOOD) << n;
            EXPECT_EQ(entries(), std::set<std::string>{name}) << n;
        }
        fs::remove(dir / name);
    }
}

// An input that is the file standard output appends to would grow without
// end: it is refused, and the other inputs are converted.
TEST_F(Tool, InputIsOutput) {
    write_file(dir / "good.txt", GOOD);
    const std::string refused = "zuv: f.txt: input file is output file\n";
    const struct {
        const char *command;
        int status;
        std::string f; // f.txt, which held GOOD
        std::string err;
    } cases[] = {
        {"$Z f.txt >>f.txt", 2, GOOD, refused},
        {"$Z f.txt 1<>f.txt", 2, GOOD, refused},
        {"$Z - <f.txt >>f.txt", 2, GOOD, "zuv: -: input file is output file\n"},
        {"$Z -o /dev/stdout f.txt >>f.txt", 2, GOOD, refused},
        {"$Z -o - f.txt >>f.txt", 2, GOOD, refused},
        {"$Z f.txt good.txt >>f.txt", 2, GOOD + GOOD, refused},
        {"$Z good.txt >>f.txt", 0, GOOD + GOOD, ""},
        {"$Z -o f.txt f.txt >>f.txt", 2, GOOD, refused},
        {"$Z -o f.txt f.txt", 0, GOOD, ""},
    };
    for (const auto &c : cases) {
        write_file(dir / "f.txt", GOOD);
        const shell_result r = shell(dir, c.command);
        EXPECT_EQ(r.status, c.status) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        EXPECT_EQ(read_file(dir / "f.txt"), c.f) << c.command;
    }
}

// A standard descriptor closed at start is taken by no file of the run.
TEST_F(Tool, ClosedStandardDescriptors) {
    const std::string closed_in = "zuv: cannot read '-': standard input is closed\n";
    const std::string bad_out = "zuv: write error on standard output: Bad file descriptor\n";
    const struct {
        int closed;
        std::vector<std::string> args;
        int status;
        bool replaced; // notes.txt holds its conversion
        std::string err;
    } cases[] = {
        {0,
         {"-t", "SJIS", "-o", "notes.txt"},
         2,
         false,
         closed_in + "zuv: 'notes.txt' left as it was\n"},
        {0,
         {"-t", "SJIS", "-o", "notes.txt", "notes.txt", "-"},
         2,
         false,
         closed_in + "zuv: 'notes.txt' left as it was\n"},
        {0, {"-t", "SJIS", "-o", "notes.txt", "notes.txt"}, 0, true, ""},
        {0, {"-c"}, 2, false, closed_in},
        {0,
         {"-t", "SJIS", "-o", "notes.txt", "/dev/stdin"},
         2,
         false,
         "zuv: cannot read '/dev/stdin': standard input is closed\nzuv: 'notes.txt' left as it "
         "was\n"},
        {1, {"notes.txt"}, 2, false, bad_out},
        {1, {"-c", "notes.txt"}, 2, false, bad_out},
        {1, {"-v", "-t", "SJIS", "-o", "notes.txt", "notes.txt"}, 0, true, "notes.txt: EUC-JP\n"},
        {2, {"-v", "-t", "SJIS", "-o", "notes.txt", "notes.txt"}, 0, true, ""},
        {2, {"-v", "-t", "SJIS", "-o", "notes.txt", "notes.txt", "missing.txt"}, 2, false, ""},
    };
    for (const auto &c : cases) {
        write_file(dir / "notes.txt", GOOD);
        run_setup setup;
        setup.closed = c.closed;
        const run_result r = run(c.args, GOOD, setup);
        const std::string what = std::to_string(c.closed) + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(read_file(dir / "notes.txt"), c.replaced ? SJIS_GOOD : GOOD) << what;
        EXPECT_EQ(entries(), std::set<std::string>{"notes.txt"}) << what;
    }
}

void no_core() {
    const rlimit r{0, 0};
    setrlimit(RLIMIT_CORE, &r);
}

void no_core_ignore_hup() {
    no_core();
    signal(SIGHUP, SIG_IGN);
}

// A signal that ends a run with -o takes the temporary file with it; one
// ignored at start stays ignored.
// Built with ThreadSanitizer (GCC tells it one way, Clang another).
#if defined(__SANITIZE_THREAD__)
#define ZUV_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZUV_UNDER_TSAN 1
#endif
#endif

TEST_F(Tool, SignalsRemoveTheTemporaryFile) {
#ifdef ZUV_UNDER_TSAN
    // ThreadSanitizer defers a signal that comes while the run blocks in a
    // read, and can drop it when the run then ends: about one run in six
    // here.  The other builds of the suite test the signals.
    GTEST_SKIP() << "signals are deferred under ThreadSanitizer";
#endif
    const struct {
        int sig;
        bool ignored;
    } cases[] = {{SIGHUP, false},  {SIGINT, false},    {SIGQUIT, false},  {SIGTERM, false},
                 {SIGPIPE, false}, {SIGALRM, false},   {SIGUSR1, false},  {SIGUSR2, false},
                 {SIGPROF, false}, {SIGVTALRM, false}, {SIGXCPU, false},  {SIGXFSZ, false},
                 {SIGIO, false},   {SIGRTMIN, false},  {SIGRTMAX, false}, {SIGHUP, true}};
    for (const auto &c : cases) {
        write_file(dir / "f.txt", GOOD);
        run_setup setup;
        setup.prepare = c.ignored ? no_core_ignore_hup : no_core;
        const child ch = start({"-t", "SJIS", "-o", "f.txt", "f.txt", "-"}, setup);
        ASSERT_GT(ch.pid, 0);
        // Until the temporary file is there: the run then waits for input.
        bool temp = false;
        for (int i = 0; i < 2000 && !temp; ++i) {
            for (const std::string &e : entries()) temp |= e.rfind(".f.txt.zuv-", 0) == 0;
            if (!temp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(temp) << c.sig;
        kill(ch.pid, c.sig);
        if (c.ignored) {
            // Delivered before the input comes, and ignored.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(write(ch.input, GOOD.data(), GOOD.size()), ssize_t(GOOD.size()));
        }
        const run_result r = finish(ch, setup);
        EXPECT_EQ(r.status, c.ignored ? 0 : 128 + c.sig) << c.sig << ": " << r.err;
        EXPECT_EQ(read_file(dir / "f.txt"), c.ignored ? SJIS_GOOD + SJIS_GOOD : GOOD) << c.sig;
        EXPECT_EQ(entries(), std::set<std::string>{"f.txt"}) << c.sig;
    }
}

void stderr_without_reader() {
    int p[2];
    if (pipe(p) != 0) _exit(126);
    close(p[0]);
    dup2(p[1], 2);
    close(p[1]);
}

// What -o prints on standard error comes after the file is in place, so
// that a standard error that cannot be written to (here a pipe with no
// reader: SIGPIPE) does not throw a finished conversion away.
TEST_F(Tool, MessagesAfterTheRename) {
    const struct {
        std::vector<std::string> args;
        std::string input, want;
    } cases[] = {
        {{"-v", "-t", "SJIS", "-o", "f.txt", "f.txt"}, "", SJIS_GOOD},
        {{"-t", "SJIS", "-o", "f.txt", "-"}, std::string("ab\0c", 4), "ab"},
    };
    for (const auto &c : cases) {
        write_file(dir / "f.txt", GOOD);
        run_setup setup;
        setup.prepare = stderr_without_reader;
        const run_result r = run(c.args, c.input, setup);
        EXPECT_EQ(r.status, 128 + SIGPIPE) << c.args.back();
        EXPECT_EQ(read_file(dir / "f.txt"), c.want) << c.args.back();
        EXPECT_EQ(entries(), std::set<std::string>{"f.txt"}) << c.args.back();
    }
}

} // namespace
