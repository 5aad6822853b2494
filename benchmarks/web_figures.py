#!/usr/bin/python3
"""The page's figures in headless chromium, beside the native ones: the page's size compressed,
the time from the request to the first picture, the viewer's frame rate with a full 5000-record
table against the display's, the page's main thread a frame (Performance metrics TaskDuration
over 10 s) beside the native viewer's CPU a frame in a private X server, Download animation's
time for the sample, the page's memory (JS heap and ArrayBuffer backing stores) before and after
reduced motion, 20 opens of the viewer and a Download animation, one frame's drawing and one
point's projection in WebAssembly, and the list of 500 drawings read and shown.

The whole browser's CPU a frame is measured too, thread by thread (the renderer's main thread,
its workers, compositor and IO threads, the GPU process, the browser process), on the full table
and on the sample, beside the native viewer's, and on an earlier build of the page beside this
one in the same run when SLOVA_EARLIER_PAGE names the folder of its built page (from a scratch
worktree of that commit: scripts/web.sh --build-only there).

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
earlier_page = os.environ.get("SLOVA_EARLIER_PAGE")
cost_seconds = 5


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


def animationhidden(b, runs=3):
    """Download animation's time from the click to the file, in the tab in front and in a tab
    behind another (its page hidden: no animation frames, timers throttled), on the viewer that
    runs in `b`."""
    def once():
        b.js("document.getElementById('save-animation').click()")
        b.wait("!slovaanimation.busy", timeout=120)
        return b.js("slovaanimation.wall_ms")
    shown = [once() for _ in range(runs)]
    other = b.hide()
    b.wait("document.visibilityState === 'hidden'")
    hidden = [once() for _ in range(runs)]
    b.unhide(other)
    print("== Download animation in front and behind another tab (%d runs each)" % runs)
    print("  median %.0f ms shown, %.0f ms hidden, from the click to the file" % (
        statistics.median(shown), statistics.median(hidden)))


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


def processkind(pid):
    """The kind of a browser process, from its --type= (none: the browser process itself)."""
    try:
        # A process the zygote forked has its arguments rewritten, one string joined by spaces.
        args = open("/proc/%d/cmdline" % pid, "rb").read().replace(b"\0", b" ").split(b" ")
    except OSError:
        return None
    for arg in args:
        if arg.startswith(b"--type="):
            kind = arg[7:].decode()
            if kind == "utility":
                for other in args:
                    if other.startswith(b"--utility-sub-type="):
                        return "utility " + other[19:].decode().split(".")[-1]
            return kind
    return "browser"


def browserthreads(root):
    """CPU time so far (ns) of every thread of the browser's processes, by (process kind, pid,
    thread id, thread name): each thread's time on a CPU from its schedstat."""
    pids, seen = [root], {}
    while pids:
        pid = pids.pop()
        kind = processkind(pid)
        if kind is None:
            continue
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            base = "/proc/%d/task/%s/" % (pid, tid)
            try:
                name = open(base + "comm").read().strip()
                ns = int(open(base + "schedstat").read().split()[0])
                children = open(base + "children").read().split()
            except OSError:
                continue
            # The main thread keeps the program's name; it is told by its id.
            seen[(kind, pid, int(tid), "main" if int(tid) == pid else name)] = ns
            pids.extend(int(c) for c in children)
    return seen


def threadname(name):
    """A thread's name without the number that tells threads of one pool apart."""
    return name.rstrip("0123456789").rstrip() if not name.startswith("Chrome_") else name


def wholecost(b, seconds):
    """The browser's CPU a frame of the page, over `seconds` of the running viewer: summed, by
    process and by thread (a thread's pool together). The renderer counted is the busiest one;
    the other renderers (other tabs) are left out."""
    before, frame0 = browserthreads(b.process.pid), b.js("slova.page.frame")
    time.sleep(seconds)
    after, frame1 = browserthreads(b.process.pid), b.js("slova.page.frame")
    frames = max(frame1 - frame0, 1)
    spent = {key: ns - before.get(key, 0) for key, ns in after.items()}
    renderers = {}
    for (kind, pid, _, _), ns in spent.items():
        if kind == "renderer":
            renderers[pid] = renderers.get(pid, 0) + ns
    page_pid = max(renderers, key=renderers.get) if renderers else None
    threads = {}
    for (kind, pid, _, name), ns in spent.items():
        if kind == "renderer" and pid != page_pid:
            continue
        key = (kind, threadname(name))
        threads[key] = threads.get(key, 0) + ns / 1e6 / frames
    return {"frames": frames, "rate": frames / seconds, "threads": threads,
            "sum": sum(threads.values())}


