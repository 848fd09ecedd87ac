// The in-memory functions: options, reports, strict errors and their
// offsets, NUL characters, bad arguments, and the two module forms.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { readFileSync } from "node:fs";
import path from "node:path";
import { dist, equalBytes, hex, native, zuv, zuvCjs } from "./helpers.mjs";

const b = (s) => new Uint8Array(Buffer.from(s, "latin1"));
const sjis = (s) => zuv.encode(s, "SJIS");

describe("options and reports", () => {
  test("errors: each mode as the command's --replace", () => {
    const text = new TextEncoder().encode("a\u{1F600}b\u4E02c"); // no form in Shift_JIS
    for (const [mode, flag] of [["replace", "geta"], ["geta", "geta"], ["question", "question"], ["ncr", "ncr"], ["ignore", "drop"]]) {
      const want = native(["-f", "UTF-8", "-t", "SJIS", `--replace=${flag}`], text).out;
      assert.equal(hex(zuv.convert(text, "SJIS", "UTF-8", { errors: mode })), hex(want), mode);
    }
  });

  test("convertResult() reports what was replaced and where", () => {
    const r = zuv.convertResult(b("ab\x82\xa0cd\x82\n"), "UTF-8", "Shift_JIS");
    assert.equal(r.encoding, "SHIFT_JIS");
    assert.equal(r.code, zuv.CODE_SJIS);
    assert.equal(r.replaced, 1);
    assert.equal(r.firstReplaced, 6);
    assert.equal(r.stopped, false);
    assert.equal(new TextDecoder().decode(r.output), "abあcd\uFFFD\n");
  });

  test("profile: WHATWG against plain JIS X 0208", () => {
    const wave = sjis("\uFF5E"); // the fullwidth tilde of CP932, the wave dash of JIS
    assert.equal(zuv.decode(wave), "\uFF5E");
    assert.equal(zuv.decode(wave, "AUTO", { profile: "jis" }), "\u301C");
  });

  test("detection options: extended, noKana, detectUtf8", () => {
    const utf8 = new TextEncoder().encode("日本語");
    assert.equal(zuv.detect(utf8), "UTF-8");
    assert.notEqual(zuv.detect(utf8, { detectUtf8: false }), "UTF-8");
    const kana = b("\xb1\xb2\xb3\xb4\xb5\n"); // half-width kana in Shift_JIS, or EUC-JP pairs
    const dec = b("\xb4\x41\xbb\x7a\n"); // without kana, pairs with a 7-bit trail: DEC
    for (const text of [kana, dec])
      for (const [opts, args] of [[{}, []], [{ noKana: true }, ["-k"]], [{ extended: false }, ["-X"]], [{ noKana: true, extended: false }, ["-k", "-X"]]]) {
        const want = new TextDecoder().decode(native(["-c", ...args], text).out).split(": ")[1].split(" (")[0].trim();
        assert.equal(zuv.detect(text, opts), want, `${hex(text)} ${JSON.stringify(opts)}`);
      }
    assert.notEqual(zuv.detect(kana), zuv.detect(kana, { noKana: true }));
    assert.equal(zuv.detect(dec, { noKana: true }), "DEC");
    assert.notEqual(zuv.detect(dec, { noKana: true, extended: false }), "DEC");
  });

  test("names() is the library's table", () => {
    const names = zuv.names().map((n) => n.name);
    for (const n of ["AUTO", "EUC", "SJIS", "JIS8", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8"]) assert.ok(names.includes(n), n);
    assert.equal(zuv.names().find((n) => n.name === "AUTO").output, false);
    assert.equal(zuv.standardName(zuv.CODE_JIS8), "ISO-2022-JP-JIS8");
    assert.equal(zuv.codeName(zuv.CODE_SJIS), "SJIS");
  });
});

test("a strict error says what stopped it, as the Python package does", () => {
  assert.throws(() => zuv.convert(b("ab\x82\xa0\x82\n"), "UTF-8", "Shift_JIS", { errors: "strict" }), (e) => e.kind === "invalid" && /^zuv: invalid SHIFT_JIS sequence at byte 4$/.test(e.message));
  assert.throws(() => zuv.convert(new TextEncoder().encode("x\u{1F600}"), "EUC", "UTF-8", { errors: "strict" }), (e) => e.kind === "unmappable" && /^zuv: a character that cannot be written in EUC at byte 1$/.test(e.message));
  assert.equal(zuv.convertResult(new TextEncoder().encode("x\u{1F600}\u{1F601}"), "EUC", "UTF-8").firstKind, 2);
});

describe("strict errors carry the offset", () => {
  const cases = [
    ["decode: invalid pair", () => zuv.decode(b("ab\x82\xa0\x82"), "Shift_JIS"), "offset", 4, 1],
    ["decode: a lead and a bad trail", () => zuv.decode(b("ab\xa4\xa2\xa4\x21\n"), "EUC-JP"), "offset", 4, 1],
    ["decode: 0xFF", () => zuv.decode(b("abc\xffd"), "EUC-JP"), "offset", 3, 1],
    ["decode: after a NUL", () => zuv.decode(b("\x82\xa0\x00x\x82\n"), "Shift_JIS"), "offset", 4],
    ["convert: strict", () => zuv.convert(b("ab\x82\xa0\x82"), "UTF-8", "Shift_JIS", { errors: "strict" }), "offset", 4],
    ["convert: no form in the output", () => zuv.convert(new TextEncoder().encode("x\u{1F600}"), "EUC", "UTF-8", { errors: "strict" }), "offset", 1, 4],
    ["encode: no form", () => zuv.encode("ab\u{1F600}c", "SJIS"), "index", 2],
    ["encode: after a NUL", () => zuv.encode("日\0本\u{1F600}", "EUC"), "index", 3],
    ["encode: to JIS", () => zuv.encode("かな\u{1F600}", "ISO-2022-JP"), "index", 2],
    ["encode: lone surrogate", () => zuv.encode("ab\uD800c", "SJIS"), "index", 2],
    ["encode: after a byte order mark", () => zuv.encode("\uFEFFa\u{1F600}", "Shift_JIS"), "index", 2],
  ];
  for (const [what, fn, key, at, length] of cases)
    test(what, () =>
      assert.throws(fn, (e) => {
        assert.ok(e instanceof RangeError);
        assert.equal(e[key], at);
        assert.match(e.message, new RegExp(`\\b${at}\\b`));
        if (length !== undefined) assert.equal(e.length, length);
        return true;
      }),
    );
});

describe("NUL characters and the end of a text", () => {
  test("decode() and encode() keep NULs; convert() ends the text there", () => {
    const text = "日本\0語\0";
    for (const enc of ["EUC", "SJIS", "JISBB", "UTF-8"]) {
      const bytes = zuv.encode(text, enc);
      assert.equal(zuv.decode(bytes), text, enc);
    }
    assert.equal(zuv.decode(b("\x82\xa0\x00\x82\xa2")), "あ\0い");
    assert.equal(hex(zuv.convert(b("\x82\xa0\x00\x82\xa2"), "EUC")), "a4a2");
    // JIS output ends each piece in ASCII.
    assert.equal(hex(zuv.encode("日\0", "JISBB")), hex(Buffer.from("\x1b$BF|\x1b(B\x00", "latin1")));
  });

  test("encode() writes a lone surrogate as ?, beside the output's own replacements", () => {
    const cases = [
      ["SJIS", "a\uD800b\uDC00", "613f623f"],
      ["EUC-JP", "\uDBFF日", "3fc6fc"],
      ["Shift_JIS", "\u{1F600}\uD800", "81ac3f"],
      ["ISO-2022-JP", "x\uDC00", "783f"],
    ];
    for (const [enc, text, want] of cases) assert.equal(hex(zuv.encode(text, enc, { errors: "replace" })), want, enc);
  });

  test("encode() skips a byte order mark at the start of the text only", () => {
    for (const enc of ["SJIS", "EUC-JP", "ISO-2022-JP", "UTF-8"]) {
      assert.equal(hex(zuv.encode("\uFEFF日本", enc)), hex(zuv.encode("日本", enc)), enc);
      assert.equal(zuv.encode("\uFEFF", enc).length, 0, enc);
    }
    assert.equal(hex(zuv.encode("日\uFEFF", "SJIS", { errors: "replace" })), "93fa81ac");
  });

  test("empty input", () => {
    assert.equal(zuv.detect(new Uint8Array(0)), "ASCII");
    assert.equal(zuv.convert(new Uint8Array(0), "SJIS").length, 0);
    assert.equal(zuv.decode(new Uint8Array(0)), "");
    assert.equal(zuv.encode("", "EUC").length, 0);
  });

  test("any ArrayBuffer view is bytes", () => {
    const bytes = sjis("かな");
    const want = zuv.decode(bytes);
    assert.equal(zuv.decode(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)), want);
    assert.equal(zuv.decode(new DataView(bytes.buffer, bytes.byteOffset, bytes.length)), want);
    assert.equal(zuv.decode(Buffer.from(bytes)), want);
  });
});

describe("bad arguments", () => {
  const one = new Uint8Array([0x41]);
  const cases = [
    ["data not bytes", () => zuv.convert("abc", "SJIS"), TypeError, /data must be a Uint8Array/],
    ["data null", () => zuv.detect(null), TypeError, /not null/],
    ["to not a string", () => zuv.convert(one, 7), TypeError, /to must be a string/],
    ["unknown output lists the valid ones", () => zuv.convert(one, "SJIS2"), RangeError, /unknown output encoding name "SJIS2"; valid: EUC, SJIS.*Shift_JIS/],
    ["AUTO is no output", () => zuv.convert(one, "AUTO"), RangeError, /unknown output/],
    ["unknown input", () => zuv.decode(one, "latin1"), RangeError, /unknown input encoding name "latin1"/],
    ["a name with a NUL", () => zuv.decode(one, "SJIS\0"), RangeError, /unknown input/],
    ["unknown option", () => zuv.convert(one, "SJIS", "AUTO", { no_kana: true }), TypeError, /no option "no_kana"; its options: .*noKana/],
    ["option of another function", () => zuv.detect(one, { errors: "strict" }), TypeError, /detect\(\) has no option "errors"/],
    ["flag not boolean", () => zuv.detect(one, { extended: 1 }), TypeError, /extended must be true or false/],
    ["bad errors", () => zuv.convert(one, "SJIS", "AUTO", { errors: "skip" }), RangeError, /errors must be one of "replace"/],
    ["decode takes no ncr", () => zuv.decode(one, "AUTO", { errors: "ncr" }), RangeError, /errors must be one of "strict", "replace"/],
    ["bad profile", () => zuv.decode(one, "AUTO", { profile: "cp932" }), RangeError, /profile must be one of "whatwg", "jis"/],
    ["options not an object", () => zuv.detect(one, "strict"), TypeError, /options must be an object/],
    ["text not a string", () => zuv.encode(one, "SJIS"), TypeError, /text must be a string/],
    ["encode without encoding", () => zuv.encode("x"), TypeError, /encoding must be a string/],
    ["Converter: bad name", () => new zuv.Converter("SJIS", "nope"), RangeError, /unknown input/],
    ["Converter: chunk not bytes", () => new zuv.Converter("SJIS").feed("x"), TypeError, /chunk must be/],
  ];
  for (const [what, fn, type, message] of cases) test(what, () => assert.throws(fn, (e) => e instanceof type && message.test(e.message)));
});

test("the CommonJS module is the ES module's API", () => {
  assert.deepEqual(Object.keys(zuvCjs).sort(), Object.keys(zuv).filter((k) => k !== "default").sort());
  const bytes = sjis("日本語、ｶﾅ");
  assert.ok(equalBytes(zuvCjs.convert(bytes, "JIS8BB"), zuv.convert(bytes, "JIS8BB")));
  assert.equal(zuvCjs.decode(bytes), zuv.decode(bytes));
});

test("the module exports the C interface, the allocator, strchrnul and memchr, nothing else", () => {
  const module = new WebAssembly.Module(readFileSync(path.join(dist, "zuv.wasm")));
  const others = WebAssembly.Module.exports(module)
    .map((e) => e.name)
    .filter((n) => !n.startsWith("ZUV_"))
    .sort();
  assert.deepEqual(others, ["_initialize", "free", "malloc", "memchr", "memory", "strchrnul"]);
  const imports = WebAssembly.Module.imports(module).map((i) => i.module);
  assert.deepEqual([...new Set(imports)], ["wasi_snapshot_preview1"]);
});
