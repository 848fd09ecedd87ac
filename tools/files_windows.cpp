// The files of a run on Windows: the standard descriptors, sources and
// writes.  Descriptors are the C runtime's, but every read, write and seek
// goes to the system handle behind them, so that nothing is translated (no
// CRLF, no Ctrl-Z as an end) and offsets are 64 bits.  Names are in
// names_windows.cpp, the -o file that is replaced in replace_windows.cpp.
#include "files_windows.h"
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

using namespace win;

namespace {

bool stdin_closed = false;

} // namespace

namespace win {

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

} // namespace win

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
