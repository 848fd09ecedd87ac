// UTF-16 and the end of a text: the UTF-16 names both ways against Node's
// TextDecoder and Buffer and against the command; a text named exactly
// read to its end (NUL a character, 0xFF an invalid sequence), AUTO and
// zuv's own names ending it at NUL and 0xFF; the streams at every split.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import vm from "node:vm";
import { Readable, Writable } from "node:stream";
import { pipeline } from "node:stream/promises";
import { describe, test } from "node:test";
import { dist, equalBytes, hex, native, zuv, zuvNode } from "./helpers.mjs";

const b = (s) => new Uint8Array(Buffer.from(s, "latin1"));
const u8 = (s) => new Uint8Array(Buffer.from(s, "hex"));
const cat = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));
const le = (s) => new Uint8Array(Buffer.from(s, "utf16le"));
const be = (s) => new Uint8Array(Buffer.from(s, "utf16le").swap16());
const utf8 = (s) => new TextEncoder().encode(s);
const MARK_LE = u8("fffe");
const MARK_BE = u8("feff");

// Node's reading of the bytes: "UTF-16" by its byte order mark (dropped),
// little-endian without one; the other two keep a mark as U+FEFF.
function nodeReads(name, bytes) {
  if (name === "UTF-16") {
    const big = bytes[0] === 0xfe && bytes[1] === 0xff;
    return new TextDecoder(big ? "utf-16be" : "utf-16le").decode(bytes);
  }
  return new TextDecoder(name === "UTF-16LE" ? "utf-16le" : "utf-16be", { ignoreBOM: true }).decode(bytes);
}
// The command's UTF-8 of the bytes, each invalid sequence U+FFFD.
const commandReads = (name, bytes) =>
  new TextDecoder("utf-8", { ignoreBOM: true }).decode(native(["-f", name, "-t", "UTF-8", "--replace=geta"], bytes).out);

describe("UTF-16 input", () => {
  const cases = [
    ["UTF-16LE", le("a\0\u{1F600}ｶ\n")],
    ["UTF-16LE", cat(MARK_LE, le("\u3042"), u8("ff000a00"))], // a mark kept, 0xFF and NUL data
    ["UTF-16BE", be("日本\u{1F600}\0")],
    ["UTF-16", cat(MARK_LE, le("aあ\u{20B9F}"))],
    ["UTF-16", cat(MARK_BE, be("aあ\u{20B9F}"))],
    ["UTF-16", le("no mark: little-endian")],
    ["UTF-16LE", u8("00d86100")], // an unpaired high surrogate
    ["UTF-16LE", u8("00d800d83dd800de")], // two highs, then a pair
    ["UTF-16LE", u8("610000dc6200")], // a lone low surrogate
    ["UTF-16LE", u8("610062")], // half a unit at the end
    ["UTF-16BE", u8("0061d83dde")], // a pair cut by the end
    ["UTF-16BE", u8("0061d83d")], // a high surrogate at the end
  ];
  for (const [name, bytes] of cases)
    test(`${name} ${hex(bytes)}`, () => {
      const want = nodeReads(name, bytes);
      assert.equal(commandReads(name, bytes), want);
      for (const n of [name, name.replace("-", "")]) {
        assert.equal(zuv.decode(bytes, n, { errors: "replace" }), want, n);
        assert.equal(hex(zuv.convert(bytes, "UTF-8", n)), hex(utf8(want)), n);
      }
      if (!want.includes("\uFFFD")) {
        assert.equal(zuv.decode(bytes, name), want);
        // (A string's leading U+FEFF goes, as UTF-8 input skips a mark.)
        if (name !== "UTF-16" && !want.startsWith("\uFEFF")) assert.equal(hex(zuv.encode(want, name)), hex(bytes));
      } else {
        assert.throws(() => zuv.decode(bytes, name), RangeError);
      }
    });

  test("a byte order mark makes AUTO and EUC read UTF-16, with detectUtf8", () => {
    const text = "a\0¥あｶ髙\u{1F600}\n";
    for (const [bytes, code] of [[cat(MARK_LE, le(text)), zuv.CODE_UTF16LE], [cat(MARK_BE, be(text)), zuv.CODE_UTF16BE]]) {
      assert.equal(zuv.detectCode(bytes), code);
      assert.equal(zuv.convertResult(bytes, "UTF-8").code, code);
      for (const name of ["AUTO", "EUC"]) {
        assert.equal(zuv.decode(bytes, name), text, name);
        assert.equal(commandReads(name, bytes), text, name);
      }
      // Without UTF detection, or by the other own names, the mark's first
      // byte ends the text.
      for (const [name, options] of [["AUTO", { detectUtf8: false }], ["SJIS", {}], ["JIS", {}]])
        assert.ok(zuv.decode(bytes, name, { ...options, errors: "replace" }).startsWith("\uFFFD"), name);
    }
  });
});

