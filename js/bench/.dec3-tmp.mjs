import { readFileSync } from "node:fs";
const zuv = await import("/tmp/dist-names/index.mjs");
const one = readFileSync(`/work/shared/corpus/big/dense-1M.EUC-JP.txt`); const n = 32e6, bytes = new Uint8Array(n);
for (let at = 0; at < n; at += one.length) bytes.set(one.subarray(0, Math.min(one.length, n - at)), at);
for (let i=0;i<15;i++) zuv.decode(bytes, "euc-jp");
