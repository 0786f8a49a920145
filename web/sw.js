// The page's service worker: keeps the game's files so that, once loaded, the page starts
// and plays with no network. scripts/web.sh writes the release into RELEASE as it stages
// the page (its version, and a digest of the files for builds of the same version), so each
// release keeps its files apart and replaces the last one's.
'use strict';

const RELEASE = '@MURKWANE_RELEASE@';
const FILES = ['./', 'index.html', 'murkwane.js', 'murkwane.wasm', 'murkwane.data',
               'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
// Two copies of the game on one site (two releases side by side, or two portals' pages)
// each keep their own, by their folder.
const SCOPE = self.registration.scope;
const PREFIX = 'murkwane ';
const CACHE = PREFIX + RELEASE + ' ' + SCOPE;
const KEPT = new Set(FILES.map(function (file) { return new URL(file, SCOPE).href; }));

self.addEventListener('install', function (event) {
  // Asked of the server afresh (it may answer that the browser's copy is current), never
  // taken from the browser's cache unasked: that may still hold the last release's.
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (file) { return new Request(file, { cache: 'no-cache' }); }));
  }).then(function () {
    // A page already open has all it needs; the next one loads the new release.
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.startsWith(PREFIX) && name.endsWith(' ' + SCOPE) && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

// The game's own files come from the cache first; anything else (a portal's scripts, say)
// is left to the browser as if there were no worker.
self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (!KEPT.has(url.href)) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(url.href).then(function (kept) { return kept || fetch(request); });
  }));
});
