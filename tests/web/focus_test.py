#!/usr/bin/python3
"""Every flow of the page by keyboard alone, in headless chromium, with the focused element
checked after each step: it is never lost to the page's body, the canvas has it after the
viewer's and the editor's actions, the start screen's first enabled button after a program
ends, and Delete and Undo delete after each other. A click on the canvas always gives it the
focus.

Usage: focus_test.py PAGE_DIR RENDER SAMPLE (RENDER is not used)"""

import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from browser import Browser, Server, check, report  # noqa: E402

page_dir, sample_path = os.path.abspath(sys.argv[1]), sys.argv[3]
sample = open(sample_path, "rb").read().decode("latin-1")


def focused(b):
    return b.js("document.activeElement === document.body ? 'body' : "
                "(document.activeElement.id || document.activeElement.textContent.trim())")


def press(b, name, code, key_code, text="", modifiers=0):
    params = {"key": name, "code": code, "windowsVirtualKeyCode": key_code,
              "modifiers": modifiers}
    b.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", text=text,
           **params)
    b.call("Input.dispatchKeyEvent", type="keyUp", **params)


def tabto(b, id):
    """Tab until the element `id` has the focus (at most 40 presses)."""
    for _ in range(40):
        if b.js("document.activeElement.id") == id:
            return True
        press(b, "Tab", "Tab", 9)
    return False


def enter(b):
    press(b, "Enter", "Enter", 13, "\r")
    b.frames(3)  # what the press set off has run


def step(b, what, expected):
    """Checks that the focus is on `expected` after `what`."""
    b.frames(2)
    now = focused(b)
    check(now == expected, "after %s the focus is on %s (%s)" % (what, expected, now))


