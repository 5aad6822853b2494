#!/usr/bin/python3
"""The viewer by touch and by the mouse, in headless chromium: a drag, a pinch and a twist on the
canvas, and a held key button, become the viewer's own key codes, one a frame, and the picture
they make is the one the same codes typed make.

Usage: touch_test.py PAGE_DIR RENDER SAMPLE (RENDER, the native render, gives the frame without
any key that a gesture's picture is placed against)"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import Browser, Server, check, canvasrgb, report  # noqa: E402

sys.path.insert(0, os.path.dirname(here))
import pngread  # noqa: E402

page_dir, render, sample_path = (os.path.abspath(a) for a in sys.argv[1:4])
scratch = tempfile.mkdtemp(prefix="slova-touch-")

# Every code the page hands the console from its on-page keys and gestures, with the frame on
# the canvas when it was sent (the export itself is wrapped: the first call of emscripten's
# stub would put the export in the wrapper's place).
spy_js = ("(() => { const code = Module.asm.webcode; slova.codes = []; Module._webcode = (c, e) =>"
          " { slova.codes.push([c, e, slova.page.frame]); return code(c, e); }; })()")


def viewer(b, holdat=-1):
    """The sample in a fresh viewer, its codes watched, to be held at frame `holdat`."""
    b.js("slova.page.holdat = %d; document.getElementById('sample').click()" % holdat)
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the viewer")
    b.js(spy_js)


def back(b):
    b.js("slova.page.holdat = -1; slova.page.release(); canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === null", what="the start screen")


def codes(b):
    return b.js("slova.codes")


def wait_codes(b, count):
    """Waits for `count` codes sent and taken by the viewer (two frames on from the last)."""
    b.wait("slova.codes.length >= %d" % count, what="%d codes" % count)
    b.wait("slova.page.frame >= slova.codes[slova.codes.length - 1][2] + 2")


def paced(sent):
    """Each code sent only once the one before it was taken: an extended key's two codes take
    two frames, any other one."""
    return all(later[2] >= earlier[2] + (2 if earlier[1] else 1)
               for earlier, later in zip(sent, sent[1:]))


def heldpicture(b, frame):
    b.js("slova.page.holdat = %d" % frame)
    b.wait("slova.page.held && slova.page.frame === %d" % frame, what="frame %d held" % frame)
    return canvasrgb(b)


def typed(b, keys, frame):
    """The picture at `frame` after typing `keys` (key, code, text, key code, modifiers) in a
    fresh viewer."""
    viewer(b, frame)
    b.js("canvas.focus()")
    for key, code, text, key_code, modifiers in keys:
        params = {"key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "modifiers": modifiers}
        b.call("Input.dispatchKeyEvent", type="keyDown", text=text, **params)
        b.call("Input.dispatchKeyEvent", type="keyUp", **params)
    b.wait("slova.page.held && slova.page.frame === %d" % frame, what="frame %d held" % frame)
    picture = canvasrgb(b)
    back(b)
    return picture


def renderframe(frame):
    """render's RGB pixels of the sample's frame `frame`, without any key."""
    png = os.path.join(scratch, "frame-%d.png" % frame)
    subprocess.run([render, sample_path, "--first", str(frame), "--frames", "1", "-o", png],
                   check=True, cwd=scratch)
    return pngread.decode(png)[3]


def centroid(rgb):
    """The mean column and row of the picture's lit pixels."""
    xs = ys = n = 0
    for i in range(0, len(rgb), 3):
        if rgb[i] or rgb[i + 1] or rgb[i + 2]:
            xs += (i // 3) % 640
            ys += (i // 3) // 640
            n += 1
    return (xs / n, ys / n)


def letter(c):
    return (c, "Key" + c.upper(), c, ord(c.upper()), 0)


plus = ("+", "Equal", "+", 187, 8)

server = Server(page_dir)
browser = None
try:
    browser = b = Browser(900, 700)
    b.open(server.url)
    b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    step = None

    # --- the mouse: a drag right and up turns about y (c) and x (z), one code a frame ---
    viewer(b)
    left, top, width, height = b.js("(() => { const r = canvas.getBoundingClientRect(); "
                                    "return [r.left, r.top, r.width, r.height]; })()")
    step = width / 36  # a drag across the whole width is 36 codes, a half turn
    x, y = left + width / 2, top + height / 2
    b.mouse("mouseMoved", x, y)
    b.mouse("mousePressed", x, y, "left", 1)
    for i in range(1, 14):  # 6.5 steps right and 2.5 up, in small moves
        b.mouse("mouseMoved", x + i * step / 2, y - i * step * 2.5 / 13, "none", 1)
    wait_codes(b, 8)
    b.mouse("mouseReleased", x + 6.5 * step, y - 2.5 * step, "left", 0)
    sent = codes(b)
    check(sorted(c for c, _, _ in sent) == [99] * 6 + [122] * 2 and paced(sent) and
          b.js("document.activeElement === canvas"),
          "a mouse drag right by 6.5 steps and up by 2.5 is c six times and z twice, each sent "
          "once the last was taken, and the canvas has the focus (%s)" % sent)
    frame = b.js("slova.page.frame") + 3
    dragged = heldpicture(b, frame)
    back(b)
    check(dragged == typed(b, [letter("c")] * 6 + [letter("z")] * 2, frame),
          "the frame after the drag is the one c c c c c c z z typed give")

    # --- touch: two fingers twist 12° clockwise and spread by 3.5 steps, then one drags down ---
    viewer(b)
    r = 4 * step
    b.touch("touchStart", [(x - r, y), (x + r, y)])
    for i in range(1, 7):
        a = math.radians(12 * i / 6)
        b.touch("touchMove", [(x - r * math.cos(a), y - r * math.sin(a)),
                              (x + r * math.cos(a), y + r * math.sin(a))])
    wait_codes(b, 2)
    a = math.radians(12)
    for i in range(1, 8):
        s = r + i * step / 4  # the fingers end 3.5 steps further apart
        b.touch("touchMove", [(x - s * math.cos(a), y - s * math.sin(a)),
                              (x + s * math.cos(a), y + s * math.sin(a))])
    wait_codes(b, 5)
    b.touch("touchEnd", [])
    b.touch("touchStart", [(x, y)])
    for i in range(1, 10):
        b.touch("touchMove", [(x, y + i * step / 2)])
    wait_codes(b, 9)
    b.touch("touchEnd", [])
    sent = codes(b)
    check([c for c, _, _ in sent] == [110, 110, 43, 43, 43, 120, 120, 120, 120] and paced(sent),
          "a twist of 12° clockwise is n twice, a spread of 3.5 steps + three times, a drag "
          "down by 4.5 steps x four times, paced (%s)" % sent)
    frame = b.js("slova.page.frame") + 3
    touched = heldpicture(b, frame)
    back(b)
    check(touched == typed(b, [letter("n")] * 2 + [plus] * 3 + [letter("x")] * 4, frame),
          "the frame after the touches is the one n n + + + x x x x typed give")

    # --- the word follows the finger while it faces the front (render's frame 130): a drag
    # right carries it right, a drag down carries it down ---
    still = centroid(renderframe(130))
    moved = []
    for dx, dy in ((6.5, 0), (0, 6.5)):
        viewer(b, 118)
        b.wait("slova.page.held && slova.page.frame === 118", what="frame 118 held")
        b.mouse("mouseMoved", x, y)
        b.mouse("mousePressed", x, y, "left", 1)
        for i in range(1, 14):
            b.mouse("mouseMoved", x + i * dx * step / 13, y + i * dy * step / 13, "none", 1)
        # Held, the viewer takes no code; let go on to frame 130, the finger still down.
        b.js("slova.page.holdat = 130; slova.page.release()")
        b.wait("slova.page.held && slova.page.frame === 130", what="frame 130 held")
        moved.append(centroid(canvasrgb(b)))
        b.mouse("mouseReleased", x + dx * step, y + dy * step, "left", 0)
        back(b)
    check(moved[0][0] > still[0] + 10 and moved[1][1] > still[1] + 10,
          "facing the front, the word follows the finger: right of render's frame 130 after a "
          "drag right, below it after a drag down (%s, %s from %s)" % (moved[0], moved[1], still))

    # --- letting go stops at once: a drag of a whole width owes 36 codes; let go after two ---
    viewer(b)
    b.touch("touchStart", [(x - width / 2 + 1, y)])
    b.touch("touchMove", [(x + width / 2 - 1, y)])
    b.wait("slova.codes.length >= 2")
    b.touch("touchEnd", [])
    count = len(codes(b))
    b.frames(20)
    check(count < 36 and len(codes(b)) == count,
          "let go, a drag sends nothing more (%d of its 36 codes sent)" % count)
    back(b)

    # --- held buttons repeat after 400 ms, paced; Esc does not; a click is one code ---
    viewer(b)
    for selector, code, extended in (('[data-code="118"]', 118, 0), ('[data-code="72"]', 72, 1)):
        b.js("slova.codes = []")
        bx, by = b.centre(selector)
        b.touch("touchStart", [(bx, by)])
        b.wait("slova.codes.length >= 4", what="a held button's repeats")
        b.touch("touchEnd", [])
        count = len(codes(b))
        b.frames(10)
        sent = codes(b)
        check(len(sent) == count and all(c == code and e == extended for c, e, _ in sent) and
              paced(sent) and sent[1][2] > sent[0][2],
              "held, %s repeats its code, each once the last was taken, and stops when let go "
              "(%s)" % (selector, sent))
    b.js("slova.codes = []")
    b.click('[data-code="99"]')
    b.frames(30)
    check([c for c, _, _ in codes(b)] == [99], "a click on a key button is its code once")
    # --- each pair of buttons on one row, at every width ---
    split = []
    for w, h in ((320, 640), (390, 844), (700, 500), (1024, 768), (1280, 800), (1920, 1080)):
        b.call("Emulation.setDeviceMetricsOverride", width=w, height=h, deviceScaleFactor=1,
               mobile=False)
        b.frames(3)
        split += b.js("[...document.querySelectorAll('#controls .pair')].filter(p => {"
                      " const [a, c] = [...p.children].map(e => e.getBoundingClientRect());"
                      " return Math.abs(a.top - c.top) > 0.5; }).map(p => '%dx%d ' +"
                      " p.textContent.trim().replace(/\\s+/g, ' '))" % (w, h))
    check(split == [], "each pair of key buttons stays on one row at every width (%s)" % split)
    b.call("Emulation.clearDeviceMetricsOverride")
    b.frames(3)
    bx, by = b.centre('[data-code="27"]')
    b.js("slova.codes = []")
    b.touch("touchStart", [(bx, by)])
    b.js("new Promise((resolve) => setTimeout(resolve, 700))")
    held = codes(b)
    b.touch("touchEnd", [])
    b.wait("slova.page.program === null", what="the start screen after Esc")
    check(held == [] and [c for c, _, _ in codes(b)] == [27],
          "Esc held sends nothing until let go, and then its code once")

finally:
    if browser:
        browser.close()
    server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
