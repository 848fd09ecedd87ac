// The library's stream for JavaScript: a Converter of bytes in chunks, a
// Decoder of chunks to strings, and Web TransformStreams over them.  z: the
// internals of createZuv (core.js) they share.
function createStreams(z) {
  const { X, heap, dv, malloc, free, OPT, LEN, USED, INFO, putOptions, report, readReport, conversionError } = z;
  const { namePointer, nameArg, inputFor, wholeName, codeName, concat, textEnd } = z;
  const E_SPACE = -2;
  const E_UNMAPPED = -4;
  const u64 = (d, at) => Number(d.getBigUint64(at, true));

  const STREAM_MIN_ROOM = 11 * (8192 + 65536) + 16;
  const IN_CHUNK = 1 << 20;
  // A converter dropped without close() or finish() frees its stream later.
  const registry =
    typeof FinalizationRegistry === "function"
      ? new FinalizationRegistry((held) => {
          X.ZUV_stream_close(held.s);
          if (held.out) free(held.out);
          if (held.in) free(held.in);
        })
      : null;

  // The library's stream: a text in chunks of any size, the output exactly
  // that of convert() on the whole text (but for UTF-8 detection, which a
  // stream decides on the first 8 KiB of lines with 8-bit bytes).
  class Converter {
    constructor(to, from = "AUTO", options, internal) {
      const o = internal ? options : optionsArg(options, "convert");
      const toP = internal ? internal.toP : nameArg(to, true, "to");
      const fromP = internal ? internal.fromP : nameArg(from, false, "from");
      putOptions(o);
      const s = X.ZUV_stream_open_opt(toP, fromP, OPT, internal ? internal.flags : 0, 0) >>> 0;
      if (!s) throw new RangeError("zuv: the stream could not be opened (out of memory)");
      this._res = { s, out: 0, outSize: 0, in: 0, inSize: 0 };
      this._done = false;
      this._closed = false;
      this._code = null;
      this._stoppedAt = -1;
      this._stoppedLength = 0;
      if (registry) registry.register(this, this._res, this);
    }

    // Feeds p[0, n) of the module's memory (or ends the text), the output
    // as a Uint8Array; raw: errors are left to the caller (_stoppedAt).
    _step(p, n, end, raw) {
      const r = this._res;
      const parts = [];
      let total = 0;
      for (;;) {
        const room = end ? STREAM_MIN_ROOM : Math.max(X.ZUV_stream_room(r.s, n) >>> 0, STREAM_MIN_ROOM);
        if (r.outSize < room) {
          if (r.out) free(r.out);
          r.out = malloc(room);
          r.outSize = room;
        }
        const rc = end
          ? X.ZUV_stream_finish(r.s, r.out, r.outSize, LEN)
          : X.ZUV_stream_feed(r.s, p, n, USED, r.out, r.outSize, LEN);
        const len = dv().getUint32(LEN, true);
        if (len) {
          parts.push(heap().slice(r.out, r.out + len));
          total += len;
        }
        if (!end) {
          const used = dv().getUint32(USED, true);
          p += used;
          n -= used;
        }
        if (rc === E_SPACE) continue;
        X.ZUV_stream_report(r.s, report());
        const rep = readReport();
        if (rc === E_UNMAPPED || rep.stopped) {
          this._stoppedAt = rep.firstReplaced;
          this._stoppedLength = rep.firstLength;
        }
        if (end && rc >= 0) this._code = rc;
        break;
      }
      const out = parts.length === 0 ? new Uint8Array(0) : concat(parts, total);
      if (this._stoppedAt >= 0 && !raw)
        throw conversionError("invalid input or a character without a form in the output", this._stoppedAt, this._stoppedLength, {
          output: out,
        });
      return out;
    }

    _check() {
      if (this._closed) throw new TypeError("zuv: the converter is closed");
      if (this._done) throw new TypeError("zuv: feed() after finish()");
    }

    /** The output of the next chunk of the text. */
    feed(chunk) {
      this._check();
      return this._feed(bytesArg(chunk, "chunk"), false);
    }

    _feed(bytes, raw) {
      const r = this._res;
      const parts = [];
      for (let at = 0; at < bytes.length; at += IN_CHUNK) {
        const piece = bytes.subarray(at, Math.min(bytes.length, at + IN_CHUNK));
        if (r.inSize < piece.length) {
          if (r.in) free(r.in);
          r.inSize = Math.min(IN_CHUNK, Math.max(piece.length, 4096));
          r.in = malloc(r.inSize);
        }
        heap().set(piece, r.in);
        parts.push(this._step(r.in, piece.length, false, raw));
        if (this._stoppedAt >= 0) break;
      }
      return concat(parts.length ? parts : [new Uint8Array(0)]);
    }

    /** Ends the text: the rest of the output.  Frees the stream. */
    finish() {
      this._check();
      this._done = true;
      try {
        return this._step(0, 0, true, false);
      } finally {
        this.close();
      }
    }

    /** The result code once finished, else null. */
    get code() {
      return this._code;
    }

    /** The standard name of the encoding the text was taken to be in, once finished. */
    get encoding() {
      return this._code === null ? null : codeName(this._code, true);
    }

    /** Where the stream stands. */
    info() {
      if (this._closed) return this._info || null;
      X.ZUV_stream_info(this._res.s, INFO);
      const d = dv();
      return {
        offset: u64(d, INFO),
        endAt: u64(d, INFO + 8),
        decidedAt: u64(d, INFO + 16),
        ended: d.getInt32(INFO + 24, true) !== 0,
        decided: d.getInt32(INFO + 28, true) !== 0,
        replaced: u64(d, INFO + 40),
        firstReplaced: u64(d, INFO + 48),
        stopped: d.getInt32(INFO + 56, true) !== 0,
        unwritable: u64(d, INFO + 64),
      };
    }

    /** Frees the stream (finish() does); further calls fail. */
    close() {
      if (this._closed) return;
      this._info = this.info();
      this._closed = true;
      const r = this._res;
      if (registry) registry.unregister(this);
      X.ZUV_stream_close(r.s);
      if (r.out) free(r.out);
      if (r.in) free(r.in);
    }
  }

  // decode() in chunks: the same string however the text is split (but for
  // the stream's UTF-8 detection).  Where the library ends a text at NUL
  // and 0xFF, the pieces between them go to streams of their own, as
  // decode() converts them; a text its name reads whole (wholeName, told on
  // the first two bytes, which wait for each other) goes to one stream.
  class Decoder {
    constructor(encoding = "AUTO", options) {
      nameArg(encoding, false, "encoding");
      this._o = optionsArg(options, "decode");
      this._first = encoding;
      this.encoding = encoding;
      this._reset();
    }

    _reset() {
      if (this._c) this._c.close();
      this._c = null;
      this._name = this._first;
      this._whole = undefined; // not yet known
      this._held = new Uint8Array(0);
      this._text = new TextDecoder("utf-8");
      this._base = 0;
      this._fed = 0;
    }

    _stream() {
      if (!this._c)
        this._c = new Converter(null, null, this._o, {
          toP: namePointer("UTF-8"),
          fromP: namePointer(this._name),
          flags: 0,
        });
      return this._c;
    }

    _fail(at, length, what) {
      this._reset();
      throw conversionError(what, at, length, { encoding: this._first });
    }

    _run(c, fn) {
      const out = fn();
      if (c._stoppedAt >= 0) this._fail(this._base + c._stoppedAt, c._stoppedLength, `invalid or unmapped sequence in ${this._name} text`);
      return out;
    }

    /** The text of the next chunk; {stream: false} (the default) ends the text. */
    decode(chunk = new Uint8Array(0), { stream = false } = {}) {
      let bytes = bytesArg(chunk, "chunk");
      if (this._whole === undefined) {
        if (this._held.length) bytes = concat([this._held, bytes]);
        const w = wholeName(this._name, bytes, this._o, !stream);
        if (w === undefined) {
          this._held = bytes.slice();
          return "";
        }
        this._held = new Uint8Array(0);
        this._whole = w !== null;
        if (w) this._name = w;
      }
      const strict = this._o.unmapped === UNMAPPED.strict;
      let s = "";
      for (let pos = 0; pos < bytes.length; ) {
        const end = this._whole ? bytes.length : textEnd(bytes, pos, bytes.length);
        const c = this._stream();
        if (end > pos) s += this._text.decode(this._run(c, () => c._feed(bytes.subarray(pos, end), true)), { stream: true });
        this._fed += end - pos;
        if (end === bytes.length) break;
        const out = this._run(c, () => c._step(0, 0, true, true));
        s += this._text.decode(out);
        const code = c.code;
        c.close();
        this._c = null;
        if (bytes[end] !== 0 && strict) this._fail(this._fed, 1, `invalid byte 0xFF in ${this._name} text`);
        if (bytes[end] === 0) s += "\0";
        else if (this._o.unmapped !== UNMAPPED.ignore) s += "\uFFFD";
        this._name = inputFor(code, this._name);
        pos = end + 1;
        this._base = this._fed += 1;
      }
      if (!stream) {
        const c = this._stream();
        s += this._text.decode(this._run(c, () => c._step(0, 0, true, true)));
        this._reset();
      }
      return s;
    }
  }

  function needStreams() {
    if (typeof TransformStream !== "function")
      throw new TypeError("zuv: this platform has no TransformStream (the Web Streams API)");
  }

  /** Bytes to a string, as TextDecoderStream: {readable, writable}. */
  class DecoderStream {
    constructor(encoding = "AUTO", options) {
      needStreams();
      const d = new Decoder(encoding, options);
      this.encoding = encoding;
      const t = new TransformStream({
        transform(chunk, ctl) {
          const s = d.decode(chunk, { stream: true });
          if (s) ctl.enqueue(s);
        },
        flush(ctl) {
          const s = d.decode();
          if (s) ctl.enqueue(s);
        },
      });
      this.readable = t.readable;
      this.writable = t.writable;
    }
  }

  /** Bytes to bytes over the library's stream: {readable, writable}. */
  class ConvertStream {
    constructor(to, from = "AUTO", options) {
      needStreams();
      const c = new Converter(to, from, options);
      this.converter = c;
      const t = new TransformStream({
        transform(chunk, ctl) {
          const out = c.feed(chunk);
          if (out.length) ctl.enqueue(out);
        },
        flush(ctl) {
          const out = c.finish();
          if (out.length) ctl.enqueue(out);
        },
      });
      this.readable = t.readable;
      this.writable = t.writable;
    }
  }

  return { Converter, Decoder, DecoderStream, ConvertStream };
}
