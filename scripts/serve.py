#!/usr/bin/python3
"""Serves the built page on 127.0.0.1 as any host should: every file with Cache-Control: no-cache
and an ETag made from its content (a browser asks again each time and gets 304 while the file is
the same; a build put back, older or newer, is seen at once, whatever the files' times), the
gzip copy beside a file when the browser accepts gzip, and for an address that holds no file
the page's 404.html with status 404.

Usage: serve.py FOLDER PORT (PORT 0: any free port); prints the address it serves at."""

import hashlib
import http.server
import os
import sys

folder = os.path.abspath(sys.argv[1])
port = int(sys.argv[2])

types = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".wasm": "application/wasm",
         ".webmanifest": "application/manifest+json", ".json": "application/json",
         ".png": "image/png", ".dat": "text/plain; charset=iso-8859-1",
         ".svg": "image/svg+xml", ".txt": "text/plain; charset=utf-8"}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        name = path.lstrip("/") or "index.html"
        file = os.path.normpath(os.path.join(folder, name))
        found = (file.startswith(folder + os.sep) and os.path.isfile(file) and
                 not name.endswith(".gz"))
        status = 200
        if not found:
            status, file = 404, os.path.join(folder, "404.html")
        encoding = None
        accepted = [e.split(";")[0].strip() for e in
                    self.headers.get("Accept-Encoding", "").split(",")]
        if "gzip" in accepted and os.path.isfile(file + ".gz"):
            encoding = "gzip"
        sent = file + ".gz" if encoding else file
        with open(sent, "rb") as f:
            data = f.read()
        tag = '"%s%s"' % (hashlib.sha256(data).hexdigest()[:20], "-gz" if encoding else "")
        if status == 200 and tag in [t.strip() for t in
                                     self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return
        self.send_response(status)
        self.send_header("Content-Type", types.get(os.path.splitext(file)[1],
                                                  "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        if status == 200:
            self.send_header("ETag", tag)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.end_headers()
        if body:
            self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
print("serving %s at http://127.0.0.1:%d/ (Ctrl+C stops)" % (folder, server.server_address[1]),
      flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
