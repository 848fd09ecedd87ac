// The files of a run on Windows.  Descriptors are the C runtime's, but
// every read, write and seek goes to the system handle behind them, so that
// nothing is translated (no CRLF, no Ctrl-Z as an end) and offsets are 64
// bits.  Names come from the wide command line, travel through the command
// in UTF-8, and go back to the wide system calls; messages show them as the
// stream they are written on takes them.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 // SRW locks, GetFinalPathNameByHandleW
#endif
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files.h"
#include "progress.h"

namespace {

bool stdin_closed = false;

// A message for an error of this file: an errno value, or minus a system
// error code.  The codes a user meets most read as on POSIX.
std::string error_text(int error) {
    if (error >= 0) return std::strerror(error);
    const DWORD code = DWORD(-error);
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::strerror(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return std::strerror(EPIPE);
    case ERROR_FILENAME_EXCED_RANGE: return std::strerror(ENAMETOOLONG);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return std::strerror(ENOMEM);
    case ERROR_WRITE_PROTECT: return std::strerror(EROFS);
    default: break;
    }
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.')) --n;
    if (n == 0) return "system error " + std::to_string(code);
    return std::string(buf, n);
}

int last_error() {
    return -int(GetLastError());
}

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A name from the command line (utf8_arguments) as the system calls take
// it.  A surrogate encoded alone comes back alone; a byte that begins no
// sequence (there are none from the command line) is U+FFFD.
std::wstring widen(const char *s) {
    std::wstring w;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        const unsigned b = *p;
        const int more = b < 0x80                ? 0
                         : b >= 0xF0 && b < 0xF5 ? 3
                         : b >= 0xE0             ? 2
                         : b >= 0xC2             ? 1
                                                 : -1;
        uint32_t c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
        int i = 1;
        for (; more > 0 && i <= more && (p[i] & 0xC0) == 0x80; ++i) c = c << 6 | (p[i] & 0x3F);
        const bool whole = more >= 0 && i == more + 1 && (more < 2 || c >= 0x800) &&
                           (more < 3 || (c >= 0x10000 && c <= 0x10FFFF));
        if (!whole) {
            w += wchar_t(0xFFFD);
            p += i;
            continue;
        }
        p += i;
        if (c >= 0x10000) {
            w += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            w += wchar_t(0xDC00 + (c & 0x3FF));
        } else {
            w += wchar_t(c);
        }
    }
    return w;
}