describe("UTF-16 output", () => {
  const text = "a\0¥‾あｶ髙\u{1F600}\n";
  const want = { "UTF-16LE": le(text), "UTF-16BE": be(text), "UTF-16": cat(MARK_LE, le(text)) };

  test("encode() writes as Buffer does, one byte order mark for UTF-16", () => {
    for (const [name, bytes] of Object.entries(want)) {
      assert.equal(hex(zuv.encode(text, name)), hex(bytes), name);
      assert.equal(hex(zuv.convert(utf8(text), name, "UTF-8")), hex(bytes), name);
      assert.equal(hex(native(["-f", "UTF-8", "-t", name], utf8(text)).out), hex(bytes), name);
    }
    assert.equal(zuv.encode("", "UTF-16").length, 0);
  });

  test("from a labelled Shift_JIS text, as the command writes it", () => {
    const sjis = zuv.encode("日本語\0ｶﾅ、二行目\n", "Shift_JIS");
    for (const name of Object.keys(want)) {
      const out = zuv.convert(sjis, name, "CP932");
      assert.equal(hex(out), hex(native(["-f", "CP932", "-t", name], sjis).out), name);
      assert.equal(zuv.decode(out, name), "日本語\0ｶﾅ、二行目\n", name);
    }
  });

  test("a Converter from UTF-8 writes one byte order mark at every split", () => {
    const bytes = utf8(text);
    for (let i = 0; i <= bytes.length; i++) {
      const c = new zuv.Converter("UTF-16", "UTF-8");
      const out = cat(c.feed(bytes.subarray(0, i)), c.feed(bytes.subarray(i)), c.finish());
      assert.equal(hex(out), hex(want["UTF-16"]), `split at ${i}`);
    }
  });
});

describe("where a text ends", () => {
  // By a label the text is read to its end, as the command reads it: NUL a
  // character, 0xFF an invalid sequence; zuv's own names and AUTO end it at
  // either, and decode() goes on after it (a NUL kept, 0xFF U+FFFD).
  const cases = [
    ["Shift_JIS", b("\x82\xa0\x00\x82\xa2"), "あ\0い"],
    ["CP932", b("\x82\xff\x41"), "\uFFFDA"], // a lead and 0xFF: one invalid sequence
    ["EUC-JP", b("\xa4\xa2\x00\xa4"), "あ\0\uFFFD"],
    ["ISO-2022-JP", b('\x1b$B$"\x00$$\x1b(B'), "あ\uFFFDい"], // a NUL in the kanji set is invalid
    ["UTF-8", b("a\x00\xe3\x81\x82\xff"), "a\0あ\uFFFD"],
  ];
  for (const [name, bytes, want] of cases)
    test(`named ${name}`, () => {
      assert.equal(commandReads(name, bytes), want);
      assert.equal(zuv.decode(bytes, name, { errors: "replace" }), want);
      assert.equal(hex(zuv.convert(bytes, "UTF-8", name)), hex(utf8(want)));
      const c = new zuv.Converter("UTF-8", name);
      assert.equal(hex(cat(c.feed(bytes.subarray(0, 3)), c.feed(bytes.subarray(3)), c.finish())), hex(utf8(want)));
      assert.equal(c.info().ended, false);
      const d = new zuv.Decoder(name, { errors: "replace" });
      assert.equal([...bytes].map((x) => d.decode(Uint8Array.of(x), { stream: true })).join("") + d.decode(), want);
    });

  test("named SJIS or AUTO, a NUL ends the text; decode() keeps it", () => {
    const bytes = b("\x82\xa0\x00\x82\xa2");
    for (const name of ["SJIS", "AUTO"]) {
      assert.equal(hex(zuv.convert(bytes, "EUC", name)), "a4a2", name);
      assert.equal(hex(native(["-f", name, "-t", "EUC"], bytes).out), "a4a2", name);
      const c = new zuv.Converter("EUC", name);
      c.feed(bytes);
      assert.equal(c.info().endAt, 2, name);
      assert.equal(zuv.decode(bytes, name), "あ\0い", name);
    }
    assert.equal(hex(zuv.convert(bytes, "EUC", "Shift_JIS")), "a4a200a4a4");
    // 0xFF is an invalid byte, as the errors mode says.
    const ff = b("\x82\xa0\xff\x82\xa2");
    for (const [errors, want] of [["replace", "あ\uFFFDい"], ["ignore", "あい"]]) {
      assert.equal(zuv.decode(ff, "SJIS", { errors }), want, errors);
      const d = new zuv.Decoder("SJIS", { errors });
      assert.equal(d.decode(ff.subarray(0, 3), { stream: true }) + d.decode(ff.subarray(3)), want, errors);
    }
  });

  test("encode() keeps NUL characters in a JIS form, in ASCII", () => {
    const text = "日\0本\0";
    for (const name of ["ISO-2022-JP", "JISBB"]) {
      const out = zuv.encode(text, name);
      assert.equal(hex(out), hex(native(["-f", "UTF-8", "-t", name], utf8(text)).out), name);
      assert.equal(zuv.decode(out, name === "JISBB" ? "JIS" : name), text, name);
    }
  });
});

