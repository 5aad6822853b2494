#!/usr/bin/python3
"""Download animation and the start screen's still, in headless chromium: the page's GIF,
decoded by ImageMagick, is render's 360 PNG frames pixel for pixel whatever keys were pressed in
the viewer; the viewer keeps animating while it is made; Cancel gives no file; the still is
render's frame 130.

Usage: animation_test.py PAGE_DIR RENDER SAMPLE"""

import base64
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, check, report, waitfile  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402

page_dir, render, sample_path = (os.path.abspath(a) for a in sys.argv[1:4])
sample = open(sample_path, "rb").read()
frame_bytes = 640 * 480 * 3


def rgbframes(args):
    """The frames ImageMagick decodes from `args` (files; a GIF's frames composed as a player
    shows them), one RGB bytes each."""
    out = subprocess.run(["convert", *args, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return [out[i:i + frame_bytes] for i in range(0, len(out), frame_bytes)]


def downloads(b):
    return sorted(n for n in os.listdir(b.downloads) if not n.endswith(".crdownload"))


scratch = tempfile.mkdtemp(prefix="slova-animation-")
server = browser = None
try:
    server = Server(page_dir)
    browser = b = Browser()
    b.open(server.url)
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 5", what="the viewer")
    # Keys change the view on the page, not the animation downloaded.
    for key, code, text, key_code in (("+", "Equal", "+", 187), ("ArrowUp", "ArrowUp", "", 38),
                                      ("c", "KeyC", "c", 67)):
        b.key(key, code, text, key_code)
    check(b.js("!document.getElementById('save-animation').hidden && "
               "document.getElementById('animation-progress').hidden"),
          "the viewer offers Download animation, its progress hidden")

    frame_before = b.js("slova.page.frame")
    b.click("#save-animation")
    check(b.js("slovaanimation.busy && !document.getElementById('animation-progress').hidden && "
               "!document.getElementById('animation-cancel').hidden"),
          "while it works the progress bar and Cancel show")
    b.wait("!slovaanimation.busy", timeout=60, what="the animation")
    frame_after = b.js("slova.page.frame")
    check(frame_after > frame_before, "the viewer kept animating while the GIF was made "
          "(%d frames)" % (frame_after - frame_before))
    gif = os.path.join(b.downloads, "slova.gif")
    try:
        waitfile(gif)
    except AssertionError:
        pass
    check(os.path.exists(gif) and b.js("document.getElementById('animation-progress').hidden"),
          "Download animation gives slova.gif and hides its progress")

    subprocess.run([render, sample_path, "-o", os.path.join(scratch, "frame-%04d.png")],
                   check=True, cwd=scratch, capture_output=True)
    pngs = sorted(glob.glob(os.path.join(scratch, "frame-*.png")))
    rendered = rgbframes(pngs)
    made = rgbframes([gif, "-coalesce"]) if os.path.exists(gif) else []
    differing = [i + 1 for i in range(min(len(made), len(rendered))) if made[i] != rendered[i]]
    check(len(pngs) == 360 and len(made) == 360 and not differing,
          "the page's GIF decodes to render's %d frames pixel for pixel (%d frames; differing: %s)"
          % (len(pngs), len(made), differing[:5]))
    data = open(gif, "rb").read() if os.path.exists(gif) else b""
    check(b"NETSCAPE2.0\x03\x01\x00\x00" in data and data[:6] == b"GIF89a" and
          data.count(b"\x21\xf9\x04\x04\x02\x00") == 360,
          "it loops for ever, each frame shown for render's 2/100 s")

    # --- Cancel: the work stops and no file comes ---
    # Every file the page offers is a link's click: counted.
    b.js("(() => { const click = HTMLAnchorElement.prototype.click; slova.offered = 0; "
         "HTMLAnchorElement.prototype.click = function () { "
         "if (this.download) ++slova.offered; return click.call(this); }; })()")
    before = downloads(b)
    b.click("#save-animation")
    b.click("#animation-cancel")
    b.wait("!slovaanimation.busy", timeout=30, what="the cancelled animation")
    check(b.js("slova.offered") == 0 and downloads(b) == before and
          b.js("slova.page.messages.some(m => m.includes('cancelled'))"),
          "Cancel stops it and no file is offered")

    # --- the still: frame 130 of a drawing, into a canvas of the start screen ---
    # Keys reach the program only while the canvas has the focus.
    b.js("document.getElementById('canvas').focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden", what="the start screen")
    rgba = base64.b64decode(b.js(
        "(async () => { const c = document.getElementById('stored-still');"
        " await drawstill(Uint8Array.from(atob(%s), (ch) => ch.charCodeAt(0)), c);"
        " const d = c.getContext('2d').getImageData(0, 0, 640, 480).data;"
        " let s = ''; for (let i = 0; i < d.length; i += 8192)"
        " s += String.fromCharCode.apply(null, d.subarray(i, i + 8192)); return btoa(s); })()"
        % json.dumps(base64.b64encode(sample).decode())))
    still = bytes(v for i, v in enumerate(rgba) if i % 4 != 3)
    check(still == pngread.decode(pngs[129])[3], "drawstill draws render's frame 130")
finally:
    if browser:
        browser.close()
    if server:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
