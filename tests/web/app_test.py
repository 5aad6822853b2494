#!/usr/bin/python3
"""The page as an app, in headless chromium: installed and offline, on a phone, by keyboard,
checked by axe-core (its default rules, in each screen and state), and the viewer paused and resumed on the user's terms.

Usage: app_test.py PAGE_DIR RENDER SAMPLE [SCREENSHOT]
PAGE_DIR is the built page, RENDER the native render program (a held or resumed canvas must equal
its PNG of that frame), SAMPLE the sample slova.dat; SCREENSHOT, when given, is where the viewer
on a phone is saved for the README. axe-core comes from tests/web/node_modules (npm ci there)."""

import json
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import Browser, Server, check, waitfile, canvasrgb, report  # noqa: E402

sys.path.insert(0, os.path.dirname(here))
import pngread  # noqa: E402

page_dir, render, sample_path = (os.path.abspath(a) for a in sys.argv[1:4])
screenshot_path = sys.argv[4] if len(sys.argv) > 4 else None
sample = open(sample_path, "rb").read()
axe_source = open(os.path.join(here, "node_modules", "axe-core", "axe.min.js")).read()
scratch = tempfile.mkdtemp(prefix="slova-app-")


def renderframe(frame):
    """render's RGB pixels of the sample's frame `frame`."""
    png = os.path.join(scratch, "frame-%d.png" % frame)
    if not os.path.exists(png):
        subprocess.run([render, sample_path, "--first", str(frame), "--frames", "1", "-o", png],
                       check=True, cwd=scratch)
    return pngread.decode(png)[3]


def shownrgb(b, expected):
    """The program canvas's RGB pixels as the browser shows them (whichever thread draws the
    canvas), read off screenshots of the canvas placed at the page's corner at one CSS pixel a
    canvas pixel, without its focus ring and shadow (a style rule the page's own fitting cannot
    override), then put back: the first that is `expected`, or the last within 3 s."""
    b.js("canvas.blur(); const one = document.createElement('style'); one.id = 'one-to-one';"
         " one.textContent = '#canvas { position: fixed !important; left: 0 !important;"
         " top: 0 !important; width: 640px !important; height: 480px !important;"
         " box-shadow: none !important; z-index: 9 }'; document.head.append(one)")
    path = os.path.join(scratch, "shown.png")
    deadline = time.time() + 3
    while True:
        b.frames(3)  # the new place shown
        shot = b.call("Page.captureScreenshot", format="png",
                      clip={"x": 0, "y": 0, "width": 640, "height": 480, "scale": 1})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot))
        rgb = pngread.decode(path)[3]
        if rgb == expected or time.time() > deadline:
            break
    b.js("document.getElementById('one-to-one').remove(); canvas.focus()")
    return rgb


def key(b, name, code, key_code, text="", modifiers=0):
    params = {"key": name, "code": code, "windowsVirtualKeyCode": key_code,
              "modifiers": modifiers}
    b.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", text=text,
           **params)
    b.call("Input.dispatchKeyEvent", type="keyUp", **params)


def focused(b):
    return b.js("document.activeElement.id")


def status(b):
    return b.js("document.getElementById('status').textContent")


def violations(b):
    """axe-core's default rules on the page as it is: the rules broken and where."""
    if not b.js("typeof axe !== 'undefined'"):
        b.js(axe_source)
    return b.js("axe.run().then(r => r.violations.map(v => v.id + ': ' + "
                "v.nodes.map(n => n.target.join(' ')).join(', ')))")


def onstart(b):
    b.wait("!document.getElementById('start').hidden && slova.page.program === null",
           what="the start screen")


def heldat(b, frame):
    b.wait("slova.page.held && slova.page.frame === %d" % frame, what="frame %d held" % frame)


def hold(b, frame):
    """Lets the paused viewer go on, and holds it again at `frame`."""
    b.js("slova.page.holdat = %d" % frame)
    b.click("#pause")
    heldat(b, frame)


