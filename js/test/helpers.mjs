// What the tests share: the package (both module forms), the native zuv
// command that gives the reference output, and the test corpus.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const jsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const root = path.resolve(jsDir, "..");

// The package's modules: js/dist, or ZUV_JS_DIST (another build of the
// WebAssembly module, with the modules beside it).
export const dist = path.resolve(root, process.env.ZUV_JS_DIST || "js/dist");
export const ownDist = dist === path.join(jsDir, "dist");
if (!existsSync(path.join(dist, "zuv.wasm")) || !existsSync(path.join(dist, "index.mjs")))
  throw new Error(
    `${dist}/zuv.wasm or index.mjs is missing: build the WebAssembly module ` +
      "(cmake -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake, target zuv_wasm) and run npm run build",
  );

export const zuv = await import(pathToFileURL(path.join(dist, "index.mjs")).href);
export const zuvCjs = createRequire(import.meta.url)(path.join(dist, "index.cjs"));
export const zuvNode = await import(pathToFileURL(path.join(dist, "node.mjs")).href);

// The native command: ZUV_TOOL, else the build directories' own.
const toolCandidates = [process.env.ZUV_TOOL, "build/tools/zuv", "build-wasm/native/tools/zuv"];
export const tool = toolCandidates.filter(Boolean).map((p) => path.resolve(root, p)).find((p) => existsSync(p));
if (!tool) throw new Error("the native zuv command is needed as the reference: set ZUV_TOOL or build build/");

// The native command's output on a file (or on bytes given as input), and
// whether it stopped at an error.
export function native(args, input) {
  const r = spawnSync(tool, args, { input, maxBuffer: 1 << 28 });
  if (r.status === 2 || r.error) throw new Error(`zuv ${args.join(" ")}: ${r.stderr}`);
  return { out: new Uint8Array(r.stdout.buffer, r.stdout.byteOffset, r.stdout.length), failed: r.status !== 0, stderr: String(r.stderr) };
}

// The test corpus: ZUV_JS_CORPUS, else the committed tests/corpus.  Each
// document with its true encoding (the folder) and zuv's name that reads
// that encoding.
export const corpusDir = path.resolve(root, process.env.ZUV_JS_CORPUS || "tests/corpus");
const readingOf = {
  "EUC-JP": "EUC-JP",
  SHIFT_JIS: "Shift_JIS",
  "SHIFT_JIS-UDC": "Shift_JIS",
  DEC: "DEC",
  "ISO-2022-JP": "ISO-2022-JP",
  "ISO-2022-JP-1": "JIS",
  "JIS7-SOSI": "JIS",
  "JIS-ESCI": "JISI",
  JIS8: "JIS8",
};
export const corpus = readdirSync(path.join(corpusDir, "docs"))
  .sort()
  .flatMap((cls) =>
    readdirSync(path.join(corpusDir, "docs", cls))
      .sort()
      .map((f) => {
        const file = path.join(corpusDir, "docs", cls, f);
        return { cls, file, name: `${cls}/${f}`, from: readingOf[cls] || "AUTO", bytes: new Uint8Array(readFileSync(file)) };
      }),
  );

// The output forms, each with an explicit pair of JIS sequences: the
// library keeps the last pair chosen for later calls.
export const FORMS = ["EUC", "SJIS", "DEC", "JISBB", "JIS8BB", "JISIBB", "UTF-8"];

export const hex = (b) => Buffer.from(b).toString("hex");
export const equalBytes = (a, b) => a.length === b.length && Buffer.from(a).equals(Buffer.from(b));
export { execFileSync };
