#!/usr/bin/python3
"""Runs one browser suite as CTest does, or skips it (status 77) with the reason on the line
after "SUITE: Skipped": without the native render (SLOVA_RENDER), chromium, or axe-core
(npm ci --prefix tests/web) the suites that need them cannot run. With SLOVA_NO_SKIP set in the
environment (scripts/test.sh sets it) a missing piece fails the suite instead.

Usage: suite.py SUITE PAGE_DIR RENDER SAMPLE (SUITE: page, app, keep or animation)"""

import os
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
suite, page, render, sample = sys.argv[1:5]


def skip(reason):
    print("%s_test: Skipped\n%s" % (suite, reason), flush=True)
    raise SystemExit(1 if os.environ.get("SLOVA_NO_SKIP") else 77)


if not os.path.exists(os.path.join(page, "slova.js")):
    skip("the page is not built in %s (scripts/web.sh --build-only)" % page)
if shutil.which("chromium") is None:
    skip("no chromium to drive the page (scripts/deps.sh test installs it)")
if suite != "keep" and not os.access(render, os.X_OK):
    skip("no native render at %s: build it (cmake --build build --target render), or give its "
         "path with -DSLOVA_RENDER=PATH" % render)
if suite == "app" and not os.path.exists(os.path.join(here, "node_modules", "axe-core")):
    skip("no axe-core in tests/web/node_modules (npm ci --prefix tests/web)")
args = [page, sample] if suite == "keep" else [page, render, sample]
os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.join(here, suite + "_test.py"), *args])
