// One large file converted on several threads (-j): once the stream has
// settled the text's reading, the rest is cut at line ends into pieces that
// forks of the stream convert at once, written in order.
#pragma once

#include <cstdint>

#include "files.h"
#include "options.h"
#include "pipeline.h"
#include "zuv.h"

// The threads -j 0 (the default) stands for on this machine.
unsigned default_jobs();

enum class pieces_end {
    untaken, // nothing read or written: a pipe, a small file, one job, no map
    whole,   // the text is converted; r tells what it came to
    failed,  // a write failed, or memory (reported)
    rest,    // the text from the stream's offset on is left to one thread
};

// Converts the text of a regular file `src` on o.jobs threads, with `s`
// the stream convert_text opened for it, as far as the pieces can take it:
// a piece where the text stops, ends at a NUL or 0xFF, or loses characters
// that are to be told is left to the one-thread path, which tells of it.
// rest: *next is then the stream to go on with (null: `s` itself), and r
// holds what was replaced before it.  *upto: where the text was read to.
pieces_end convert_in_pieces(source &src, sink &out, const options &o, zuv_stream *s,
                             zuv_stream **next, report &r, uint64_t *upto);
