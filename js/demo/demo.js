// The page: files are read, detected and converted here with the package's
// ConvertStream; results are Blob URLs and a zip made in the page.
import * as zuv from "../dist/index.mjs";

const $ = (id) => document.getElementById(id);
const rows = new Map(); // File -> {row, result}
const SNIFF = 1 << 20; // bytes read for the detected encoding shown

for (const n of zuv.names()) {
  if (n.output) $("to").add(new Option(n.name, n.name, n.name === "UTF-8", n.name === "UTF-8"));
  if (n.input) $("from").add(new Option(n.name === "AUTO" ? "AUTO (detect)" : n.name, n.name));
}

const size = (n) => (n < 1e4 ? `${n} B` : n < 1e7 ? `${(n / 1e3).toFixed(1)} kB` : `${(n / 1e6).toFixed(1)} MB`);

async function add(files) {
  for (const file of files) {
    const row = document.createElement("tr");
    row.innerHTML = "<td class=name></td><td class=size></td><td class=detected>…</td><td><progress max=1 value=0></progress></td><td class=result></td>";
    row.querySelector(".name").textContent = file.name;
    row.querySelector(".size").textContent = size(file.size);
    $("files").tBodies[0].append(row);
    rows.set(file, { row, result: null });
    const head = new Uint8Array(await file.slice(0, SNIFF).arrayBuffer());
    row.querySelector(".detected").textContent = zuv.detect(head) + (file.size > SNIFF ? " (first MB)" : "");
  }
  $("convert").disabled = rows.size === 0;
}

// One file through the stream, the progress bar following the bytes read.
async function convertFile(file, entry, to, from, errors) {
  const bar = entry.row.querySelector("progress");
  const cell = entry.row.querySelector(".result");
  cell.textContent = "";
  cell.className = "result";
  const stream = new zuv.ConvertStream(to, from, { errors });
  let read = 0;
  const counted = new TransformStream({
    transform(chunk, ctl) {
      read += chunk.length;
      bar.value = file.size ? read / file.size : 1;
      ctl.enqueue(chunk);
    },
  });
  const parts = [];
  try {
    const reader = file.stream().pipeThrough(counted).pipeThrough(stream).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
    }
  } catch (e) {
    cell.textContent = e.message;
    cell.className = "result error";
    entry.result = null;
    return;
  }
  bar.value = 1;
  const info = stream.converter.info();
  const blob = new Blob(parts, { type: to.toUpperCase().startsWith("UTF") ? "text/plain;charset=utf-8" : "application/octet-stream" });
  const name = file.name.replace(/(\.[^.]*)?$/, `.${to.toLowerCase()}$1`);
  entry.result = { name, blob };
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.textContent = `${name} (${size(blob.size)})`;
  a.className = "download";
  const note = `read as ${stream.converter.encoding}` + (info && info.replaced ? `, ${info.replaced} replaced, the first at byte ${info.firstReplaced}` : "");
  cell.append(a, document.createElement("br"), note);
  entry.row.querySelector(".detected").textContent = stream.converter.encoding;
}

async function convertAll() {
  const to = $("to").value, from = $("from").value, errors = $("errors").value;
  $("convert").disabled = $("zip").disabled = true;
  $("status").textContent = "converting…";
  for (const [file, entry] of rows) await convertFile(file, entry, to, from, errors);
  const done = [...rows.values()].filter((e) => e.result).length;
  $("status").textContent = `${done} of ${rows.size} converted`;
  $("status").dataset.done = "1";
  $("convert").disabled = false;
  $("zip").disabled = done === 0;
}

// A zip of the results, stored without compression.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
async function zip(files) {
  const parts = [], central = [];
  let offset = 0;
  for (const { name, blob } of files) {
    const data = new Uint8Array(await blob.arrayBuffer());
    const fname = new TextEncoder().encode(name);
    const crc = crc32(data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true); // UTF-8 names
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, data.length, true);
    local.setUint16(26, fname.length, true);
    const dir = new DataView(new ArrayBuffer(46));
    dir.setUint32(0, 0x02014b50, true);
    dir.setUint16(4, 20, true);
    dir.setUint16(6, 20, true);
    dir.setUint16(8, 0x0800, true);
    dir.setUint32(16, crc, true);
    dir.setUint32(20, data.length, true);
    dir.setUint32(24, data.length, true);
    dir.setUint16(28, fname.length, true);
    dir.setUint32(42, offset, true);
    parts.push(local, fname, data);
    central.push(dir, fname);
    offset += 30 + fname.length + data.length;
  }
  const size = central.reduce((s, p) => s + p.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: "application/zip" });
}

$("convert").addEventListener("click", convertAll);
$("zip").addEventListener("click", async () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(await zip([...rows.values()].filter((e) => e.result).map((e) => e.result)));
  a.download = "zuv-converted.zip";
  a.click();
});
$("pick").addEventListener("change", (e) => add(e.target.files));
const drop = $("drop");
drop.addEventListener("dragover", (e) => (e.preventDefault(), drop.classList.add("over")));
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  add(e.dataTransfer.files);
});
$("status").textContent = "ready";
document.body.dataset.ready = "1";

// Offline once loaded: a service worker keeps the page's files.
if ("serviceWorker" in navigator && location.protocol.startsWith("http")) navigator.serviceWorker.register("sw.js").catch(() => {});
