// The package's API over the WebAssembly module's exports: the C interface
// of zuv.h (ZUV_ functions), malloc, free and strchrnul (and memchr, which
// the tests check).
// createZuv() makes it, with the argument checks of options.js, the
// streams of streams.js and encode() of encode.js; the loaders (load_esm.js,
// load_cjs.js) instantiate the module (wasi.js: its imports) and hand its
// exports here.  Names, options and defaults are the Python package's:
// detect(), convert(), decode(), encode(), a Converter for chunks, and
// streams over it.

function createZuv(X) {
  const E_SPACE = -2;
  const E_UNMAPPED = -4;
  const NAME_INPUT = 0x1;
  const NAME_OUTPUT = 0x2;
  const NAME_EXACT = 0x4;
  const NAME_OWN = 0x8;
  const REPLACED_UNMAPPABLE = 2;
  const NAME_PAIR = 0x10;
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
  const { encode } = createEncode({
    memory, heap, malloc, free, OPT, putOptions, readReport, convertRaw, copyIn, namePointer, nameArg,
    concat, Converter, nodeBuffer,
  });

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
