// The ES module's loader: zuv.wasm beside this file, read from the file
// system in Node and fetched in a browser, before the module's exports are
// ready (top-level await).
async function instantiate() {
  const url = new URL("./zuv.wasm", import.meta.url);
  let memory = null;
  const imports = wasiImports(() => memory);
  let result;
  if (typeof process === "object" && process.versions && process.versions.node && url.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    result = await WebAssembly.instantiate(await readFile(url), imports);
  } else {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`zuv: ${url} could not be loaded (${response.status})`);
    try {
      result = await WebAssembly.instantiateStreaming(response.clone(), imports);
    } catch (e) {
      // A server that does not send application/wasm.
      result = await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    }
  }
  const x = result.instance.exports;
  memory = x.memory;
  x._initialize();
  return x;
}
