// Keeps the page and the package's module for offline use: cache first,
// the network only for what is not kept yet.
const CACHE = "zuv-demo-1";
const FILES = ["./", "index.html", "demo.css", "demo.js", "../dist/index.mjs", "../dist/zuv.wasm"];

self.addEventListener("install", (e) => e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES))));
self.addEventListener("fetch", (e) => {
  if (e.request.method !== "GET") return;
  e.respondWith(caches.match(e.request).then((hit) => hit || fetch(e.request)));
});
