#!/usr/bin/python3
"""The page's figures in headless chromium, beside the native ones: the page's size compressed,
the time from the request to the first picture, the viewer's frame rate with a full 5000-record
table against the display's, the page's main thread a frame (Performance metrics TaskDuration
over 10 s) beside the native viewer's CPU a frame in a private X server, Download animation's
time for the sample, and one frame's drawing and one point's projection in WebAssembly.

Usage: web_figures.py PAGE_DIR BENCH_PAGE_DIR SLOVA_BENCH [VIEWER]
PAGE_DIR is the page as it is served (its size and its first picture are measured there),
BENCH_PAGE_DIR the benchmark's build of the same page, whose program also exports the
WebAssembly benchmark functions (scripts/bench.sh builds both)."""

import base64
import gzip
import json
import os
import statistics
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from browser import Browser, Server  # noqa: E402
from strokefile import screengroup  # noqa: E402

page_dir, bench_page_dir, slova_bench = sys.argv[1:4]
native_viewer = sys.argv[4] if len(sys.argv) > 4 else None
busy_seconds = 10


def fulltable():
    """1250 steps of a slow spiral, as the native benchmarks' full table."""
    text, px, py = [], 320, 240
    for i in range(1250):
        x, y = 320 + (i % 97) * 2 - 97, 240 + (i // 97) * 9 - 60
        text.append(screengroup(px, py, x, y))
        px, py = x, y
    return "".join(text)


def sharefragment(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    return "#slova=" + base64.urlsafe_b64encode(packed).decode().rstrip("=")


def mainthreadsplit(b, seconds=3):
    """Where the main thread's time a frame goes, from a trace: the animation frame callbacks
    (the program's whole frame runs inside the one it waits for), the rest of the browser's
    frame around them, and every other task."""
    b.events.clear()
    b.call("Tracing.start", categories="toplevel,devtools.timeline,cc,blink",
            transferMode="ReportEvents")
    frame0 = b.js("slova.page.frame")
    time.sleep(seconds)
    frames = max(b.js("slova.page.frame") - frame0, 1)
    b.call("Tracing.end")
    deadline = time.time() + 30
    while not any(e["method"] == "Tracing.tracingComplete" for e in b.events):
        if time.time() > deadline:
            raise AssertionError("the trace did not complete")
        b.js("0")
        time.sleep(0.05)
    events = [event for e in b.events if e["method"] == "Tracing.dataCollected"
              for event in e["params"]["value"]]
    b.events.clear()
    main = {(e["pid"], e["tid"]) for e in events
            if e.get("ph") == "M" and e.get("name") == "thread_name"
            and e["args"]["name"] == "CrRendererMain"}
    total = {"ThreadControllerImpl::RunTask": 0, "ProxyMain::BeginMainFrame": 0,
             "FireAnimationFrame": 0}
    for e in events:
        if e.get("ph") == "X" and e.get("name") in total and (e["pid"], e["tid"]) in main:
            total[e["name"]] += e.get("dur", 0)
    tasks, frame, callbacks = (total[name] / 1000 / frames for name in total)
    return callbacks, frame - callbacks, tasks - frame


print("== the page's files, compressed (gzip -9)")
total = 0
for name in sorted(os.listdir(page_dir)):
    raw = open(os.path.join(page_dir, name), "rb").read()
    size = len(gzip.compress(raw, 9))
    total += size
    print("  %-12s %7d bytes, %6d compressed" % (name, len(raw), size))
print("  total        %6.1f KB compressed (at most 300 KB)" % (total / 1024))

server = Server(page_dir)
bench_server = Server(bench_page_dir)
browser = Browser()
try:
    b = browser
    b.call("Network.enable")
    b.call("Network.setCacheDisabled", cacheDisabled=True)
    # The page's service worker answers from its own cache, which the HTTP cache setting does not
    # reach: bypassed, every load of a "no cache" run comes from the network.
    b.call("Network.setBypassServiceWorker", bypass=True)
    sample = open(os.path.join(page_dir, "sample.dat"), "rb").read()
    firsts = []
    for _ in range(5):
        b.call("Page.navigate", url="about:blank")
        time.sleep(0.2)
        b.call("Page.navigate", url=server.url + sharefragment(sample))
        firsts.append(b.wait("typeof slova !== 'undefined' && slova.page.firstpicture",
                             what="the first picture"))
    print("== the first picture of a share link, from the request (no cache, 5 runs)")
    print("  median %.0f ms, range %.0f-%.0f ms (at most 1000 ms)" % (
        statistics.median(firsts), min(firsts), max(firsts)))

    # The rest on the benchmark's build of the page, the full table stored there.
    b.call("Page.navigate", url="about:blank")
    b.open(bench_server.url)
    frame_ms = b.js("Module._webbenchframe(300)")
    point_ns = b.js("Module._webbenchpoint(2000000)") * 1000
    b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(fulltable()))
    b.reload()
    b.click("#view")
    b.wait("slova.page.frame > 30")
    start_frame, start = b.js("slova.page.frame"), time.time()
    time.sleep(4)
    frames = b.js("slova.page.frame") - start_frame
    seconds = time.time() - start
    display = b.js("new Promise(r => { let n = 0; const t0 = performance.now();"
                   " const f = () => (++n, performance.now() - t0 < 2000 ?"
                   " requestAnimationFrame(f) : r(n / (performance.now() - t0) * 1000));"
                   " requestAnimationFrame(f); })")
    print("== the viewer with a full 5000-record table")
    print("  %.1f frames/s over %.1f s; the display's animation frames: %.1f/s" % (
        frames / seconds, seconds, display))

    # The main thread's busy time a frame: every task the page ran, drawing and canvas included.
    b.call("Performance.enable")

    def busy():
        metrics = b.call("Performance.getMetrics")["metrics"]
        return {m["name"]: m["value"] for m in metrics}["TaskDuration"], b.js("slova.page.frame")

    (task0, frame0), start = busy(), time.time()
    time.sleep(busy_seconds)
    (task1, frame1), seconds = busy(), time.time() - start
    page_ms = (task1 - task0) * 1000 / max(frame1 - frame0, 1)
    print("  main thread %.1f%% busy over %.0f s: %.2f ms a frame (at most 1.2 ms)" % (
        (task1 - task0) * 100 / seconds, seconds, page_ms))
    split = mainthreadsplit(b)
    print("  of which, traced over 3 s (tracing adds its own cost): the animation frame's"
          " callback (the program's frame, its picture put on the canvas) %.2f ms, the"
          " browser's own frame (style, paint, commit) %.2f ms, other tasks %.2f ms" % split)

    # Download animation of the sample: the time spent drawing and coding its 360 frames.
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 5")
    runs = []
    for _ in range(3):
        start = time.time()
        b.click("#save-animation")
        b.wait("!slovaanimation.busy", timeout=60)
        runs.append((b.js("slovaanimation.ms"), time.time() - start, b.js("slovaanimation.bytes")))
    print("== Download animation of the sample (360 frames, 3 runs)")
    print("  median %.0f ms drawing and coding, %.1f s until offered; %d KB" % (
        statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
        runs[0][2] / 1024))
finally:
    browser.close()
    server.close()
    bench_server.close()

native = json.loads(subprocess.run(
    [slova_bench, "--benchmark_filter=BM_ViewerFrame$|BM_ProjectPoint",
     "--benchmark_format=json", "--benchmark_repetitions=3",
     "--benchmark_report_aggregates_only=true"],
    check=True, capture_output=True, text=True).stdout)
medians = {r["run_name"]: r for r in native["benchmarks"] if r.get("aggregate_name") == "median"}
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}


