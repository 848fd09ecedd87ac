// Chunked conversion: the Converter, the Decoder, the Web streams and Node's
// Transforms give what convert() and decode() give on the whole text,
// however the text is split.
import assert from "node:assert/strict";
import { Readable, Writable } from "node:stream";
import { pipeline } from "node:stream/promises";
import { describe, test } from "node:test";
import { FORMS, corpus, equalBytes, zuv, zuvNode } from "./helpers.mjs";

const { ConvertTransform, DecodeTransform } = zuvNode;

// Splits at every n bytes, and at a spread of uneven points.
function* splits(bytes) {
  for (const n of [1, 2, 3, 7, 64, 4093]) {
    const parts = [];
    for (let i = 0; i < bytes.length; i += n) parts.push(bytes.subarray(i, i + n));
    yield [`every ${n}`, parts];
  }
  const parts = [];
  for (let i = 0, k = 1; i < bytes.length; i += k, k = (k * 7 + 3) % 97) parts.push(bytes.subarray(i, i + k));
  yield ["uneven", parts];
}

const concat = (parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));

// A document of every class, and texts with NUL and 0xFF bytes in them.
const docs = [...new Map(corpus.map((d) => [d.cls, d])).values()];
const sjis = zuv.encode("日本語のテキスト、ｶﾀｶﾅ\n二行目\n", "SJIS");
const withEnds = [
  ["NUL", concat([sjis, [0], sjis])],
  ["0xFF", concat([sjis, [0xff], zuv.encode("後半", "EUC")])],
];

describe("Converter", () => {
  for (const d of docs) {
    test(`${d.name}: every form, every split`, () => {
      for (const to of FORMS) {
        const whole = zuv.convert(d.bytes, to);
        for (const [how, parts] of splits(d.bytes)) {
          const c = new zuv.Converter(to);
          const out = concat([...parts.map((p) => c.feed(p)), c.finish()]);
          assert.ok(equalBytes(out, whole), `${d.name} -> ${to}, ${how}`);
          assert.equal(c.code, zuv.convertResult(d.bytes, to).code);
        }
      }
    });
  }

  test("a NUL or 0xFF ends the text, as in convert()", () => {
    for (const [what, bytes] of withEnds) {
      const c = new zuv.Converter("EUC");
      const out = concat([c.feed(bytes.subarray(0, 5)), c.feed(bytes.subarray(5)), c.finish()]);
      assert.ok(equalBytes(out, zuv.convert(bytes, "EUC")), what);
      assert.equal(c.info().ended, true, what);
      assert.equal(c.info().endAt, sjis.length, what);
    }
  });

  test("strict: the error's offset is the text's, whatever the chunk", () => {
    const bytes = concat([sjis, [0x82], Buffer.from("\nabc\n")]);
    const c = new zuv.Converter("UTF-8", "Shift_JIS", { errors: "strict" });
    assert.throws(
      () => {
        for (let i = 0; i < bytes.length; i += 5) c.feed(bytes.subarray(i, i + 5));
        c.finish();
      },
      (e) => e instanceof RangeError && e.offset === sjis.length,
    );
  });

  test("feed() after finish() and after close() fail", () => {
    const c = new zuv.Converter("SJIS");
    c.finish();
    assert.throws(() => c.feed(new Uint8Array(1)), TypeError);
    const d = new zuv.Converter("SJIS");
    d.close();
    assert.throws(() => d.feed(new Uint8Array(1)), /closed/);
  });
});

describe("Decoder", () => {
  for (const [name, bytes] of [...docs.map((d) => [d.name, d.bytes]), ...withEnds]) {
    test(`${name}: every split`, () => {
      const whole = zuv.decode(bytes, "AUTO", { errors: "replace" });
      for (const [how, parts] of splits(bytes)) {
        const dec = new zuv.Decoder("AUTO", { errors: "replace" });
        const s = parts.map((p) => dec.decode(p, { stream: true })).join("") + dec.decode();
        assert.equal(s, whole, `${name}, ${how}`);
      }
    });
  }

  test("strict: the offset of an invalid sequence or a 0xFF in the whole text", () => {
    const cases = [
      [concat([sjis, Buffer.from("ab"), [0x82], Buffer.from("\n")]), sjis.length + 2],
      [withEnds[1][1], sjis.length],
    ];
    for (const [bytes, at] of cases) {
      assert.throws(() => zuv.decode(bytes, "Shift_JIS"), (e) => e instanceof RangeError && e.offset === at);
      for (const [how, parts] of splits(bytes)) {
        const dec = new zuv.Decoder("Shift_JIS");
        assert.throws(
          () => parts.forEach((p) => dec.decode(p, { stream: true })) || dec.decode(),
          (e) => e instanceof RangeError && e.offset === at,
          how,
        );
      }
    }
  });
});

async function collect(readable) {
  const out = [];
  for await (const c of readable) out.push(c);
  return out;
}

describe("streams", () => {
  const bytes = concat(docs.map((d) => d.bytes).slice(0, 3).concat([sjis]));
  const parts = [...splits(bytes)][3][1];

  test("ConvertStream (Web streams)", async () => {
    const s = new zuv.ConvertStream("UTF-8", "AUTO");
    const out = collect(s.readable);
    const w = s.writable.getWriter();
    for (const p of parts) await w.write(p);
    await w.close();
    assert.ok(equalBytes(concat(await out), zuv.convert(bytes, "UTF-8")));
    assert.equal(s.converter.encoding, zuv.convertResult(bytes, "UTF-8").encoding);
  });

  test("DecoderStream (Web streams), as TextDecoderStream", async () => {
    const s = new zuv.DecoderStream("AUTO", { errors: "replace" });
    const r = new Blob(parts).stream().pipeThrough(s);
    assert.equal((await collect(r)).join(""), zuv.decode(bytes, "AUTO", { errors: "replace" }));
  });

  test("a strict error errors the Web stream", async () => {
    const s = new zuv.ConvertStream("UTF-8", "Shift_JIS", { errors: "strict" });
    const r = new Blob([sjis, new Uint8Array([0x82, 0x0a])]).stream().pipeThrough(s);
    await assert.rejects(collect(r), (e) => e instanceof RangeError && e.offset === sjis.length);
  });

  test("ConvertTransform and DecodeTransform (Node streams)", async () => {
    const out = [];
    await pipeline(
      Readable.from(parts.map((p) => Buffer.from(p))),
      new ConvertTransform("EUC", "AUTO"),
      new Writable({ write: (c, e, cb) => (out.push(c), cb()) }),
    );
    assert.ok(equalBytes(concat(out), zuv.convert(bytes, "EUC")));
    const text = [];
    await pipeline(
      Readable.from(parts.map((p) => Buffer.from(p))),
      new DecodeTransform("AUTO", { errors: "replace" }),
      new Writable({ objectMode: true, write: (c, e, cb) => (text.push(c), cb()) }),
    );
    assert.equal(text.join(""), zuv.decode(bytes, "AUTO", { errors: "replace" }));
  });

  test("a strict error fails the Node pipeline", async () => {
    await assert.rejects(
      pipeline(Readable.from([Buffer.from(sjis), Buffer.from([0x82, 0x0a])]), new ConvertTransform("UTF-8", "Shift_JIS", { errors: "strict" }), new Writable({ write: (c, e, cb) => cb() })),
      (e) => e instanceof RangeError && e.offset === sjis.length,
    );
  });
});