def printcost(label, cost):
    print("  %s: %.3f ms a frame in all (%.1f frames/s)" % (label, cost["sum"], cost["rate"]))
    kinds = {}
    for (kind, _), ms in cost["threads"].items():
        kinds[kind] = kinds.get(kind, 0) + ms
    for kind, ms in sorted(kinds.items(), key=lambda k: -k[1]):
        if ms < 0.0005:
            continue
        parts = sorted(((name, t) for (k, name), t in cost["threads"].items()
                        if k == kind and t >= 0.0005), key=lambda p: -p[1])
        print("    %-20s %.3f ms: %s" % (kind, ms, ", ".join(
            "%s %.3f" % part for part in parts)))


def viewercost(b, url, table, seconds):
    """The whole cost of the viewer of the page at `url`: the full table or the sample."""
    b.call("Page.navigate", url="about:blank")
    b.open(url)
    if table:
        b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(fulltable()))
        b.reload()
        b.click("#view")
    else:
        b.click("#sample")
    # Measured from two seconds in: what the browser does once after a start (compiling the
    # program's hot code, freeing what loading it took) is not a frame's cost.
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 120")
    return wholecost(b, seconds)


def heapnow(b):
    """The page's JS heap plus its ArrayBuffer backing stores (bytes), after a collection."""
    b.call("HeapProfiler.collectGarbage")
    usage = b.call("Runtime.getHeapUsage")
    return usage["usedSize"] + usage.get("backingStorageSize", 0)


