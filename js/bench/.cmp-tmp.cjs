const A = require("/work/wt-js/build-wasm/dist-before/index.cjs"), B = require("/work/wt-js/js/dist/index.cjs");
const texts = ["ab\uD800c", "\uD800", "x\uDC00", "\uD83D\uDE00x\uD800", "\u{1F600}\uD800", "\uD800\u{1F600}", "日本\uDBFF", "a\uFF71\u00e9\u4e9c\u3000", "\0日\0", "", "\uFEFF\uD800", "\uFEFFa"];
let bad = 0;
for (const t of texts) for (const e of ["Shift_JIS", "EUC-JP", "SJIS", "EUC", "CP932", "ISO-2022-JP", "UTF-8"]) for (const errors of ["strict", "replace", "ignore", "ncr", undefined]) {
  const run = (z) => { try { return Buffer.from(z.encode(t, e, errors ? { errors } : undefined)).toString("hex"); } catch (x) { return "E:" + x.message + ":" + x.index; } };
  const a = run(A), b = run(B);
  if (a !== b) { bad++; console.log(JSON.stringify(t), e, errors, "\n  before", a, "\n  after ", b); }
}
console.log("differences", bad);
