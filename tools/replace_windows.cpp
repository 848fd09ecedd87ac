// The -o file on Windows: the output goes to a temporary file beside it that
// replaces it at the end (keeping its attributes, security and streams), or
// straight to what it names when that is a device, a pipe or the file
// standard output already writes.  A console event that ends the run
// removes the temporary file first.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "files.h"
#include "files_windows.h"
#include "progress.h"

using namespace win;

namespace {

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

// An -o name that could not be opened to be looked at: a dangling link is
// refused, and a device that opens only for writing is written to.  Nothing
// when the file is just not there yet.
std::optional<bool> sink_for_missing(const std::wstring &name, const std::string &shown, int error,
                                     sink &out) {
    const DWORD a = GetFileAttributesW(name.c_str());
    const bool missing = error == -int(ERROR_FILE_NOT_FOUND) || error == -int(ERROR_PATH_NOT_FOUND);
    if (missing && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        say("not writing through dangling symbolic link '%s'", shown.c_str());
        return false;
    }
    if (missing) return std::nullopt;
    // A device that must be opened for writing to be opened at all.
    const HANDLE d = open_for_writing(name);
    if (d != INVALID_HANDLE_VALUE && GetFileType(d) != FILE_TYPE_DISK)
        return direct_sink(shown.c_str(), d, true, out);
    if (d != INVALID_HANDLE_VALUE) CloseHandle(d);
    say("cannot write '%s': %s", shown.c_str(), error_text(error).c_str());
    return false;
}

// An -o name opened as h (closed here) to be looked at: a device, a pipe or
// standard output's own file is written to as it is; a folder or a file of
// several hard links is refused.  Nothing when the file is to be replaced,
// `target` then the file a symbolic link points to.
std::optional<bool> sink_for_existing(HANDLE h, const std::wstring &name, const std::string &shown,
                                      sink &out, std::wstring &target) {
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
        if (!DuplicateHandle(GetCurrentProcess(), handle_of(1), GetCurrentProcess(), &dup, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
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
    return std::nullopt;
}

// Output through a temporary file beside `target`, which replaces it at
// the end.
bool sink_to_temp(const char *path, const std::string &shown, const std::wstring &target,
                  sink &out) {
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

} // namespace

bool open_sink(const char *path, sink &out) {
    if (!path) return direct_sink("standard output", handle_of(1), false, out);
    const std::string shown = shown_name(path, 2);
    out.shown = "'" + shown + "'";
    const std::wstring name = widen(path);
    const DWORD any = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Opened to be looked at, folders too; a link is followed.
    HANDLE h = CreateFileW(name.c_str(), 0, any, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::optional<bool> done = sink_for_missing(name, shown, last_error(), out);
        return done ? *done : sink_to_temp(path, shown, name, out);
    }
    std::wstring target = name;
    const std::optional<bool> done = sink_for_existing(h, name, shown, out, target);
    return done ? *done : sink_to_temp(path, shown, target, out);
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
