// The page's files from the cache, so that after one visit the page (and any share link: its
// drawing is in the fragment, which no request carries) opens without the server. The cache is
// named after the files' content, which the build writes in below: a new build is a new worker,
// which the browser fetches in the background on a visit, installs beside the old one and puts
// in its place, so the next load is the new build and the old cache is dropped.
"use strict";

const cache_name = "slova-@PAGE_HASH@";
const files = [@PAGE_FILES@];

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(cache_name)
        .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: "reload" }))))
        .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name.startsWith("slova-") &&
            name !== cache_name).map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

// The page itself for any address under it (a link's query is the page's own business); what
// the cache does not hold comes from the network.
self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
    event.respondWith(caches.open(cache_name).then(async (cache) =>
        (await cache.match(request, { ignoreSearch: true })) ||
        (request.mode === "navigate" ? await cache.match("./") : undefined) ||
        fetch(request)));
});
