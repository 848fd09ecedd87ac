// Names on Windows: they come from the wide command line, travel through the
// command in UTF-8, and go back to the wide system calls; messages show
// them as the stream they are written on takes them.
#include <string>
#include <vector>

#include "files.h"
#include "files_windows.h"

namespace {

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

} // namespace

namespace win {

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

} // namespace win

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
    std::string s =
        narrow(win::widen(name), is_console(win::handle_of(fd)) ? GetConsoleOutputCP() : CP_UTF8);
    return s.empty() ? std::string(name) : s;
}
