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
//   storage.js   the drawing kept in the browser, and the one held when it cannot be
//   lock.js      one editor per origin, and this tab's actions one after another
//   status.js    the status line, and the programs' messages in the page's words
//   animation.js Download animation and the start screen's still
//   constants.js written by the build from the program's C++: what both sides share
import { animationstate, drawstill } from "./animation.js";
import { canvaspixels, cursorvisible, picturecanvas, show } from "./canvas.js";
import { action } from "./constants.js";
import { offer } from "./download.js";
import { openlink } from "./incoming.js";
import { actions, letgobuttons, pointerback } from "./input.js";
import { enddrawing } from "./lock.js";
import * as bridge from "./program.js";
import * as screens from "./screens.js";
import { share, shared, sharelink } from "./share.js";
import { download, refreshbuttons, showstored } from "./start.js";
import { said, say } from "./status.js";
import * as storage from "./storage.js";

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
    say(`${program}: saved ${name}`);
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
$("viewer-share").addEventListener("click", share);

// ---- what the program calls ----

// The file system's slova.dat is put in place for the chosen program; the editor keeps the
// file's drawing as slova.dat~ itself, and the page keeps it too.
screens.preparation.prepare = (choice) => {
    const bytes = storage.current();
    bridge.removefile("/slova.dat");
    bridge.removefile("/slova.dat~");
    if (bytes !== null) bridge.writefile("/slova.dat", bytes);
    if (choice === action.draw && !storage.begindrawing()) {
        enddrawing();
        return false;
    }
    return true;
};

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
    get messages() { return said.messages; },
    set messages(list) { said.messages = list; },
    get lastlink() { return shared.lastlink; },
    set lastlink(link) { shared.lastlink = link; },
};

window.slova = {
    page,
    stored: () => {
        const b = storage.storedcurrent();
        return b === null ? null : storage.bytestostring(b);
    },
    backup: () => {
        const b = storage.storedbackup();
        return b === null ? null : storage.bytestostring(b);
    },
    pixels: () => btoa(storage.bytestostring(canvaspixels())),
    sharelink: async (text) => sharelink(storage.stringtobytes(text)),
};
window.drawstill = drawstill;
window.slovaanimation = animationstate;

refreshbuttons();
showstored();
openlink();
window.addEventListener("hashchange", openlink);  // a link pasted into this same tab

// After one visit the page works without the server: the service worker keeps its files. Each
// load asks for a newer build in the background; one found serves the next load.
if ("serviceWorker" in navigator)
    navigator.serviceWorker.register("sw.js").then((registration) => registration.update())
        .catch((error) => console.log(`no offline copy: ${error.message}`));
