#!/usr/bin/python3
"""A share link with the moment shown, in headless chromium: for views reached by real keys, the
link made in the viewer opens the viewer on the sender's picture, pixel for pixel, and the next
60 frames are render's from that frame and view; Save picture names the frame and view render
makes it again from; malformed view parts are refused, each with its message, and the drawing
opens at the start view; with less motion asked for, the link opens paused on its picture; a
page that knows only drawing links leaves a link with a view in the address.

Usage: viewlink_test.py PAGE_DIR RENDER SAMPLE [OLD_PAGE_DIR]
OLD_PAGE_DIR, when given, is a build of the page from before links held a view."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, canvasrgb, check, report, waitfile  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import pngread  # noqa: E402

page_dir, render, sample_path = (os.path.abspath(a) for a in sys.argv[1:4])
old_page_dir = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
sample = open(sample_path, "rb").read()
later_frames = 60

# Keys as chromium reports them: (key, code, text, keyCode, modifiers). The cursor keys are an
# extended key's two codes; the capital letters are the codes 72, 75, 77 and 80 they share.
keys = {
    "up": ("ArrowUp", "ArrowUp", "", 38, 0),
    "left": ("ArrowLeft", "ArrowLeft", "", 37, 0),
    "right": ("ArrowRight", "ArrowRight", "", 39, 0),
    "down": ("ArrowDown", "ArrowDown", "", 40, 0),
    "M": ("M", "KeyM", "M", 77, 8),
    "P": ("P", "KeyP", "P", 80, 8),
    "H": ("H", "KeyH", "H", 72, 8),
    "+": ("+", "Equal", "+", 187, 8),
    "-": ("-", "Minus", "-", 189, 0),
}
for letter in "vcdfgh":
    keys[letter] = (letter, "Key" + letter.upper(), letter, ord(letter.upper()), 0)

# Each view: the keys pressed, one at a time, and the frames the viewer runs before the link.
views = (
    ("cursor keys and depth", ["up", "up", "left", "+", "+"], 40),
    ("capital letters and offsets", ["M", "P", "H", "d", "g", "v"], 150),
    ("every kind at once", ["down", "right", "M", "-", "f", "h", "c", "c"], 400),
)


def press(b, name):
    key, code, text, key_code, modifiers = keys[name]
    params = {"key": key, "code": code, "windowsVirtualKeyCode": key_code,
              "modifiers": modifiers}
    b.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", text=text,
           **params)
    b.call("Input.dispatchKeyEvent", type="keyUp", **params)


def holdat(b, frame):
    """Holds the viewer's picture once its frame count reaches `frame`."""
    b.js("slova.page.holdat = %d; slova.page.release()" % frame)
    b.wait("slova.page.held && slova.page.frame === %d" % frame, what="frame %d held" % frame)


def rendered(scratch, first, view, count):
    """render's frames `first` to `first + count - 1` from `view` (None: the start view), as RGB
    bytes each."""
    folder = tempfile.mkdtemp(dir=scratch)
    subprocess.run([render, sample_path, "--first", str(first), "--frames", str(count),
                    *(["--view", view] if view else []), "-o", os.path.join(folder, "f-%06d.png")],
                   check=True, cwd=folder, capture_output=True)
    return [pngread.decode(p)[3] for p in sorted(glob.glob(os.path.join(folder, "f-*.png")))]


def toviewer(b, hash_text):
    """Opens the link fragment `hash_text` in this tab, as one pasted into its address, with
    the viewer's first picture held."""
    b.js("slova.page.holdat = 1; slova.page.messages = []")
    b.js("location.hash = %r" % hash_text)
    b.wait("slova.page.program === 'viewer' && slova.page.held && slova.page.frame === 1",
           what="the viewer on the link")


def tostart(b):
    b.js("slova.page.holdat = -1; slova.page.release(); canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("!document.getElementById('start').hidden && !slova.page.running",
           what="the start screen")


