// The files a run reads and writes: the standard descriptors, sources, the
// sink, and the temporary file that replaces an -o file at the end.  POSIX
// in files.cpp, Windows in files_windows.cpp, names_windows.cpp and
// replace_windows.cpp; a descriptor is a C runtime one on both.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#ifdef _WIN32
#include <vector>
#endif

#include "options.h"

// Opens /dev/null on standard descriptors closed at start, so that no file
// the run opens takes their place: for reading on 1 and 2, so that output
// there fails as on a closed descriptor, and for writing on 0, which is
// remembered as closed.  False when that cannot be done.  On Windows, also
// puts the three in binary mode.
bool guard_standard_descriptors();

#ifdef _WIN32
// The arguments of the wide command line, as the rest of the command takes
// them: in UTF-8 (a lone surrogate, which a file name may hold, encoded as
// if it were a character, so that the name comes back whole).
std::vector<std::string> utf8_arguments(int argc, wchar_t **argv);
// A name from the command line as written on the descriptor fd: in the
// console's output code page when fd is a console, in UTF-8 otherwise.
std::string shown_name(const char *name, int fd);
#endif

struct source {
    int fd = -1;
    std::string name;  // as shown in messages
    int64_t size = -1; // bytes, when known: a regular file
    // The file's identity (device and inode, or volume and file index).
    uint64_t dev = 0, ino = 0;
};

// Opens a FILE argument, "-" being standard input; false when it cannot
// be opened (reported).
bool open_source(const char *arg, source &s);
void close_source(source &s);

// Reads up to n bytes; -1 on an error, its errno in *error.  Not reported
// here: the reader thread may not print.
// Errors are errno values, and on Windows also minus a system error code.
ssize_t read_block(const source &s, uint8_t *buf, size_t n, int *error);
void report_read_error(const source &s, int error);

// Reads up to n bytes at `offset` in a text that begins at `start` of the
// file: a regular file with a positioned read (the stream may ask for a
// long line again), anything else where it is, as read_block.
ssize_t read_at(const source &s, uint8_t *buf, size_t n, uint64_t offset, int64_t start,
                int *error);
// The position of a regular file's descriptor, and setting it.
int64_t tell(const source &s);
void seek(const source &s, int64_t pos);
// A read from a pipe or a terminal would not wait: input is there, or its
// end or an error.
bool input_ready(const source &s);

// Writes all n bytes; 0, or the error of the failed write.
int write_all(int fd, const uint8_t *p, size_t n);

// Where the output goes: written directly (standard output, a descriptor
// or a device named by -o), or to a temporary file beside the -o file that
// replaces it at the end.
struct sink {
    int fd = 1;
    bool own_fd = false; // fd is closed at the end
    std::string shown = "standard output";
    std::string target; // the file to replace, when writing to a temporary
    bool failed = false;
    // The regular file written directly, or the existing file to replace.
    bool known = false;
    uint64_t dev = 0, ino = 0;
#ifndef _WIN32
    // What the file to replace is given at the end (on Windows, the
    // replacement keeps its attributes and security).
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
#endif

    bool replaces() const {
        return !target.empty();
    }
    bool is(const source &s) const {
        return known && s.dev == dev && s.ino == ino;
    }
};

void report_write_error(sink &out, int error);
// Opens standard output, or the -o file `path`; false when it cannot be
// written (reported).
bool open_sink(const char *path, sink &out);
// Puts the temporary file in place when `keep`, otherwise removes it.
status close_sink(sink &out, bool keep);
