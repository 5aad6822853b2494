#!/usr/bin/python3
"""The list of drawings in a real browser: the drawings a page of one drawing kept carried over,
a stroke kept when the tab closes right after it, rename, delete and its undo, tabs that see each
other's entries, Download all and its zip opened again, the stills, a file dropped while a
program runs, and a browser that lets the page keep nothing.

Usage: list_test.py PAGE_DIR SAMPLE
PAGE_DIR is the built page, SAMPLE the sample slova.dat."""

import io
import json
import os
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server, check, group, waitfile, report  # noqa: E402

page_dir, sample_path = (os.path.abspath(a) for a in sys.argv[1:3])
sample = open(sample_path, "rb").read().decode("latin-1")
no_storage = "This browser does not let the page keep drawings"


def entries(b):
    return [entry["bytes"] for entry in b.js("slova.entries()")]


def storedbytes(b):
    return sorted(entry["bytes"] for entry in b.js("slova.storedentries()"))


def startscreen(b):
    b.wait("!document.getElementById('start').hidden && slova.page.program === null",
           what="the start screen")


def escape(b):
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    startscreen(b)


def click(b, selector):
    b.js("document.querySelector(%s).scrollIntoView({ block: 'center' })" % json.dumps(selector))
    b.click(selector)


def choose(b, bytes_):
    """Chooses the entry of these bytes in the list, as a click does."""
    entry = b.js("slova.entries().find(e => e.bytes === %s).id" % json.dumps(bytes_))
    click(b, '#drawings button[data-id="%s"]' % entry)


def drag(b, points):
    """A drag on the editor's canvas; returns what the editor records for it."""
    def at(sx, sy):
        left, top, width = b.js("(() => { const r = canvas.getBoundingClientRect(); "
                                "return [r.left, r.top, r.width]; })()")
        return left + (sx + 0.5) * width / 640, top + (sy + 0.5) * width / 640

    def settle():
        ticks = b.js("slova.page.ticks")
        b.wait("slova.page.ticks >= %d" % (ticks + 3))
    b.mouse("mouseMoved", *at(*points[0]))
    b.mouse("mousePressed", *at(*points[0]), "left", 1)
    settle()
    for point in points[1:]:
        b.mouse("mouseMoved", *at(*point), buttons=1)
        settle()
    b.mouse("mouseReleased", *at(*points[-1]), "left", 0)
    return "".join(group(*points[i - 1], *points[i]) for i in range(1, len(points)))


def draw(b, points):
    b.click("#draw")
    b.wait("slova.page.program === 'editor' && slova.page.ticks > 2", what="the editor")
    return drag(b, points)


def dropfile(b, name, data):
    b.js("(() => { const data = new DataTransfer(); "
         "data.items.add(new File([Uint8Array.from(atob(%s), (c) => c.charCodeAt(0))], %s)); "
         "document.dispatchEvent(new DragEvent('drop', { dataTransfer: data })); })()"
         % (json.dumps(__import__("base64").b64encode(data).decode()), json.dumps(name)))


class Blocked(Browser):
    """A browser whose own setting blocks every site from keeping data."""

    def start(self, width, height):
        os.makedirs(os.path.join(self.profile, "Default"), exist_ok=True)
        with open(os.path.join(self.profile, "Default", "Preferences"), "w") as out:
            json.dump({"profile": {"default_content_setting_values": {"cookies": 2}}}, out)
        super().start(width, height)


# Counts the page's requests for persistent storage, answered yes.
persist_counter = ("window.slovapersisted = 0; if (navigator.storage) navigator.storage.persist "
                   "= () => { ++window.slovapersisted; return Promise.resolve(true); };")