def heapfigure(b, url):
    """The page's memory before and after the viewer opened with reduced motion, 20 opens and a
    Download animation."""
    b.call("Page.navigate", url="about:blank")
    b.open(url)
    b.call("HeapProfiler.enable")
    start = heapnow(b)
    b.call("Emulation.setEmulatedMedia",
           features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.held", what="the still")
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")
    b.call("Emulation.setEmulatedMedia", features=[])
    for _ in range(20):
        b.click("#sample")
        b.wait("slova.page.program === 'viewer' && slova.page.frame > 5")
        b.js("canvas.focus()")
        b.key("Escape", "Escape", "\x1b", 27)
        b.wait("!document.getElementById('start').hidden")
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 5")
    b.click("#save-animation")
    b.wait("!slovaanimation.busy", timeout=60)
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")
    end = heapnow(b)
    b.call("HeapProfiler.disable")
    return start, end


print("== the page's files, compressed (gzip -9)")
total = 0
for name in sorted(os.listdir(page_dir)):
    if name.endswith(".gz") or name.startswith("screenshot-") or name == "404.html":
        continue  # a compressed copy of a file counted here, or no part of a visit
    raw = open(os.path.join(page_dir, name), "rb").read()
    size = len(gzip.compress(raw, 9))
    total += size
    print("  %-12s %7d bytes, %6d compressed" % (name, len(raw), size))
print("  total        %6.1f KB compressed (at most 300 KB)" % (total / 1024))

def listfigures(url, count=500, size=20 * 1024):
    """The list of drawings with `count` entries of `size` bytes, each with a still, stored as
    the page stores them: the time to read the list at a load, the longest time one showing of
    it takes, and the longest task of the main thread in the 3 s after the load."""
    table = fulltable()
    groups = [table[i:i + 4 * 18] for i in range(0, len(table), 4 * 18)]
    text, at = [], 0
    while sum(map(len, text)) < size:
        text.append(groups[at % len(groups)])
        at += 1
    drawing = "".join(text)
    b = Browser()
    try:
        b.call("Page.addScriptToEvaluateOnNewDocument", source=(
            "window.slovalongest = 0; new PerformanceObserver((list) => { for (const e of "
            "list.getEntries()) slovalongest = Math.max(slovalongest, e.duration); })"
            ".observe({ type: 'longtask', buffered: true });"))
        b.open(url)
        b.js("""(async () => {
            const bytes = Uint8Array.from(%s, (c) => c.charCodeAt(0));
            const canvas = document.createElement('canvas');
            await drawstill(bytes, canvas);
            const still = await new Promise((r) => canvas.toBlob(r, 'image/png'));
            const db = await new Promise((resolve, reject) => {
                const req = indexedDB.open('slova', 1);
                req.onsuccess = () => resolve(req.result);
                req.onerror = () => reject(req.error);
            });
            await new Promise((resolve, reject) => {
                const tx = db.transaction('drawings', 'readwrite');
                const store = tx.objectStore('drawings');
                for (let i = 0; i < %d; ++i)
                    store.put({ id: 'bench-' + String(i).padStart(4, '0'), bytes, when: i,
                                origin: 'drawn', name: 'Drawing ' + i, still });
                tx.oncomplete = resolve;
                tx.onerror = () => reject(tx.error);
            });
            db.close();
        })()""" % (json.dumps(drawing), count))
        b.reload()
        b.wait("document.querySelectorAll('#drawings li').length === %d" % count,
               what="the list of %d drawings" % count)
        time.sleep(3)
        read = b.js("performance.getEntriesByName('slova: the list read').pop().duration")
        shown = b.js("Math.max(...performance.getEntriesByName('slova: the list shown')"
                     ".map((e) => e.duration))")
        longest = b.js("slovalongest")
        print("== the list of drawings: %d entries of %d KB, each with its still" % (
            count, len(drawing) // 1024))
        print("  read at the load in %.0f ms; shown in at most %.0f ms; the longest task in "
              "the 3 s after the load %.0f ms (a pause is 100 ms or more)" % (
                  read, shown, longest))
    finally:
        b.close()


server = Server(page_dir)
bench_server = Server(bench_page_dir)
earlier_server = None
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
          " callback %.2f ms, the browser's own frame (style, paint, commit) %.2f ms, other"
          " tasks (the program's frame, run from the painter's message where the painter"
          " counts the frames) %.2f ms" % split)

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
    animationhidden(b)
    listfigures(server.url)

    print("== the page's memory (JS heap and ArrayBuffer backing stores), after reduced motion,"
          " 20 opens of the viewer and a Download animation")
    before, after = heapfigure(b, server.url)
    print("  %.1f MB before, %.1f MB after: %+.1f MB (at most 8 MB more)" % (
        before / 1e6, after / 1e6, (after - before) / 1e6))

    # The whole browser's cost, this build beside the earlier one, each measured three times in
    # turn (the lowest kept: what the machine's other work added is the rest).
    builds = [("this page", bench_server.url)]
    if earlier_page:
        earlier_server = Server(earlier_page)
        builds.append(("earlier page", earlier_server.url))
    print("== the whole browser's CPU a frame (every thread of the page's processes, %d s)"
          % cost_seconds)
    whole = {}
    for table, what in ((True, "full table"), (False, "sample")):
        for _ in range(3):
            for label, url in builds:
                cost = viewercost(b, url, table, cost_seconds)
                if (label, what) not in whole or cost["sum"] < whole[(label, what)]["sum"]:
                    whole[(label, what)] = cost
        for label, _ in builds:
            printcost("%s, %s" % (label, what), whole[(label, what)])
        if earlier_page:
            print("  %s: this page costs %.2f of the earlier page's" % (
                what, whole[("this page", what)]["sum"] / whole[("earlier page", what)]["sum"]))
finally:
    browser.close()
    server.close()
    bench_server.close()
    if earlier_server:
        earlier_server.close()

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
        print("  the whole browser for the page %.2f ms (the earlier page %s); the native"
              " viewer %.2f ms" % (whole[("this page", "full table")]["sum"], "%.2f ms" % whole[
                  ("earlier page", "full table")]["sum"] if earlier_page else "not measured",
                  measured[0]))
    else:
        print("  page %.2f ms; native viewer: no colour index could be read" % page_ms)

print("== WebAssembly beside native (this machine)")
print("  one frame of a full table, drawn: %.2f ms in the page, %.2f ms native" % (
    frame_ms, native_ms("BM_ViewerFrame")))
print("  one point projected: %.0f ns in the page, %.0f ns native" % (
    point_ns, native_ms("BM_ProjectPoint") * 1e6))
