// The package's API over the WebAssembly module's exports: the C interface
// of zuv.h (ZUV_ functions), malloc and free.
// createZuv() is the whole of it; the loaders (load_esm.js, load_cjs.js)
// instantiate the module and hand its exports here.  Names, options and
// defaults are the Python package's: detect(), convert(), decode(),
// encode(), a Converter for chunks, and streams over it.

function createZuv(X) {
  const E_SPACE = -2;
  const E_UNMAPPED = -4;
  const E_NAME = -6;
  const NAME_INPUT = 0x1;
  const NAME_OUTPUT = 0x2;
  const NAME_EXACT = 0x4;
  const NAME_PAIR = 0x10;
  const STREAM_END_ASCII = 0x4;
  const CODE_ASCII = 0x000;
  const CODE_EUC = 0x010;
  const CODE_UNKNOWN = 0x100;
  const CODE_UTF8 = 0x200;
  const UNMAPPED = { replace: 0, geta: 0, question: 1, ncr: 2, xmlcharrefreplace: 2, strict: 3 };
  const PROFILES = { whatwg: 0, jis: 1 };
  // As the zuv command and the Python package: detection with the extended
  // codes, which reads real text best.
  const EXTENDED_DEFAULT = true;

  const memory = X.memory;
  let heapU8 = new Uint8Array(memory.buffer);
  let heapDV = new DataView(memory.buffer);
  // The views go stale when the module's memory grows.
  const heap = () => {
    if (heapU8.buffer !== memory.buffer) {
      heapU8 = new Uint8Array(memory.buffer);
      heapDV = new DataView(memory.buffer);
    }
    return heapU8;
  };
  const dv = () => (heap(), heapDV);

  const malloc = (n) => {
    // Addresses from 2 GiB up come back from the module as negative i32.
    const p = X.malloc(n > 0 ? n : 1) >>> 0;
    if (!p) throw new RangeError(`zuv: out of memory (${n} bytes asked)`);
    return p;
  };
  const free = (p) => X.free(p);

  // Fixed cells for the calls' structures.
  const OPT = malloc(24);
  const REPORT = malloc(48); // zuv_report_ex
  const INFO = malloc(72);
  const LEN = malloc(4);
  const USED = malloc(4);

  const utf8Decoder = new TextDecoder("utf-8");
  const utf8Encoder = new TextEncoder();
  const nodeBuffer = typeof Buffer === "function" && typeof Buffer.from === "function" ? Buffer : null;
  const utf16Decoder = nodeBuffer ? null : new TextDecoder("utf-16le");

  function cString(p) {
    const h = heap();
    let e = p;
    while (h[e]) e++;
    return utf8Decoder.decode(h.subarray(p, e));
  }

  // ---------------------------------------------------------------- names

  const table = [];
  for (let i = 0; ; i++) {
    const p = X.ZUV_name_at(i, LEN) >>> 0;
    if (!p) break;
    table.push({ name: cString(p), roles: dv().getUint32(LEN, true) });
  }
  const validNames = (output) => {
    const want = output ? NAME_OUTPUT : NAME_INPUT;
    const names = table.filter((t) => t.roles & want).map((t) => t.name);
    let s = names.join(", ") + " (letter case ignored";
    if (output) {
      const stems = table.filter((t) => t.roles & NAME_PAIR && t.roles & want).map((t) => t.name);
      if (stems.length) s += `; ${stems.join(", ")} may add a pair of sequence characters, as JISBB`;
    }
    return s + ")";
  };

  // Names checked and kept in the module's memory: at most the valid ones.
  const namePointers = new Map();
  function namePointer(name) {
    let p = namePointers.get(name);
    if (p === undefined) {
      const b = utf8Encoder.encode(name);
      p = malloc(b.length + 1);
      heap().set(b, p);
      heap()[p + b.length] = 0;
      namePointers.set(name, p);
    }
    return p;
  }
  function rolesOf(name) {
    if (typeof name !== "string" || name.includes("\0")) return 0;
    if (namePointers.has(name)) return X.ZUV_name_roles(namePointers.get(name));
    const b = utf8Encoder.encode(name);
    const p = malloc(b.length + 1);
    heap().set(b, p);
    heap()[p + b.length] = 0;
    const roles = X.ZUV_name_roles(p) >>> 0;
    free(p);
    return roles;
  }
  function nameArg(name, output, what) {
    if (typeof name !== "string")
      throw new TypeError(`zuv: ${what} must be a string, not ${typeName(name)}`);
    if (rolesOf(name) & (output ? NAME_OUTPUT : NAME_INPUT)) return namePointer(name);
    throw new RangeError(
      `zuv: unknown ${output ? "output" : "input"} encoding name ${JSON.stringify(name)}; ` +
        `valid: ${validNames(output)}`,
    );
  }
  const codeNames = new Map();
  function codeName(code, standard = true) {
    const key = code * 2 + (standard ? 1 : 0);
    if (!codeNames.has(key)) {
      const p = X.ZUV_code_name(code, standard ? 1 : 0) >>> 0;
      codeNames.set(key, p ? cString(p) : null);
    }
    return codeNames.get(key);
  }
  // The input name that reads on a text as `code` once it is known (a NUL
  // byte starts a new text for the library), else the name unchanged.
  function inputFor(code, name) {
    if (rolesOf(name) & NAME_EXACT) return name;
    if (code === CODE_ASCII || code === CODE_EUC || code === CODE_UNKNOWN) return name;
    return codeName(code, false) || name;
  }

  // ---------------------------------------------------------------- arguments

  function typeName(v) {
    if (v === null) return "null";
    if (typeof v === "object") return (v.constructor && v.constructor.name) || "object";
    return typeof v;
  }
  function bytesArg(data, what = "data") {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    throw new TypeError(
      `zuv: ${what} must be a Uint8Array, an ArrayBuffer or another ArrayBuffer view, not ${typeName(data)}`,
    );
  }
  const OPTION_KEYS = {
    convert: ["extended", "noKana", "substitute", "profile", "errors", "detectUtf8"],
    detect: ["extended", "noKana", "detectUtf8"],
    decode: ["extended", "noKana", "profile", "errors", "detectUtf8"],
    encode: ["substitute", "profile", "errors"],
  };
  const ERRORS_VALID = {
    convert: ["replace", "strict", "question", "ncr", "geta"],
    detect: [],
    decode: ["strict", "replace"],
    encode: ["strict", "replace", "question", "ncr"],
  };
  function flagArg(v, key, dflt) {
    if (v === undefined) return dflt ? 1 : 0;
    if (v === true || v === false) return v ? 1 : 0;
    throw new TypeError(`zuv: option ${key} must be true or false, not ${typeName(v)} ${String(v)}`);
  }
  function choiceArg(v, key, valid, dflt) {
    if (v === undefined) return dflt;
    if (typeof v !== "string") throw new TypeError(`zuv: option ${key} must be a string, not ${typeName(v)}`);
    if (!valid.includes(v))
      throw new RangeError(
        `zuv: option ${key} must be one of ${valid.map((s) => `"${s}"`).join(", ")}, not ${JSON.stringify(v)}`,
      );
    return v;
  }
  // The options of a call (use: convert, detect, decode, encode), checked,
  // as the zuv_options the library takes; written to OPT by putOptions.
  function optionsArg(options, use) {
    if (options === undefined || options === null) options = {};
    if (typeof options !== "object")
      throw new TypeError(`zuv: options must be an object, not ${typeName(options)}`);
    const keys = OPTION_KEYS[use];
    for (const k of Object.keys(options))
      if (!keys.includes(k) && options[k] !== undefined)
        throw new TypeError(`zuv: ${use}() has no option ${JSON.stringify(k)}; its options: ${keys.join(", ")}`);
    const errorsDefault = use === "convert" ? "replace" : "strict";
    const errors = choiceArg(options.errors, "errors", ERRORS_VALID[use], errorsDefault);
    return {
      extended: flagArg(options.extended, "extended", EXTENDED_DEFAULT),
      noKana: flagArg(options.noKana, "noKana", false),
      substitute: flagArg(options.substitute, "substitute", false),
      profile: PROFILES[choiceArg(options.profile, "profile", Object.keys(PROFILES), "whatwg")],
      unmapped: use === "detect" ? 0 : UNMAPPED[errors],
      detectUtf8: flagArg(options.detectUtf8, "detectUtf8", true),
    };
  }
  function putOptions(o, unmapped = o.unmapped) {
    const d = dv();
    d.setInt32(OPT, o.extended, true);
    d.setInt32(OPT + 4, o.noKana, true);
    d.setInt32(OPT + 8, o.substitute, true);
    d.setInt32(OPT + 12, o.profile, true);
    d.setInt32(OPT + 16, unmapped, true);
    d.setInt32(OPT + 20, o.detectUtf8, true);
    return OPT;
  }
  const u64 = (d, at) => Number(d.getBigUint64(at, true));
  // A zuv_report_ex to be filled: its size first.
  function report() {
    dv().setUint32(REPORT, 48, true);
    return REPORT;
  }
  function readReport() {
    const d = dv();
    return {
      replaced: u64(d, REPORT + 8),
      firstReplaced: u64(d, REPORT + 16),
      firstLength: u64(d, REPORT + 24),
      stopped: d.getInt32(REPORT + 32, true) !== 0,
      unwritable: u64(d, REPORT + 40),
    };
  }

  // A strict error: the offset and the length of the bytes that stopped it.
  function conversionError(message, offset, length, extra) {
    const e = new RangeError(`zuv: ${message} at byte ${offset}`);
    e.offset = offset;
    e.length = length;
    Object.assign(e, extra);
    return e;
  }

  // ---------------------------------------------------------------- in memory

  // The bytes copied into the module's memory; free the pointer after.
  function copyIn(bytes) {
    const p = malloc(bytes.length);
    heap().set(bytes, p);
    return p;
  }

  // ZUV_convert_ex of in[0, n) into a buffer sized for ordinary text first,
  // then, when that was short, for the length the library gave.
  function convertRaw(toP, inP, n, fromP) {
    let cap = n + (n >>> 1) + 32;
    for (;;) {
      const outP = malloc(cap + 1);
      const code = X.ZUV_convert_ex(outP, cap + 1, LEN, toP, inP, n, fromP, OPT, report());
      const len = dv().getUint32(LEN, true);
      if (code === E_SPACE) {
        free(outP);
        cap = Math.max(len, cap);
        continue;
      }
      return { outP, len, code };
    }
  }

  function detectCode(data, options) {
    const bytes = bytesArg(data);
    putOptions(optionsArg(options, "detect"));
    const p = copyIn(bytes);
    try {
      return X.ZUV_detect_opt(p, bytes.length, OPT);
    } finally {
      free(p);
    }
  }

  function detect(data, options) {
    return codeName(detectCode(data, options), true);
  }

  function convertResult(data, to, from = "AUTO", options) {
    const bytes = bytesArg(data);
    const toP = nameArg(to, true, "to");
    const fromP = nameArg(from, false, "from");
    putOptions(optionsArg(options, "convert"));
    const inP = copyIn(bytes);
    let r;
    try {
      r = convertRaw(toP, inP, bytes.length, fromP);
    } finally {
      free(inP);
    }
    const output = heap().slice(r.outP, r.outP + r.len);
    free(r.outP);
    const rep = readReport();
    if (r.code === E_UNMAPPED)
      throw conversionError("invalid input or a character without a form in the output", rep.firstReplaced, rep.firstLength, {
        output,
      });
    if (r.code < 0) throw new Error(`zuv: unexpected result ${r.code}`);
    return { output, code: r.code, encoding: codeName(r.code, true), ...rep };
  }

  function convert(data, to, from = "AUTO", options) {
    return convertResult(data, to, from, options).output;
  }

  // UTF-16 units in the module's memory as a string.
  function utf16String(p, bytes) {
    if (bytes === 0) return "";
    if (nodeBuffer) return nodeBuffer.from(memory.buffer, p, bytes).toString("utf16le");
    return utf16Decoder.decode(heap().subarray(p, p + bytes));
  }

  // Where the library's text ends in bytes[from, to): the first NUL or 0xFF
  // (Node's Buffer searches as memchr does, a typed array's indexOf a
  // byte at a time).
  function textEnd(bytes, from, to) {
    const b = nodeBuffer ? nodeBuffer.from(bytes.buffer, bytes.byteOffset, bytes.length) : bytes;
    let z = b.indexOf(0, from);
    if (z < 0 || z > to) z = to;
    const f = b.subarray(from, z).indexOf(0xff);
    return f < 0 ? z : from + f;
  }

  // decode(): the text to UTF-16, then a string.  The library ends a text at
  // a NUL or 0xFF byte, which a string keeps: the text is converted piece by
  // piece between them, each later piece in the reading the first settled
  // on.  A NUL is U+0000; 0xFF, invalid in every one of the encodings, is
  // an error (U+FFFD without errors "strict").
  function decode(data, encoding = "AUTO", options) {
    const bytes = bytesArg(data);
    let name = encoding;
    nameArg(name, false, "encoding");
    const o = optionsArg(options, "decode");
    const strict = o.unmapped === UNMAPPED.strict;
    putOptions(o);
    const n = bytes.length;
    // The copy ends in a NUL, so that strchrnul finds the end of each piece
    // (its first NUL or 0xFF) in one pass.
    const inP = malloc(n + 1);
    heap().set(bytes, inP);
    heap()[inP + n] = 0;
    const outP = malloc(2 * n + 16);
    const parts = [];
    try {
      for (let pos = 0; ; ) {
        const end = (X.strchrnul(inP + pos, 0xff) >>> 0) - inP;
        const code = X.ZUV_convert_utf16(outP, 2 * n + 16, LEN, inP + pos, end - pos, namePointer(name), OPT, report());
        if (code === E_UNMAPPED) {
          const rep = readReport();
          throw conversionError(`invalid or unmapped sequence in ${name} text`, pos + rep.firstReplaced, rep.firstLength, {
            encoding: name,
          });
        }
        if (code < 0) throw new Error(`zuv: unexpected result ${code}`);
        parts.push(utf16String(outP, dv().getUint32(LEN, true)));
        if (end === n) break;
        if (bytes[end] === 0) parts.push("\0");
        else if (strict) throw conversionError(`invalid byte 0xFF in ${name} text`, end, 1, { encoding: name });
        else parts.push("\uFFFD");
        pos = end + 1;
        name = inputFor(code, name);
      }
    } finally {
      free(outP);
      free(inP);
    }
    return parts.length === 1 ? parts[0] : parts.join("");
  }

  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const wellFormed =
    typeof "".isWellFormed === "function" ? (s) => s.isWellFormed() : (s) => s.search(loneSurrogate) < 0;

  // Whether the output shifts into its kanji set, as the JIS forms do (their
  // text must then end shifted back): the library's own answer, from how it
  // writes one kanji.
  const shifting = new Map();
  function shiftingOutput(toP) {
    if (!shifting.has(toP)) {
      const inP = copyIn(utf8Encoder.encode("\u4E9C"));
      const saved = heap().slice(OPT, OPT + 24);
      putOptions({ extended: 0, noKana: 0, substitute: 0, profile: 0, unmapped: 0, detectUtf8: 1 });
      const r = convertRaw(toP, inP, 3, namePointer("UTF-8"));
      const out = heap().subarray(r.outP, r.outP + r.len);
      shifting.set(toP, r.code >= 0 && (out.includes(0x1b) || out.includes(0x0e)));
      free(r.outP);
      free(inP);
      heap().set(saved, OPT);
    }
    return shifting.get(toP);
  }

  // encode(): the string's UTF-8 to the encoding, piece by piece between
  // NULs (kept).  JIS output goes through a stream that ends each piece in
  // ASCII, as ISO-2022-JP text must.  Errors "strict": a lone surrogate, or
  // a character without a form, is a RangeError with its index in the
  // string; otherwise a lone surrogate becomes "?".
  function encode(text, encoding, options) {
    if (typeof text !== "string") throw new TypeError(`zuv: text must be a string, not ${typeName(text)}`);
    const toP = nameArg(encoding, true, "encoding");
    const o = optionsArg(options, "encode");
    const strict = o.unmapped === UNMAPPED.strict;
    if (!wellFormed(text)) {
      if (strict) {
        loneSurrogate.lastIndex = 0;
        const at = text.search(loneSurrogate);
        const e = new RangeError(`zuv: lone surrogate at index ${at} has no form in ${encoding}`);
        e.index = at;
        throw e;
      }
      text = text.replace(loneSurrogate, "?");
    }
    const jis = shiftingOutput(toP);
    putOptions(o);
    const room = 3 * text.length;
    const inP = malloc(room);
    const { written: n } = utf8Encoder.encodeInto(text, heap().subarray(inP, inP + room));
    const pieces = [];
    let total = 0;
    try {
      const utf8 = namePointer("UTF-8");
      for (let pos = 0; ; ) {
        const z = X.memchr(inP + pos, 0, n - pos) >>> 0;
        const end = z ? z - inP : n;
        let out, code, first;
        if (jis) {
          const c = new Converter(null, null, o, { toP, fromP: utf8, flags: STREAM_END_ASCII });
          try {
            out = c._step(inP + pos, end - pos, false, true);
            out = concat([out, c._step(0, 0, true, true)]);
            code = c._stoppedAt < 0 ? 0 : E_UNMAPPED;
            first = c._stoppedAt;
          } finally {
            c.close();
          }
        } else {
          const r = convertRaw(toP, inP + pos, end - pos, utf8);
          out = heap().slice(r.outP, r.outP + r.len);
          free(r.outP);
          code = r.code;
          first = readReport().firstReplaced;
        }
        if (code === E_UNMAPPED) {
          const at = utf8Decoder.decode(heap().subarray(inP, inP + pos + first)).length;
          const cp = text.codePointAt(at);
          const e = new RangeError(
            `zuv: character U+${cp.toString(16).toUpperCase().padStart(4, "0")} at index ${at} has no form in ${encoding}`,
          );
          e.index = at;
          throw e;
        }
        pieces.push(out);
        total += out.length;
        if (end === n) break;
        pieces.push(new Uint8Array(1));
        total += 1;
        pos = end + 1;
      }
    } finally {
      free(inP);
    }
    return pieces.length === 1 ? pieces[0] : concat(pieces, total);
  }

  function concat(parts, total) {
    if (parts.length === 1) return parts[0];
    if (total === undefined) total = parts.reduce((s, p) => s + p.length, 0);
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  // ---------------------------------------------------------------- streams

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
  // the stream's UTF-8 detection).  Pieces between NUL and 0xFF bytes go
  // to streams of their own, as decode() converts them.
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
      const bytes = bytesArg(chunk, "chunk");
      const strict = this._o.unmapped === UNMAPPED.strict;
      let s = "";
      for (let pos = 0; pos < bytes.length; ) {
        const end = textEnd(bytes, pos, bytes.length);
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
        s += bytes[end] === 0 ? "\0" : "\uFFFD";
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

  /** The names the library takes: {name, input, output, exact, own}. */
  function names() {
    return table.map((t) => ({
      name: t.name,
      input: (t.roles & NAME_INPUT) !== 0,
      output: (t.roles & NAME_OUTPUT) !== 0,
      exact: (t.roles & NAME_EXACT) !== 0,
      own: (t.roles & 0x8) !== 0,
    }));
  }

  const CODES = {
    CODE_ASCII: 0x000,
    CODE_JIS: 0x002,
    CODE_EUC: 0x010,
    CODE_DEC: 0x020,
    CODE_SJIS: 0x040,
    CODE_JIS8: 0x080,
    CODE_UNKNOWN: 0x100,
    CODE_UTF8,
  };
  void E_NAME;

  return {
    ...CODES,
    EXTENDED_DEFAULT,
    detect,
    detectCode,
    convert,
    convertResult,
    decode,
    encode,
    names,
    codeName: (code) => codeName(code, false),
    standardName: (code) => codeName(code, true),
    Converter,
    Decoder,
    DecoderStream,
    ConvertStream,
  };
}

// WASI calls the C library may make: none is needed for what the package
// runs, so each says it failed (an environment is empty).
function wasiImports(getMemory) {
  const ERR_BADF = 8;
  return {
    wasi_snapshot_preview1: {
      environ_get: () => 0,
      environ_sizes_get: (count, size) => {
        const d = new DataView(getMemory().buffer);
        d.setUint32(count, 0, true);
        d.setUint32(size, 0, true);
        return 0;
      },
      fd_close: () => ERR_BADF,
      fd_seek: () => ERR_BADF,
      fd_write: () => ERR_BADF,
      proc_exit: (code) => {
        throw new Error(`zuv: the WebAssembly module stopped (${code})`);
      },
    },
  };
}
