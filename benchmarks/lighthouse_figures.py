#!/usr/bin/python3
"""Lighthouse's four scores (performance, accessibility, best practices, SEO) and the cumulative
layout shift of the page as scripts/web.sh serves it (scripts/serve.py), for the start screen and
a share link, on a throttled phone and on the desktop. Figures, not a test.

Usage: lighthouse_figures.py PAGE_DIR SAMPLE
Lighthouse comes from benchmarks/lighthouse/node_modules (npm ci --prefix benchmarks/lighthouse)."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
sys.path.insert(0, os.path.join(root, "tests", "web"))
from browser import Browser  # noqa: E402

page_dir, sample_path = os.path.abspath(sys.argv[1]), sys.argv[2]
lighthouse = os.path.join(here, "lighthouse", "node_modules", "lighthouse", "cli", "index.js")
if not os.path.exists(lighthouse):
    print("no Lighthouse: npm ci --prefix benchmarks/lighthouse")
    raise SystemExit(0)

server = subprocess.Popen([os.path.join(root, "scripts", "serve.py"), page_dir, "0"],
                          stdout=subprocess.PIPE, text=True)
scratch = tempfile.mkdtemp(prefix="slova-lighthouse-")
try:
    url = re.search(r"http://\S+/", server.stdout.readline()).group(0)
    # The share link of the sample, as the page makes it.
    b = Browser()
    try:
        b.open(url)
        sample = open(sample_path, "rb").read().decode("latin-1")
        link = b.js("slova.sharelink(%s)" % json.dumps(sample))
    finally:
        b.close()
    flags = "--headless=new --disable-gpu" + (" --no-sandbox" if os.geteuid() == 0 else "")
    env = dict(os.environ, CHROME_PATH=shutil.which("chromium") or "chromium")
    print("  %-22s %5s %5s %5s %5s %8s" % ("", "perf", "a11y", "best", "seo", "CLS"))
    for where, address in (("start screen", url), ("share link", link)):
        for form in ("mobile", "desktop"):
            report = os.path.join(scratch, "report.json")
            command = ["node", lighthouse, address, "--quiet", "--output=json",
                       "--output-path=" + report, "--chrome-flags=" + flags]
            if form == "desktop":
                command.append("--preset=desktop")
            subprocess.run(command, check=True, env=env, cwd=scratch)
            result = json.load(open(report))
            scores = [result["categories"][c]["score"] for c in
                      ("performance", "accessibility", "best-practices", "seo")]
            shift = result["audits"]["cumulative-layout-shift"]["numericValue"]
            # The audits that cost points, by name.
            failing = [a["id"] for a in result["audits"].values()
                       if a.get("score") is not None and a["score"] < 0.9 and
                       a.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings")]
            print("  %-22s %5s %5s %5s %5s %8.4f  %s" % (
                "%s, %s" % (where, form), *(round(s * 100) if s is not None else "-"
                                            for s in scores), shift, " ".join(failing)),
                  flush=True)
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(scratch, ignore_errors=True)
