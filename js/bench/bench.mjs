// Throughput of the package against iconv-lite, encoding-japanese and
// TextDecoder, and of its bytes-to-bytes conversion against the native zuv
// command, in one run on the same texts; then detection accuracy against
// encoding-japanese on the corpus and its prefixes.  Not a test.
//
//   node bench/bench.mjs [--mb 128] [--corpus ../shared/corpus] [--build build] [--dist dist] [--accuracy] [--stages]
//
// --build: the native build folder (relative to the repository), whose
// tools/zuv and src/libzuv.so are timed on the bytes-to-bytes rows.
//
// --dist: the folder of the package's modules (relative to js/), as the
// tests' ZUV_JS_DIST: another build of zuv.wasm.
//
// --accuracy: the detection table alone.
//
// --stages: where the time of each row goes, the module's functions timed
// alone (its own instance of zuv.wasm) beside the copies and the string
// making around them, then the rows.
//
// Texts: the corpus's big/dense-1M files repeated to --mb megabytes (10^6
// bytes).  Each row is the best of several passes, in MB/s of input.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import Encoding from "encoding-japanese";
import iconv from "iconv-lite";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : dflt;
};
const distDir = path.resolve(here, "..", arg("dist", "dist"));
const zuv = await import(pathToFileURL(path.join(distDir, "index.mjs")).href);
const MB = Number(arg("mb", 128));
const detectOnly = process.argv.includes("--accuracy");
const showStages = process.argv.includes("--stages");
const corpus = path.resolve(root, arg("corpus", "../shared/corpus"));
const build = arg("build", ["build", "build-wasm/native"].find((p) => existsSync(path.join(root, p, "tools/zuv"))) || "build");
const tool = path.resolve(root, build, "tools/zuv");
const lib = path.resolve(root, build, "src/libzuv.so");

function big(enc) {
  const one = readFileSync(path.join(corpus, "big", `dense-1M.${enc}.txt`));
  const n = MB * 1e6;
  const out = new Uint8Array(n);
  for (let at = 0; at < n; at += one.length) out.set(one.subarray(0, Math.min(one.length, n - at)), at);
  // End on a line: no character cut in two.
  const lf = out.lastIndexOf(0x0a);
  return out.subarray(0, lf + 1);
}

// Best of `passes` runs (at least 2 s in all, 3 passes at least) of fn, in MB/s of `bytes`.
function rate(bytes, fn) {
  fn();
  let best = Infinity;
  const start = performance.now();
  for (let i = 0; i < 3 || (performance.now() - start < 2000 && i < 10); i++) {
    const t = performance.now();
    fn();
    best = Math.min(best, performance.now() - t);
  }
  return bytes / 1e3 / best;
}

// The native library in another process, on the same file read into
// memory: ZUV_convert_opt through Python's ctypes, best of 5 calls.
const NATIVE_LIB = `
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
data = open(sys.argv[2], "rb").read()
out = ctypes.create_string_buffer(3 * len(data) + 64)
n = ctypes.c_size_t(0)
f = lib.ZUV_convert_opt
f.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p,
              ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]
best = 1e9
for i in range(6):
    t = time.perf_counter()
    rc = f(out, len(out), ctypes.byref(n), sys.argv[3].encode(), data, len(data), sys.argv[4].encode(), None, None)
    best = min(best, time.perf_counter() - t)
    if rc < 0: sys.exit("result %d" % rc)
print(len(data) / 1e6 / best)
`;
function nativeLibRate(file, to, from) {
  if (!existsSync(lib)) {
    console.error(`no native library at ${lib} (--lib)`);
    return NaN;
  }
  const r = spawnSync("python3", ["-c", NATIVE_LIB, lib, file, to, from], { encoding: "utf8" });
  if (r.status !== 0) {
    console.error(`native library: ${r.stderr}`);
    return NaN;
  }
  return Number(r.stdout);
}

// The native command on a file, output to /dev/null: best wall time.
function nativeRate(file, bytes, args) {
  if (!existsSync(tool)) {
    console.error(`no native command at ${tool} (--build)`);
    return NaN;
  }
  let best = Infinity;
  for (let i = 0; i < 5; i++) {
    const t = performance.now();
    const r = spawnSync(tool, [...args, "-o", "/dev/null", file]);
    if (r.status !== 0) {
      console.error(`${tool} ${args.join(" ")}: exit ${r.status} ${r.error || r.stderr}`);
      return NaN;
    }
    best = Math.min(best, performance.now() - t);
  }
  return bytes / 1e3 / best;
}

const rows = [];
const row = (what, z, ref, refName) => {
  rows.push({ what, zuv: z, ref, refName, ratio: z / ref });
  console.log(`${what.padEnd(40)} zuv ${z.toFixed(0).padStart(6)} MB/s   ${refName.padEnd(18)} ${ref.toFixed(0).padStart(6)} MB/s   ${(z / ref).toFixed(2)}x`);
};