bool is_console(HANDLE h) {
    DWORD mode;
    return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// The wide text w in the code page cp; empty when it cannot be converted.
std::string narrow(const std::wstring &w, UINT cp) {
    // No "best fit": a character the code page lacks shows as '?', not as a
    // look-alike that names another file.
    DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(cp, flags, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0 && flags) // a code page that takes no flags
        n = WideCharToMultiByte(cp, flags = 0, w.data(), int(w.size()), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0) return std::string();
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(cp, flags, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// What is known of a regular file.
struct file_facts {
    int64_t size = -1;
    bool identified = false; // dev and ino are known
    uint64_t dev = 0, ino = 0;
};

// False for anything but a regular file (a console, the NUL device, a
// pipe, a folder).  Some handles answer only the simpler queries (the
// standard handles under Wine): their file is then not identified.
bool regular_file(HANDLE h, file_facts *f) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
        f->size = int64_t(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
        f->identified = true;
        f->dev = info.dwVolumeSerialNumber;
        f->ino = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        return true;
    }
    FILE_STANDARD_INFO st;
    if (!GetFileInformationByHandleEx(h, FileStandardInfo, &st, sizeof st) || st.Directory)
        return false;
    f->size = int64_t(st.EndOfFile.QuadPart);
    return true;
}

// ---- the temporary file and the console events that would leave it behind ----

// The handler runs on a thread of its own: the lock orders it with the
// replacement, and the file is created with delete sharing, so that the
// handler can remove it while it is open (it goes when the process ends).
SRWLOCK temp_lock = SRWLOCK_INIT;
std::wstring temp_path, target_path;
bool temp_live = false, ending = false;

struct temp_held {
    temp_held() { AcquireSRWLockExclusive(&temp_lock); }
    ~temp_held() { ReleaseSRWLockExclusive(&temp_lock); }
};

BOOL WINAPI on_console_event(DWORD) {
    {
        const temp_held held;
        if (temp_live) DeleteFileW(temp_path.c_str());
        temp_live = false;
        ending = true;
    }
    return FALSE; // on to the default handler, which ends the process
}

// The temporary name beside `target`: ".NAME.zuv-XXXXXX", NAME cut short
// when the whole would not fit in a folder entry; XXXXXX left to fill.
std::wstring temp_name(const std::wstring &target) {
    static const wchar_t SUFFIX[] = L".zuv-XXXXXX";
    size_t cut = target.find_last_of(L"\\/");
    if (cut == std::wstring::npos && target.size() >= 2 && target[1] == L':') cut = 1;
    const size_t at = cut == std::wstring::npos ? 0 : cut + 1;
    std::wstring base = target.substr(at);
    const size_t room = 255 - 1 - (sizeof SUFFIX / sizeof SUFFIX[0] - 1);
    if (base.size() > room) {
        size_t n = room;
        if (base[n] >= 0xDC00 && base[n] <= 0xDFFF) --n; // not inside a surrogate pair
        base.resize(n);
    }
    return target.substr(0, at) + L"." + base + SUFFIX;
}

// Creates the temporary file for `target` in temp_path; its handle, or
// INVALID_HANDLE_VALUE with the error in *error.
HANDLE create_temp(const std::wstring &target, int *error) {
    static const wchar_t DIGITS[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    const std::wstring name = temp_name(target);
    uint64_t seed = uint64_t(GetCurrentProcessId()) << 32 ^ GetTickCount() ^
                    uint64_t(reinterpret_cast<uintptr_t>(&name));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = name;
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t x = seed >> 16;
        for (size_t i = path.size() - 6; i < path.size(); ++i, x /= 36) path[i] = DIGITS[x % 36];
        HANDLE h;
        {
            const temp_held held;
            if (ending) {
                *error = -int(ERROR_OPERATION_ABORTED);
                return INVALID_HANDLE_VALUE;
            }
            h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                temp_path = path;
                temp_live = true;
                return h;
            }
            *error = last_error();
        }
        if (*error != -int(ERROR_FILE_EXISTS) && *error != -int(ERROR_ALREADY_EXISTS)) break;
    }
    return INVALID_HANDLE_VALUE;
}

HANDLE open_for_writing(const std::wstring &name) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Writes to the handle h as it is; `own`: h was opened for this, and is
// closed at the end.
bool direct_sink(const char *shown, HANDLE h, bool own, sink &out) {
    if (own) {
        out.fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (out.fd < 0) {
            CloseHandle(h);
            say("cannot open '%s': %s", shown, std::strerror(errno));
            return false;
        }
    }
    out.own_fd = own;
    file_facts f;
    if (regular_file(h, &f) && f.identified) {
        out.known = true;
        out.dev = f.dev;
        out.ino = f.ino;
    }
    return true;
}

} // namespace

bool guard_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        const intptr_t h = _get_osfhandle(fd);
        if (h == -1 || h == -2 || h == 0) {
            // Started without this handle (as from a program with no console).
            const int n = _open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
            if (n < 0) return false;
            if (n != fd) {
                if (_dup2(n, fd) != 0) return false;
                _close(n);
            }
            if (fd == 0) stdin_closed = true;
        }
        _setmode(fd, _O_BINARY);
    }
    // The progress line erases itself with an ANSI sequence.
    DWORD mode;
    const HANDLE err = handle_of(2);
    if (GetConsoleMode(err, &mode)) SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

