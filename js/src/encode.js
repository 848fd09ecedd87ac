// encode() of the package's API (createZuv's, core.js): a string into
// an encoding, through the module's UTF-16 input into Shift_JIS and EUC-JP
// and its UTF-8 input into the rest.
function createEncode(z) {
  const { memory, heap, malloc, free, OPT, putOptions, readReport, convertRaw, copyIn, namePointer, nameArg } = z;
  const { concat, Converter, nodeBuffer } = z;
  const E_UNMAPPED = -4;
  const STREAM_END_ASCII = 0x4;
  const utf8Decoder = new TextDecoder("utf-8");
  const utf8Encoder = new TextEncoder();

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

  // encode(): the string's UTF-16 (into Shift_JIS and EUC-JP) or UTF-8
  // (into the rest) to the encoding, whole: named exactly, its NULs are
  // characters, and UTF-16 has one byte order mark.  JIS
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
    const r = kind.utf16 ? encodeUtf16(text, toP) : null;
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

  return { encode };
}
