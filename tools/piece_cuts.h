// Where a large file is cut into pieces for -j, at line ends, and how the
// pieces are read: with pread(), never mapped, so that a file cut short
// while it is read gives a short read, not a fault.
#pragma once

#include <cstdint>
#include <vector>

// A text of n bytes from `start` in the file fd: n as the file was when
// its run began.
struct text_file {
    int fd = -1;
    int64_t start = 0;
    uint64_t n = 0;
};

// Reads text[at, at + len) into buf, which has room for one byte more:
// false when the file no longer holds all of it, or has grown past n when
// it reaches there (one thread then goes on from a piece's start, and
// reads what the file holds, as it would have alone), or on an error.
bool read_text(const text_file &t, uint8_t *buf, uint64_t at, uint64_t len);

// How far a piece of `size` may run on for a line end.
uint64_t max_piece(uint64_t size);

// Where the pieces of text[from, n) begin, and where the last one ends: at
// n, or earlier where no cut was to be had (a line longer than max_piece
// allows, a short read), for one thread to go on from.
std::vector<uint64_t> cuts(const text_file &t, uint64_t from, uint64_t size);
