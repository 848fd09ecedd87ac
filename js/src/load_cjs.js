// The CommonJS loader (Node): zuv.wasm beside this file, compiled when the
// package is required.
function instantiate() {
  const { readFileSync } = require("node:fs");
  const path = require("node:path");
  let memory = null;
  const module = new WebAssembly.Module(readFileSync(path.join(__dirname, "zuv.wasm")));
  const x = new WebAssembly.Instance(module, wasiImports(() => memory)).exports;
  memory = x.memory;
  x._initialize();
  return x;
}
