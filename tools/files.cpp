#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "progress.h"

namespace {

constexpr const char *STDIN_NAME = "-";
bool stdin_closed = false;

// ---- the temporary file and the signals that would leave it behind ----

char temp_path[PATH_MAX + NAME_MAX + 2];
volatile sig_atomic_t temp_live = 0;
sigset_t caught; // the signals whose handler removes it

void on_signal(int sig) {
    if (temp_live) unlink(temp_path);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    // Pending until the handler returns, then fatal.
    raise(sig);
}

// Every signal whose default action ends the run, but those whose
// default also dumps core on a fault: a handler there would hide the fault
// from a debugger or a sanitizer.  A signal ignored at start stays ignored,
// as nohup and the like expect.
void catch_signals() {
    std::vector<int> sigs = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigs.push_back(s);
    sigemptyset(&caught);
    for (int s : sigs) {
        struct sigaction old;
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&caught, s);
    }
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_mask = caught;
    for (int s : sigs)
        if (sigismember(&caught, s)) sigaction(s, &sa, nullptr);
}

// Holds the caught signals back while temp_path and temp_live change.
struct signals_held {
    sigset_t old;
    signals_held() { pthread_sigmask(SIG_BLOCK, &caught, &old); }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

// The descriptor a name like /dev/stdout, /dev/fd/N or /proc/self/fd/N
// stands for, or -1.  Opening such a name would reopen the file behind the
// descriptor from its start, and replacing it would replace that file.
int descriptor_named(const char *path) {
    if (std::strcmp(path, "/dev/stdin") == 0) return 0;
    if (std::strcmp(path, "/dev/stdout") == 0) return 1;
    if (std::strcmp(path, "/dev/stderr") == 0) return 2;
    const char *n = nullptr;
    for (const char *dir : {"/dev/fd/", "/proc/self/fd/"})
        if (std::strncmp(path, dir, std::strlen(dir)) == 0) n = path + std::strlen(dir);
    if (!n || !*n) return -1;
    long fd = 0;
    for (; *n; ++n) {
        if (*n < '0' || *n > '9' || fd > INT_MAX / 10) return -1;
        fd = fd * 10 + (*n - '0');
    }
    return fd <= INT_MAX ? int(fd) : -1;
}

// Writes to fd as it is; `own`: fd was opened for this, and is closed at
// the end.  False when fd is -1 (reported, from errno).
bool direct_sink(const char *path, int fd, bool own, sink &out) {
    if (fd < 0) {
        say("cannot open '%s': %s", path, std::strerror(errno));
        return false;
    }
    out.fd = fd;
    out.own_fd = own;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.known = true;
        out.dev = uint64_t(st.st_dev);
        out.ino = uint64_t(st.st_ino);
    }
    return true;
}

// The temporary name beside `target`: ".NAME.zuv-XXXXXX", NAME cut short
// when the whole would not fit in a folder entry.
std::string temp_name(const std::string &target) {
    static const char SUFFIX[] = ".zuv-XXXXXX";
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t room = NAME_MAX - 1 - (sizeof SUFFIX - 1);
    if (base.size() > room) {
        size_t n = room;
        // Not inside a UTF-8 character, when the name is in UTF-8.
        for (int i = 0; i < 3 && n > 0 && (uint8_t(base[n]) & 0xC0) == 0x80; ++i) --n;
        base.resize(n);
    }
    return dir + "." + base + SUFFIX;
}

// Gives the temporary file the owner, group and mode the file it replaces
// had, as far as this process may; a set-user-ID or set-group-ID bit goes
// when the owner or group it goes with cannot be kept.  Done once it is
// written, since a write by an unprivileged process clears those bits.
void take_on(const sink &out) {
    mode_t mode = out.mode;
    if (out.known) {
        if (fchown(out.fd, out.uid, out.gid) != 0 && fchown(out.fd, uid_t(-1), out.gid) != 0) {
            // Neither: the file keeps this process's owner and group.
        }
        struct stat now;
        if (fstat(out.fd, &now) != 0) now.st_uid = uid_t(-1), now.st_gid = gid_t(-1);
        if (now.st_uid != out.uid) mode &= mode_t(~S_ISUID);
        if (now.st_gid != out.gid) mode &= mode_t(~S_ISGID);
    }
    fchmod(out.fd, mode);
}

} // namespace

bool guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd) return false;
        if (fd == 0) stdin_closed = true;
    }
    return true;
}

bool open_source(const char *arg, source &s) {
    const bool is_stdin = std::strcmp(arg, "-") == 0;
    s.name = is_stdin ? STDIN_NAME : arg;
    // Opening /dev/stdin and the like would open the /dev/null put there.
    if (stdin_closed && (is_stdin || descriptor_named(arg) == 0)) {
        say("cannot read '%s': standard input is closed", s.name.c_str());
        return false;
    }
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
        s.dev = uint64_t(st.st_dev);
        s.ino = uint64_t(st.st_ino);
    }
    return true;
}