scratch = tempfile.mkdtemp(prefix="slova-viewlink-")
server = old_server = browser = None
try:
    server = Server(page_dir)
    browser = b = Browser()
    b.open(server.url)
    # The sample opened as a file of the user's: an entry of the list, which Share and View
    # act on (the sample itself is only viewed).
    b.setfiles("#open-file", [sample_path])
    b.wait("slova.page.program === 'viewer'", what="the viewer")
    tostart(b)
    b.click("#share")
    start_link = b.wait("slova.page.lastlink", what="the start screen's link")
    check("#slova=" in start_link and "#slova-view=" not in start_link,
          "a link shared from the start screen holds the drawing alone")

    links = []
    for what, pressed, before in views:
        b.js("slova.page.holdat = %d" % before)
        b.click("#view")
        b.wait("slova.page.held && slova.page.frame === %d" % before, what="the viewer")
        # One key a frame: each acts on its own frame, as a person's would.
        b.js("canvas.focus()")
        for name in pressed:
            frame = b.js("slova.page.frame")
            press(b, name)
            holdat(b, frame + 3)
        # Keys typed while the picture is held wait in the console: the link does not carry
        # them, nor Save picture's line.
        press(b, "c")
        sender = canvasrgb(b)
        b.js("slova.page.lastlink = null")
        b.click("#viewer-share")
        link = b.wait("slova.page.lastlink", what="the viewer's link")
        b.js("slova.page.messages = []")
        b.click("#picture")
        note = b.wait("slova.page.messages.find(m => m.startsWith('viewer: saved'))")
        hash_text = link[link.index("#"):]
        moment = hash_text[len("#slova-view="):hash_text.index("&slova=")]
        frame, view = moment.split(":")
        saved = os.path.join(b.downloads, "viewer-%03d.png" % (len(links) + 1))
        waitfile(saved)
        check(hash_text.startswith("#slova-view=") and int(frame) == before + 3 * len(pressed)
              and note.endswith("(frame %s, view %s)" % (frame, view)) and
              pngread.decode(saved)[3] == sender,
              "%s: the link and Save picture's line hold the frame and view shown (%s)"
              % (what, moment))
        tostart(b)
        links.append((what, hash_text, frame, view, sender))

    # A fresh store: the recipient has only the link.
    b.js("localStorage.clear()")
    b.reload()
    for what, hash_text, frame, view, sender in links:
        toviewer(b, hash_text)
        first = canvasrgb(b)
        later = []
        for k in range(2, later_frames + 2):
            holdat(b, k)
            later.append(canvasrgb(b))
        expected = rendered(scratch, int(frame), view, later_frames + 1)
        differing = [int(frame) + i + 1 for i, rgb in enumerate(later) if rgb != expected[i + 1]]
        check(first == sender and first == expected[0] and not differing and
              b.js("slova.stored()") == sample.decode("latin-1") and
              b.js("location.hash") == "",
              "%s: the recipient's first picture is the sender's, and frames %d-%d are "
              "render's from frame %s and view %s (differing: %s)"
              % (what, int(frame) + 1, int(frame) + later_frames, frame, view, differing[:5]))
        tostart(b)

    # --- view parts no viewer reaches: refused, each with its message; the drawing opens ---
    drawing = start_link[start_link.index("#slova=") + len("#slova="):]
    start_frames = rendered(scratch, 1, None, 2)
    refused = (
        ("5:1,2,3", "the view holds 3 values, not the seven of A,B,C,X,Y,Z,T"),
        ("5:90,100,180.5,100,100,-100,20", "anglez '180.5' is not a whole number"),
        ("5:90,100,33554436,100,100,-100,20", "anglez '33554436' is beyond -33554432"),
        ("5:90,16777217,180,100,100,-100,20", "angley '16777217' has no exact single-precision"),
        ("5:90,100,180,100,100,-100,40000", "depth '40000' is beyond 16 bits"),
        ("5:90,100,180,70000,100,-100,20", "offsetx '70000' is beyond 16 bits"),
        ("0:90,100,180,100,100,-100,20", "frame '0' is not a frame number"),
        ("2147483648:90,100,180,100,100,-100,20", "frame '2147483648' is not a frame number"),
        ("90,100,180,100,100,-100,20", "is not a frame and a view"),
        ("", "frame '' is not a frame number"),
        ("5:x,100,180,100,100,-100,20", "anglex 'x' is not a number"),
        ("5:" + "1" * 300, "it is longer than any a viewer makes"),
    )
    for part, said in refused:
        toviewer(b, "#slova-view=%s&slova=%s" % (part, drawing))
        message = b.js("document.getElementById('status').textContent")
        holdat(b, 2)
        check(said in message and "the drawing opens at the start view" in message and
              canvasrgb(b) == start_frames[1] and
              b.js("slova.stored()") == sample.decode("latin-1"),
              "the view part %r is refused (%s), and the drawing opens at the start view"
              % (part[:40], message))
        tostart(b)

    # --- with less motion asked for, a link opens paused on the sender's picture ---
    b.call("Emulation.setEmulatedMedia",
           features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
    what, hash_text, frame, view, sender = links[1]
    b.js("slova.page.messages = []")
    b.js("location.hash = %r" % hash_text)
    b.wait("slova.page.program === 'viewer' && slova.page.held", what="the paused viewer")
    b.frames(5)
    check(b.js("slova.page.paused && slova.page.frame") == 1 and canvasrgb(b) == sender,
          "with less motion asked for, a view link opens paused on the sender's picture")
    b.click("#pause")
    b.wait("slova.page.frame >= 3", what="Play")
    tostart(b)
    b.call("Emulation.setEmulatedMedia", features=[])

    # --- a page that knows only drawing links leaves a view link in the address ---
    if old_page_dir:
        browser.close()
        browser = b = Browser()
        old_server = Server(old_page_dir)
        b.open(old_server.url + links[0][1])
        b.frames(30)
        check(b.js("location.hash") == links[0][1] and
              b.js("!document.getElementById('start').hidden"),
              "a page from before links held a view leaves such a link in the address, "
              "untouched, and shows its start screen")
        # The same page does take a drawing link, so the check above is of the form alone.
        b.open(old_server.url + start_link[start_link.index("#"):])
        check(b.until("location.hash === ''", timeout=10),
              "that page takes a drawing link out of the address")
finally:
    if browser:
        browser.close()
    for s in (server, old_server):
        if s:
            s.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
