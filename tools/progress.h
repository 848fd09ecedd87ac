// Messages on standard error, and the progress line shown there on a
// terminal while a text is converted.
#pragma once

#include <cstdint>
#include <string>

struct progress {
    bool tty = false;   // standard error is a terminal
    bool shown = false; // a progress line is on the screen
    double start = 0, next = 0;

    void begin();
    // Called once per block: the clock is read only on a terminal.
    void tick(const std::string &name, uint64_t done, int64_t total);
    void clear();
};
extern progress meter;

// Prints "zuv: " and the message on standard error.
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints a line on standard error as it is.
void tell(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// While a temporary file waits to replace the -o file, messages are held
// back and printed after it has: a standard error that cannot be written
// to (SIGPIPE) then ends the run with the conversion in place, not lost.
void hold_messages();
void release_messages();
