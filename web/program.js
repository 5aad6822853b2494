// The bridge to the program (slova.js and its WebAssembly): emscripten's `Module`, through which
// the page calls the program's exported functions and reaches its file system, and the page's
// side of the program's waits. The program calls the methods of `Module.slovaPage`; what they do
// is given by `connect`, so this module knows nothing of the screens.
//
// `Module`, `FS` and `HEAPU8` are the program's globals (emscripten's own script defines them):
// the only globals the page uses, and the way to them is this module.
import { displayframe } from "./canvas.js";
import { programsays, say } from "./status.js";

let runtimeready;
// Settles once the program's runtime is up: its functions and file system may be used.
// The frame of the start screen's still and of a viewer opened with less motion: the drawing
// facing the front at about nine tenths of its size.
export const still_frame = 130;

export const ready = new Promise((resolve) => { runtimeready = resolve; });

// How the program waits for the page: for the display's next frame, a held picture, an event.
export const pacing = {
    frame: -1,         // pictures shown since the program opened the screen, less one: the
                       // viewer's frame number of the picture on the canvas
    ticks: 0,          // animation frames waited for: one per editor pass or viewer frame
    holdat: -1,        // a test holds the picture on the canvas once `frame` reaches this
    held: false,
    paused: () => false,  // the viewer holds its picture until Play (given by connect)
    skipto: -1,        // frames before this one are computed without waiting for the display
    kicks: 0,          // passes to run without waiting for a frame
    firstpicture: null,  // performance.now() at the first picture on the canvas
};
let release = null;  // lets a held picture go
let framewaiter = null;
let waiters = [];

// Lets the held picture go on (nothing when none is held).
export function letgo() {
    if (release) release();
}

// Ends a wait of the program for an event, and a wait for a frame when passes are owed.
export function wake() {
    if (pacing.kicks > 0 && framewaiter) framewaiter();
    const woken = waiters;
    waiters = [];
    for (const resolve of woken) resolve();
}

async function nextframe() {
    if (pacing.kicks > 0) --pacing.kicks;
    else if (pacing.frame < pacing.skipto) { /* on to the still without waiting */ }
    else await new Promise((resolve) => {
        framewaiter = resolve;
        displayframe(() => { framewaiter = null; resolve(); });
    });
    ++pacing.ticks;
    while ((pacing.paused() && pacing.frame >= pacing.skipto) || pacing.frame === pacing.holdat) {
        pacing.held = true;
        await new Promise((resolve) => { release = resolve; });
        release = null;
        pacing.held = false;
    }
}

function waitevent(ms) {
    return new Promise((resolve) => {
        const timer = setTimeout(resolve, ms);
        waiters.push(() => { clearTimeout(timer); resolve(); });
    });
}

// The program's calls, besides its waits: open(), close(), show(...), cursorvisible(visible),
// nextaction(), persist(), editorended(status), viewerended(status), savepicture(program).
const page = { nextframe, waitevent };

// Gives the program's calls to the page's modules.
export function connect(calls) {
    Object.assign(page, calls);
}

// A picture reached the canvas.
export function shown() {
    ++pacing.frame;
    if (pacing.firstpicture === null) pacing.firstpicture = performance.now();
}

// The program's own script reads `Module` when it runs, so it is loaded once that is in place.
window.Module = {
    slovaPage: page,
    print: (text) => console.log(text),
    printErr: programsays,
    onRuntimeInitialized: () => runtimeready(),
    onAbort: (what) => say(`The program stopped (${what}); reload the page to start again.`),
};
const script = document.createElement("script");
script.src = "slova.js";
document.body.append(script);

export function program() {
    return window.Module;
}

// ---- the program's file system ----

export function fileexists(name) {
    return FS.analyzePath(name).exists;
}

export function readfile(name) {
    return fileexists(name) ? FS.readFile(name) : null;
}

export function filesize(name) {
    return FS.stat(name).size;
}

export function writefile(name, bytes) {
    FS.writeFile(name, bytes);
}

export function removefile(name) {
    if (fileexists(name)) FS.unlink(name);
}

// The loader's verdict: how many records the programs would take from `bytes`.
export async function records(bytes) {
    await ready;
    writefile("/incoming.dat", bytes);
    try {
        return program()._webrecords();
    } finally {
        removefile("/incoming.dat");
    }
}

// The program's memory, for views of what it hands back.
export function memory() {
    return HEAPU8;
}
