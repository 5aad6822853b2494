// The page around the programs, put together: the program's calls given to the modules that
// answer them, the controls that belong to no one concern, and `window.slova`, what the tests
// read and drive. Each module owns one concern:
//   program.js   the bridge to the program: its calls, its waits, its file system
//   screens.js   which screen is shown, and every move between screens
//   canvas.js    the program's canvas (drawn by painter.js, through rect.js's buffers)
//   input.js     keys, pointer and on-page keys handed to the program
//   start.js     the start screen and its choices
//   incoming.js  links, files and the sample taken in as the drawing
//   share.js     share links: made, offered, read back
//   storage.js   the list of drawings kept in the browser (IndexedDB), and those held in memory
//   zip.js       zips of drawings, written and read
//   lock.js      one editor per origin, and this tab's actions one after another
//   status.js    the status line, and the programs' messages in the page's words
//   animation.js Download animation and the start screen's still
//   gestures.js  drags, pinches and held buttons as the viewer's key codes, paced
//   focus.js     the focus put back after every action
//   launch.js    the installed app's shortcuts and files opened from the system
//   update.js    a new build offered with Reload
//   wakelock.js  the screen kept awake while the viewer plays
//   constants.js written by the build from the program's C++: what both sides share
import { animationstate, drawstill } from "./animation.js";
import { canvaspixels, cursorvisible, picturecanvas, rectsmade, show } from "./canvas.js";
import { action } from "./constants.js";
import { offer } from "./download.js";
import { openlink } from "./incoming.js";
import { actions, letgobuttons, pointerback } from "./input.js";
import "./launch.js";
import { enddrawing } from "./lock.js";
import * as bridge from "./program.js";
import * as screens from "./screens.js";
import { momentnote, shared, sharelink } from "./share.js";
import { download, refreshbuttons, sharechosen, showstored } from "./start.js";
import { said, say } from "./status.js";
import * as storage from "./storage.js";
import "./update.js";
import "./wakelock.js";

const $ = (id) => document.getElementById(id);
const { pacing, wake } = bridge;
const { screen } = screens;

// ---- fullscreen and the saved picture ----

function togglefullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
}

const pictures_saved = {};  // by program: each numbers its own pictures from 001
function savepicture(program) {
    pictures_saved[program] = (pictures_saved[program] || 0) + 1;
    const name = `${program}-${String(pictures_saved[program]).padStart(3, "0")}.png`;
    picturecanvas().toBlob((blob) => offer(blob, name), "image/png");
    say(`${program}: saved ${name}${momentnote()}`);
}
actions.savepicture = savepicture;
actions.togglefullscreen = togglefullscreen;

// The viewer's own controls: each gives the canvas the focus back after a click.
function control(id, act) {
    $(id).addEventListener("click", (event) => {
        act();
        pointerback(event);
    });
}
control("fullscreen", togglefullscreen);
control("picture", () => savepicture(screen.program));
control("pause", screens.togglepause);
control("viewer-download", download);
$("viewer-share").addEventListener("click", sharechosen);

// ---- what the program calls ----

// The file system's slova.dat is put in place for the chosen program: the chosen drawing for
// the viewer; nothing for the editor, whose run starts a new drawing.
screens.preparation.prepare = (choice) => {
    const bytes = storage.current();
    bridge.removefile("/slova.dat");
    bridge.removefile("/slova.dat~");
    if (choice === action.draw) storage.begindrawing();
    else if (bytes !== null) bridge.writefile("/slova.dat", bytes);
    return true;
};
screens.preparation.drawn = () => storage.enddrawing();

// The editor only ever appends whole groups, so a change of size is a change of content.
function persist(now = false) {
    if (screen.program !== "editor" || !bridge.fileexists("/slova.dat")) return;
    storage.writethrough(bridge.filesize("/slova.dat"), () => bridge.readfile("/slova.dat"), now);
}