void close_source(source &s) {
    if (s.fd > STDIN_FILENO) close(s.fd);
    s.fd = -1;
}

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

ssize_t read_at(const source &s, uint8_t *buf, size_t n, uint64_t offset, int64_t start,
                int *error) {
    if (s.size < 0) return read_block(s, buf, n, error);
    for (;;) {
        const ssize_t r = pread(s.fd, buf, n, off_t(start) + off_t(offset));
        if (r >= 0) return r;
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

int64_t tell(const source &s) {
    return int64_t(lseek(s.fd, 0, SEEK_CUR));
}

void seek(const source &s, int64_t pos) {
    lseek(s.fd, off_t(pos), SEEK_SET);
}

bool input_ready(const source &s) {
    pollfd f{s.fd, POLLIN, 0};
    return poll(&f, 1, 0) == 1;
}

void report_read_error(const source &s, int error) {
    say("cannot read '%s': %s", s.name.c_str(), std::strerror(error));
}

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

void report_write_error(sink &out, int error) {
    say("write error on %s: %s", out.shown.c_str(), std::strerror(error));
    out.failed = true;
}

bool open_sink(const char *path, sink &out) {
    if (!path) return direct_sink("standard output", STDOUT_FILENO, false, out);
    out.shown = std::string("'") + path + "'";
    const int named = descriptor_named(path);
    if (named >= 0) return direct_sink(path, fcntl(named, F_DUPFD_CLOEXEC, 3), true, out);
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    if (!exists) {
        const int error = errno;
        struct stat link;
        if (error == ENOENT && lstat(path, &link) == 0) {
            say("not writing through dangling symbolic link '%s'", path);
            return false;
        }
        if (error != ENOENT) {
            say("cannot write '%s': %s", path, std::strerror(error));
            return false;
        }
    }
    struct stat so;
    if (exists && fstat(STDOUT_FILENO, &so) == 0 && so.st_dev == st.st_dev &&
        so.st_ino == st.st_ino)
        return direct_sink(path, fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3), true, out);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written to as it is.
        return direct_sink(path, open(path, O_WRONLY | O_CLOEXEC), true, out);
    }
    std::string target = path;
    if (exists) {
        if (st.st_nlink > 1) {
            say("cannot replace '%s': it has %ju hard links, which replacing it would split", path,
                uintmax_t(st.st_nlink));
            return false;
        }
        // Replace the file a symbolic link points to, not the link.
        char *real = realpath(path, nullptr);
        if (!real) {
            say("cannot write '%s': %s", path, std::strerror(errno));
            return false;
        }
        target = real;
        std::free(real);
        out.known = true;
        out.dev = uint64_t(st.st_dev);
        out.ino = uint64_t(st.st_ino);
    }
    const std::string temp = temp_name(target);
    if (temp.size() >= sizeof temp_path) {
        say("cannot write '%s': %s", path, std::strerror(ENAMETOOLONG));
        return false;
    }
    catch_signals();
    int fd;
    {
        const signals_held held;
        std::memcpy(temp_path, temp.c_str(), temp.size() + 1);
        fd = mkostemp(temp_path, O_CLOEXEC);
        temp_live = fd >= 0;
    }
    if (fd < 0) {
        say("cannot create a file beside '%s': %s", path, std::strerror(errno));
        return false;
    }
    if (exists) {
        out.uid = st.st_uid;
        out.gid = st.st_gid;
        out.mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        out.mode = 0666 & ~mask;
    }
    out.fd = fd;
    out.own_fd = true;
    out.target = target;
    hold_messages();
    return true;
}

status close_sink(sink &out, bool keep) {
    if (!out.replaces()) {
        if (out.own_fd) close(out.fd);
        return OK;
    }
    // On the disk before the name is: a crash after the rename must not
    // leave an empty or partial file in place of the old one.
    if (keep && !out.failed) take_on(out);
    if (keep && !out.failed && fsync(out.fd) != 0 && errno != EINVAL) {
        report_write_error(out, errno);
    }
    if (close(out.fd) != 0 && !out.failed) report_write_error(out, errno);
    status st = out.failed ? FAILED : OK;
    if (keep && !out.failed) {
        int error = 0;
        {
            const signals_held held;
            if (rename(temp_path, out.target.c_str()) == 0)
                temp_live = 0;
            else
                error = errno;
        }
        if (!error) {
            // The new name on the disk too; the file is in place whatever this gives.
            const size_t slash = out.target.rfind('/');
            const std::string dir =
                slash == std::string::npos ? "." : out.target.substr(0, slash + 1);
            const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (d >= 0) {
                fsync(d);
                close(d);
            }
            release_messages();
            return st;
        }
        say("cannot replace '%s': %s", out.target.c_str(), std::strerror(error));
        st = FAILED;
    }
    {
        const signals_held held;
        unlink(temp_path);
        temp_live = 0;
    }
    say("%s %s", out.shown.c_str(), out.known ? "left as it was" : "not written");
    release_messages();
    return st;
}