server = Server(page_dir)
browser = None
try:
    browser = b = Browser(1280, 800)
    b.call("Browser.grantPermissions", permissions=["clipboardReadWrite",
                                                    "clipboardSanitizedWrite"], session=False)
    b.open(server.url)
    b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(sample))
    b.reload()

    # --- the start screen: Share link and Copy keep the focus there ---
    check(tabto(b, "share"), "Tab reaches Share link on the start screen")
    enter(b)
    b.wait("slova.page.lastlink", what="the link")
    step(b, "Share link on the start screen", "share")
    check(tabto(b, "copy"), "Tab reaches Copy beside the link")
    enter(b)
    step(b, "Copy on the start screen", "copy")

    # --- the editor: every key ends the drawing, so its controls are the pointer's; Move pen
    # gives the canvas the focus back, so that a key still ends the drawing ---
    check(tabto(b, "draw"), "Tab reaches Draw")
    enter(b)
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    step(b, "Draw", "canvas")
    b.click("#pen")
    check(b.js("document.getElementById('pen').getAttribute('aria-pressed')") == "true",
          "a click on Move pen turns it on")
    step(b, "Move pen", "canvas")
    # Under forced colours a state is told by more than colour: Move pen pressed and not, a
    # button enabled and disabled, the canvas focused and not.
    b.call("Emulation.setEmulatedMedia", features=[{"name": "forced-colors", "value": "active"}])
    b.frames(2)
    look_js = ("((e, pseudo) => { const s = getComputedStyle(e, pseudo); return [s.content, "
               "s.borderStyle, s.borderWidth, s.outlineStyle, s.outlineWidth].join(); })")
    pressed = b.js(look_js + "(document.getElementById('pen'), '::before')") + \
        b.js(look_js + "(document.getElementById('pen'))")
    b.click("#pen")
    unpressed = b.js(look_js + "(document.getElementById('pen'), '::before')") + \
        b.js(look_js + "(document.getElementById('pen'))")
    b.click("#pen")
    b.frames(2)
    ring = b.js(look_js + "(canvas)")
    b.js("canvas.blur()")
    no_ring = b.js(look_js + "(canvas)")
    b.js("canvas.focus()")
    enabled = b.js(look_js + "(document.getElementById('draw'))")
    disabled = b.js("(() => { const d = document.getElementById('draw'); d.disabled = true; "
                    "const look = %s(d); d.disabled = false; return look; })()" % look_js)
    check(pressed != unpressed and ring != no_ring and enabled != disabled,
          "under forced colours pressed, focused and disabled each look otherwise than their "
          "opposite without colour (%s)" % [pressed, unpressed, ring, no_ring, enabled, disabled])
    b.call("Emulation.setEmulatedMedia", features=[])
    check(b.js("getComputedStyle(document.documentElement).colorScheme") == "dark",
          "the page's colour scheme is dark (dark scrollbars and controls)")
    # A stroke, so that the editor's end opens the viewer (an empty run returns to the start).
    left, top, width = b.js("(() => { const r = canvas.getBoundingClientRect(); "
                            "return [r.left, r.top, r.width]; })()")
    for kind, sx, sy, button, buttons in (("mouseMoved", 200, 200, "none", 0),
                                          ("mousePressed", 200, 200, "left", 1),
                                          ("mouseMoved", 300, 260, "none", 1),
                                          ("mouseReleased", 300, 260, "left", 0)):
        b.mouse(kind, left + sx * width / 640, top + sy * width / 640, button, buttons)
        ticks = b.js("slova.page.ticks")
        b.wait("slova.page.ticks >= %d" % (ticks + 3))
    b.wait("slova.entries().length === 2", what="the stroke kept")
    press(b, "x", "KeyX", 88, "x")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the viewer")
    step(b, "a key ending the editor", "canvas")
    # Each frame of the animation made slower, so that there is time to reach Cancel.
    b.js("(() => { const next = Module.asm.webanimationnext; Module._webanimationnext = "
         "(...a) => { const t = performance.now(); while (performance.now() - t < 15) {} "
         "return next(...a); }; })()")

    # --- the viewer: Pause, Share link, Copy, Download animation and its Cancel ---
    check(tabto(b, "pause"), "Tab reaches Pause")
    enter(b)
    check(b.js("slova.page.paused"), "Enter on Pause pauses")
    step(b, "Pause", "canvas")
    press(b, " ", "Space", 32, " ")
    b.wait("!slova.page.paused", what="Space on the canvas to play")
    b.js("slova.page.lastlink = null")
    check(tabto(b, "viewer-share"), "Tab reaches the viewer's Share link")
    enter(b)
    b.wait("slova.page.lastlink", what="the link in the viewer")
    step(b, "the viewer's Share link", "canvas")
    check(tabto(b, "copy"), "Tab reaches Copy in the viewer")
    enter(b)
    step(b, "Copy in the viewer", "canvas")
    check(tabto(b, "save-animation"), "Tab reaches Download animation")
    enter(b)
    step(b, "Download animation", "canvas")
    check(tabto(b, "animation-cancel"), "Tab reaches Cancel while the animation is made")
    enter(b)
    b.wait("!slovaanimation.busy", what="the animation cancelled")
    step(b, "Cancel", "canvas")
    check(tabto(b, "save-animation"), "Tab reaches Download animation again")
    enter(b)
    check(tabto(b, "animation-cancel"), "and Cancel")
    b.wait("!slovaanimation.busy", timeout=60, what="the animation made")
    step(b, "Download animation ending with the focus on its Cancel", "canvas")

    # A click on the canvas gives it the focus, from the link's field, so Esc ends the viewer.
    check(tabto(b, "link"), "Tab reaches the link's field")
    x, y = b.centre("#canvas")
    b.click("#canvas")
    step(b, "a click on the canvas", "canvas")
    press(b, "Escape", "Escape", 27, "\x1b")
    b.wait("slova.page.program === null", what="the start screen after Esc")
    step(b, "the viewer's end", "draw")

    # --- Delete and Undo delete each hide themselves or go: the focus lands on the other ---
    check(tabto(b, "delete"), "Tab reaches Delete")
    enter(b)
    b.wait("slova.entries().length === 1", what="the drawing deleted")
    step(b, "Delete", "undo-delete")
    enter(b)
    b.wait("slova.entries().length === 2", what="the delete undone")
    step(b, "Undo delete", "delete")
finally:
    if browser:
        browser.close()
    server.close()

report()