bool open_source(const char *arg, source &s) {
    const bool is_stdin = std::strcmp(arg, "-") == 0;
    s.name = shown_name(arg, 2);
    if (is_stdin && stdin_closed) {
        say("cannot read '%s': standard input is closed", s.name.c_str());
        return false;
    }
    HANDLE h;
    if (is_stdin) {
        s.fd = 0;
        h = handle_of(0);
    } else {
        const std::wstring name = widen(arg);
        h = CreateFileW(name.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            int error = last_error();
            const DWORD a = GetFileAttributesW(name.c_str());
            if (error == -int(ERROR_ACCESS_DENIED) && a != INVALID_FILE_ATTRIBUTES &&
                (a & FILE_ATTRIBUTE_DIRECTORY))
                error = EISDIR;
            say("cannot open '%s': %s", s.name.c_str(), error_text(error).c_str());
            return false;
        }
        s.fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
        if (s.fd < 0) {
            CloseHandle(h);
            say("cannot open '%s': %s", s.name.c_str(), std::strerror(errno));
            return false;
        }
    }
    file_facts f;
    if (regular_file(h, &f)) {
        s.size = f.size;
        s.dev = f.dev;
        s.ino = f.ino;
    }
    return true;
}

void close_source(source &s) {
    if (s.fd > 0) _close(s.fd);
    s.fd = -1;
}

// Older consoles fail on reads and writes much over 64 KiB.
constexpr size_t CONSOLE_MOST = 32 * 1024;

ssize_t read_block(const source &s, uint8_t *buf, size_t n, int *error) {
    const HANDLE h = handle_of(s.fd);
    if (n > CONSOLE_MOST && GetFileType(h) == FILE_TYPE_CHAR) n = CONSOLE_MOST;
    size_t got = 0;
    while (got < n) {
        DWORD r = 0;
        if (!ReadFile(h, buf + got, DWORD(n - got), &r, nullptr)) {
            const DWORD e = GetLastError();
            // The writer of a pipe closed its end.
            if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
            *error = -int(e);
            return -1;
        }
        if (r == 0) break;
        got += r;
        // A pipe or console delivers what it has; do not wait for a full block.
        if (s.size < 0) break;
    }
    return ssize_t(got);
}

ssize_t read_at(const source &s, uint8_t *buf, size_t n, uint64_t offset, int64_t start,
                int *error) {
    if (s.size < 0) return read_block(s, buf, n, error);
    // Moves the file pointer too; the pipeline sets it at the end.
    const uint64_t at = uint64_t(start) + offset;
    OVERLAPPED o = {};
    o.Offset = DWORD(at);
    o.OffsetHigh = DWORD(at >> 32);
    DWORD r = 0;
    if (!ReadFile(handle_of(s.fd), buf, DWORD(n), &r, &o)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        *error = last_error();
        return -1;
    }
    return ssize_t(r);
}

int64_t tell(const source &s) {
    LARGE_INTEGER zero = {}, at;
    return SetFilePointerEx(handle_of(s.fd), zero, &at, FILE_CURRENT) ? int64_t(at.QuadPart) : -1;
}

void seek(const source &s, int64_t pos) {
    LARGE_INTEGER to;
    to.QuadPart = pos;
    SetFilePointerEx(handle_of(s.fd), to, nullptr, FILE_BEGIN);
}

bool input_ready(const source &s) {
    const HANDLE h = handle_of(s.fd);
    if (GetFileType(h) != FILE_TYPE_PIPE) return false; // a console waits for a whole line
    DWORD avail = 0;
    // A pipe whose writer is gone gives its end at once.
    return !PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0;
}

void report_read_error(const source &s, int error) {
    say("cannot read '%s': %s", s.name.c_str(), error_text(error).c_str());
}