# What is on a phone's screen: every control shown lies inside the viewport (the controls, the
# link and the start screen with its list may scroll in their box: each is scrolled to first,
# and the start screen's is then not under the status line that stays in view), off the canvas,
# and is at least 44 CSS px each way; the page scrolls neither way; the canvas is 4:3 and fills its space (at least 80 % of
# the exact fit's width); the status line is in view.
layout_js = """(() => {
  const inside = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 &&
      r.bottom <= innerHeight + 0.5;
  const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 ||
      a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  const problems = [];
  const screen = !document.getElementById('screen').hidden;
  const c = canvas.getBoundingClientRect(), s = stage.getBoundingClientRect();
  if (screen) {
    if (Math.abs(c.width * 3 - c.height * 4) > 2) problems.push('canvas not 4:3');
    if (c.width < 0.8 * Math.min(s.width, s.height * 4 / 3) - 0.5)
      problems.push('canvas ' + c.width + 'x' + c.height + ' in ' + s.width + 'x' + s.height);
  }
  for (const e of document.querySelectorAll('button, input:not([type=file]), progress')) {
    if (document.getElementById('side').contains(e) || document.getElementById('start').contains(e))
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    const name = e.id || e.textContent;
    if (!inside(r)) problems.push(name + ' off the screen');
    else if (document.getElementById('start').contains(e) &&
             !e.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)))
      problems.push(name + ' under what stays in view');
    if (screen && !apart(r, c)) problems.push(name + ' over the canvas');
    if (e.tagName !== 'PROGRESS' && (r.width < 44 || r.height < 44))
      problems.push(name + ' ' + r.width + 'x' + r.height);
  }
  document.getElementById('side').scrollTop = 0;
  document.getElementById('app').scrollTop = 0;
  const d = document.documentElement, app = document.getElementById('app');
  if (d.scrollWidth > innerWidth || d.scrollHeight > innerHeight) problems.push('scrolls');
  if (screen && (app.scrollTop > 0 || app.scrollHeight > app.clientHeight + 0.5))
    problems.push('the page scrolls under the canvas');
  const status = document.getElementById('status').getBoundingClientRect();
  if (!inside(status)) problems.push('the status line is out of view');
  return problems;
})()"""

# The focused element's ring: an outline drawn, and nothing that clips it (the viewport, or a
# box that hides or scrolls its overflow) cutting any of it off.
ring_js = """(() => {
  const e = document.activeElement, s = getComputedStyle(e);
  const width = parseFloat(s.outlineWidth), out = width + parseFloat(s.outlineOffset);
  if (s.outlineStyle === 'none' || !(width >= 2)) return [e.id + ' shows no ring'];
  const r = e.getBoundingClientRect();
  const ring = { left: r.left - out, top: r.top - out, right: r.right + out,
                 bottom: r.bottom + out };
  const boxes = [{ left: 0, top: 0, right: innerWidth, bottom: innerHeight }];
  for (let a = e.parentElement; a; a = a.parentElement)
    if (getComputedStyle(a).overflow !== 'visible') boxes.push(a.getBoundingClientRect());
  return boxes.some(c => ring.left < c.left - 0.5 || ring.top < c.top - 0.5 ||
      ring.right > c.right + 0.5 || ring.bottom > c.bottom + 0.5)
      ? [(e.id || e.textContent) + "'s ring is cut off"] : [];
})()"""

