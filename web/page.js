// The page around the programs: the start screen, the drawing kept in the browser's storage
// (with the one before it as a backup), opening, downloading and sharing it as a link, the
// canvas and its input. The program itself (slova.js) calls the `page` methods below.
"use strict";

const current_key = "slova.dat";
const backup_key = "slova.dat~";
const share_prefix = "#slova=";
const link_limit = 16000;  // characters; longer links are refused and Download offered
const $ = (id) => document.getElementById(id);
const canvas = $("canvas");
const context = canvas.getContext("2d", { alpha: false });

// ---- storage: the file's bytes as a string of one character per byte ----

function bytestostring(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
}

function stringtobytes(s) {
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i) & 255;
    return bytes;
}

function stored(key) {
    const s = localStorage.getItem(key);
    return s === null ? null : stringtobytes(s);
}

// False, with the reason on the status line, when the browser refuses to keep it.
function store(key, bytes) {
    try {
        localStorage.setItem(key, bytestostring(bytes));
        return true;
    } catch (error) {
        say(`${key} is no longer saved in this browser: ${error.message}`);
        return false;
    }
}

// A new drawing replaces the stored one only once the stored one is kept as the backup.
function replacedrawing(bytes) {
    const previous = stored(current_key);
    if (previous !== null && !store(backup_key, previous)) return false;
    return store(current_key, bytes);
}

// ---- the status line: the programs' messages and the page's own ----

function say(text) {
    $("status").textContent = text;
    page.messages.push(text);
}

// ---- the canvas: the largest whole multiple of 640x480 in real pixels that fits, else the
// largest 4:3 size; hard pixel edges either way ----

