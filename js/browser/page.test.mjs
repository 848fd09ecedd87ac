// The demo page in Debian's headless chromium (puppeteer-core, no browser
// download): served from js/ on 127.0.0.1, fed a Shift_JIS file, it must
// show the detected encoding and offer a download whose bytes are
// convert()'s.  The screenshot is kept (ZUV_SCREENSHOT, default
// build-wasm/demo.png) for CI's artefacts.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import * as zuv from "../dist/index.mjs";

const jsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const screenshot = path.resolve(jsDir, "..", process.env.ZUV_SCREENSHOT || "build-wasm/demo.png");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";
const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };

let server, browser, base, dir;

// A static server of the folder `top` on 127.0.0.1.
function serve(top) {
  return createServer((req, res) => {
    let file = path.join(top, path.normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (!file.startsWith(top + path.sep)) return res.writeHead(403).end();
    if (file.endsWith(path.sep)) file = path.join(file, "index.html");
    try {
      const body = readFileSync(file);
      res.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
}
const listen = (srv) => new Promise((ok) => srv.listen(0, "127.0.0.1", () => ok(`http://127.0.0.1:${srv.address().port}`)));

before(async () => {
  server = serve(jsDir);
  base = await listen(server);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-proxy-server"],
  });
  dir = mkdtempSync(path.join(tmpdir(), "zuv-page-"));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("the page detects and converts a file, and its download is convert()'s output", { timeout: 60000 }, async () => {
  const text = "日本語のテキスト、半角ｶﾀｶﾅ。\n二行目：記号①と髙\n".repeat(200);
  const sjis = zuv.encode(text, "Shift_JIS");
  const euc = zuv.encode("第二のファイル\n", "EUC-JP");
  writeFileSync(path.join(dir, "sample.txt"), sjis);
  writeFileSync(path.join(dir, "other.txt"), euc);

  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.setViewport({ width: 1000, height: 600 });
  await page.goto(`${base}/demo/`);
  await page.waitForSelector("body[data-ready]");
  const input = await page.$("#pick");
  await input.uploadFile(path.join(dir, "sample.txt"), path.join(dir, "other.txt"));
  await page.waitForFunction(() => [...document.querySelectorAll("td.detected")].length === 2 && ![...document.querySelectorAll("td.detected")].some((td) => td.textContent === "…"));
  const detected = await page.$$eval("td.detected", (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(detected, [zuv.detect(sjis), zuv.detect(euc)]);

  await page.select("#to", "UTF-8");
  await page.click("#convert");
  await page.waitForSelector("#status[data-done]");
  const downloads = await page.$$eval("a.download", (as) =>
    Promise.all(as.map(async (a) => ({ name: a.download, bytes: [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())] }))),
  );
  assert.equal(downloads.length, 2);
  assert.equal(downloads[0].name, "sample.utf-8.txt");
  assert.ok(Buffer.from(downloads[0].bytes).equals(Buffer.from(zuv.convert(sjis, "UTF-8"))));
  assert.ok(Buffer.from(downloads[1].bytes).equals(Buffer.from(zuv.convert(euc, "UTF-8"))));
  assert.deepEqual(await page.$$eval("progress", (ps) => ps.map((p) => p.value)), [1, 1]);

  // The zip: stored entries, each the download's bytes under its name.
  await page.evaluate(() => {
    HTMLAnchorElement.prototype.click = function () {
      window.zipped = this.href;
    };
  });
  await page.click("#zip");
  await page.waitForFunction(() => window.zipped);
  const zipBytes = Buffer.from(await page.evaluate(async () => [...new Uint8Array(await (await fetch(window.zipped)).arrayBuffer())]));
  for (const d of downloads) {
    const at = zipBytes.indexOf(Buffer.from(d.name));
    assert.ok(at >= 30 && zipBytes.subarray(at + d.name.length, at + d.name.length + d.bytes.length).equals(Buffer.from(d.bytes)), d.name);
  }

  mkdirSync(path.dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot, fullPage: true });
  assert.deepEqual(errors, []);
});

test("strict errors show in the page with their offset", { timeout: 60000 }, async () => {
  const bad = new Uint8Array([...zuv.encode("かな\n", "Shift_JIS"), 0x82, 0x0a]);
  writeFileSync(path.join(dir, "bad.txt"), bad);
  const page = await browser.newPage();
  await page.goto(`${base}/demo/`);
  await page.waitForSelector("body[data-ready]");
  await (await page.$("#pick")).uploadFile(path.join(dir, "bad.txt"));
  await page.waitForFunction(() => document.querySelector("td.detected")?.textContent !== "…");
  await page.select("#from", "Shift_JIS");
  await page.select("#errors", "strict");
  await page.click("#convert");
  await page.waitForSelector("#status[data-done]");
  assert.match(await page.$eval("td.result", (td) => td.textContent), /at byte 5/);
});

test("once loaded, the page works offline", { timeout: 60000 }, async () => {
  const page = await browser.newPage();
  await page.goto(`${base}/demo/`);
  await page.waitForSelector("body[data-ready]");
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.setOfflineMode(true);
  await page.reload();
  await page.waitForSelector("body[data-ready]");
  const sjis = zuv.encode("オフライン\n", "Shift_JIS");
  writeFileSync(path.join(dir, "offline.txt"), sjis);
  await (await page.$("#pick")).uploadFile(path.join(dir, "offline.txt"));
  await page.waitForFunction(() => document.querySelector("td.detected")?.textContent === "SHIFT_JIS");
  await page.setOfflineMode(false);
});

test("the page works from the installed tarball's node_modules", { timeout: 120000 }, async () => {
  const project = path.join(dir, "project");
  mkdirSync(project);
  writeFileSync(path.join(project, "package.json"), JSON.stringify({ name: "site", version: "1.0.0", private: true }));
  const [packed] = JSON.parse(execFileSync("npm", ["pack", "--json", "--pack-destination", dir], { cwd: jsDir, encoding: "utf8" }));
  execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", path.join(dir, packed.filename)], { cwd: project, stdio: "ignore" });
  const installed = serve(path.join(project, "node_modules", "zuv"));
  try {
    const page = await browser.newPage();
    await page.goto(`${await listen(installed)}/demo/`);
    await page.waitForSelector("body[data-ready]");
    const euc = zuv.encode("インストール済み\n", "EUC-JP");
    writeFileSync(path.join(dir, "installed.txt"), euc);
    await (await page.$("#pick")).uploadFile(path.join(dir, "installed.txt"));
    await page.waitForFunction(() => document.querySelector("td.detected")?.textContent === "EUC-JP");
  } finally {
    installed.close();
  }
});