servers = []
browser = None
try:
    # --- installed and offline: the page, and a share link, open with the server stopped ---
    folder = os.path.join(scratch, "page")
    shutil.copytree(page_dir, folder)
    server = Server(folder)
    servers.append(server)
    browser = b = Browser()
    b.open(server.url)
    b.wait("navigator.serviceWorker.controller !== null", what="the service worker in control")
    errors = b.call("Page.getInstallabilityErrors")["installabilityErrors"]
    check(errors == [], "the page is installable (%s)" % json.dumps(errors))
    check(b.js("Promise.all(['favicon.png', 'icon-192.png', 'icon-512.png'].map(f => "
               "fetch(f).then(r => r.ok))).then(a => a.every(Boolean))"),
          "the favicon and the manifest's icons are served")

    # A new build (other content, so another worker) replaces the old one by the next load:
    # the visit after the change still gets the old page and fetches the new in the background.
    index = os.path.join(folder, "index.html")
    with open(index, "a") as out:
        out.write("<!-- a new build -->\n")
    sw = os.path.join(folder, "sw.js")
    old_name = b.js("caches.keys().then(k => k.join())")
    with open(sw) as f:
        text = f.read()
    with open(sw, "w") as out:
        out.write(text.replace(old_name, "slova-anewbuild"))
    # Later than the first copy by more than the one-second resolution of Last-Modified, which
    # the browser revalidates against.
    later = time.time() + 5
    for path in (index, sw):
        os.utime(path, (later, later))
    b.reload(ignore_cache=False)
    b.wait("caches.keys().then(k => k.join() === 'slova-anewbuild')", timeout=20,
           what="the new build's cache in place of the old")
    b.wait("!document.getElementById('update').hidden", what="the new version offered")
    offered = b.js("document.getElementById('update').textContent.includes("
                   "'A new version is ready')")
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    not_in_viewer = b.js("document.getElementById('update').hidden")
    b.js("canvas.focus()")
    key(b, "Escape", "Escape", 27, "\x1b")
    onstart(b)
    check(offered and not_in_viewer and b.js("!document.getElementById('update').hidden"),
          "a new build fetched is offered as a new version with Reload, on the start screen "
          "only")
    check(violations(b) == [], "axe-core finds nothing on the start screen offering Reload")
    b.js("window.slovaold = true")
    b.click("#reload")
    b.wait(b.loaded, what="the page reloaded")
    check(b.js("fetch('index.html').then(r => r.text()).then(t => t.includes('a new build'))")
          and b.js("document.getElementById('update').hidden"),
          "Reload gives the new build, and offers nothing more")

    link = b.js("slova.sharelink(%s)" % json.dumps(sample.decode("latin-1")))
    server.close()
    servers.remove(server)
    b.reload(ignore_cache=False)
    check(b.js("!document.getElementById('start').hidden"),
          "after one visit the page opens with the server stopped")
    b.call("Page.navigate", url=link)
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the link offline")
    check(b.js("slova.stored()") == sample.decode("latin-1"),
          "a share link opens its drawing with the server stopped")
    b.call("Page.navigate", url=server.url + "a/b?c")
    b.wait("document.readyState === 'complete' && location.pathname === '/a/b'")
    check(b.js("document.title.startsWith('Not found') && document.scripts.length === 0 && "
               "document.querySelector('a').href") == server.url and
          b.js("performance.getEntriesByType('navigation')[0].responseStatus") == 404,
          "a nested unknown address, offline, is a 404 page that links home")
    b.close()

    # --- by keyboard, named, with no axe violations on the start screen, editor and viewer ---
    server = Server(page_dir)
    servers.append(server)
    browser = b = Browser()
    b.call("Browser.grantPermissions", permissions=["clipboardReadWrite",
                                                    "clipboardSanitizedWrite"], session=False)
    b.open(server.url)
    b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(sample.decode("latin-1")))
    b.reload()
    # Every key the program is given, counted.
    b.js("(() => { const down = Module._webkeydown; slova.keys = 0; "
         "Module._webkeydown = (...a) => { ++slova.keys; return down(...a); }; })()")
    check(b.js("document.getElementById('stored-size').textContent") ==
          "The stored drawing: %s bytes." % format(len(sample), ","),
          "the start screen gives the stored drawing's size in bytes")
    check(b.js("document.getElementById('stored-still').hidden === "
               "(typeof window.drawstill !== 'function')"),
          "the stored drawing's still is shown exactly when there is a way to draw it")
    check(violations(b) == [] and
          tuple(int(n) for n in b.js("axe.version").split(".")[:3]) >= (4, 14, 1),
          "axe-core (%s) finds nothing on the start screen" % b.js("axe.version"))

    b.call("Page.setInterceptFileChooserDialog", enabled=True)
    b.js("document.getElementById('open').focus()")
    key(b, "Enter", "Enter", 13, "\r")
    try:
        chooser = b.event("Page.fileChooserOpened", timeout=5)
    except AssertionError:
        chooser = None
    check(chooser is not None, "Open… is a button that opens the file picker from the keyboard")
    b.call("Page.setInterceptFileChooserDialog", enabled=False)

    b.click("#share")
    b.wait("slova.page.messages.some(m => m.startsWith('Link copied'))", what="the link copied")
    shared = b.js("slova.page.lastlink")
    check(b.js("document.getElementById('link').value") == shared and
          b.js("document.getElementById('link').readOnly") and
          status(b) == "Link copied (%d characters)" % len(shared) and
          b.js("navigator.clipboard.readText()") == shared and
          b.js("document.documentElement.scrollWidth <= innerWidth"),
          "Share link puts the link in a read-only field and on the clipboard, the status line "
          "saying only how long it is, the page no wider")
    check(violations(b) == [], "axe-core finds nothing on the start screen with the link shown")

    b.js("document.getElementById('draw').focus()")
    key(b, "Enter", "Enter", 13, "\r")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    check(focused(b) == "canvas" and status(b) == "" and
          "slova.dat~" not in " ".join(b.js("slova.page.messages")),
          "the editor opens with the canvas focused, on a new drawing, the last screen's "
          "message gone")
    check(violations(b) == [], "axe-core finds nothing in the editor")
    key(b, "PrintScreen", "PrintScreen", 44)
    waitfile(os.path.join(b.downloads, "editor-001.png"))
    check(b.js("slova.page.program") == "editor",
          "Print Screen saves the editor's picture and the drawing goes on")
    key(b, "Tab", "Tab", 9)
    onstart(b)
    check(status(b) == "Nothing was drawn." and
          not any("slova.dat" in m for m in b.js("slova.page.messages")),
          "Tab on the canvas ends the drawing, as every key does; with nothing drawn the start "
          "screen follows and says so")
    b.click("#view")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the viewer")

    keys = b.js("slova.keys")
    key(b, "Tab", "Tab", 9)
    first = b.js("document.activeElement === document.querySelector('#controls .keys button')")
    key(b, "c", "KeyC", 67, "c")
    key(b, "Tab", "Tab", 9, modifiers=8)
    check(first and focused(b) == "canvas" and b.js("slova.keys") == keys,
          "in the viewer Tab and Shift+Tab move between the canvas and the controls; neither "
          "they nor a key typed on a control reach the program")
    # Each viewer button: the name a screen reader gives it, and the words it shows (without
    # its symbol, which is not read).
    root = b.call("DOM.getDocument")["root"]["nodeId"]
    mismatched = []
    for node in b.call("DOM.querySelectorAll", nodeId=root,
                       selector="#controls .viewer-only button")["nodeIds"]:
        ax = b.call("Accessibility.getPartialAXTree", nodeId=node,
                    fetchRelatives=False)["nodes"][0]
        name = ax.get("name", {}).get("value", "")
        obj = b.call("DOM.resolveNode", nodeId=node)["object"]["objectId"]
        words = b.call("Runtime.callFunctionOn", objectId=obj, returnByValue=True,
                       functionDeclaration="function () { const c = this.cloneNode(true); "
                       "c.querySelectorAll('[aria-hidden]').forEach(e => e.remove()); "
                       "return [c.textContent.replace(/\\s+/g, ' ').trim(), "
                       "this.querySelector('kbd') !== null, "
                       "this.matches('[data-code], #pause')]; }")["result"]["value"]
        if ax.get("ignored"):
            continue  # hidden
        if (not words[1] and words[2]) or words[0] not in name:
            mismatched.append("%r named %r" % (words[0], name))
    check(mismatched == [] and
          b.js("document.querySelector('[data-code=\"99\"]').textContent.replace(/\\s+/g, ' ')"
               ".trim()") == "↶ Turn y− c",
          "each viewer key button and Pause show their action and key, and every viewer "
          "button's name holds the words it shows (%s)" % mismatched)
    check(violations(b) == [], "axe-core finds nothing in the viewer")
    key(b, "ScrollLock", "ScrollLock", 145)
    check(waitfile(os.path.join(b.downloads, "viewer-001.png")) and
          b.js("slova.page.program") == "viewer",
          "Scroll Lock saves the viewer's picture")

    key(b, "Escape", "Escape", 27, "\x1b")
    onstart(b)

    # --- pause: held pixel for pixel, then on with the next frame of the same sequence ---
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    b.js("slova.page.lastlink = null")
    b.click("#viewer-share")
    b.wait("slova.page.lastlink", what="the link in the viewer")
    b.click("#viewer-download")
    downloaded = os.path.join(b.downloads, "slova.dat")
    check(b.js("!document.getElementById('sharebox').hidden && "
               "document.getElementById('side').contains(document.getElementById('sharebox'))")
          and waitfile(downloaded) and open(downloaded, "rb").read() == sample,
          "Share link and Download are offered in the viewer too")
    b.js("for (const id of ['animation-progress', 'animation-cancel']) "
         "document.getElementById(id).hidden = false")
    found = violations(b)
    b.js("for (const id of ['animation-progress', 'animation-cancel']) "
         "document.getElementById(id).hidden = true")
    check(found == [], "axe-core finds nothing in the viewer with the link, the animation's "
          "progress and Cancel shown (%s)" % found)
    b.js("canvas.focus()")
    key(b, " ", "Space", 32, " ")
    b.wait("slova.page.held && slova.page.paused", what="the viewer paused")
    frame = b.js("slova.page.frame")
    held = canvasrgb(b)
    b.frames(20)
    check(b.js("slova.page.frame") == frame and canvasrgb(b) == held == renderframe(frame),
          "Space holds the picture: render's frame %d stays on the canvas" % frame)
    check(shownrgb(b, held) == held, "the canvas shows that picture, pixel for pixel")
    check(violations(b) == [], "axe-core finds nothing in the paused viewer")
    hold(b, frame + 1)
    check(canvasrgb(b) == renderframe(frame + 1),
          "Play goes on with the next frame, render's frame %d" % (frame + 1))
    b.js("slova.page.holdat = -1")
    b.click("#pause")  # it was let go only to the held frame: pause it for real
    b.js("slova.page.release()")
    b.wait("slova.page.paused && slova.page.held")
    frame = b.js("slova.page.frame")
    b.js("canvas.focus()")
    key(b, "c", "KeyC", 67, "c")
    key(b, "v", "KeyV", 86, "v")
    b.frames(10)
    held_still = b.js("slova.page.frame") == frame
    hold(b, frame + 1)
    turned = canvasrgb(b) != renderframe(frame + 1)
    b.js("slova.page.holdat = %d; slova.page.release()" % (frame + 2))
    heldat(b, frame + 2)
    check(held_still and turned and canvasrgb(b) == renderframe(frame + 2),
          "keys pressed while paused are kept: c acts on the first frame after Play, v on the "
          "next, which is render's again")
    b.js("slova.page.holdat = -1; slova.page.release()")
    b.js("canvas.focus()")
    key(b, " ", "Space", 32, " ")
    b.wait("slova.page.paused && slova.page.held")
    key(b, "Escape", "Escape", 27, "\x1b")
    onstart(b)
    check(focused(b) == "draw" and status(b) == "",
          "Esc while paused ends the viewer; the start screen's first button has the focus and "
          "the viewer's messages are gone")

    # --- a drawing the browser will not keep: said, and still said on the next screen ---
    b.js("slova.room = 0")
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2")
    x, y = b.centre("#canvas")
    for kind, dx, button, buttons in (("mouseMoved", 0, "none", 0),
                                      ("mousePressed", 0, "left", 1),
                                      ("mouseMoved", 30, "none", 1),
                                      ("mouseReleased", 30, "left", 0)):
        b.mouse(kind, x + dx, y + dx, button, buttons)
        ticks = b.js("slova.page.ticks")
        b.wait("slova.page.ticks >= %d" % (ticks + 3), what="the editor's passes")
    b.wait("!document.getElementById('not-kept').hidden", what="the drawing not kept")
    b.js("canvas.focus()")
    key(b, "x", "KeyX", 88, "x")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    check(status(b) == "" and b.js("!document.getElementById('not-kept').hidden"),
          "when the viewer opens the editor's messages are gone, the notice of a drawing the "
          "browser does not keep stays")
    key(b, "Escape", "Escape", 27, "\x1b")
    onstart(b)
    b.close()

    # --- less motion asked for: the viewer opens paused on frame 130, Play goes on with 131 ---
    server2 = Server(page_dir)
    servers.append(server2)
    browser = b = Browser()
    b.call("Emulation.setEmulatedMedia",
           features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
    b.open(server2.url)
    b.click("#sample")
    heldat(b, 130)
    check(b.js("slova.page.paused") and canvasrgb(b) == renderframe(130) and status(b) ==
          "Paused because your system asks for less motion. Play starts the animation.",
          "with less motion asked for the viewer opens paused on render's frame 130, and says so")
    hold(b, 131)
    check(canvasrgb(b) == renderframe(131) and status(b) == "",
          "Play goes on with render's frame 131")
    b.js("slova.page.holdat = -1; slova.page.release()")
    b.close()

    # --- a phone, 390x844 at 3 device pixels per CSS pixel, with touch, both ways up ---
    browser = b = Browser()
    # The start screen's still takes its room whether or not the page can draw it yet.
    b.call("Page.addScriptToEvaluateOnNewDocument", source="window.drawstill = "
           "(bytes, still) => still.getContext('2d').fillRect(0, 0, 640, 480);")
    b.open(server2.url)
    b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    key(b, "Escape", "Escape", 27, "\x1b")
    onstart(b)

    def phone(width, height, kind, angle):
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
               deviceScaleFactor=3, mobile=True,
               screenOrientation={"type": kind, "angle": angle})
        b.frames(3)

    def desktop(width, height):
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
               deviceScaleFactor=1, mobile=False)
        b.frames(3)

    # Both ways up on the phone, and the laptop size at which a long status line once made the
    # page scroll sideways.
    screens = (("a phone 390x844", lambda: phone(390, 844, "portraitPrimary", 0)),
               ("a phone 844x390", lambda: phone(844, 390, "landscapePrimary", 90)),
               ("a screen 1280x800", lambda: desktop(1280, 800)))

    def fits(what, rings=False):
        for where, resize in screens:
            resize()
            problems = b.js(layout_js)
            if rings:  # the canvas's ring, then a control's reached by Tab
                b.js("canvas.focus()")
                problems += b.js(ring_js)
                key(b, "Tab", "Tab", 9)
                problems += b.js(ring_js)
            check(problems == [], "on %s, %s fits%s (%s)" % (
                where, what, " and the focus rings show whole" if rings else "",
                "; ".join(problems)))

    fits("the start screen")
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2")
    fits("the editor")
    phone(390, 844, "portraitPrimary", 0)
    check(abs(b.js("canvas.getBoundingClientRect().width") - 390) < 0.5,
          "in portrait the canvas takes the phone's whole width (a whole multiple would be 55 %)")
    b.click("#done")
    onstart(b)  # nothing was drawn: the start screen follows, and Sample opens the viewer
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    b.click("#viewer-share")
    b.js("for (const id of ['animation-progress', 'animation-cancel']) "
         "document.getElementById(id).hidden = false")
    fits("the viewer with the share link, and the animation's progress and Cancel", rings=True)
    # Zoomed in (a zoom of Z is a viewport Z times smaller at Z times the pixels): the canvas
    # keeps at least half of the viewport's smaller side, the rest fits as before.
    for name, width, height, scale, mobile in (("a phone at 200 %", 195, 422, 6, True),
                                               ("a phone at 400 %", 97, 211, 12, True),
                                               ("a screen at 200 %", 640, 400, 2, False),
                                               ("a screen at 400 %", 320, 200, 4, False)):
        b.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
               deviceScaleFactor=scale, mobile=mobile)
        b.frames(3)
        problems = b.js(layout_js)
        side = b.js("Math.min(canvas.getBoundingClientRect().width, "
                    "canvas.getBoundingClientRect().height)")
        if side < min(width, height) / 2 - 0.5:
            problems.append("canvas %.1f across" % side)
        check(problems == [], "on %s, the viewer's canvas keeps half the screen, the controls "
              "scroll beside or under it and the status line is in view (%s)"
              % (name, "; ".join(problems)))
    if screenshot_path:  # the sample in the viewer, upright
        phone(390, 844, "portraitPrimary", 0)
        b.js("for (const id of ['animation-progress', 'animation-cancel']) "
             "document.getElementById(id).hidden = true; canvas.focus()")
        key(b, "Escape", "Escape", 27, "\x1b")
        onstart(b)
        b.js("slova.page.holdat = 140")
        b.click("#sample")
        heldat(b, 140)
        b.screenshot(screenshot_path)
finally:
    if browser:
        browser.close()
    for server in servers:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
