// npm pack's tarball installs offline into a project and works from its
// node_modules, as CommonJS and as an ES module.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { jsDir, ownDist } from "./helpers.mjs";

test("the tarball installs offline and runs", { skip: !ownDist && "another build of the module" }, () => {
  const dir = mkdtempSync(path.join(tmpdir(), "zuv-pack-"));
  try {
    const npm = (...args) => execFileSync("npm", args, { cwd: dir, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    const packed = JSON.parse(execFileSync("npm", ["pack", "--json", "--pack-destination", dir], { cwd: jsDir, encoding: "utf8" }));
    const files = packed[0].files.map((f) => f.path);
    for (const f of ["dist/zuv.wasm", "dist/index.mjs", "dist/index.cjs", "dist/node.mjs", "index.d.ts", "demo/index.html", "README.md"])
      assert.ok(files.includes(f), `${f} in the tarball`);
    assert.deepEqual(packed[0].files.filter((f) => f.path.startsWith("test/") || f.path.startsWith("src/")), []);
    writeFileSync(path.join(dir, "package.json"), JSON.stringify({ name: "user", version: "1.0.0", private: true }));
    npm("install", "--offline", "--no-audit", "--no-fund", path.join(dir, packed[0].filename));
    const check =
      'const s = zuv.encode("日本語", "SJIS"); if (zuv.detect(s) !== "SHIFT_JIS" || zuv.decode(s) !== "日本語") throw new Error("wrong"); console.log("ok");';
    writeFileSync(path.join(dir, "a.cjs"), `const zuv = require("zuv"); require("zuv/node"); ${check}`);
    writeFileSync(path.join(dir, "b.mjs"), `import * as zuv from "zuv"; import "zuv/node"; ${check}`);
    assert.equal(execFileSync("node", ["a.cjs"], { cwd: dir, encoding: "utf8" }).trim(), "ok");
    assert.equal(execFileSync("node", ["b.mjs"], { cwd: dir, encoding: "utf8" }).trim(), "ok");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
