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

// The page itself for its own address (a link's query is the page's own business); a file
// the cache does not hold comes from the network. Any other address is no page: the server's
// answer, or offline a short page with status 404 that links home (the page's scripts and style
// are relative to its own address, so the page itself would come without them).
const home = new URL(self.registration.scope);
const ispage = (url) => url.pathname === home.pathname ||
    url.pathname === `${home.pathname}index.html`;

function notfound() {
    const html = `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Not found — slova</title>
<style>:root { color-scheme: dark; } body { margin: 2rem; background: #000; color: #ddd;
font: 100%/1.4 system-ui, sans-serif; } a { color: #4af; }</style></head>
<body><main><h1>Nothing here</h1><p>This address holds no page. <a href="${home.href}">Go to
slova</a> to draw a word and watch it spin.</p></main></body></html>`;
    return new Response(html, { status: 404, headers: { "Content-Type": "text/html" } });
}

self.addEventListener("fetch", (event) => {
    const request = event.request;
    const url = new URL(request.url);
    if (request.method !== "GET" || url.origin !== location.origin) return;
    event.respondWith(caches.open(cache_name).then(async (cache) => {
        const kept = await cache.match(request, { ignoreSearch: true });
        if (kept) return kept;
        if (request.mode === "navigate" && ispage(url))
            return (await cache.match("./")) || fetch(request);
        try {
            return await fetch(request);
        } catch (error) {
            if (request.mode === "navigate") return notfound();
            throw error;
        }
    }));
});
