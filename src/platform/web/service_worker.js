// The game's offline copy: every file of one build, cached when the worker installs, so that a page
// loaded once plays against the bots with the server out of reach. scripts/web/stage.py fills in the
// version and the file list; a new build brings a new worker, which replaces the old copy.
'use strict';

const CACHE = 'velmora-@VERSION@';
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('velmora-') && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  // The server's API (sign-in, rooms, adverts) is never cached: only this folder's files are.
  if (request.method !== 'GET' || url.origin !== self.location.origin ||
      !url.pathname.startsWith(new URL('./', self.location).pathname))
    return;
  if (request.mode === 'navigate') {
    // The page from the network while it answers, so a new build shows at once; else the cached one.
    event.respondWith(fetch(request).catch(() => caches.open(CACHE).then((cache) => cache.match('./'))));
    return;
  }
  // The build's files never change under their names: the cached copy first.
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
