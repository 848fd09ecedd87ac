// WASI calls the C library may make: none is needed for what the package
// runs, so each says it failed (an environment is empty).
function wasiImports(getMemory) {
  const ERR_BADF = 8;
  return {
    wasi_snapshot_preview1: {
      environ_get: () => 0,
      environ_sizes_get: (count, size) => {
        const d = new DataView(getMemory().buffer);
        d.setUint32(count, 0, true);
        d.setUint32(size, 0, true);
        return 0;
      },
      fd_close: () => ERR_BADF,
      fd_seek: () => ERR_BADF,
      fd_write: () => ERR_BADF,
      proc_exit: (code) => {
        throw new Error(`zuv: the WebAssembly module stopped (${code})`);
      },
    },
  };
}