int write_all(int fd, const uint8_t *p, size_t n) {
    const HANDLE h = handle_of(fd);
    const size_t most = GetFileType(h) == FILE_TYPE_CHAR ? CONSOLE_MOST : size_t(1) << 30;
    while (n) {
        DWORD w = 0;
        if (!WriteFile(h, p, DWORD(n < most ? n : most), &w, nullptr)) return last_error();
        if (w == 0) return -int(ERROR_WRITE_FAULT);
        p += w;
        n -= w;
    }
    return 0;
}

void report_write_error(sink &out, int error) {
    say("write error on %s: %s", out.shown.c_str(), error_text(error).c_str());
    out.failed = true;
}

bool open_sink(const char *path, sink &out) {
    if (!path) return direct_sink("standard output", handle_of(1), false, out);
    const std::string shown = shown_name(path, 2);
    out.shown = "'" + shown + "'";
    const std::wstring name = widen(path);
    const DWORD any = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Opened to be looked at, folders too; a link is followed.
    HANDLE h = CreateFileW(name.c_str(), 0, any, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    const bool exists = h != INVALID_HANDLE_VALUE;
    if (!exists) {
        const int error = last_error();
        const DWORD a = GetFileAttributesW(name.c_str());
        const bool missing =
            error == -int(ERROR_FILE_NOT_FOUND) || error == -int(ERROR_PATH_NOT_FOUND);
        if (missing && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
            say("not writing through dangling symbolic link '%s'", shown.c_str());
            return false;
        }
        if (!missing) {
            // A device that must be opened for writing to be opened at all.
            const HANDLE d = open_for_writing(name);
            if (d != INVALID_HANDLE_VALUE && GetFileType(d) != FILE_TYPE_DISK)
                return direct_sink(shown.c_str(), d, true, out);
            if (d != INVALID_HANDLE_VALUE) CloseHandle(d);
            say("cannot write '%s': %s", shown.c_str(), error_text(error).c_str());
            return false;
        }
    }
    std::wstring target = name;
    if (exists) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(h) != FILE_TYPE_DISK) {
            // A device or a pipe is written to as it is.
            CloseHandle(h);
            const HANDLE d = open_for_writing(name);
            if (d == INVALID_HANDLE_VALUE) {
                say("cannot open '%s': %s", shown.c_str(), error_text(last_error()).c_str());
                return false;
            }
            return direct_sink(shown.c_str(), d, true, out);
        }
        if (!GetFileInformationByHandle(h, &info)) {
            const int error = last_error();
            CloseHandle(h);
            say("cannot write '%s': %s", shown.c_str(), error_text(error).c_str());
            return false;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CloseHandle(h);
            say("cannot open '%s': %s", shown.c_str(), std::strerror(EISDIR));
            return false;
        }
        const uint64_t dev = info.dwVolumeSerialNumber,
                       ino = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        file_facts so;
        if (regular_file(handle_of(1), &so) && so.identified && so.dev == dev && so.ino == ino) {
            CloseHandle(h);
            HANDLE dup;
            if (!DuplicateHandle(GetCurrentProcess(), handle_of(1), GetCurrentProcess(), &dup, 0,
                                 FALSE, DUPLICATE_SAME_ACCESS)) {
                say("cannot write '%s': %s", shown.c_str(), error_text(last_error()).c_str());
                return false;
            }
            return direct_sink(shown.c_str(), dup, true, out);
        }
        if (info.nNumberOfLinks > 1) {
            CloseHandle(h);
            say("cannot replace '%s': it has %lu hard links, which replacing it would split",
                shown.c_str(), static_cast<unsigned long>(info.nNumberOfLinks));
            return false;
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ||
            GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Replace the file a symbolic link points to, not the link.
            wchar_t real[32768];
            const DWORD n = GetFinalPathNameByHandleW(h, real, sizeof real / sizeof real[0], 0);
            if (n == 0 || n >= sizeof real / sizeof real[0]) {
                const int error = last_error();
                CloseHandle(h);
                say("cannot write '%s': %s", shown.c_str(), error_text(error).c_str());
                return false;
            }
            target.assign(real, n);
        }
        CloseHandle(h);
        out.known = true;
        out.dev = dev;
        out.ino = ino;
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
    target_path = target;
    int error = 0;
    const HANDLE t = create_temp(target, &error);
    if (t == INVALID_HANDLE_VALUE) {
        say("cannot create a file beside '%s': %s", shown.c_str(), error_text(error).c_str());
        return false;
    }
    out.fd = _open_osfhandle(reinterpret_cast<intptr_t>(t), _O_WRONLY | _O_BINARY);
    if (out.fd < 0) {
        CloseHandle(t);
        const temp_held held;
        DeleteFileW(temp_path.c_str());
        temp_live = false;
        say("cannot create a file beside '%s': %s", shown.c_str(), std::strerror(errno));
        return false;
    }
    out.own_fd = true;
    out.target = path;
    hold_messages();
    return true;
}

