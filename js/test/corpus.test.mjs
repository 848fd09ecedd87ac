// The package against the native command on every document of the test
// corpus: detection, every output form from the detected and from the
// named reading, decoding to a string and encoding it back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { FORMS, corpus, native, zuv } from "./helpers.mjs";

const utf8 = new TextDecoder("utf-8");

describe("corpus", () => {
  test("the corpus is there", () => assert.ok(corpus.length > 0, "no document in the corpus"));

  test("detect() names what the command's --check names", () => {
    const lines = native(["-c", ...corpus.map((d) => d.file)]).out;
    const names = utf8.decode(lines).trimEnd().split("\n").map((l) => l.slice(l.lastIndexOf(": ") + 2).split(" (")[0]);
    assert.equal(names.length, corpus.length);
    corpus.forEach((d, i) => assert.equal(zuv.detect(d.bytes), names[i], d.name));
  });

  for (const d of corpus) {
    test(d.name, () => {
      for (const from of ["AUTO", d.from]) {
        for (const to of FORMS) {
          const want = native(["-f", from, "-t", to, "--replace=geta", d.file]).out;
          const got = zuv.convert(d.bytes, to, from);
          assert.ok(Buffer.from(got).equals(Buffer.from(want)), `${d.name} ${from} -> ${to}`);
        }
        // decode() is strict by default, as the command is without --replace.
        const ref = native(["-f", from, "-t", "UTF-8", d.file]);
        if (ref.failed) {
          assert.throws(() => zuv.decode(d.bytes, from), RangeError, `${d.name} decode ${from}`);
          assert.equal(zuv.decode(d.bytes, from, { errors: "replace" }), utf8.decode(native(["-f", from, "-t", "UTF-8", "--replace=geta", d.file]).out));
        } else {
          assert.equal(zuv.decode(d.bytes, from), utf8.decode(ref.out), `${d.name} decode ${from}`);
        }
      }
      // Back from the text: encode() as the command from UTF-8.
      const text = zuv.decode(d.bytes, "AUTO", { errors: "replace" });
      const asUtf8 = new TextEncoder().encode(text);
      for (const to of FORMS.slice(0, 6)) {
        const ref = native(["-f", "UTF-8", "-t", to], asUtf8);
        if (ref.failed) {
          assert.throws(() => zuv.encode(text, to), RangeError, `${d.name} encode ${to}`);
          const geta = native(["-f", "UTF-8", "-t", to, "--replace=geta"], asUtf8).out;
          assert.ok(Buffer.from(zuv.encode(text, to, { errors: "replace" })).equals(Buffer.from(geta)), `${d.name} encode ${to} replace`);
        } else {
          assert.ok(Buffer.from(zuv.encode(text, to)).equals(Buffer.from(ref.out)), `${d.name} encode ${to}`);
        }
      }
    });
  }
});
