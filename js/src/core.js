// The package's API over the WebAssembly module's exports: the C interface
// of zuv.h (ZUV_ functions), malloc, free and strchrnul.
// createZuv() makes it, with the argument checks of options.js and the
// streams of streams.js; the loaders (load_esm.js, load_cjs.js) instantiate
// the module (wasi.js: its imports) and hand its exports here.  Names,
// options and defaults are the Python package's: detect(), convert(),
// decode(), encode(), a Converter for chunks, and streams over it.

function createZuv(X) {
  const E_SPACE = -2;
  const E_UNMAPPED = -4;
  const NAME_INPUT = 0x1;
  const NAME_OUTPUT = 0x2;
  const NAME_EXACT = 0x4;
  const NAME_OWN = 0x8;
  const REPLACED_UNMAPPABLE = 2;
  const NAME_PAIR = 0x10;
  const STREAM_END_ASCII = 0x4;
  const CODE_ASCII = 0x000;
  const CODE_EUC = 0x010;
  const CODE_UNKNOWN = 0x100;
  const CODE_UTF8 = 0x200;
  const CODE_UTF16LE = 0x400;
  const CODE_UTF16BE = 0x800;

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
  const REPORT = malloc(56); // zuv_report_ex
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
    dv().setUint32(REPORT, 56, true);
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
      // ZUV_REPLACED_INVALID (1) or ZUV_REPLACED_UNMAPPABLE (2); 0 for none.
      firstKind: d.getInt32(REPORT + 48, true),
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

  let lastOptions = null; // convertResult's, for the message of its error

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
    putOptions((lastOptions = optionsArg(options, "convert")));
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
    if (r.code === E_UNMAPPED) throw stoppedError(bytes, to, from, rep, output);
    if (r.code < 0) throw new Error(`zuv: unexpected result ${r.code}`);
    return { output, code: r.code, encoding: codeName(r.code, true), ...rep };
  }

  // The error of a stopped conversion, as the Python package words it: a
  // character the output cannot hold, or an invalid sequence of the reading
  // the text takes with replacements.
  function stoppedError(bytes, to, from, rep, output) {
    const extra = { output, kind: rep.firstKind === REPLACED_UNMAPPABLE ? "unmappable" : "invalid" };
    if (rep.firstKind === REPLACED_UNMAPPABLE)
      return conversionError(`a character that cannot be written in ${to}`, rep.firstReplaced, rep.firstLength, extra);
    const o = { ...lastOptions, unmapped: UNMAPPED.replace };
    putOptions(o);
    const inP = copyIn(bytes);
    const r = convertRaw(namePointer(to), inP, bytes.length, namePointer(from));
    free(r.outP);
    free(inP);
    const named = r.code !== CODE_ASCII && r.code !== CODE_UNKNOWN && r.code >= 0;
    return conversionError(`invalid ${named ? codeName(r.code, true) : "input"} sequence`, rep.firstReplaced, rep.firstLength, extra);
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

  // Whether the library reads `bytes` named `name` whole, to in_len, as it
  // reads a text named exactly (a NUL a character, 0xFF invalid): the name
  // to read it by then, null when the text ends at its first NUL or 0xFF.
  // An own name or AUTO reads whole only what it takes for UTF-16 by a
  // byte order mark, which the library tells from the first two bytes (the
  // mark's first byte ends a text otherwise).  With final false, a text of
  // fewer bytes that may still be marked is undefined: not yet known.
  function wholeName(name, bytes, o, final = true) {
    if (rolesOf(name) & NAME_EXACT) return name;
    if (bytes.length < 2) return final || (bytes.length && bytes[0] !== 0xff && bytes[0] !== 0xfe) ? null : undefined;
    if (bytes[0] !== 0xff && bytes[0] !== 0xfe) return null;
    putOptions(o);
    const p = copyIn(bytes.subarray(0, 2));
    const r = convertRaw(namePointer("UTF-8"), p, 2, namePointer(name));
    free(r.outP);
    free(p);
    return r.code === CODE_UTF16LE || r.code === CODE_UTF16BE ? "UTF-16" : null;
  }

  // decode(): the text to UTF-16, then a string.  Where the library ends a
  // text at a NUL or 0xFF byte (AUTO and zuv's own names), which a string
  // keeps, the text is converted piece by piece between them, each later
  // piece in the reading the first settled on: a NUL is U+0000; 0xFF,
  // invalid in every one of those encodings, is an error (U+FFFD with
  // errors "replace", nothing with "ignore").  A text its name reads whole (wholeName) is one piece.
  function decode(data, encoding = "AUTO", options) {
    const bytes = bytesArg(data);
    nameArg(encoding, false, "encoding");
    const o = optionsArg(options, "decode");
    const strict = o.unmapped === UNMAPPED.strict;
    const whole = wholeName(encoding, bytes, o);
    let name = whole || encoding;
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
        const end = whole ? n : (X.strchrnul(inP + pos, 0xff) >>> 0) - inP;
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
        else if (o.unmapped !== UNMAPPED.ignore) parts.push("\uFFFD");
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

  // What encode() needs to know of an output, from how the library writes
  // one kanji: whether it shifts into its kanji set, as the JIS forms do
  // (their text must then end shifted back), and whether it writes the
  // kanji's two bytes of Shift_JIS or EUC-JP, the outputs into which the
  // library reads UTF-16 a run of units at a time (elsewhere UTF-8 input
  // is the faster).
  const outputs = new Map();
  function outputKind(toP) {
    if (!outputs.has(toP)) {
      const inP = copyIn(utf8Encoder.encode("\u4E9C"));
      const saved = heap().slice(OPT, OPT + 24);
      putOptions({ extended: 0, noKana: 0, substitute: 0, profile: 0, unmapped: 0, detectUtf8: 1 });
      const r = convertRaw(toP, inP, 3, namePointer("UTF-8"));
      const out = heap().subarray(r.outP, r.outP + r.len);
      const ok = r.code >= 0;
      const two = ok && out.length === 2 ? (out[0] << 8) | out[1] : 0;
      outputs.set(toP, {
        jis: ok && (out.includes(0x1b) || out.includes(0x0e)),
        utf16: two === 0x889f || two === 0xb0a1,
      });
      free(r.outP);
      free(inP);
      heap().set(saved, OPT);
    }
    return outputs.get(toP);
  }

  // The string's code units into the module's memory as UTF-16LE, from
  // unit `from` on: Node's Buffer copies them, elsewhere a loop.
  function utf16In(text, from) {
    const m = text.length - from;
    const p = malloc(2 * m);
    if (nodeBuffer) {
      nodeBuffer.from(memory.buffer, p, 2 * m).write(from ? text.slice(from) : text, "utf16le");
    } else {
      heap();
      const u = new Uint16Array(memory.buffer, p, m);
      for (let i = 0; i < m; i++) u[i] = text.charCodeAt(from + i);
    }
    return p;
  }

  // encode(): the string's UTF-8 to the encoding, whole: named "UTF-8",
  // its NULs are characters, and UTF-16 has one byte order mark.  JIS
  // output goes through a stream that ends the text in ASCII, as
  // ISO-2022-JP text must.  Errors "strict": a lone surrogate, or a
  // character without a form, is a RangeError with its index in the
  // string; otherwise a lone surrogate becomes "?".
  function encode(text, encoding, options) {
    if (typeof text !== "string") throw new TypeError(`zuv: text must be a string, not ${typeName(text)}`);
    const toP = nameArg(encoding, true, "encoding");
    const o = optionsArg(options, "encode");
    const strict = o.unmapped === UNMAPPED.strict;
    const kind = outputKind(toP);
    putOptions(o);
    // Into Shift_JIS or EUC-JP the text is converted before it is looked
    // at: a lone surrogate is a replacement or an error there, so a text
    // converted without either needs no look (a pass as long as the
    // conversion's), and one with either is well formed or taken again.
    let r = kind.utf16 ? encodeUtf16(text, toP) : null;
    if (r && ((r.code !== E_UNMAPPED && r.replaced === 0) || wellFormed(text))) return utf16Result(r, text, encoding);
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
    if (r) return utf16Result(encodeUtf16(text, toP), text, encoding);
    const room = 3 * text.length;
    const inP = malloc(room);
    const { written: n } = utf8Encoder.encodeInto(text, heap().subarray(inP, inP + room));
    try {
      const utf8 = namePointer("UTF-8");
      let out, code, first;
      if (kind.jis) {
        const c = new Converter(null, null, o, { toP, fromP: utf8, flags: STREAM_END_ASCII });
        try {
          out = c._step(inP, n, false, true);
          out = concat([out, c._step(0, 0, true, true)]);
          code = c._stoppedAt < 0 ? 0 : E_UNMAPPED;
          first = c._stoppedAt;
        } finally {
          c.close();
        }
      } else {
        const r = convertRaw(toP, inP, n, utf8);
        out = heap().slice(r.outP, r.outP + r.len);
        free(r.outP);
        code = r.code;
        first = readReport().firstReplaced;
      }
      if (code === E_UNMAPPED) throw noForm(text, utf8Decoder.decode(heap().subarray(inP, inP + first)).length, encoding);
      return out;
    } finally {
      free(inP);
    }
  }

  // encode() into Shift_JIS or EUC-JP: the string's UTF-16 as it is, but
  // for a byte order mark at its start, which UTF-8 input skips too.
  function encodeUtf16(text, toP) {
    const from = text.charCodeAt(0) === 0xfeff ? 1 : 0;
    const inP = utf16In(text, from);
    try {
      const r = convertRaw(toP, inP, 2 * (text.length - from), namePointer("UTF-16LE"));
      const out = heap().slice(r.outP, r.outP + r.len);
      free(r.outP);
      const rep = readReport();
      return { out, code: r.code, replaced: rep.replaced, at: from + rep.firstReplaced / 2 };
    } finally {
      free(inP);
    }
  }
  function utf16Result(r, text, encoding) {
    if (r.code === E_UNMAPPED) throw noForm(text, r.at, encoding);
    return r.out;
  }

  function noForm(text, at, encoding) {
    const cp = text.codePointAt(at);
    const e = new RangeError(
      `zuv: character U+${cp.toString(16).toUpperCase().padStart(4, "0")} at index ${at} has no form in ${encoding}`,
    );
    e.index = at;
    return e;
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

  const streams = createStreams({
    X, heap, dv, malloc, free, OPT, LEN, USED, INFO, putOptions, report, readReport, conversionError,
    namePointer, nameArg, inputFor, wholeName, codeName, concat, textEnd,
  });
  const { Converter } = streams;

  /** The names the library takes: {name, input, output, exact, own}. */
  function names() {
    return table.map((t) => ({
      name: t.name,
      input: (t.roles & NAME_INPUT) !== 0,
      output: (t.roles & NAME_OUTPUT) !== 0,
      exact: (t.roles & NAME_EXACT) !== 0,
      own: (t.roles & NAME_OWN) !== 0,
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
    CODE_UTF16LE,
    CODE_UTF16BE,
  };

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
    ...streams,
  };
}