status close_sink(sink &out, bool keep) {
    if (!out.replaces()) {
        if (out.own_fd) _close(out.fd);
        return OK;
    }
    // On the disk before the name is: a crash after the replacement must
    // not leave an empty or partial file in place of the old one.
    if (keep && !out.failed && !FlushFileBuffers(handle_of(out.fd)))
        report_write_error(out, last_error());
    if (_close(out.fd) != 0 && !out.failed) report_write_error(out, errno);
    status st = out.failed ? FAILED : OK;
    if (keep && !out.failed) {
        int error = 0;
        {
            const temp_held held;
            const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
            // ReplaceFileW keeps the old file's attributes, security and
            // streams.  Where it cannot be used (some file systems), or
            // when it removed the old file but could not put the new one
            // in its place, a plain move does.
            if (ending)
                error = -int(ERROR_OPERATION_ABORTED);
            else if (out.known &&
                     ReplaceFileW(target_path.c_str(), temp_path.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                  nullptr, nullptr))
                temp_live = false;
            else if (MoveFileExW(temp_path.c_str(), target_path.c_str(), flags))
                temp_live = false;
            else
                error = last_error();
        }
        if (!error) {
            release_messages();
            return st;
        }
        say("cannot replace %s: %s", out.shown.c_str(), error_text(error).c_str());
        st = FAILED;
    }
    {
        const temp_held held;
        if (temp_live) DeleteFileW(temp_path.c_str());
        temp_live = false;
    }
    say("%s %s", out.shown.c_str(), out.known ? "left as it was" : "not written");
    release_messages();
    return st;
}

std::vector<std::string> utf8_arguments(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    args.reserve(size_t(argc));
    for (int i = 0; i < argc; ++i) {
        std::string a;
        for (const wchar_t *p = argv[i]; *p; ++p) {
            uint32_t c = uint16_t(*p);
            if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(*++p) - 0xDC00);
            if (c < 0x80) {
                a += char(c);
            } else if (c < 0x800) {
                a += char(0xC0 | c >> 6);
                a += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                a += char(0xE0 | c >> 12);
                a += char(0x80 | (c >> 6 & 0x3F));
                a += char(0x80 | (c & 0x3F));
            } else {
                a += char(0xF0 | c >> 18);
                a += char(0x80 | (c >> 12 & 0x3F));
                a += char(0x80 | (c >> 6 & 0x3F));
                a += char(0x80 | (c & 0x3F));
            }
        }
        args.push_back(std::move(a));
    }
    return args;
}

std::string shown_name(const char *name, int fd) {
    bool ascii = true;
    for (const char *p = name; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
    if (ascii) return name;
    // A lone surrogate shows as U+FFFD in UTF-8.
    std::string s = narrow(widen(name), is_console(handle_of(fd)) ? GetConsoleOutputCP() : CP_UTF8);
    return s.empty() ? std::string(name) : s;
}