function throughput() {
  const sjis = big("SHIFT_JIS");
  const euc = big("EUC-JP");
  console.log(`texts: ${(sjis.length / 1e6).toFixed(0)} MB dense Shift_JIS, ${(euc.length / 1e6).toFixed(0)} MB dense EUC-JP; wasm ${readFileSync(path.join(distDir, "zuv.wasm")).length} bytes`);

  for (const [name, bytes, label, ej] of [["Shift_JIS", sjis, "shift_jis", "SJIS"], ["EUC-JP", euc, "euc-jp", "EUCJP"]]) {
    const td = new TextDecoder(label);
    const z = rate(bytes.length, () => zuv.decode(bytes, label, { errors: "replace" }));
    row(`decode ${name} to a string`, z, rate(bytes.length, () => td.decode(bytes)), "TextDecoder");
    row(`decode ${name} to a string`, z, rate(bytes.length, () => iconv.decode(bytes, label)), "iconv-lite");
    if (MB <= 32) row(`decode ${name} to a string`, z, rate(bytes.length, () => Encoding.codeToString(Encoding.convert(bytes, { to: "UNICODE", from: ej }))), "encoding-japanese");
    const text = td.decode(bytes);
    const ze = rate(bytes.length, () => zuv.encode(text, label, { errors: "replace" }));
    row(`encode a string to ${name}`, ze, rate(bytes.length, () => iconv.encode(text, label)), "iconv-lite");
    if (MB <= 32) row(`encode a string to ${name}`, ze, rate(bytes.length, () => Encoding.convert(Encoding.stringToCode(text), { to: ej, from: "UNICODE" })), "encoding-japanese");
  }

  const dir = mkdtempSync(path.join(tmpdir(), "zuv-bench-"));
  try {
    for (const [what, bytes, to, from] of [["Shift_JIS -> UTF-8", sjis, "UTF-8", "SJIS"], ["EUC-JP -> Shift_JIS", euc, "SJIS", "AUTO"]]) {
      const file = path.join(dir, "in.txt");
      writeFileSync(file, bytes);
      const z = rate(bytes.length, () => zuv.convert(bytes, to, from));
      row(`bytes->bytes ${what}`, z, nativeLibRate(file, to, from), "native library");
      row(`bytes->bytes ${what}`, z, nativeRate(file, bytes.length, ["-f", from, "-t", to, "--replace=geta"]), "native command");
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  for (const [name, bytes] of [["Shift_JIS", sjis], ["EUC-JP", euc]]) {
    const small = bytes.subarray(0, Math.min(bytes.length, 32e6));
    row(`detect ${name}`, rate(small.length, () => zuv.detect(small)), rate(small.length, () => Encoding.detect(small)), "encoding-japanese");
  }
}
// The stages of the rows, on the module's exports (wasi.js's imports, the
// package's source), in MB/s of legacy text.
async function stages() {
  const wasiImports = new Function(`${readFileSync(path.join(here, "..", "src", "wasi.js"), "utf8")}\nreturn wasiImports;`)();
  let memory;
  const { instance } = await WebAssembly.instantiate(readFileSync(path.join(distDir, "zuv.wasm")), wasiImports(() => memory));
  const X = instance.exports;
  memory = X.memory;
  X._initialize();
  const heap = () => new Uint8Array(memory.buffer);
  const name = (s) => {
    const b = new TextEncoder().encode(`${s}\0`);
    const p = X.malloc(b.length) >>> 0;
    heap().set(b, p);
    return p;
  };
  const LEN = X.malloc(8) >>> 0;
  const len = () => new DataView(memory.buffer).getUint32(LEN, true);
  const call = (f, ...a) => {
    const rc = f(...a);
    if (rc < 0) throw new Error(`result ${rc}`);
  };
  const fmt = (parts) => parts.map(([k, v]) => `${k} ${v.toFixed(0)}`).join(", ");
  for (const [enc, label] of [["SHIFT_JIS", "shift_jis"], ["EUC-JP", "euc-jp"]]) {
    const bytes = big(enc);
    const n = bytes.length;
    const text = new TextDecoder(label).decode(bytes);
    const inP = X.malloc(2 * text.length + n) >>> 0;
    const cap = 3 * n + 64;
    const outP = X.malloc(cap) >>> 0;
    const from = name(label);
    heap().set(bytes, inP);
    const toU16 = rate(n, () => call(X.ZUV_convert_utf16, outP, cap, LEN, inP, n, from, 0, 0));
    const u16 = len();
    const str = rate(n, () => Buffer.from(memory.buffer, outP, u16).toString("utf16le"));
    const td = new TextDecoder("utf-16le");
    const tdStr = rate(n, () => td.decode(new Uint8Array(memory.buffer, outP, u16)));
    console.log(`decode ${enc}: module into UTF-16 ${toU16.toFixed(0)}; string from it: ${fmt([["Buffer", str], ["TextDecoder", tdStr]])}`);
    const put = rate(n, () => Buffer.from(memory.buffer, inP, 2 * text.length).write(text, "utf16le"));
    const utf16 = name("UTF-16LE");
    const to = name(label);
    const fromU16 = rate(n, () => call(X.ZUV_convert_opt, outP, cap, LEN, to, inP, 2 * text.length, utf16, 0, 0));
    const out = len();
    const copyOut = rate(n, () => heap().slice(outP, outP + out));
    console.log(`encode ${enc}: ${fmt([["UTF-16 in (Buffer)", put], ["module from UTF-16", fromU16], ["output copied out", copyOut]])}`);
    X.free(inP);
    X.free(outP);
  }
  for (const [what, enc, to, from] of [["Shift_JIS -> UTF-8", "SHIFT_JIS", "UTF-8", "SJIS"], ["EUC-JP -> Shift_JIS", "EUC-JP", "SJIS", "AUTO"]]) {
    const bytes = big(enc);
    const n = bytes.length;
    const inP = X.malloc(n) >>> 0;
    const cap = 2 * n + 64;
    const outP = X.malloc(cap) >>> 0;
    const toP = name(to);
    const fromP = name(from);
    const copyIn = rate(n, () => heap().set(bytes, inP));
    const conv = rate(n, () => call(X.ZUV_convert_opt, outP, cap, LEN, toP, inP, n, fromP, 0, 0));
    const out = len();
    const copyOut = rate(n, () => heap().slice(outP, outP + out));
    console.log(`bytes->bytes ${what}: ${fmt([["copied in", copyIn], ["module", conv], ["output copied out", copyOut]])}`);
    X.free(inP);
    X.free(outP);
  }
  console.log();
}
if (showStages && !detectOnly) await stages();
if (!detectOnly) throughput();

// Detection accuracy per class: whole documents and their prefixes of 16,
// 32, 64, 128 and 256 bytes.  The right answer is the class's encoding, but
// for what a prefix cannot tell: without an 8-bit byte, escape or shift it
// is ASCII; a DEC text without a pair of a high and a 7-bit byte is EUC-JP
// too; a JIS8 text without an 8-bit byte is ISO-2022-JP, and one without an
// escape sequence is Shift_JIS too, byte for byte.  encoding-japanese has no
// JIS8 or DEC answer.
const want = {
  "EUC-JP": ["EUC-JP", "EUCJP"],
  SHIFT_JIS: ["SHIFT_JIS", "SJIS"],
  "SHIFT_JIS-UDC": ["SHIFT_JIS", "SJIS"],
  "ISO-2022-JP": ["ISO-2022-JP", "JIS"],
  "ISO-2022-JP-1": ["ISO-2022-JP", "JIS"],
  "JIS7-SOSI": ["ISO-2022-JP", "JIS"],
  "JIS-ESCI": ["ISO-2022-JP", "JIS"],
  JIS8: ["ISO-2022-JP-JIS8", null],
  DEC: ["DEC", null],
};
const plain = (b) => !b.some((c) => c >= 0x80 || c === 0x1b || c === 0x0e);
const decPairs = (b) => {
  for (let i = 0; i < b.length; i++) if (b[i] >= 0x80 && ++i < b.length && b[i] < 0x80) return true;
  return false;
};
function answer(cls, b) {
  if (plain(b)) return ["ASCII", "ASCII"];
  if (cls === "DEC" && !decPairs(b)) return ["EUC-JP", "EUCJP"];
  if (cls === "JIS8" && !b.some((c) => c >= 0x80)) return ["ISO-2022-JP", "JIS"];
  if (cls === "JIS8" && !b.includes(0x1b)) return [["ISO-2022-JP-JIS8", "SHIFT_JIS"], "SJIS"];
  return want[cls];
}
const right = (got, answer) => (Array.isArray(answer) ? answer.includes(got) : got === answer);
console.log("\ndetection, right answers per class (zuv / encoding-japanese):");
console.log(`${"class".padEnd(14)} ${["whole", "16", "32", "64", "128", "256"].map((s) => s.padStart(17)).join("")}`);
const totals = { z: 0, e: 0, n: 0 };
for (const cls of readdirSync(path.join(corpus, "docs")).sort()) {
  if (!want[cls]) continue;
  const docs = readdirSync(path.join(corpus, "docs", cls)).map((f) => new Uint8Array(readFileSync(path.join(corpus, "docs", cls, f))));
  const cells = [];
  for (const cut of [Infinity, 16, 32, 64, 128, 256]) {
    let z = 0, e = 0;
    for (const d of docs) {
      const b = d.subarray(0, Math.min(d.length, cut));
      const [wz, we] = answer(cls, b);
      z += right(zuv.detect(b), wz);
      e += right(Encoding.detect(b), we);
    }
    cells.push(`${z}/${e} of ${docs.length}`.padStart(17));
    totals.z += z;
    totals.e += e;
    totals.n += docs.length;
  }
  console.log(`${cls.padEnd(14)} ${cells.join("")}`);
}
console.log(`all: zuv ${totals.z}, encoding-japanese ${totals.e} of ${totals.n}`);
