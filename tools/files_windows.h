// What the Windows files of a run share: error codes and their messages,
// the system handle behind a descriptor, what is known of a regular file,
// and names from the command line as the wide system calls take them.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600 // SRW locks, GetFinalPathNameByHandleW
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace win {

// A message for an error of this file: an errno value, or minus a system
// error code.  The codes a user meets most read as on POSIX.
std::string error_text(int error);
// The calling thread's last system error, as error_text takes it.
int last_error();

HANDLE handle_of(int fd);

// What is known of a regular file.
struct file_facts {
    int64_t size = -1;
    bool identified = false; // dev and ino are known
    uint64_t dev = 0, ino = 0;
};

// False for anything but a regular file (a console, the NUL device, a
// pipe, a folder).  Some handles answer only the simpler queries (the
// standard handles under Wine): their file is then not identified.
bool regular_file(HANDLE h, file_facts *f);

// A name from the command line (utf8_arguments) as the system calls take
// it.  A surrogate encoded alone comes back alone; a byte that begins no
// sequence (there are none from the command line) is U+FFFD.
std::wstring widen(const char *s);

} // namespace win
