import { readFileSync } from "node:fs";
const one = readFileSync("/work/shared/corpus/big/dense-1M.SHIFT_JIS.txt"); const n = 32e6, out = new Uint8Array(n);
for (let at = 0; at < n; at += one.length) out.set(one.subarray(0, Math.min(one.length, n - at)), at);
const text = new TextDecoder("shift_jis").decode(out);
function best(fn) { fn(); let b = Infinity; for (let i = 0; i < 6; i++) { const t = performance.now(); fn(); b = Math.min(b, performance.now() - t); } return b; }
console.log("isWellFormed", (32e3 / best(() => text.isWellFormed())).toFixed(0), "MB/s");
const mem = new WebAssembly.Memory({ initial: 2000 });
console.log("alloc+slice 32MB", (32e3 / best(() => new Uint8Array(mem.buffer).slice(0, 32e6))).toFixed(0));
console.log("alloc 64MB+slice", (32e3 / best(() => new Uint8Array(mem.buffer).slice(0, 64e6))).toFixed(0));
