// The page around the programs: the start screen, the drawing kept in the browser's storage
// (with the one before it as a backup), opening, downloading and sharing it as a link, the
// canvas and its input. The program itself (slova.js) calls the `page` methods below.
"use strict";

const link_limit = 16000;  // characters; longer links are refused and Download offered
const $ = (id) => document.getElementById(id);
const canvas = $("canvas");
// Where the browser can, the canvas is drawn from a thread of its own (painter.js): the page's
// thread then only hands over each changed rectangle. Elsewhere it is drawn here.
const painter = (() => {
    if (!canvas.transferControlToOffscreen || typeof Worker === "undefined") return null;
    try {
        const worker = new Worker("painter.js");
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage(offscreen, [offscreen]);
        return worker;
    } catch {
        return null;
    }
})();
const context = painter ? null : canvas.getContext("2d", { alpha: false });
const picture_bytes = 640 * 480 * 4;
const spare_pixels = [];  // buffers the painter is done with
if (painter) painter.onmessage = ({ data }) => spare_pixels.push(data);

// The picture on the canvas, as RGBA bytes (black before the first).
function canvaspixels() {
    const image = page.picture;
    if (image) {
        const data = image.data;
        return new Uint8Array(data.buffer, data.byteOffset, picture_bytes).slice();
    }
    const black = new Uint8Array(picture_bytes);
    for (let i = 3; i < picture_bytes; i += 4) black[i] = 255;
    return black;
}

// A canvas of the page's own holding the picture, for what reads a canvas (a PNG of it).
function picturecanvas() {
    if (!painter) return canvas;
    const copy = document.createElement("canvas");
    copy.width = 640;
    copy.height = 480;
    copy.getContext("2d", { alpha: false })
        .putImageData(new ImageData(new Uint8ClampedArray(canvaspixels().buffer), 640, 480), 0, 0);
    return copy;
}

// ---- storage, the backup, the editor's lock and incoming drawings: store.js ----

// ---- the status line: the programs' messages and the page's own ----

// A screen that opens clears the last message; a state that still holds (a drawing the browser
// does not keep) has a notice of its own, which stays.
function say(text) {
    sayin($("status"), text);
}

// A message in `element`, a line of its own that shows it (and, being a live region, announces
// it); every message is also kept in `page.messages`.
function sayin(element, text) {
    element.textContent = text;
    element.hidden = false;
    page.messages.push(text);
}

// The programs speak of their files; the page speaks of drawings.
const program_words = [
    [/^editor: the last drawing is kept as slova\.dat~$/,
     "The drawing you had is kept: Bring back the previous drawing returns it."],
    [/^editor: cannot keep the last drawing as slova\.dat~: (.*); slova\.dat is untouched$/,
     "The drawing you had cannot be kept as the previous drawing ($1), so it is left as it was."],
    [new RegExp("^\\w+: slova\\.dat holds no strokes; draw some in the editor by dragging " +
                "with the left button(; the drawing before the editor's last run is in " +
                "slova\\.dat~)?$"),
     (all, kept) => "The drawing holds no strokes yet: choose Draw and drag with the left " +
         "button." + (kept ? " The previous drawing is kept: Bring back the previous drawing " +
         "returns it." : "")],
    [/^\w+: slova\.dat holds more than (\d+) records; the rest was not loaded$/,
     "The drawing holds more than $1 records; the rest was not loaded."],
];

function programsays(text) {
    for (const [pattern, words] of program_words)
        if (pattern.test(text)) return say(text.replace(pattern, words));
    say(text);
}

// ---- the canvas: 4:3 filling the space it has, at a whole multiple of 640x480 in device pixels
// (every screen pixel the same size) when that keeps at least 80 % of the width, else at the
// exact fit; hard pixel edges either way ----