describe("UTF-16 streams at every split", () => {
  const text = "a\u{1F600}あ\0";
  const texts = [
    ["UTF-16LE", le(text), text],
    ["UTF-16BE", be(text), text],
    ["UTF-16", cat(MARK_BE, be(text)), text],
    ["AUTO", cat(MARK_LE, le(text)), text],
    ["EUC", cat(MARK_BE, be(text)), text],
  ];
  for (const [name, bytes, want] of texts) {
    test(`${name}: Decoder and Converter in two chunks and byte by byte`, () => {
      for (let i = 0; i <= bytes.length; i++) {
        const d = new zuv.Decoder(name);
        assert.equal(d.decode(bytes.subarray(0, i), { stream: true }) + d.decode(bytes.subarray(i)), want, `split at ${i}`);
        const c = new zuv.Converter("UTF-8", name);
        assert.equal(hex(cat(c.feed(bytes.subarray(0, i)), c.feed(bytes.subarray(i)), c.finish())), hex(utf8(want)), `split at ${i}`);
      }
      const d = new zuv.Decoder(name);
      assert.equal([...bytes].map((x) => d.decode(Uint8Array.of(x), { stream: true })).join("") + d.decode(), want);
      // The decoder starts again after the end of a text.
      assert.equal(d.decode(bytes), want);
    });

    test(`${name}: the Web and Node streams byte by byte`, async () => {
      const chunks = [...bytes].map((x) => Uint8Array.of(x));
      const through = async (t) => {
        const source = new ReadableStream({
          start(ctl) {
            for (const c of chunks) ctl.enqueue(c);
            ctl.close();
          },
        });
        const out = [];
        for await (const o of source.pipeThrough(t)) out.push(o);
        return out;
      };
      assert.equal((await through(new zuv.DecoderStream(name))).join(""), want);
      assert.ok(equalBytes(cat(...(await through(new zuv.ConvertStream("UTF-8", name)))), utf8(want)));
      const got = [];
      await pipeline(
        Readable.from(chunks.map((c) => Buffer.from(c))),
        new zuvNode.DecodeTransform(name),
        new Writable({
          objectMode: true,
          write(s, _, cb) {
            got.push(s);
            cb();
          },
        }),
      );
      assert.equal(got.join(""), want);
    });
  }
});

// The CommonJS module run where there is no Buffer, as in a browser: the
// string's UTF-16 into the module by a loop, the string out by TextDecoder.
describe("without Buffer", () => {
  const file = path.join(dist, "index.cjs");
  const context = { require: createRequire(file), __dirname: dist, module: { exports: {} }, WebAssembly, TextEncoder, TextDecoder };
  vm.runInNewContext(readFileSync(file, "utf8"), context, { filename: file });
  const bare = context.module.exports;

  test("encode() and decode() as with it", () => {
    const texts = ["\uFEFF日本\u{20B9F}ｶﾅ\0é\u3000x", "ab\uD800c\uDC00", "亜".repeat(40) + "a\u{1F600}"];
    for (const text of texts)
      for (const enc of ["Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-16"]) {
        const want = zuv.encode(text, enc, { errors: "replace" });
        assert.equal(hex(bare.encode(text, enc, { errors: "replace" })), hex(want), enc);
        assert.equal(bare.decode(want, enc), zuv.decode(want, enc), enc);
      }
    assert.throws(() => bare.encode("\uFEFFa\u{1F600}", "EUC-JP"), (e) => e.index === 2);
  });
});
