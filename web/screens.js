// Which screen is shown, and every move between them, in one place. The start screen offers the
// choices; a choice goes to the program, which opens its screen: the editor's, whose end opens
// the viewer's on what was drawn, or the viewer's, whose end returns to the start screen. The
// program drives the moves through the bridge (program.js); the page's modules change no screen
// themselves, they listen for the moves with `listen`.
import { action } from "./constants.js";
import { canvas, fitcanvas } from "./canvas.js";
import { still_frame } from "./animation.js";
import { letgo, pacing } from "./program.js";
import { say, saying } from "./status.js";

const $ = (id) => document.getElementById(id);

export const screen = {
    shown: "start",    // "start", "editor" or "viewer": the screen on view
    program: null,     // "editor" or "viewer" from the choice until the viewer ends
    running: false,    // the program has its screen open
    paused: false,     // the viewer holds its picture until Play
};

let choosing = null;   // resolves the program's wait for the start screen's choice
let chosen = null;     // a choice made before the program asked for one
let returning = false;   // a program has ended: the start screen takes the focus
let keepmessage = false;  // a program ended on an error: its message stays for the next screen

// What is told of each move: "start" (the start screen shown), "open" (a program's screen
// opened), "editorend" and "viewerend" (with the program's status).
const listeners = { start: [], open: [], editorend: [], viewerend: [] };

export function listen(move, listener) {
    listeners[move].push(listener);
}

function tell(move, ...details) {
    for (const listener of listeners[move]) listener(...details);
}

// Whether this tab runs a program or has one chosen to run: its screen is not the start screen's
// to change.
export function busy() {
    return screen.program !== null || chosen !== null;
}

// The start screen's choice (action.draw or action.view) for the program; false, and nothing
// done, when this tab runs a program or has one chosen already.
export function choose(choice) {
    if (busy()) return false;
    screen.program = choice === action.draw ? "editor" : "viewer";
    if (choosing) {
        const resolve = choosing;
        choosing = null;
        resolve(choice);
    } else {
        chosen = choice;
    }
    return true;
}

// What makes a choice ready to run (the drawing put in the program's file system); false when
// it cannot run after all, which returns to the start screen. Given by the page.
export const preparation = { prepare: () => true };

// The program waits here for the next choice, with the start screen shown.
export async function nextaction() {
    for (;;) {
        showstart();
        const choice = await new Promise((resolve) => {
            if (chosen !== null) {
                resolve(chosen);
                chosen = null;
            } else {
                choosing = resolve;
            }
        });
        if (preparation.prepare(choice)) {
            say("");
            return choice;
        }
        screen.program = null;
    }
}

function showstart() {
    screen.shown = "start";
    $("screen").hidden = true;
    $("controls").hidden = true;
    $("app").classList.remove("running");
    $("start").hidden = false;
    $("sharebox").hidden = true;
    $("start").querySelector(".actions").append($("sharebox"));
    tell("start");
    if (returning) {
        returning = false;
        $("draw").focus();
    }
}

const reduced_motion = window.matchMedia("(prefers-reduced-motion: reduce)");
const reduced_motion_message =
    "Paused because your system asks for less motion. Play starts the animation.";

// The program opened its screen.
export function open() {
    const editor = screen.program === "editor";
    screen.shown = screen.program;
    $("start").hidden = true;
    $("screen").hidden = false;
    $("controls").hidden = false;
    $("controls").className = screen.program;
    $("app").classList.add("running");
    $("sharebox").hidden = true;
    $("side").insertBefore($("sharebox"), $("status"));
    $("screen-title").textContent = editor ? "Editor" : "Viewer";
    canvas.setAttribute("aria-label", editor
        ? "The drawing grid: drag to draw, any key ends the drawing"
        : "Your drawing as a spinning, pulsing, colour-cycling wireframe");
    fitcanvas();
    canvas.focus();
    pacing.frame = -1;
    screen.running = true;
    tell("open");
    if (!keepmessage) say("");
    keepmessage = false;
    // With less motion asked for, the viewer opens paused on its still.
    const still = !editor && reduced_motion.matches;
    pacing.skipto = still ? still_frame : -1;
    pause(still);
    if (still) say(reduced_motion_message);
    return 1;
}

export function close() {
    screen.running = false;
}

// The editor ended: the viewer follows on what was drawn.
export function editorended(status) {
    tell("editorend", status);
    screen.program = "viewer";
    keepmessage = status !== 0;
    $("controls").className = "viewer";
}

// The viewer ended: back to the start screen, which the program asks for next.
export function viewerended(status) {
    screen.running = false;
    screen.program = null;
    pause(false);
    returning = true;
    keepmessage = status !== 0;
    if (!keepmessage) say("");
    if (document.fullscreenElement) document.exitFullscreen();
    tell("viewerend", status);
}

// ---- pausing the viewer: the picture stays on the canvas; Play goes on with the next frame
// of the same sequence, and keys pressed meanwhile act from that frame on ----

export function pause(paused) {
    screen.paused = paused;
    $("pause").textContent = paused ? "Play" : "Pause";
    $("pause").setAttribute("aria-label", `${paused ? "Play" : "Pause"} the animation (Space)`);
    if (!paused) {
        if (saying() === reduced_motion_message) say("");
        letgo();
    }
}
pacing.paused = () => screen.paused;

export function togglepause() {
    if (screen.running && screen.program === "viewer") pause(!screen.paused);
}