scratch = tempfile.mkdtemp(prefix="slova-list-")
server = browser = None
try:
    server = Server(page_dir)
    browser = b = Browser()
    b.call("Page.addScriptToEvaluateOnNewDocument", source=persist_counter)
    b.open(server.url)

    # --- what a page of one drawing kept becomes the two newest entries, byte for byte ---
    old = group(10, 10, 50, 50) + "".join(chr(c) for c in range(256))
    older = group(1, 1, 2, 2)
    b.js("localStorage.setItem('slova.dat', %s); localStorage.setItem('slova.dat~', %s)"
         % (json.dumps(old), json.dumps(older)))
    b.reload()
    check(entries(b) == [old, older] and storedbytes(b) == sorted([old, older]) and
          b.js("slova.stored()") == old,
          "the old page's slova.dat and slova.dat~ are the two newest entries, slova.dat the "
          "newer and chosen, byte for byte")
    later = group(3, 3, 4, 4)
    b.js("localStorage.setItem('slova.dat', %s)" % json.dumps(later))
    b.reload()
    check(entries(b) == [later, old, older],
          "a key an old tab writes later is carried over at the next load")
    b.reload()
    check(entries(b) == [later, old, older], "and only once")

    # --- a stroke is kept when the tab is closed 50 ms after its button went up ---
    tab = b.newtab(server.url)
    tab.call("Target.activateTarget", targetId=tab.target, session=False)
    stroke = draw(tab, [(100, 100), (150, 130)])
    time.sleep(0.05)
    b.call("Target.closeTarget", targetId=tab.target, session=False)
    b.front()
    b.reload()
    check(entries(b)[0] == stroke and b.js("slova.entries()[0].origin") == "drawn",
          "a stroke is kept when its tab is closed 50 ms after the button went up")
    check(b.js("window.slovapersisted") >= 1,
          "persistent storage was asked for once a drawing was kept")
    b.js("window.slovapersisted = 0")
    draw(b, [(200, 200), (220, 240)])
    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'")
    escape(b)
    check(b.js("window.slovapersisted") == 0, "and not again for the next drawing")
    drawn = entries(b)[0]

    # --- the stills: made once, kept with the entry, scaled smoothly when smaller ---
    b.wait("slova.entries().every(e => e.still)", timeout=30, what="every entry's still")
    b.wait("(async () => (await slova.storedentries()).every(e => e.still))()",
           what="the stills stored")
    b.js("document.getElementById('drawings').scrollIntoView()")
    b.wait("[...document.querySelectorAll('#drawings img')].every(i => i.complete)",
           what="the stills on screen")
    check(b.js("[...document.querySelectorAll('#drawings img')].every(i => i.complete && "
               "i.naturalWidth === 640 && getComputedStyle(i).imageRendering === 'auto')") and
          b.js("getComputedStyle(document.getElementById('stored-still')).imageRendering")
          == "auto",
          "each entry shows its 640x480 still, smaller and smoothly scaled")
    check(b.js("document.getElementById('storage-used').textContent").startswith("5 drawings, "),
          "the start screen says how much storage the drawings use: %s"
          % b.js("document.getElementById('storage-used').textContent"))

    # --- rename, delete and its undo, and another tab following each ---
    other = b.newtab(server.url)
    choose(b, old)
    click(b, "#rename")
    b.js("document.getElementById('rename-name').value = 'my bytes'")
    click(b, "#rename-form button[type=submit]")
    b.wait("slova.entries().some(e => e.name === 'my bytes')")
    other.wait("slova.entries().some(e => e.name === 'my bytes' && e.bytes === %s)"
               % json.dumps(old), timeout=5, what="the rename in the other tab")
    check(b.js("document.querySelector('#drawings [aria-pressed=true] strong').textContent")
          == "my bytes", "Rename names the chosen entry, and the other tab sees the new name")
    click(b, "#delete")
    check(old not in entries(b) and
          not b.js("document.getElementById('undo-delete').hidden"),
          "Delete removes the chosen entry and offers Undo delete")
    other.wait("!slova.entries().some(e => e.bytes === %s)" % json.dumps(old), timeout=5,
               what="the delete in the other tab")
    click(b, "#undo-delete")
    b.wait("slova.entries().some(e => e.bytes === %s)" % json.dumps(old))
    other.wait("slova.entries().some(e => e.bytes === %s)" % json.dumps(old), timeout=5,
               what="the undone delete in the other tab")
    check(entries(b) == [drawn, stroke, later, old, older] and b.js("slova.stored()") == old and
          b.js("slova.entries().find(e => e.bytes === %s).name" % json.dumps(old)) ==
          "my bytes", "Undo delete brings it back, chosen, name and place kept, in both tabs")
    choose(b, older)
    click(b, "#delete")
    choose(b, later)
    check(b.js("document.getElementById('undo-delete').hidden") and older not in entries(b),
          "a delete can be undone only until the next action")

    # --- two tabs adding at the same moment keep both ---
    first, second = group(11, 12, 13, 14), group(21, 22, 23, 24)
    b.js("(() => { const d = new DataTransfer(); d.items.add(new File([%s], 'one.dat')); "
         "document.dispatchEvent(new DragEvent('drop', { dataTransfer: d })); })()"
         % json.dumps(first))
    other.js("(() => { const d = new DataTransfer(); d.items.add(new File([%s], 'two.dat')); "
             "document.dispatchEvent(new DragEvent('drop', { dataTransfer: d })); })()"
             % json.dumps(second))
    for tab in (other, b):
        tab.front()
        tab.wait("slova.page.program === 'viewer'", what="the dropped file's viewer")
        escape(tab)
    for tab in (b, other):
        tab.wait("(() => { const all = slova.entries().map(e => e.bytes); return "
                 "all.includes(%s) && all.includes(%s); })()" % (json.dumps(first),
                                                                 json.dumps(second)),
                 timeout=5, what="both entries")
    check(first in storedbytes(b) and second in storedbytes(b) and
          sorted(entries(b)) == sorted(entries(other)),
          "two tabs adding a drawing at the same moment keep both, and both tabs list both")
    b.front()
    names = {e["bytes"]: e["origin"] for e in b.js("slova.entries()")}
    check(names[first] == "one.dat" and names[second] == "two.dat",
          "a file's entry says which file it came from")

    # --- a file dropped while a program runs opens when it ends, and the page says so ---
    later_drop = group(31, 32, 33, 34)
    choose(b, later)
    b.click("#view")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2")
    b.js("slova.page.messages = []")
    dropfile(b, "late.dat", later_drop.encode())
    b.wait("slova.page.messages.length > 0", what="the word on the dropped file")
    check(b.js("slova.page.messages") == ["The file late.dat opens when the viewer ends."] and
          b.js("slova.page.program") == "viewer",
          "a file dropped while the viewer runs waits, and the page says so")
    b.js("canvas.focus()")
    b.key("Escape", "Escape", "\x1b", 27)
    b.wait("slova.page.program === 'viewer' && slova.stored() === %s" % json.dumps(later_drop),
           what="the viewer on the dropped file")
    check(entries(b)[0] == later_drop, "and once the viewer ends it opens, a new entry")
    escape(b)

    # --- a link or file of an entry's bytes chooses it; the sample adds nothing ---
    count = len(entries(b))
    dropfile(b, "again.dat", stroke.encode())
    b.wait("slova.page.program === 'viewer'")
    escape(b)
    check(len(entries(b)) == count and b.js("slova.stored()") == stroke,
          "a file whose bytes equal an entry's chooses it instead of adding a copy")

    # --- Download all gives one zip of every drawing; opening it adds what it holds ---
    click(b, "#download-all")
    zipped = os.path.join(b.downloads, "slova-drawings.zip")
    waitfile(zipped)
    archive = zipfile.ZipFile(zipped)
    inside = [archive.read(name).decode("latin-1") for name in archive.namelist()]
    check(archive.testzip() is None and inside == entries(b) and
          all(i.compress_type == zipfile.ZIP_STORED for i in archive.infolist()) and
          len(set(archive.namelist())) == len(inside),
          "Download all gives one zip, every entry stored under a name of its own, CRCs right")
    names_in_zip = archive.namelist()
    shutil.copy(zipped, os.path.join(scratch, "slova-drawings.zip"))
    zipped = os.path.join(scratch, "slova-drawings.zip")
    b.close()

    browser = b = Browser()
    b.open(server.url)
    b.setfiles("#open-file", [zipped])
    b.wait("slova.page.messages.some(m => m.startsWith('slova-drawings.zip'))",
           what="the zip's drawings")
    check(sorted(entries(b)) == sorted(inside) and sorted(storedbytes(b)) == sorted(inside) and
          b.js("slova.page.program") is None,
          "opening that zip in a new browser adds every drawing it holds: %s"
          % b.js("slova.page.messages"))
    deflated = os.path.join(scratch, "deflated.zip")
    with zipfile.ZipFile(deflated, "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr("folder/new.dat", group(41, 42, 43, 44) * 20)
        out.writestr("notes.txt", "no strokes here\n")
        out.writestr(names_in_zip[0], inside[0].encode("latin-1"))
    b.setfiles("#open-file", [deflated])
    b.wait("slova.page.messages.some(m => m.startsWith('deflated.zip: '))")
    check(entries(b)[0] == group(41, 42, 43, 44) * 20 and len(entries(b)) == len(inside) + 1 and
          b.js("slova.entries()[0].origin") == "new.dat",
          "a deflated zip's drawings are added too, its files without strokes and its drawings "
          "already listed left out: %s" % b.js("slova.page.messages.slice(-1)[0]"))
    broken = os.path.join(scratch, "broken.zip")
    with open(broken, "wb") as out:
        out.write(open(zipped, "rb").read()[:-30])
    b.js("slova.page.messages = []")
    b.setfiles("#open-file", [broken])
    b.wait("slova.page.messages.length > 0")
    check(b.js("slova.page.messages[0]").startswith("cannot open broken.zip: ") and
          len(entries(b)) == len(inside) + 1,
          "a damaged zip is refused with the reason: %s" % b.js("slova.page.messages[0]"))
    b.close()

    # --- a browser that lets the page keep nothing: the page works from memory, says so once ---
    browser = b = Blocked()
    b.open(server.url)
    check(not b.js("slova.usable") and
          b.js("slova.page.messages.filter(m => m.startsWith(%s)).length" %
               json.dumps(no_storage)) == 1,
          "with site data blocked the page says once that nothing will be kept")
    b.click("#sample")
    b.wait("slova.page.program === 'viewer' && slova.page.frame > 2", what="the sample")
    escape(b)
    stroke = draw(b, [(300, 300), (340, 320)])
    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'", what="the viewer on the drawing")
    escape(b)
    b.click("#download")
    saved = os.path.join(b.downloads, "slova.dat")
    waitfile(saved)
    check(entries(b) == [stroke] and open(saved, "rb").read() == stroke.encode() and
          b.js("document.getElementById('not-kept').hidden") and
          b.js("slova.page.messages.filter(m => m.startsWith(%s)).length" %
               json.dumps(no_storage)) == 1,
          "and Sample, Draw, View and Download work from memory, the word said only once")
    b.close()

    # --- the same when the storages throw of themselves ---
    browser = b = Browser()
    b.call("Page.addScriptToEvaluateOnNewDocument", source=(
        "Object.defineProperty(window, 'localStorage', { get() { throw new DOMException("
        "'denied', 'SecurityError'); } }); indexedDB.open = () => { throw new DOMException("
        "'denied', 'SecurityError'); };"))
    b.open(server.url)
    stroke = draw(b, [(30, 300), (90, 320)])
    b.key("x", "KeyX", "x", 88)
    b.wait("slova.page.program === 'viewer'", what="the viewer on the drawing")
    escape(b)
    check(not b.js("slova.usable") and entries(b) == [stroke] and
          b.js("slova.page.messages.filter(m => m.startsWith(%s)).length" %
               json.dumps(no_storage)) == 1,
          "a localStorage and an IndexedDB that throw: the page draws from memory and says once "
          "that nothing will be kept")
finally:
    if browser:
        browser.close()
    if server:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)

report()
