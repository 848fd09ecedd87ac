// Pieces of one text converted apart: a settled stream's copy for a later
// piece, and the check that a piece began in the state the one before it
// ended in, which makes their outputs one stream's.
#include "stream.h"

#include "fit.h"
#include "stream_steps.h"

#include <cstdlib>
#include <new>

#include "zuv.h"

namespace zuv {

namespace {

carried carried_of(const conversion &c) {
    return {c.word,        c.decode_shift, c.exact,  c.out.out_state, c.out.pending_kana,
            c.exact_shift, c.decode,       c.replace};
}

// Settled for good and between lines: nothing held or measured, and every
// later line only decoded.  Only the reading of the functions with options
// (best fit), whose result is the whole text's word, not the last call's.
bool forkable(const stream &s) {
    const conversion &c = s.conv;
    if (s.check_only || s.ended || c.stopped || (s.finished && !s.piece)) return false;
    if (s.mode != line_mode::gather || s.len || c.held_len || !c.best_fit) return false;
    if (c.utf8_open || c.utf8_held || c.utf8_measure) return false;
    const detection d = detection_for(c.word);
    return !d.open && !d.tie && !fit_pending(c, c.word & CANDIDATES);
}

} // namespace

bool stream_fork(const stream &s, stream &piece, uint64_t at, bool last) {
    if (!forkable(s)) return false;
    uint8_t *buf = static_cast<uint8_t *>(std::malloc(stream_impl::BUF_SIZE));
    if (!buf) return false;
    piece = s;
    piece.buf = buf;
    piece.cap = stream_impl::BUF_SIZE;
    piece.len = piece.scanned = 0;
    piece.offset = piece.buf_at = piece.line_at = at;
    piece.finished = false;
    piece.result = 0;
    piece.piece = !last;
    piece.piece_at = at;
    conversion &c = piece.conv;
    c.held = nullptr;
    // The piece's own replacements, at text offsets.
    c.out.replaced = c.out.unwritable = 0;
    c.out.first_replaced = c.out.first_length = 0;
    c.out.first_unmappable = false;
    c.first_replaced = 0;
    piece.start = carried_of(c);
    return true;
}

bool stream_follows(const stream &prev, const stream &next) {
    if (prev.ended || prev.conv.stopped || prev.mode != line_mode::gather || prev.len) return false;
    return next.piece_at == prev.offset && next.start == carried_of(prev.conv);
}

} // namespace zuv

extern "C" {

ZUV_API zuv_stream *ZUV_CALL ZUV_stream_fork(const zuv_stream *s, unsigned long long at,
                                             unsigned flags) {
    if (!s) return nullptr;
    zuv_stream *z = new (std::nothrow) zuv_stream;
    if (!z) return nullptr;
    if (!zuv::stream_fork(s->s, z->s, at, (flags & ZUV_FORK_LAST) != 0)) {
        delete z;
        return nullptr;
    }
    return z;
}

ZUV_API int ZUV_CALL ZUV_stream_follows(const zuv_stream *prev, const zuv_stream *next) {
    return prev && next && zuv::stream_follows(prev->s, next->s) ? 1 : 0;
}

} // extern "C"
