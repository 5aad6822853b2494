#!/usr/bin/python3
"""The built page's folder and scripts/serve.py, which web.sh serves it with: a gzip copy beside
every text file and the WebAssembly (and none of them in the service worker's list), sent when
the browser accepts gzip; every file with Cache-Control: no-cache and an ETag from its content,
so that a build put back (older files, any file time) is seen at once; an unknown address, nested
too, a 404 page linking home.

Usage: serve_test.py PAGE_DIR SERVE_PY"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import check, report  # noqa: E402

page_dir, serve = (os.path.abspath(a) for a in sys.argv[1:3])
scratch = tempfile.mkdtemp(prefix="slova-serve-")
folder = os.path.join(scratch, "page")
shutil.copytree(page_dir, folder)


def get(url, **headers):
    """The status, headers and body of a GET."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers)) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


texts = [f for f in sorted(os.listdir(folder))
         if re.search(r"\.(html|js|css|webmanifest|dat|wasm)$", f)]
missing = [f for f in texts if not os.path.exists(os.path.join(folder, f + ".gz"))]
wrong = [f for f in texts if f + ".gz" not in missing and
         gzip.decompress(open(os.path.join(folder, f + ".gz"), "rb").read()) !=
         open(os.path.join(folder, f), "rb").read()]
sw = open(os.path.join(folder, "sw.js")).read()
check(missing == [] and wrong == [] and ".gz" not in sw and "404.html" not in sw and
      not os.path.exists(os.path.join(folder, "favicon.png.gz")),
      "every text file and the wasm has its gzip copy beside it, each the file; the service "
      "worker keeps none of the copies (missing %s, wrong %s)" % (missing, wrong))

server = subprocess.Popen([serve, folder, "0"], stdout=subprocess.PIPE, text=True)
try:
    url = re.search(r"http://\S+/", server.stdout.readline()).group(0)
    wasm = open(os.path.join(folder, "slova.wasm"), "rb").read()
    status, headers, body = get(url + "slova.wasm", **{"Accept-Encoding": "gzip, br"})
    packed = len(body)
    check(status == 200 and headers["Content-Encoding"] == "gzip" and
          gzip.decompress(body) == wasm and headers["Content-Type"] == "application/wasm" and
          headers["Cache-Control"] == "no-cache" and "Accept-Encoding" in headers["Vary"],
          "the wasm is sent compressed to a browser that accepts gzip (%d of %d bytes), "
          "no-cache" % (packed, len(wasm)))
    status, headers, body = get(url + "slova.wasm")
    check(status == 200 and headers["Content-Encoding"] is None and body == wasm and
          headers["Cache-Control"] == "no-cache", "and as it is to one that does not")

    status, headers, index = get(url)
    tag = headers["ETag"]
    again = get(url, **{"If-None-Match": tag})
    check(status == 200 and b"<canvas" in index and tag and again[0] == 304 and
          headers["Cache-Control"] == "no-cache",
          "the page's address gives index.html with an ETag; asked again with it, 304")
    path = os.path.join(folder, "index.html")
    os.remove(path + ".gz")
    with open(path, "ab") as out:
        out.write(b"<!-- another build -->\n")
    earlier = time.time() - 3600
    os.utime(path, (earlier, earlier))  # a build put back may be older than the one it replaces
    changed = get(url, **{"If-None-Match": tag})
    with open(path, "wb") as out:
        out.write(index)
    back = get(url, **{"If-None-Match": tag})
    check(changed[0] == 200 and changed[1]["ETag"] != tag and b"another build" in changed[2] and
          back[0] == 304, "another content is another ETag whatever the file's time, and the "
          "first content back is the first ETag again")

    missing = [get(url + p) for p in ("nothing.html", "a/b", "a/b/c?d")]
    check(all(s == 404 and b'href="/"' in body and b"<script" not in body
              for s, _, body in missing),
          "an unknown address, nested or not, is a small 404 page that links home")
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(scratch, ignore_errors=True)

report()
