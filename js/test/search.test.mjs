// The module's memchr and strchrnul (js/wasm/string_simd.cpp in the SIMD128
// module, the C library's in the portable one), which the library and
// decode() search with, against a plain search: every start within a
// block, lengths across the blocks and groups they read, the byte sought
// before, at and past the end, and strings that end at the memory's end.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { dist, jsDir } from "./helpers.mjs";

const wasiImports = new Function(`${readFileSync(path.join(jsDir, "src", "wasi.js"), "utf8")}\nreturn wasiImports;`)();
let memory;
const { instance } = await WebAssembly.instantiate(readFileSync(path.join(dist, "zuv.wasm")), wasiImports(() => memory));
const X = instance.exports;
memory = X.memory;
X._initialize();

const find = (h, from, n, c) => {
  for (let i = from; i < from + n; i++) if (h[i] === c) return i;
  return 0;
};

test("memchr finds the first byte sought within the length only", () => {
  const base = X.malloc(1024) >>> 0;
  const h = new Uint8Array(memory.buffer);
  for (let off = 0; off < 16; off++)
    for (const n of [0, 1, 15, 16, 17, 63, 64, 65, 100, 200])
      for (const at of [-1, 0, n - 1, n, n + 1, 70]) {
        h.fill(0x41, base, base + 512);
        if (at >= 0) h[base + off + at] = 0x0a;
        h[base + off + n + 2] = 0x0a; // past the end: not to be found
        const want = find(h, base + off, n, 0x0a);
        assert.equal(X.memchr(base + off, 0x0a, n) >>> 0, want, `offset ${off}, length ${n}, at ${at}`);
        assert.equal(X.memchr(base + off, 0x10a, n) >>> 0, want, "the byte is c as unsigned char");
      }
  X.free(base);
});

test("strchrnul stops at the byte sought or at NUL", () => {
  const base = X.malloc(1024) >>> 0;
  const h = new Uint8Array(memory.buffer);
  for (let off = 0; off < 16; off++)
    for (const at of [0, 1, 15, 16, 47, 48, 63, 64, 65, 130, 300])
      for (const c of [0xff, 0]) {
        h.fill(0x41, base, base + 600);
        h[base + off + at] = c;
        h[base + off + at + 5] = 0xff;
        h[base + 599] = 0;
        assert.equal((X.strchrnul(base + off, 0xff) >>> 0) - base - off, at, `offset ${off}, at ${at}, byte ${c}`);
      }
  X.free(base);
});

test("a search that ends at the memory's last byte", () => {
  memory.grow(1); // a page of its own, past what malloc holds
  const h = new Uint8Array(memory.buffer);
  const end = h.length;
  h.fill(0x41, end - 200, end - 1);
  h[end - 1] = 0;
  for (let k = 1; k <= 130; k++) {
    assert.equal(X.strchrnul(end - k, 0x0a) >>> 0, end - 1, `${k} bytes from the end`);
    assert.equal(X.memchr(end - k, 0x0a, k) >>> 0, 0, `${k} bytes from the end`);
  }
});
