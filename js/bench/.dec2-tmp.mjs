import { readFileSync } from "node:fs";
const zuv = await import("../dist/index.mjs");
const one = readFileSync(`/work/shared/corpus/big/dense-1M.EUC-JP.txt`); const n = 32e6, bytes = new Uint8Array(n);
for (let at = 0; at < n; at += one.length) bytes.set(one.subarray(0, Math.min(one.length, n - at)), at);
let z=0, f=0; for (const b of bytes) { if (b===0) z++; if (b===0xff) f++; }
console.log("NUL", z, "FF", f, zuv.detect(bytes), zuv.detect(one));
const s1 = zuv.decode(bytes), s2 = zuv.decode(bytes, "euc-jp");
console.log(s1.length, s2.length, s1 === s2);
for (const name of ["AUTO", "EUC", "euc-jp", "EUCJP-MS"]) { try { const t = performance.now(); for (let i=0;i<3;i++) zuv.decode(bytes, name); console.log(name, ((performance.now()-t)/3).toFixed(1), "ms"); } catch (e) { console.log(name, e.message) } }
for (const name of ["AUTO", "EUC", "euc-jp"]) for (const errors of ["strict", "replace", "ignore"]) { const t = performance.now(); for (let i=0;i<3;i++) zuv.decode(bytes, name, { errors }); console.log(name, errors, ((performance.now()-t)/3).toFixed(1), "ms"); }
for (const [name, o] of [["EUC", {detectUtf8: false}], ["EUC", {extended: 1}], ["euc-jp", {extended: 1}], ["euc-jp", {profile: "jis"}], ["EUC", {profile: "whatwg"}]]) { try { const t = performance.now(); for (let i=0;i<3;i++) zuv.decode(bytes, name, o); console.log(name, JSON.stringify(o), ((performance.now()-t)/3).toFixed(1), "ms"); } catch (e) { console.log(e.message) } }