function fitcanvas() {
    const box = $("stage").getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const w = box.width * ratio, h = box.height * ratio;
    const whole = Math.floor(Math.min(w / 640, h / 480));
    const scale = whole >= 1 ? whole : Math.min(w / 640, h / 480);
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(480 * scale) / ratio}px`;
}
window.addEventListener("resize", fitcanvas);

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

document.addEventListener("keydown", (event) => {
    if (!page.running) return;
    if (event.code === "Enter" && event.altKey && !event.ctrlKey) {
        event.preventDefault();
        if (!event.repeat) togglefullscreen();
        return;
    }
    if (!browser_keys.has(event.code)) event.preventDefault();
    Module._webkeydown(usages[event.code] || 0, label(event), modifiers(event));
    const chars = [...event.key];
    if (chars.length === 1) Module._webtext(chars[0].codePointAt(0));
    page.wake();
});

document.addEventListener("keyup", (event) => {
    if (!page.running) return;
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

// On-page keys: a console code, or an extended key's code.
$("done").addEventListener("click", () => sendcode(13, false));
for (const button of document.querySelectorAll("[data-code]"))
    button.addEventListener("click", () =>
        sendcode(Number(button.dataset.code), button.hasAttribute("data-extended")));

function sendcode(code, extended) {
    if (!page.running) return;
    Module._webcode(code, extended ? 1 : 0);
    page.wake();
    canvas.focus();
}

// ---- fullscreen and the saved picture ----

function togglefullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
}
$("fullscreen").addEventListener("click", togglefullscreen);
document.addEventListener("fullscreenchange", fitcanvas);

let pictures_saved = 0;
function savepicture(program) {
    const name = `${program}-${String(++pictures_saved).padStart(3, "0")}.png`;
    canvas.toBlob((blob) => offer(blob, name), "image/png");
    say(`${program}: saved ${name}`);
}
$("picture").addEventListener("click", () => savepicture(page.program));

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

function frombase64url(text) {
    return stringtobytes(atob(text.replace(/-/g, "+").replace(/_/g, "/")));
}

async function sharelink(bytes) {
    const packed = await throughstream(bytes, new CompressionStream("deflate-raw"));
    return location.origin + location.pathname + share_prefix + base64url(packed);
}

async function share() {
    const bytes = stored(current_key);
    if (bytes === null) return say("Nothing to share yet: draw something first.");
    const link = await sharelink(bytes);
    if (link.length > link_limit) {
        page.lastlink = null;
        return say(`This drawing makes a link of ${link.length} characters, more than ` +
            `${link_limit}: use Download slova.dat to pass it on instead.`);
    }
    page.lastlink = link;
    let copied = false;
    try {
        await navigator.clipboard.writeText(link);
        copied = true;
    } catch (error) { /* no clipboard: the link is shown to copy by hand */ }
    say(`${copied ? "Link copied" : "Link"} (${link.length} characters): ${link}`);
}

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
    const have = localStorage.getItem(current_key) !== null;
    $("view").disabled = !have;
    $("download").disabled = !have;
    $("share").disabled = !have;
    $("restore").disabled = localStorage.getItem(backup_key) === null;
}

function showstart() {
    $("screen").hidden = true;
    $("controls").hidden = true;
    $("start").hidden = false;
    refreshbuttons();
}

$("draw").addEventListener("click", () => start(draw));
$("view").addEventListener("click", () => start(view));
$("sample").addEventListener("click", async () => {
    const response = await fetch("sample.dat");
    if (!response.ok) return say(`cannot open sample.dat: ${response.status} ${response.statusText}`);
    if (replacedrawing(new Uint8Array(await response.arrayBuffer()))) start(view);
});
$("download").addEventListener("click", () => {
    const bytes = stored(current_key);
    if (bytes !== null) offer(new Blob([bytes], { type: "application/octet-stream" }), "slova.dat");
});
$("share").addEventListener("click", share);
$("restore").addEventListener("click", () => {
    const previous = stored(backup_key), now = stored(current_key);
    if (previous === null) return;
    if (now !== null && !store(backup_key, now)) return;
    if (now === null) localStorage.removeItem(backup_key);
    if (store(current_key, previous))
        say("The previous drawing is back; the one it replaced is now the backup.");
    refreshbuttons();
});

async function openfile(file) {
    if (!file) return;
    try {
        if (replacedrawing(new Uint8Array(await file.arrayBuffer()))) start(view);
    } catch (error) {
        say(`cannot open ${file.name}: ${error.message}`);
    }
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

// A share link replaces the stored drawing (keeping it as the backup) and starts the viewer;
// the fragment is then dropped, so a reload comes back to the start screen.
async function openlink() {
    if (!location.hash.startsWith(share_prefix)) return;
    try {
        const bytes = await throughstream(frombase64url(location.hash.slice(share_prefix.length)),
            new DecompressionStream("deflate-raw"));
        history.replaceState(null, "", location.pathname + location.search);
        if (replacedrawing(bytes)) start(view);
    } catch (error) {
        say(`This link does not hold a drawing (${error.message}).`);
    }
}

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
    messages: [],
    lastlink: null,
    waiters: [],

    open() {
        $("start").hidden = true;
        $("screen").hidden = false;
        $("controls").hidden = false;
        $("controls").className = page.program;
        fitcanvas();
        canvas.focus();
        page.frame = -1;
        page.running = true;
        buttons_sent = -1;
        return 1;
    },
    close() {
        page.running = false;
    },
    // `image` is the whole picture; only the rectangle (x, y, w, h) of it changed.
    show(image, x, y, w, h) {
        if (w > 0) context.putImageData(image, 0, 0, x, y, w, h);
        ++page.frame;
        if (page.firstpicture === null) page.firstpicture = performance.now();
    },
    kicks: 0,          // passes to run without waiting for a frame
    framewaiter: null,
    async nextframe() {
        if (page.kicks > 0) --page.kicks;
        else await new Promise((resolve) => {
            page.framewaiter = resolve;
            requestAnimationFrame(() => { page.framewaiter = null; resolve(); });
        });
        ++page.ticks;
        if (page.frame === page.holdat) {
            page.held = true;
            await new Promise((resolve) => { page.release = resolve; });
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
            const bytes = stored(current_key);
            for (const name of ["/slova.dat", "/slova.dat~"])
                if (FS.analyzePath(name).exists) FS.unlink(name);
            if (bytes !== null) FS.writeFile("/slova.dat", bytes);
            page.savedsize = bytes === null ? -1 : bytes.length;
            if (action === draw) {
                // The editor keeps the file's drawing as slova.dat~ itself; the page keeps it too.
                if (bytes !== null && !store(backup_key, bytes)) return nextagain();
                page.program = "editor";
            } else {
                page.program = "viewer";
            }
            say("");
            return action;
        });
    },
    savedsize: -1,     // bytes of slova.dat last copied into storage
    // The editor only ever appends whole groups, so a change of size is a change of content.
    persist() {
        if (page.program !== "editor" || !FS.analyzePath("/slova.dat").exists) return;
        const size = FS.stat("/slova.dat").size;
        if (size === page.savedsize) return;
        if (store(current_key, FS.readFile("/slova.dat"))) page.savedsize = size;
    },
    editorended() {
        page.persist();
        page.program = "viewer";
        $("controls").className = "viewer";
    },
    viewerended() {
        page.running = false;
        page.program = null;
        if (document.fullscreenElement) document.exitFullscreen();
    },
    savepicture,
};

function nextagain() {
    return page.nextaction();
}

var Module = {
    slovaPage: page,
    print: (text) => console.log(text),
    printErr: (text) => say(text),
    onAbort: (what) => say(`The program stopped (${what}); reload the page to start again.`),
};

// What the tests read and drive.
window.slova = {
    page,
    stored: () => { const b = stored(current_key); return b === null ? null : bytestostring(b); },
    backup: () => { const b = stored(backup_key); return b === null ? null : bytestostring(b); },
    pixels: () => btoa(bytestostring(new Uint8Array(
        context.getImageData(0, 0, 640, 480).data.buffer))),
    sharelink: async (text) => sharelink(stringtobytes(text)),
};

refreshbuttons();
openlink();
window.addEventListener("hashchange", openlink);  // a link pasted into this same tab