def native_ms(name):
    r = medians[name]
    return r["real_time"] * unit[r["time_unit"]]




def native_viewer_ms():
    """The native viewer's CPU a frame with the full table, in a private X server: its share of
    a core over the same 10 s, at the frames per second it showed (the colour index falls by one
    every two frames)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "e2e"))
    from slova_e2e import Session, now_ns  # noqa: E402

    def index_now(viewer):
        for _ in range(5):  # a frame drawn in index 0 is all black: another look
            before = now_ns()
            picture = viewer.shot()
            index = picture.ramp_index() if picture else -1
            if index > 0:
                return index, (before + now_ns()) // 2
        return None

    session = Session(native_viewer, None, window_manager=False, quiet=True)
    try:
        directory = session.scratch("full")
        with open(os.path.join(directory, "slova.dat"), "wb") as f:
            f.write(fulltable().encode())
        viewer = session.start_viewer(directory, drawing=False)
        time.sleep(1)
        # The index is read every second, well before it can wrap (512 frames).
        ticks, last = viewer.cpu_ticks(), index_now(viewer)
        first, frames = last, 0
        for _ in range(busy_seconds):
            time.sleep(1)
            now = index_now(viewer)
            if not now or not last:
                return None
            frames += (last[0] - now[0] + 256) % 256 * 2
            last = now
        cpu = (viewer.cpu_ticks() - ticks) / os.sysconf("SC_CLK_TCK")
        size = "%dx%d" % viewer.size()
        viewer.key("Escape")
        viewer.finish(5)
        rate = frames / ((last[1] - first[1]) / 1e9)
        return cpu * 1000 / frames, size, rate
    finally:
        session.cleanup()


if native_viewer:
    measured = native_viewer_ms()
    print("== the page's main thread beside the native viewer, full table, a frame")
    if measured:
        print("  page %.2f ms; native viewer %.2f ms of CPU (%s window, %.1f frames/s)" % (
            page_ms, *measured))
    else:
        print("  page %.2f ms; native viewer: no colour index could be read" % page_ms)

print("== WebAssembly beside native (this machine)")
print("  one frame of a full table, drawn: %.2f ms in the page, %.2f ms native" % (
    frame_ms, native_ms("BM_ViewerFrame")))
print("  one point projected: %.0f ns in the page, %.0f ns native" % (
    point_ns, native_ms("BM_ProjectPoint") * 1e6))
