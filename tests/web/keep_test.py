#!/usr/bin/python3
"""The page keeps what it is given, in a real browser: the backup, a drawing the storage cannot
take, the storage filling up while drawing, one editor per origin across two tabs, and links and
files that hold no strokes.

Usage: keep_test.py PAGE_DIR SAMPLE
PAGE_DIR is the built page, SAMPLE the sample slova.dat."""

import base64
import json
import os
import shutil
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, check, group, waitfile, report  # noqa: E402

page_dir, sample_path = (os.path.abspath(a) for a in sys.argv[1:3])
sample = open(sample_path, "rb").read().decode("latin-1")
in_use = "Another tab is drawing; finish there first."
not_kept = "Not kept in this browser: Download it before you close the tab."


def link(data):
    """A share link's fragment for these bytes, deflated as the page does."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    return "#slova=" + base64.urlsafe_b64encode(packed).decode().rstrip("=")


# Fills the origin's storage with a filler key until only `chars` more characters fit.
ROOM = """((chars) => {
    localStorage.removeItem('filler');
    let lo = 0, hi = 64 << 20;
    while (lo < hi) {
        const mid = Math.ceil((lo + hi) / 2);
        try { localStorage.setItem('filler', 'a'.repeat(mid)); lo = mid; }
        catch (error) { hi = mid - 1; }
    }
    localStorage.setItem('filler', 'a'.repeat(Math.max(0, lo - chars)));
})(%d)"""


def said(b, text):
    return "slova.page.messages.some(m => m.includes(%s))" % json.dumps(text)


def stored(b):
    return b.js("slova.stored()"), b.js("slova.backup()")


def startscreen(b):
    b.wait("!document.getElementById('start').hidden && !slova.page.running",
           what="the start screen")


def escape(b):
    b.key("Escape", "Escape", "\x1b", 27)
    startscreen(b)


class Pen:
    """Drags on a tab's canvas, a step at a time, each seen by the editor. The canvas is found
    again at every step: a notice shown below it moves it."""

    def __init__(self, b):
        self.b = b
        self.last = None  # where the pen was left: a press elsewhere draws from there

    def at(self, sx, sy):
        left, top, width = self.b.js("(() => { const r = canvas.getBoundingClientRect(); "
                                     "return [r.left, r.top, r.width]; })()")
        return left + (sx + 0.5) * width / 640, top + (sy + 0.5) * width / 640

    def settle(self):
        """The editor has seen the last event: a few passes, one per animation frame."""
        ticks = self.b.js("slova.page.ticks")
        self.b.wait("slova.page.ticks >= %d" % (ticks + 3))

    def drag(self, points):
        """Returns what the editor records for the drag."""
        if self.last is not None and self.last != points[0]:
            points = [self.last] + points
        self.last = points[-1]
        self.b.mouse("mouseMoved", *self.at(*points[0]))
        self.b.mouse("mousePressed", *self.at(*points[0]), "left", 1)
        self.settle()
        for point in points[1:]:
            self.b.mouse("mouseMoved", *self.at(*point), buttons=1)
            self.settle()
        self.b.mouse("mouseReleased", *self.at(*points[-1]), "left", 0)
        self.settle()
        return "".join(group(*points[i - 1], *points[i]) for i in range(1, len(points)))


def draw(b):
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    return Pen(b)


def enddrawing(b):
    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'", what="the viewer after a key")
    escape(b)


scratch = tempfile.mkdtemp(prefix="slova-keep-")
server = browser = None
try:
    server = Server(page_dir)
    browser = b = Browser()
    b.open(server.url)

    # --- the editor run twice without a stroke keeps the drawing before it as the backup ---
    b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(sample))
    for _ in range(2):
        draw(b)
        enddrawing(b)
    check(stored(b) == ("", sample), "two runs of the editor without a stroke leave the drawing "
          "before them as the backup: an empty drawing is never made the backup")
    b.click("#restore")
    b.wait(said(b, "The previous drawing is back"))
    check(stored(b) == (sample, None), "Bring back returns it")

    # --- files and links without strokes replace nothing; the fragment goes either way ---
    files = {"notes.txt": b"hello, world\n", "empty.dat": b"",
             "picture.png": b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(17)}
    for name, content in files.items():
        path = os.path.join(scratch, name)
        with open(path, "wb") as out:
            out.write(content)
        b.setfiles("#open-file", [path])
        b.wait(said(b, name + " holds no strokes."), what="the refusal of " + name)
        check(stored(b) == (sample, None) and not b.js("slova.page.running"),
              "%s (%s) is refused and replaces nothing" % (name, content[:8]))
    bomb = link(b"0 0 0 0\r\n" * ((12 << 20) // 9))
    packed = len(base64.urlsafe_b64decode(bomb[len("#slova="):] + "=="))
    # Every piece written to an inflater, counted in bytes.
    b.js("(() => { const write = WritableStreamDefaultWriter.prototype.write; slova.fed = 0; "
         "WritableStreamDefaultWriter.prototype.write = function (piece) { "
         "slova.fed += piece.length; return write.call(this, piece); }; })()")
    for fragment, message, what in (
            (link(b"hello"), "This link holds no drawing.", "a link without strokes"),
            ("#slova=@@@", "This link is damaged: it holds no drawing.", "a link not in base64"),
            ("#slova=" + base64.urlsafe_b64encode(bytes(range(7, 200))).decode().rstrip("="),
             "This link is damaged: it holds no drawing.", "a link that does not inflate"),
            (bomb, "This link's drawing is larger than 8388608 bytes: it was not opened.",
             "a link of %d characters inflating to 12 MiB" % len(bomb))):
        b.js("slova.page.messages = []")
        b.js("location.hash = %s" % json.dumps(fragment))
        b.wait("slova.page.messages.length > 0", what="the message for " + what)
        check(b.js("slova.page.messages") == [message] and b.js("location.hash") == "" and
              stored(b) == (sample, None) and not b.js("slova.page.running"),
              "%s: refused with a message of its own, fragment removed, nothing replaced" % what)
    # 8 MiB of the 12 is two thirds of the deflated bytes; a few pieces more may be in flight.
    fed = b.js("slova.fed")
    check(fed < 0.75 * packed, "and inflating it stopped at the limit: %d of its %d deflated "
          "bytes were fed to the inflater" % (fed, packed))
    b.call("Page.navigate", url="about:blank")
    b.open(server.url + "#slova=@@@")
    b.wait(said(b, "This link is damaged"))
    b.reload()
    check(b.js("slova.page.messages") == [] and stored(b) == (sample, None),
          "a broken link opened with the page is gone from the address: a reload says nothing")

    # --- a link opened while the viewer runs is applied when it ends ---
    drawn = group(10, 10, 20, 30) + group(20, 30, 40, 20)
    b.click("#view")
    b.wait("slova.page.program === 'viewer'")
    b.js("location.hash = %s" % json.dumps(link(drawn.encode("latin-1"))))
    b.wait(said(b, "The link's drawing opens when the viewer ends."), timeout=2)
    check(b.js("slova.page.program") == "viewer" and stored(b) == (sample, None),
          "a link opened while the viewer runs says at once that it waits for its end")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === 'viewer' && slova.stored() === %s" % json.dumps(drawn),
           what="the viewer on the link's drawing")
    check(stored(b) == (drawn, sample) and
          b.js("slova.page.running && String.fromCharCode(...FS.readFile('/slova.dat'))")
          == drawn, "and then the viewer starts on it, the drawing it replaced as the backup")
    escape(b)
    drawn_first = drawn
    drawn = group(100, 10, 120, 30)
    pen = draw(b)
    b.js("location.hash = %s" % json.dumps(link(drawn.encode("latin-1"))))
    b.wait(said(b, "The link's drawing opens when the editor and the viewer after it end."),
           timeout=2)
    stroke = pen.drag([(300, 300), (310, 320)])
    check(b.js("slova.page.program") == "editor" and stored(b) == (stroke, drawn_first),
          "a link opened while the editor runs says so at once and the drawing goes on")
    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'", what="the viewer after a key")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === 'viewer' && slova.stored() === %s" % json.dumps(drawn),
           what="the viewer on the link's drawing after the editor")
    check(stored(b) == (drawn, stroke),
          "once the editor and its viewer end the link's drawing is opened, the drawing just "
          "made as the backup")
    escape(b)

    # --- this tab's own second action is not another tab's: a double click acts once, and a
    # second link while the first starts the viewer waits for it to end ---
    before = stored(b)
    b.js("slova.page.messages = []")
    b.click("#sample", count=2)
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the sample's viewer")
    check(in_use not in b.js("slova.page.messages") and stored(b) == (sample, before[0]),
          "a double click on Sample opens the sample once, with no word of another tab")
    escape(b)
    b.click("#restore", count=2)
    b.wait(said(b, "The previous drawing is back"))
    check(in_use not in b.js("slova.page.messages") and stored(b) == (before[0], sample) and
          b.js("slova.page.messages.filter(m => m.startsWith('The previous')).length") == 1,
          "a double click on Bring back brings it back once, with no word of another tab")
    b.click("#draw", count=2)
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    check(in_use not in b.js("slova.page.messages") and stored(b) == ("", before[0]),
          "a double click on Draw starts the editor once, with no word of another tab")
    enddrawing(b)
    first, second = group(30, 30, 60, 60), group(200, 200, 260, 220)
    b.js("slova.page.messages = []")
    b.js("location.hash = %s; setTimeout(() => { location.hash = %s; }, 5)"
         % (json.dumps(link(first.encode())), json.dumps(link(second.encode()))))
    b.wait("slova.page.program === 'viewer' && slova.stored() === %s" % json.dumps(first),
           what="the viewer on the first link")
    b.wait(said(b, "The link's drawing opens when the viewer ends."), timeout=5,
           what="the second link told to wait")
    check(in_use not in b.js("slova.page.messages") and b.js("location.hash") == "",
          "a second link 5 ms after the first waits for the viewer the first starts, with no "
          "word of another tab")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === 'viewer' && slova.stored() === %s" % json.dumps(second),
           what="the viewer on the second link")
    check(stored(b) == (second, first), "and once that viewer ends the second link opens: "
          "no link is dropped")
    escape(b)
    kept = stored(b)

    # --- a file bigger than the storage's room: held in the page, both stored ones kept ---
    big = "".join("%d %d %d %d\r\n" % (i % 600, i % 400, (i * 7) % 600, (i * 3) % 400)
                  for i in range(24000))
    big_path = os.path.join(scratch, "big.dat")
    with open(big_path, "wb") as out:
        out.write(big.encode())
    b.js(ROOM % 100000)
    b.setfiles("#open-file", [big_path])
    b.wait("slova.page.program === 'viewer'", what="the viewer on the file not kept")
    notice = b.js("document.getElementById('not-kept').hidden ? '' : "
                  "document.getElementById('not-kept').textContent")
    check(notice.endswith(not_kept) and "(%d bytes)" % len(big) in notice and
          stored(b) == kept and b.js("FS.stat('/slova.dat').size") == len(big),
          "a drawing too large to store opens from the page's memory, says so with its size, "
          "and leaves the stored drawing and the backup as they were")
    escape(b)
    b.click("#draw")
    b.wait(said(b, "not kept in this browser and would be lost: Download it first."))
    check(not b.js("slova.page.running") and stored(b) == kept,
          "Draw is refused while that drawing was not downloaded")

    # Another tab stores a drawing: the one held here, never downloaded, stays this tab's.
    small = os.path.join(scratch, "small.dat")
    with open(small, "wb") as out:
        out.write(group(1, 2, 3, 4).encode())
    other = b.newtab(server.url)
    other.setfiles("#open-file", [small])
    other.wait("slova.page.program === 'viewer'", what="the other tab's viewer")
    other.js("canvas.focus()")
    escape(other)
    b.front()
    b.wait(said(b, "Another tab stored"), what="the storage event")
    b.click("#view")
    b.wait("slova.page.program === 'viewer'")
    check(b.js(said(b, "This tab keeps its own, which View shows")) and
          b.js("FS.stat('/slova.dat').size") == len(big) and
          b.js("document.getElementById('not-kept').textContent") == notice and
          stored(b) == (group(1, 2, 3, 4), kept[0]),
          "a drawing held in this tab and never downloaded is not dropped when another tab "
          "stores one: its notice stays and View shows it")
    escape(b)
    kept = stored(b)
    b.click("#download")
    downloaded = os.path.join(b.downloads, "slova.dat")
    waitfile(downloaded)
    check(open(downloaded, "rb").read() == big.encode() and b.js(said(b, not_kept)) and
          not b.js("document.getElementById('not-kept').hidden"),
          "Download gives it; the notice stays on screen")
    os.remove(downloaded)
    b.js("setTimeout(() => location.reload(), 0)")
    dialog = b.event("Page.javascriptDialogOpening")
    b.call("Page.handleJavaScriptDialog", accept=False)
    b.event("Page.javascriptDialogClosed")
    check(dialog.get("type") == "beforeunload" and b.js("slova.page.messages.length > 0"),
          "reloading a tab with a drawing not kept asks first")

    # Another tab changes the stored drawing: this tab shows that one and never writes its own.
    other.js("document.getElementById('restore').click()")
    other.wait(said(other, "The previous drawing is back"))
    b.front()
    b.wait(said(b, "Another tab stored a new drawing"), what="the storage event")
    b.click("#view")
    b.wait("slova.page.program === 'viewer'")
    check(b.js("String.fromCharCode(...FS.readFile('/slova.dat'))") == kept[1] and
          b.js("document.getElementById('not-kept').hidden") and stored(b) == kept[::-1],
          "once its own is downloaded, a tab whose stored drawing another tab changed views "
          "the new one")
    escape(b)

    # --- the storage full while drawing: said once, kept in the page, written when room returns ---
    b.js("localStorage.removeItem('slova.dat~'); localStorage.setItem('slova.dat', '')")
    b.js(ROOM % 700)
    b.js("slova.page.messages = []")
    # Every write of the drawing the storage refuses, counted.
    b.js("(() => { const set = Storage.prototype.setItem; slova.refused = 0; "
         "Storage.prototype.setItem = function (key, value) { try { "
         "return set.call(this, key, value); } catch (error) { "
         "if (key === 'slova.dat') ++slova.refused; throw error; } }; })()")
    pen = draw(b)
    whole = pen.drag([(100, 100 + 5 * i) for i in range(16)])
    b.wait("!document.getElementById('not-kept').hidden", timeout=5, what="the notice")
    refused = b.js("slova.refused")
    whole += pen.drag([(120, 200), (130, 210)])
    b.wait("slova.refused > %d" % refused, timeout=5,
           what="the page trying again on its own, and refused again")
    enddrawing(b)
    count = b.js("slova.page.messages.filter(m => m.includes(%s)).length" % json.dumps(not_kept))
    alert = b.js("document.getElementById('not-kept').getAttribute('role')")
    check(count == 1 and alert == "alert" and not_kept not in b.js(
          "document.getElementById('status').textContent") and
          len(b.js("slova.stored()")) < len(whole) and
          not b.js("document.getElementById('view').disabled"),
          "storage filling up while drawing is said once (%d times), not on every write, and "
          "only by its notice (an alert), not by the status line too" % count)
    b.click("#download")
    waitfile(downloaded)
    check(open(downloaded, "rb").read() == whole.encode(),
          "after the editor ends Download gives the whole drawing")
    os.remove(downloaded)
    b.click("#view")
    b.wait("slova.page.program === 'viewer'")
    check(b.js("String.fromCharCode(...FS.readFile('/slova.dat'))") == whole,
          "and View shows it")
    escape(b)
    pen = draw(b)
    whole = pen.drag([(200, 100 + 5 * i) for i in range(16)])
    b.wait("!document.getElementById('not-kept').hidden", timeout=5, what="the notice")
    b.js("localStorage.removeItem('filler')")
    whole += pen.drag([(300, 100), (310, 110)])
    b.wait("slova.stored() === %s" % json.dumps(whole), timeout=5,
           what="the drawing written through once there is room")
    check(b.js("document.getElementById('not-kept').hidden"),
          "once there is room again the drawing is written through and the notice goes")
    enddrawing(b)

    # --- one editor per origin: while one tab draws the other replaces nothing ---
    pen = draw(b)
    before = stored(b)
    drop = ("(() => { const data = new DataTransfer(); "
            "data.items.add(new File(['1 2 3 4\\r\\n'], 'dropped.dat')); "
            "document.dispatchEvent(new DragEvent('drop', { dataTransfer: data })); })()")
    for what, act in (
            ("Draw", lambda: other.js("document.getElementById('draw').click()")),
            ("Open", lambda: other.setfiles("#open-file", [small])),
            ("a drop", lambda: other.js(drop)),
            ("Sample", lambda: other.js("document.getElementById('sample').click()")),
            ("a link", lambda: other.js("location.hash = %s" % json.dumps(link(b"1 2 3 4\r\n")))),
            ("Bring back", lambda: other.js("document.getElementById('restore').click()"))):
        other.js("slova.page.messages = []")
        act()
        other.wait("slova.page.messages.length > 0", what="the refusal of " + what)
        check(other.js("slova.page.messages") == [in_use] and stored(b) == before and
              not other.js("slova.page.running") and other.js("location.hash") == "",
              "%s in another tab while one tab draws is refused" % what)
    stroke = pen.drag([(50, 50), (60, 60)])
    check(b.js("slova.stored()") == stroke, "and the drawing tab's strokes are stored")
    enddrawing(b)
    other.front()
    other.js("document.getElementById('draw').click()")
    other.wait("slova.page.program === 'editor'", what="the other tab's editor")
    b.front()
    b.js("slova.page.messages = []")
    b.click("#draw")
    b.wait("slova.page.messages.length > 0")
    check(b.js("slova.page.messages") == [in_use] and not b.js("slova.page.running"),
          "once the first tab's editor ended the other may draw, and the first is refused")
finally:
    if browser:
        browser.close()
    if server:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