function fitcanvas() {
    const box = $("stage").getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const exact = Math.min((box.width * ratio) / 640, (box.height * ratio) / 480);
    const whole = Math.floor(exact);
    const scale = whole >= 1 && whole >= 0.8 * exact ? whole : exact;
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(480 * scale) / ratio}px`;
}
// The space changes with the window, and with what shows beside or under the canvas.
new ResizeObserver(fitcanvas).observe($("stage"));

// A page position as a screen pixel; outside the canvas it lies off the screen.
function screenpixel(event) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor(((event.clientX - r.left) * 640) / r.width),
            Math.floor(((event.clientY - r.top) * 480) / r.height)];
}

// ---- keys: KeyboardEvent.code to the key's USB HID usage, as the key map wants them ----

const usages = { Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53,
    Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72,
    Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78, ArrowRight: 79,
    ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83, NumpadDivide: 84,
    NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88, Numpad0: 98,
    NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101, IntlRo: 135, IntlYen: 137,
    ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227, ControlRight: 228,
    ShiftRight: 229, AltRight: 230, MetaRight: 231 };
for (let i = 0; i < 26; ++i) usages[`Key${String.fromCharCode(65 + i)}`] = 4 + i;
for (let i = 1; i <= 9; ++i) usages[`Digit${i}`] = 29 + i;
usages.Digit0 = 39;
for (let i = 1; i <= 12; ++i) usages[`F${i}`] = 57 + i;
for (let i = 1; i <= 9; ++i) usages[`Numpad${i}`] = 88 + i;

function modifiers(event) {
    const altgr = event.getModifierState("AltGraph");
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altgr ? 2 : 0) |
        (event.altKey && !altgr ? 4 : 0) | (altgr ? 8 : 0) |
        (event.getModifierState("NumLock") ? 16 : 0);
}

// The key's character without Shift, as far as the page can tell.
function label(event) {
    if (/^Key[A-Z]$/.test(event.code)) return event.code.charCodeAt(3) + 32;
    if (/^Digit[0-9]$/.test(event.code)) return event.code.charCodeAt(5);
    const chars = [...event.key];
    return chars.length === 1 && !event.shiftKey ? chars[0].codePointAt(0) : 0;
}

// Keys the browser keeps: reload and its own fullscreen and tools.
const browser_keys = new Set(["F5", "F11", "F12"]);
// Keys that save the picture, as on the desktop: not keystrokes, so the editor goes on.
const save_keys = new Set(["PrintScreen", "ScrollLock"]);
const keys_down = new Set();  // codes whose press reached the program, for their release

// Keys reach the program only while the canvas has the focus. In the viewer Tab moves the focus
// on (the viewer has no use for it), Space pauses and plays, and Esc while paused ends it; in
// the editor every key ends the drawing, so all of them go to it.
canvas.addEventListener("keydown", (event) => {
    if (!page.running) return;
    if (event.code === "Enter" && event.altKey && !event.ctrlKey) {
        event.preventDefault();
        if (!event.repeat) togglefullscreen();
        return;
    }
    if (save_keys.has(event.code)) {
        event.preventDefault();
        if (!event.repeat) savepicture(page.program);
        return;
    }
    if (page.program === "viewer") {
        if (event.code === "Tab") return;
        if (event.code === "Space") {
            event.preventDefault();
            if (!event.repeat) togglepause();
            return;
        }
        if (event.code === "Escape" && page.paused) {
            event.preventDefault();
            endpaused();
            return;
        }
    }
    if (!browser_keys.has(event.code)) event.preventDefault();
    keys_down.add(event.code);
    Module._webkeydown(usages[event.code] || 0, label(event), modifiers(event));
    const chars = [...event.key];
    if (chars.length === 1) Module._webtext(chars[0].codePointAt(0));
    page.wake();
});

// A release reaches the program wherever the focus has gone since its press.
document.addEventListener("keyup", (event) => {
    if (!page.running || !keys_down.delete(event.code)) return;
    Module._webkeyup(usages[event.code] || 0);
    page.wake();
});

// ---- the pointer: mouse buttons as they are; a finger is the left button, or the right one
// while "Move pen" is on ----

let pen_moves = false;
let buttons_sent = -1;
let dragging = false;  // a button went down on the canvas and is still held

// Over the canvas, and anywhere on the page while a drag that began on it goes on: a drag that
// leaves the canvas reaches its edge, as one that leaves the window does on the desktop.
function pointerevent(event) {
    if (!page.running || (event.target !== canvas && !dragging)) return;
    event.preventDefault();
    if (event.type === "pointerdown") dragging = true;
    const [x, y] = screenpixel(event);
    Module._webpointer(x, y);
    let buttons = event.buttons;
    if (event.pointerType !== "mouse") {
        const down = event.type !== "pointerup" && event.type !== "pointercancel" &&
            (event.buttons & 1) !== 0;
        buttons = down ? (pen_moves ? 2 : 1) : 0;
    }
    if (buttons !== buttons_sent) {
        Module._webbuttons(buttons & 1, (buttons >> 1) & 1, (buttons >> 2) & 1);
        buttons_sent = buttons;
    }
    if (buttons === 0) dragging = false;
    page.wake();
}
canvas.addEventListener("pointerdown", pointerevent);
for (const type of ["pointermove", "pointerup", "pointercancel"])
    document.addEventListener(type, pointerevent);
canvas.addEventListener("contextmenu", (event) => event.preventDefault());

$("pen").addEventListener("click", () => {
    pen_moves = !pen_moves;
    $("pen").setAttribute("aria-pressed", String(pen_moves));
});

// On-page keys: a console code, or an extended key's code. Their names say what they do, and
// the pointer shows the same as a tooltip.
$("done").addEventListener("click", (event) => sendcode(13, false, event));
for (const button of document.querySelectorAll("[data-code]")) {
    button.title = button.getAttribute("aria-label");
    button.addEventListener("click", (event) => sendcode(Number(button.dataset.code),
        button.hasAttribute("data-extended"), event));
}

// Esc while paused ends the viewer at once: the keys kept for after Play are dropped with it.
function sendcode(code, extended, event) {
    if (!page.running) return;
    if (code === 27 && page.paused) endpaused();
    else Module._webcode(code, extended ? 1 : 0);
    page.wake();
    pointerback(event);
}

// After a tap or click on a control the canvas has the focus again, so that keys typed next
// reach the program; a control used from the keyboard keeps the focus where it is.
function pointerback(event) {
    if (event && event.detail > 0 && page.running) canvas.focus();
}

// ---- pausing the viewer: the picture stays on the canvas; Play goes on with the next frame
// of the same sequence, and keys pressed meanwhile act from that frame on ----

function setpaused(paused) {
    page.paused = paused;
    $("pause").textContent = paused ? "Play" : "Pause";
    $("pause").setAttribute("aria-label", `${paused ? "Play" : "Pause"} the animation (Space)`);
    if (!paused) {
        if ($("status").textContent === reduced_motion_message) say("");
        if (page.release) page.release();
    }
}

function togglepause() {
    if (page.running && page.program === "viewer") setpaused(!page.paused);
}

function endpaused() {
    Module._webquit();
    setpaused(false);
}

$("pause").addEventListener("click", (event) => {
    togglepause();
    pointerback(event);
});

const reduced_motion = window.matchMedia("(prefers-reduced-motion: reduce)");
const reduced_motion_message =
    "Paused because your system asks for less motion. Play starts the animation.";
const still_frame = 130;  // the drawing facing the front at about nine tenths of its size

// ---- fullscreen and the saved picture ----

function togglefullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
}
$("fullscreen").addEventListener("click", (event) => {
    togglefullscreen();
    pointerback(event);
});
document.addEventListener("fullscreenchange", fitcanvas);

const pictures_saved = {};  // by program: each numbers its own pictures from 001
function savepicture(program) {
    pictures_saved[program] = (pictures_saved[program] || 0) + 1;
    const name = `${program}-${String(pictures_saved[program]).padStart(3, "0")}.png`;
    picturecanvas().toBlob((blob) => offer(blob, name), "image/png");
    say(`${program}: saved ${name}`);
}
$("picture").addEventListener("click", (event) => {
    savepicture(page.program);
    pointerback(event);
});

function offer(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- sharing: deflate-raw, then base64url, in the fragment (never sent to a server) ----

async function throughstream(bytes, stream) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
    return new Uint8Array(await out.arrayBuffer());
}

function base64url(bytes) {
    return btoa(bytestostring(bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

async function sharelink(bytes) {
    const packed = await throughstream(bytes, new CompressionStream("deflate-raw"));
    return location.origin + location.pathname + share_prefix + base64url(packed);
}

// The link goes in a read-only field with Copy beside it (the status line only says that it was
// copied: a screen reader would otherwise read thousands of characters aloud), and to the
// system's share sheet where the browser has one.
async function share() {
    const bytes = keep.current();
    if (bytes === null) return say("Nothing to share yet: draw something first.");
    const link = await sharelink(bytes);
    if (link.length > link_limit) {
        page.lastlink = null;
        $("sharebox").hidden = true;
        return say(`This drawing makes a link of ${link.length} characters, more than ` +
            `${link_limit}: use Download slova.dat to pass it on instead.`);
    }
    page.lastlink = link;
    $("link").value = link;
    $("sharebox").hidden = false;
    if (navigator.share) {
        try {
            await navigator.share({ title: "A drawing in slova", url: link });
            return;
        } catch (error) { /* dismissed, or refused: the field and Copy remain */ }
    }
    await copylink();
}

async function copylink() {
    const link = $("link").value;
    let copied = false;
    try {
        await navigator.clipboard.writeText(link);
        copied = true;
    } catch (error) {
        // Without the asynchronous clipboard the selection is copied.
        $("link").select();
        copied = document.execCommand("copy");
    }
    say(copied ? `Link copied (${link.length} characters)`
        : `The link (${link.length} characters) is in the field: select it and copy it.`);
}
$("copy").addEventListener("click", copylink);
$("link").addEventListener("focus", () => $("link").select());

// ---- the start screen ----

let choose = null;        // resolves the program's wait for the start screen's choice
let chosen = null;        // a choice made before the program asked for one
const draw = 1, view = 2;

function start(action) {
    if (page.running) return;
    if (choose) {
        const resolve = choose;
        choose = null;
        resolve(action);
    } else {
        chosen = action;
    }
}

function refreshbuttons() {
    const have = keep.have();
    $("view").disabled = !have;
    $("download").disabled = !have;
    $("share").disabled = !have;
    $("restore").disabled = !keep.hasbackup();
}

// The still of the stored drawing and its size, when the start screen opens.
function showstored() {
    const bytes = keep.current();
    const still = $("stored-still");
    $("stored-size").textContent = bytes === null ? "Nothing is stored yet."
        : `The stored drawing: ${bytes.length.toLocaleString("en")} bytes.`;
    still.hidden = bytes === null || typeof window.drawstill !== "function";
    if (!still.hidden) window.drawstill(bytes, still);
}

function showstart() {
    $("screen").hidden = true;
    $("controls").hidden = true;
    $("app").classList.remove("running");
    $("start").hidden = false;
    $("sharebox").hidden = true;
    $("start").querySelector(".actions").append($("sharebox"));
    refreshbuttons();
    showstored();
    if (page.returning) {
        page.returning = false;
        $("draw").focus();
    }
}

$("draw").addEventListener("click", () => { if (!page.running) keep.draw(); });
$("open").addEventListener("click", () => $("open-file").click());
$("view").addEventListener("click", () => start(view));
$("sample").addEventListener("click", async () => {
    const response = await fetch("sample.dat");
    if (!response.ok)
        return say(`The sample cannot be loaded: ${response.status} ${response.statusText}`);
    keep.take(new Uint8Array(await response.arrayBuffer()), "sample.dat holds no strokes.");
});
function download() {
    const bytes = keep.current();
    if (bytes === null) return;
    offer(new Blob([bytes], { type: "application/octet-stream" }), "slova.dat");
    keep.downloaded();
}
$("download").addEventListener("click", download);
$("viewer-download").addEventListener("click", (event) => {
    download();
    pointerback(event);
});
$("share").addEventListener("click", share);
$("viewer-share").addEventListener("click", share);
$("restore").addEventListener("click", () => keep.bringback().then(showstored));

function openfile(file) {
    if (file) keep.open(file);
}
$("open-file").addEventListener("change", (event) => {
    openfile(event.target.files[0]);
    event.target.value = "";
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
    event.preventDefault();
    if (!page.running) openfile(event.dataTransfer.files[0]);
});

// Keeping the drawing when the page goes away: the buttons are let go, so the editor writes out
// its stroke, and the program gets a few passes without waiting for a frame (a hidden page has
// none) to do it and have it stored.
function writethrough() {
    if (page.program !== "editor" || !page.running) return;
    if (buttons_sent > 0) {
        Module._webbuttons(0, 0, 0);
        buttons_sent = 0;
    }
    page.kicks = 3;
    page.wake();
}
document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") writethrough();
});
window.addEventListener("pagehide", writethrough);

// ---- what the program calls ----

const page = {
    running: false,
    program: null,     // "editor" or "viewer" while one runs
    frame: -1,         // pictures shown since the program opened the screen, less one: the viewer's
                       // frame number of the picture on the canvas
    ticks: 0,          // animation frames waited for: one per editor pass or viewer frame
    holdat: -1,        // a test holds the picture on the canvas once `frame` reaches this
    held: false,
    release: null,
    firstpicture: null,  // performance.now() at the first picture on the canvas
    picture: null,       // the whole picture last shown (ImageData over the program's memory)
    messages: [],
    lastlink: null,
    waiters: [],
    paused: false,     // the viewer holds its picture until Play
    skipto: -1,        // frames before this one are computed without waiting for the display
    returning: false,  // a program has ended: the start screen takes the focus
    keepmessage: false,  // a program ended on an error: its message stays for the next screen

    open() {
        const editor = page.program === "editor";
        $("start").hidden = true;
        $("screen").hidden = false;
        $("controls").hidden = false;
        $("controls").className = page.program;
        $("app").classList.add("running");
        $("sharebox").hidden = true;
        $("side").insertBefore($("sharebox"), $("status"));
        $("screen-title").textContent = editor ? "Editor" : "Viewer";
        canvas.setAttribute("aria-label", editor
            ? "The drawing grid: drag to draw, any key ends the drawing"
            : "Your drawing as a spinning, pulsing, colour-cycling wireframe");
        fitcanvas();
        canvas.focus();
        page.frame = -1;
        page.running = true;
        buttons_sent = -1;
        keys_down.clear();
        if (!page.keepmessage) say("");
        page.keepmessage = false;
        // With less motion asked for, the viewer opens paused on its still.
        const still = !editor && reduced_motion.matches;
        page.skipto = still ? still_frame : -1;
        setpaused(still);
        if (still) say(reduced_motion_message);
        return 1;
    },
    close() {
        page.running = false;
    },
    // `image` is the whole picture; only the rectangle (x, y, w, h) of it changed, whose
    // pixels `rect` holds row after row (a view of the program's memory).
    show(image, x, y, w, h, rect) {
        page.picture = image;
        if (w > 0 && painter) {
            // Copied out of the program's memory into a buffer the painter handed back (a new
            // one each frame would be fresh memory to fault in and collect), its place first:
            // a bare buffer is the cheapest message.
            const pixels = spare_pixels.pop() || new ArrayBuffer(16 + picture_bytes);
            new Int32Array(pixels, 0, 4).set([x, y, w, h]);
            new Uint8Array(pixels, 16, rect.length).set(rect);
            painter.postMessage(pixels, [pixels]);
        } else if (w > 0) {
            context.putImageData(image, 0, 0, x, y, w, h);
        }
        ++page.frame;
        if (page.firstpicture === null) page.firstpicture = performance.now();
    },
    kicks: 0,          // passes to run without waiting for a frame
    framewaiter: null,
    async nextframe() {
        if (page.kicks > 0) --page.kicks;
        else if (page.frame < page.skipto) { /* on to the still without waiting */ }
        else await new Promise((resolve) => {
            page.framewaiter = resolve;
            requestAnimationFrame(() => { page.framewaiter = null; resolve(); });
        });
        ++page.ticks;
        while ((page.paused && page.frame >= page.skipto) || page.frame === page.holdat) {
            page.held = true;
            await new Promise((resolve) => { page.release = resolve; });
            page.release = null;
            page.held = false;
        }
    },
    waitevent(ms) {
        return new Promise((resolve) => {
            const timer = setTimeout(resolve, ms);
            page.waiters.push(() => { clearTimeout(timer); resolve(); });
        });
    },
    wake() {
        if (page.kicks > 0 && page.framewaiter) page.framewaiter();
        const waiters = page.waiters;
        page.waiters = [];
        for (const resolve of waiters) resolve();
    },
    cursorvisible(visible) {
        canvas.classList.toggle("nocursor", !visible);
    },
    // The file system's slova.dat is put in place for the chosen program.
    nextaction() {
        showstart();
        return new Promise((resolve) => {
            choose = resolve;
            if (chosen !== null) start(chosen), chosen = null;
        }).then((action) => {
            const bytes = keep.current();
            for (const name of ["/slova.dat", "/slova.dat~"])
                if (FS.analyzePath(name).exists) FS.unlink(name);
            if (bytes !== null) FS.writeFile("/slova.dat", bytes);
            if (action === draw) {
                // The editor keeps the file's drawing as slova.dat~ itself; the page keeps it too.
                if (!keep.begindrawing()) {
                    keep.enddrawing();
                    return nextagain();
                }
                page.program = "editor";
            } else {
                page.program = "viewer";
            }
            say("");
            return action;
        });
    },
    // The editor only ever appends whole groups, so a change of size is a change of content.
    persist(now = false) {
        if (page.program !== "editor" || !FS.analyzePath("/slova.dat").exists) return;
        keep.writethrough(FS.stat("/slova.dat").size, () => FS.readFile("/slova.dat"), now);
    },
    editorended(status) {
        page.persist(true);
        keep.enddrawing();
        page.program = "viewer";
        page.keepmessage = status !== 0;
        $("controls").className = "viewer";
    },
    viewerended(status) {
        page.running = false;
        page.program = null;
        setpaused(false);
        page.returning = true;
        page.keepmessage = status !== 0;
        if (!page.keepmessage) say("");
        if (document.fullscreenElement) document.exitFullscreen();
        keep.programended();
    },
    savepicture,
};

function nextagain() {
    return page.nextaction();
}

var Module = {
    slovaPage: page,
    print: (text) => console.log(text),
    printErr: programsays,
    onRuntimeInitialized: () => keep.runtimeready(),
    onAbort: (what) => say(`The program stopped (${what}); reload the page to start again.`),
};

// What the tests read and drive.
window.slova = {
    page,
    stored: () => { const b = stored(current_key); return b === null ? null : bytestostring(b); },
    backup: () => { const b = stored(backup_key); return b === null ? null : bytestostring(b); },
    pixels: () => btoa(bytestostring(canvaspixels())),
    sharelink: async (text) => sharelink(stringtobytes(text)),
};

refreshbuttons();
showstored();
keep.openlink();
window.addEventListener("hashchange", keep.openlink);  // a link pasted into this same tab

// After one visit the page works without the server: the service worker keeps its files. Each
// load asks for a newer build in the background; one found serves the next load.
if ("serviceWorker" in navigator)
    navigator.serviceWorker.register("sw.js").then((registration) => registration.update())
        .catch((error) => console.log(`no offline copy: ${error.message}`));