// The drawing is stored before the lock is given up.
screens.listen("editorend", () => {
    persist(true);
    enddrawing();
});

bridge.connect({
    open: screens.open,
    close: screens.close,
    show(image, x, y, w, h, rect) {
        show(image, x, y, w, h, rect);
        bridge.shown();
    },
    cursorvisible,
    nextaction: screens.nextaction,
    persist,
    editorended: screens.editorended,
    viewerended: screens.viewerended,
    savepicture,
});

// Keeping the drawing when the page goes away: the buttons are let go, so the editor writes out
// its stroke, and the program gets a few passes without waiting for a frame (a hidden page has
// none) to do it and have it stored.
function writethrough() {
    if (screen.program !== "editor" || !screen.running) return;
    letgobuttons();
    pacing.kicks = 3;
    wake();
}
document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") writethrough();
});
window.addEventListener("pagehide", writethrough);

// ---- what the tests read and drive ----

const page = {
    get running() { return screen.running; },
    get program() { return screen.program; },
    get paused() { return screen.paused; },
    get frame() { return pacing.frame; },
    get ticks() { return pacing.ticks; },
    get holdat() { return pacing.holdat; },
    set holdat(frame) { pacing.holdat = frame; },
    get held() { return pacing.held; },
    release: bridge.letgo,
    get firstpicture() { return pacing.firstpicture; },
    get rectsmade() { return rectsmade(); },
    get messages() { return said.messages; },
    set messages(list) { said.messages = list; },
    get lastlink() { return shared.lastlink; },
    set lastlink(link) { shared.lastlink = link; },
};

const text = (bytes) => (bytes === null || bytes === undefined ? null
    : storage.bytestostring(bytes));

window.slova = {
    page,
    // The chosen drawing's bytes as stored, and those of the drawing chosen before it: null
    // when there is none, or it is not stored.
    stored: () => text(storage.drawings.chosen && storage.drawings.chosen.saved),
    backup: () => text(storage.drawings.previous && storage.drawings.previous.saved),
    // Every entry, newest first: its bytes as the page holds them, and whether they are stored.
    entries: () => storage.drawings.entries.map((entry) => ({
        id: entry.id, name: entry.name, origin: entry.origin, when: entry.when,
        bytes: text(entry.bytes), kept: entry.kept, still: entry.still !== null,
        chosen: entry === storage.drawings.chosen })),
    // The stored entries, read back from the browser's storage.
    storedentries: async () => (await storage.readback()).map((entry) => ({
        id: entry.id, name: entry.name, origin: entry.origin, bytes: text(entry.bytes),
        still: entry.still !== null && entry.still !== undefined })),
    // The room, in bytes, the page may use in the browser's storage (Infinity: the browser's).
    set room(bytes) { storage.drawings.room = bytes; },
    get room() { return storage.drawings.room; },
    get usable() { return storage.drawings.usable; },
    get used() { return storage.used(); },
    get loaded() { return storage.drawings.loaded; },
    pixels: () => btoa(storage.bytestostring(canvaspixels())),
    sharelink: async (text) => sharelink(storage.stringtobytes(text)),
};
window.drawstill = drawstill;
window.slovaanimation = animationstate;

refreshbuttons();
window.addEventListener("hashchange", openlink);  // a link pasted into this same tab
// A link waits for the list: it is added to it, or chooses the entry that holds it. The page is
// laid out as the viewer from the first layout while a link opens.
screens.settleopening(storage.load().then(() => {
    showstored();
    return openlink();
}).catch((error) => say(`The list of drawings could not be read: ${error.message}`)));

// After one visit the page works without the server: the service worker keeps its files. Each
// load asks for a newer build in the background; one found serves the next load.
if ("serviceWorker" in navigator)
    navigator.serviceWorker.register("sw.js").then((registration) => registration.update())
        .catch((error) => console.log(`no offline copy: ${error.message}`));
