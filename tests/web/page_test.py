#!/usr/bin/python3
"""The page in a real browser: headless chromium driven with real mouse, touch and key events.

Usage: page_test.py PAGE_DIR RENDER SAMPLE [SCREENSHOT]
PAGE_DIR is the built page, RENDER the native render program (the canvas at a known frame must
equal its PNG of that frame), SAMPLE the sample slova.dat; SCREENSHOT, when given, is where the
viewer's picture on the page is saved for the README."""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, check, group, waitfile, canvasrgb, report  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402

page_dir, render, sample_path = (os.path.abspath(a) for a in sys.argv[1:4])
screenshot_path = sys.argv[4] if len(sys.argv) > 4 else None
sample = open(sample_path, "rb").read()


def pngrgb(path):
    """RGB bytes of an 8-bit PNG: palette (as render writes it), RGB or RGBA (a canvas's)."""
    return pngread.decode(path)[3]


scratch = tempfile.mkdtemp(prefix="slova-page-")
server = browser = None
try:
    server = Server(page_dir)
    browser = b = Browser()
    b.open(server.url)
    check(b.js("!document.getElementById('start').hidden && "
               "document.getElementById('view').disabled"),
          "a first visit shows the start screen, with nothing stored to view")

    # --- the editor: a drag, a move with the right button, a second drag, by the mouse ---
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    left, top = b.js("(() => { const r = canvas.getBoundingClientRect(); "
                     "return [r.left, r.top]; })()")
    scale = b.js("canvas.getBoundingClientRect().width / 640")

    def at(sx, sy):
        return left + (sx + 0.5) * scale, top + (sy + 0.5) * scale

    def settle():  # the editor sees each position: a few passes, one per animation frame
        ticks = b.js("slova.page.ticks")
        b.wait("slova.page.ticks >= %d" % (ticks + 3))

    path = [(99, 150), (100, 150), (130, 170), (160, 160), (200, 120)]
    b.mouse("mouseMoved", *at(*path[0]))
    b.mouse("mousePressed", *at(*path[0]), "left", 1)
    settle()
    for point in path[1:]:
        b.mouse("mouseMoved", *at(*point), buttons=1)
        settle()
    b.mouse("mouseReleased", *at(*path[-1]), "left", 0)
    settle()
    expected = "".join(group(*path[i - 1], *path[i]) for i in range(1, len(path)))
    b.wait("slova.stored() === %r" % expected, timeout=5,
           what="the drag written through to storage when the button went up")
    check(b.js("slova.stored()") == expected,
          "a drag lands in storage as the editor records it, once the button is up")

    # The right button moves the pen: the next left press starts from where it was last seen.
    b.mouse("mousePressed", *at(*path[-1]), "right", 2)
    settle()
    b.mouse("mouseMoved", *at(400, 300), buttons=2)
    settle()
    b.mouse("mouseReleased", *at(400, 300), "right", 0)
    settle()
    b.mouse("mouseMoved", *at(410, 310))
    settle()
    b.mouse("mousePressed", *at(410, 310), "left", 1)
    settle()
    b.mouse("mouseMoved", *at(420, 330), buttons=1)
    settle()
    b.mouse("mouseReleased", *at(420, 330), "left", 0)
    settle()
    expected += group(400, 300, 410, 310) + group(410, 310, 420, 330)
    check(b.until("slova.stored() === %r" % expected, timeout=5),
          "the right button moves the pen without drawing")

    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'", what="the viewer after a key")
    check(b.js("slova.stored()") == expected, "a key ends the editor and starts the viewer, "
          "with the drawing kept")
    b.key("Escape", "Escape", "\x1b", 27)
    check(b.until("!document.getElementById('start').hidden && !slova.page.running"),
          "Esc in the viewer returns to the start screen")

    # --- the canvas at a known frame is render's picture of that frame ---
    for frame in (2, 140):
        b.js("slova.page.holdat = %d" % frame)
        b.click("#sample")
        b.wait("slova.page.held && slova.page.frame === %d" % frame, what="frame %d" % frame)
        png = os.path.join(scratch, "frame-%d.png" % frame)
        subprocess.run([render, sample_path, "--first", str(frame), "--frames", "1", "-o", png],
                       check=True, cwd=scratch)
        check(canvasrgb(b) == pngrgb(png), "the canvas at frame %d is render's frame %d"
              % (frame, frame))
        if frame == 140:
            b.click("#picture")
            saved = os.path.join(b.downloads, "viewer-001.png")
            waitfile(saved)
            check(pngrgb(saved) == pngrgb(png), "Save picture gives the canvas's PNG, "
                  "render's frame %d pixel for pixel" % frame)
        if frame == 140 and screenshot_path:
            b.screenshot(screenshot_path)
        b.js("slova.page.holdat = -1; slova.page.release()")
        b.key("Escape", "Escape", "\x1b", 27)
        b.wait("!document.getElementById('start').hidden", what="the start screen")
        if frame == 2:
            check(b.js("slova.stored()") == sample.decode("latin-1") and
                  b.js("slova.backup()") == expected,
                  "Sample keeps the drawing it replaces as the backup")

    # --- a reload keeps the drawing and comes back to the start screen ---
    b.reload()
    check(b.js("slova.stored()") == sample.decode("latin-1") and
          b.js("!document.getElementById('start').hidden && "
               "!document.getElementById('view').disabled"),
          "a reload shows the start screen with the stored drawing still there")

    # --- Download, then Open, round-trip the bytes ---
    b.click("#download")
    downloaded = os.path.join(b.downloads, "slova.dat")
    waitfile(downloaded)
    check(open(downloaded, "rb").read() == sample, "Download gives the stored bytes")
    drawn = os.path.join(scratch, "drawn.dat")
    with open(drawn, "wb") as out:
        out.write(expected.encode() + bytes(range(256)))  # any bytes after the strokes
    document = b.call("DOM.getDocument")["root"]["nodeId"]
    node = b.call("DOM.querySelector", nodeId=document, selector="#open-file")["nodeId"]
    b.call("DOM.setFileInputFiles", nodeId=node, files=[drawn])
    b.wait("slova.page.program === 'viewer'", what="the viewer on the opened file")
    check(b.js("slova.stored()") == open(drawn, "rb").read().decode("latin-1") and
          b.js("slova.backup()") == sample.decode("latin-1"),
          "Open stores the file's bytes exactly and keeps the previous drawing as the backup")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")

    # --- the backup comes back, and the drawing it replaced becomes the backup ---
    b.click("#restore")
    b.wait("slova.page.messages.some(m => m.startsWith('The previous drawing is back'))",
           what="Bring back, once it holds the editor's lock")
    check(b.js("slova.stored()") == sample.decode("latin-1") and
          b.js("slova.backup()") == open(drawn, "rb").read().decode("latin-1"),
          "the previous drawing can be brought back, nothing lost")

    # --- a share link reproduces the drawing; a too long one says to download ---
    b.click("#share")
    link = b.wait("slova.page.lastlink", what="the share link")
    check(len(link) < 6000, "the sample's link is short (%d characters)" % len(link))
    b.js("localStorage.clear()")
    b.call("Page.navigate", url="about:blank")
    b.open(link)
    b.wait("slova.page.program === 'viewer'", what="the viewer on the link")
    check(b.js("slova.stored()") == sample.decode("latin-1") and
          b.js("location.hash") == "", "a share link reproduces the drawing and starts the viewer")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")
    noise = random.Random(13)
    big = "".join("%d %d %d %d\r\n" % tuple(noise.randrange(-30000, 30000) for _ in range(4))
                  for _ in range(4000))
    b.js("localStorage.setItem('slova.dat', %r)" % big)
    b.click("#share")
    b.wait("slova.page.messages.some(m => m.includes('use Download'))", what="the long link")
    check(b.js("slova.page.lastlink") is None and b.js("slova.stored()") == big,
          "a link over 16,000 characters is refused with Download offered, nothing lost")

    # --- messages the desktop prints on stderr appear on the status line ---
    for content, message, what in (
            ("", "The drawing holds no strokes yet: choose Draw and drag with the left "
             "button.", "an empty drawing"),
            (group(1, 2, 3, 4) * 1251, "The drawing holds more than 5000 records; the rest "
             "was not loaded.",
             "a drawing of more than 5000 records")):
        b.js("localStorage.setItem('slova.dat', %r)" % content)
        b.click("#view")
        b.wait("slova.page.program === 'viewer'")
        check(b.until("document.getElementById('status').textContent === %r" % message,
                      timeout=5), what + " is told on the status line, in the page's words")
        b.key("Escape", "Escape", "\x1b", 27)
        b.wait("!document.getElementById('start').hidden")

    # --- touch: a finger drags like the left button; the toggle moves the pen ---
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2")
    strokes = [(50, 50), (60, 70), (90, 80)]
    b.touch("touchStart", [at(*strokes[0])])
    settle()
    for point in strokes[1:]:
        b.touch("touchMove", [at(*point)])
        settle()
    b.touch("touchEnd", [])
    settle()
    b.click("#pen")
    b.touch("touchStart", [at(90, 80)])
    settle()
    b.touch("touchMove", [at(300, 200)])
    settle()
    b.touch("touchEnd", [])
    settle()
    b.click("#pen")
    b.touch("touchStart", [at(310, 210)])
    settle()
    b.touch("touchEnd", [])
    settle()
    touched = (group(50, 50, 60, 70) + group(60, 70, 90, 80) + group(300, 200, 310, 210))
    check(b.until("slova.stored() === %r" % touched, timeout=5),
          "a finger draws like the left button, and moves the pen with the toggle on")
    b.click("#done")
    b.wait("slova.page.program === 'viewer'", what="the viewer after Done")
    b.click("[data-code='27']")
    b.wait("!document.getElementById('start').hidden", what="the start screen after Esc")
    check(b.js("slova.stored()") == touched, "the on-page buttons end the editor and the viewer")

    # --- a page hidden in the middle of a stroke stores what was drawn so far ---
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2")
    b.mouse("mouseMoved", *at(100, 100))
    b.mouse("mousePressed", *at(100, 100), "left", 1)
    settle()
    b.mouse("mouseMoved", *at(150, 120), buttons=1)
    settle()
    other = b.hide()
    b.wait("document.visibilityState === 'hidden'", what="the page hidden")
    check(b.until("slova.stored() === %r" % group(100, 100, 150, 120), timeout=5),
          "a page hidden in the middle of a stroke has the stroke so far stored")
    b.unhide(other)
    b.mouse("mouseReleased", *at(150, 120), "left", 0)
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === 'viewer'")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden")
    browser.close()

    # --- a window with room for the screen twice over: the canvas at 2x, the pointer mapped ---
    browser = b = Browser(1500, 1200)
    b.open(server.url)
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2")
    left, top = b.js("(() => { const r = canvas.getBoundingClientRect(); "
                     "return [r.left, r.top]; })()")
    scale = b.js("canvas.getBoundingClientRect().width / 640")
    b.mouse("mouseMoved", *at(639, 0))
    b.mouse("mousePressed", *at(639, 0), "left", 1)
    settle()
    b.mouse("mouseMoved", *at(0, 479), buttons=1)
    settle()
    b.mouse("mouseMoved", *at(-20, 500), buttons=1)  # outside: clamped to the screen's edge
    settle()
    b.mouse("mouseReleased", *at(-20, 500), "left", 0)
    check(scale == 2, "the canvas is shown at twice its size where there is room")
    check(b.until("slova.stored() === %r" % group(639, 0, 0, 479), timeout=5),
          "the pointer is mapped to the screen's pixels at 2x, and clamped outside it")
finally:
    if browser:
        browser.close()
    if server:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
