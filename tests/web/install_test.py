#!/usr/bin/python3
"""The page as an installed app, in headless chromium: its manifest (a maskable icon, the
shortcuts, screenshots, .dat files handled), a shortcut's start, a file handed over through
launchQueue, the link preview's tags, the screen kept awake while the viewer plays, and nothing
moving as the page loads.

Usage: install_test.py PAGE_DIR RENDER SAMPLE (RENDER is not used)"""

import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import Browser, Server, check, report  # noqa: E402

page_dir, sample_path = os.path.abspath(sys.argv[1]), sys.argv[3]
sample = open(sample_path, "rb").read().decode("latin-1")
manifest = json.load(open(os.path.join(page_dir, "manifest.webmanifest")))

icons = manifest["icons"]
check(any(i.get("purpose") == "maskable" and os.path.exists(os.path.join(page_dir, i["src"]))
          for i in icons) and
      [s["short_name"] for s in manifest["shortcuts"]] == ["Draw", "Sample"] and
      {s["form_factor"] for s in manifest["screenshots"]} == {"narrow", "wide"} and
      all(os.path.exists(os.path.join(page_dir, s["src"])) for s in manifest["screenshots"]) and
      manifest["file_handlers"][0]["accept"]["text/plain"] == [".dat"],
      "the manifest has a maskable icon, the Draw and Sample shortcuts, screenshots for a phone "
      "and a desktop, and opens .dat files")

# The screen's wake lock, kept in a log: "request", "release", or "refused" when the test makes
# the browser refuse it; and what the page's file handler is given.
fakes = """
window.wakelog = []; window.wakerefuse = false; window.rejections = [];
addEventListener('unhandledrejection', (e) => rejections.push(String(e.reason)));
Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
  request: async (kind) => {
    if (wakerefuse) { wakelog.push('refused'); throw new DOMException('no', 'NotAllowedError'); }
    wakelog.push('request');
    const lock = new EventTarget();
    lock.release = async () => { wakelog.push('release'); lock.dispatchEvent(new Event('release')); };
    return lock;
  } } });
Object.defineProperty(window, 'launchQueue', { configurable: true, value: {
  setConsumer: (consumer) => {
    window.launchconsumer = consumer;
    // A launch that starts the page: the browser hands the file over as the consumer is set,
    // before the list of drawings is read.
    if (location.search === '?launched') consumer({ files: [{ getFile: async () =>
        new File(['200 100 220 130\\r\\n'.repeat(4)], 'early.dat') }] });
  } } });
"""

server = Server(page_dir)
browser = None
try:
    browser = b = Browser(900, 700)
    b.call("Page.addScriptToEvaluateOnNewDocument", source=fakes)
    b.open(server.url)
    check(b.js("['description', 'og:title', 'og:description'].every(n => document.querySelector("
               "`meta[name='${n}'], meta[property='${n}']`)?.content.length > 20)"),
          "the page has a description and the link preview's title and description")

    # --- a file opened from the system ---
    other = "300 100 310 110\r\n" * 4
    b.js("launchconsumer({ files: [{ getFile: async () => new File([%s], 'word.dat') }] })"
         % json.dumps(other))
    b.wait("slova.stored() === %s" % json.dumps(other), what="the launched file stored")
    check(True, "a .dat file handed over by the system is opened as the drawing")
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === null", what="the start screen")

    # Handed over as the page starts, before the list is read: it joins the stored entries.
    early = "200 100 220 130\r\n" * 4
    b.open(server.url + "?launched")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the early launch")
    kept = [e["bytes"] for e in b.js("slova.storedentries()")]
    check(b.js("slova.stored()") == early and
          [e["bytes"] for e in b.js("slova.entries()")] == [early, other] and
          sorted(kept) == sorted([early, other]) and
          b.js("document.getElementById('not-kept').hidden"),
          "a file handed over as the page starts, before its list is read, is opened, stored "
          "and listed beside the drawings stored before")

    # --- the shortcuts ---
    b.js("localStorage.clear()")
    b.js("window.slovaold = true")
    b.open(server.url + "?start=sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the Sample shortcut")
    # The sample is viewed without becoming an entry: the newest stays the chosen one.
    check(b.js("location.search") == "" and
          b.js("String.fromCharCode(...FS.readFile('/slova.dat'))") == sample and
          b.js("slova.stored()") == early and
          all(e["bytes"] != sample for e in b.js("slova.entries()")),
          "the Sample shortcut opens the sample in the viewer, and the address loses its ?start")

    # --- the wake lock follows the animation ---
    log = b.js("wakelog.join()")
    b.click("#pause")
    b.wait("wakelog.at(-1) === 'release'", what="released on Pause")
    b.click("#pause")
    b.wait("wakelog.at(-1) === 'request'", what="asked again on Play")
    other = b.hide()
    b.wait("document.visibilityState === 'hidden'")
    hidden = b.until("wakelog.at(-1) === 'release'", timeout=5)
    b.unhide(other)
    b.wait("wakelog.at(-1) === 'request'", what="asked again when visible")
    b.js("wakerefuse = true")
    b.click("#pause")
    b.click("#pause")
    b.wait("wakelog.at(-1) === 'refused'")
    b.frames(5)
    check(log == "request" and hidden and b.js("rejections.length") == 0 and
          not b.js("slova.page.paused") and b.js("slova.page.running"),
          "the screen is kept awake while the viewer plays: asked for when it opens, let go on "
          "Pause and when hidden, asked again on Play and when shown; a refusal is caught and "
          "the viewer goes on (%s)" % b.js("wakelog.join()"))
    b.js("wakerefuse = false")
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === null", what="the start screen")

    b.js("window.slovaold = true")
    b.open(server.url + "?start=draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the Draw shortcut")
    check(b.js("location.search") == "" and b.js("wakelog.length") == 0,
          "the Draw shortcut opens the editor; the editor keeps no wake lock")
    b.close()

    # --- nothing moves as the page loads, on a slow phone: the start screen and a share link ---
    shifts_js = ("window.shifted = 0; new PerformanceObserver((list) => { for (const e of "
                 "list.getEntries()) if (!e.hadRecentInput) shifted += e.value; })"
                 ".observe({ type: 'layout-shift', buffered: true });")
    link = None
    for where in ("the start screen", "a share link"):
        browser = b = Browser(412, 823)
        if link is None:
            b.open(server.url)
            link = b.js("slova.sharelink(%s)" % json.dumps(sample))
            b.close()
            browser = b = Browser(412, 823)
        b.call("Emulation.setDeviceMetricsOverride", width=412, height=823,
               deviceScaleFactor=1.75, mobile=True)
        b.call("Emulation.setCPUThrottlingRate", rate=4)
        b.call("Page.addScriptToEvaluateOnNewDocument", source=shifts_js)
        b.open(server.url if where == "the start screen" else link)
        if where == "a share link":
            b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the viewer")
        b.frames(10)
        shifted = b.js("shifted")
        check(shifted < 0.01, "on a slow phone, %s loads without moving (layout shift %.4f)"
              % (where, shifted))
        b.close()
        browser = None
finally:
    if browser:
        browser.close()
    server.close()

report()
