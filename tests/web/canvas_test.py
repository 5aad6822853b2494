#!/usr/bin/python3
"""The program's canvas in headless chromium: what the browser shows is the program's picture
pixel for pixel at one and at two device pixels a CSS pixel, with the painter thread and without
it (its script failing to load), and a burst of pictures computed without waiting for the
display (reduced motion) costs a few pixel buffers, not one each.

Usage: canvas_test.py PAGE_DIR RENDER SAMPLE (RENDER is not used: the pictures are compared
with the program's own, slova.pixels())"""

import base64
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import Browser, Server, check, canvasrgb, report  # noqa: E402

sys.path.insert(0, os.path.dirname(here))
import pngread  # noqa: E402

page_dir = os.path.abspath(sys.argv[1])
scratch = tempfile.mkdtemp(prefix="slova-canvas-")
pool_size = 3  # the buffers canvas.js may make


def shownrgb(b, scale):
    """The canvas's RGB pixels as the browser shows them, read off a screenshot of the canvas
    placed at the page's corner at one CSS pixel a canvas pixel (so `scale` device pixels a
    side each), or None where the device pixels of one canvas pixel differ."""
    b.js("{ canvas.blur(); const one = document.createElement('style'); one.id = 'one-to-one';"
         " one.textContent = '#canvas { position: fixed !important; left: 0 !important;"
         " top: 0 !important; width: 640px !important; height: 480px !important;"
         " box-shadow: none !important; z-index: 9 }'; document.head.append(one) }")
    b.frames(3)
    shot = b.call("Page.captureScreenshot", format="png",
                  clip={"x": 0, "y": 0, "width": 640, "height": 480, "scale": 1})["data"]
    b.js("document.getElementById('one-to-one').remove()")
    path = os.path.join(scratch, "shown.png")
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot))
    width, height, _, rgb = pngread.decode(path)
    if (width, height) != (640 * scale, 480 * scale):
        return None
    out = bytearray()
    for y in range(480):
        rows = [rgb[(y * scale + dy) * width * 3:(y * scale + dy + 1) * width * 3]
                for dy in range(scale)]
        for x in range(640):
            pixel = rows[0][x * scale * 3:x * scale * 3 + 3]
            if any(row[(x * scale + dx) * 3:(x * scale + dx) * 3 + 3] != pixel
                   for row in rows for dx in range(scale)):
                return None
            out += pixel
    return bytes(out)


def heldsample(b, url):
    """The sample's viewer at `url`, its picture held a few frames in."""
    b.open(url)
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 5")
    b.js("slova.page.holdat = slova.page.frame + 3")
    b.wait("slova.page.held", what="the picture held")


def exceptions(b):
    return [e for e in b.events if e["method"] == "Runtime.exceptionThrown"]


server = Server(page_dir)
# The same page, its painter's script missing: the server answers 404 for it.
unpainted_dir = os.path.join(scratch, "page")
shutil.copytree(page_dir, unpainted_dir)
os.remove(os.path.join(unpainted_dir, "painter.js"))
unpainted = Server(unpainted_dir)
browser = Browser()
try:
    b = browser
    for scale in (1, 2):
        b.call("Emulation.setDeviceMetricsOverride", width=900, height=700,
               deviceScaleFactor=scale, mobile=False)
        heldsample(b, server.url)
        check(shownrgb(b, scale) == canvasrgb(b),
              "at %dx device pixels the canvas shows the program's picture, pixel for pixel"
              % scale)
    b.call("Emulation.clearDeviceMetricsOverride")

    # The painter counts the display's frames for the program; a hidden page gets none.
    b.js("slova.page.holdat = -1; slova.page.release()")
    b.wait("!slova.page.held")
    other = b.hide()
    time.sleep(0.3)
    frame = b.js("slova.page.frame")
    time.sleep(1)
    hidden = b.js("slova.page.frame") - frame
    b.unhide(other)
    frame = b.js("slova.page.frame")
    b.wait("slova.page.frame > %d + 10" % frame, what="frames once visible again")
    check(hidden <= 1, "a hidden page computes no frames (%d in 1 s), and goes on once shown"
          % hidden)

    b.call("Page.navigate", url="about:blank")
    b.events.clear()
    heldsample(b, unpainted.url)
    b.frames(3)
    check(shownrgb(b, 1) == canvasrgb(b) and not exceptions(b),
          "with painter.js failing to load the page draws the canvas itself: the picture shows")

    # The still of reduced motion is the 130th picture, all computed at once; then opened again
    # and again, the viewer keeps to the same few buffers.
    b.call("Page.navigate", url="about:blank")
    b.open(server.url)
    b.call("Emulation.setEmulatedMedia",
           features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
    made = []
    for _ in range(5):
        b.click("#sample")
        b.wait("slova.page.program === 'viewer' && slova.page.held", what="the still")
        made.append(b.js("slova.page.rectsmade"))
        b.key("Escape", "Escape", "\x1b", 27)
        b.wait("!document.getElementById('start').hidden", what="the start screen")
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.held", what="the still")
    deadline = time.time() + 3
    while shownrgb(b, 1) != canvasrgb(b) and time.time() < deadline:
        pass
    check(max(made) <= pool_size and shownrgb(b, 1) == canvasrgb(b),
          "reduced motion: 130 pictures at once cost at most %d pixel buffers (made: %s), and "
          "the canvas ends on the still" % (pool_size, made))
    b.call("Emulation.setEmulatedMedia", features=[])
finally:
    browser.close()
    server.close()
    unpainted.close()
    shutil.rmtree(scratch, ignore_errors=True)
report()
