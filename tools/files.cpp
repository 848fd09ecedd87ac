#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "progress.h"

namespace {

constexpr const char *STDIN_NAME = "-";

// The temporary file, removed if a signal ends the run.
char temp_path[PATH_MAX + 32];
volatile sig_atomic_t temp_live = 0;

void on_signal(int sig) {
    if (temp_live) unlink(temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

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
