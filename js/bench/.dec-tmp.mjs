import { readFileSync } from "node:fs"; import path from "node:path"; import { pathToFileURL } from "node:url";
const zuv = await import(pathToFileURL(path.resolve(process.argv[2], "index.mjs")).href);
const MB = Number(process.argv[3] || 128);
function big(enc) { const one = readFileSync(`/work/shared/corpus/big/dense-1M.${enc}.txt`); const n = MB * 1e6, out = new Uint8Array(n);
  for (let at = 0; at < n; at += one.length) out.set(one.subarray(0, Math.min(one.length, n - at)), at); return out.subarray(0, out.lastIndexOf(0x0a) + 1); }
function rate(bytes, fn) { fn(); let best = Infinity; const start = performance.now();
  for (let i = 0; i < 3 || (performance.now() - start < 2000 && i < 10); i++) { const t = performance.now(); fn(); best = Math.min(best, performance.now() - t); } return bytes / 1e3 / best; }
for (const [enc, label] of [["SHIFT_JIS", "shift_jis"], ["EUC-JP", "euc-jp"]]) {
  const bytes = big(enc); const td = new TextDecoder(label);
  const z = rate(bytes.length, () => zuv.decode(bytes, label, { errors: "replace" }));
  const za = rate(bytes.length, () => zuv.decode(bytes));
  const t = rate(bytes.length, () => td.decode(bytes));
  console.log(`decode ${enc}: zuv ${z.toFixed(0)} (AUTO ${za.toFixed(0)}) TextDecoder ${t.toFixed(0)} ${(z / t).toFixed(2)}x`);
}
