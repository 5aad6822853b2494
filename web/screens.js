// Which screen is shown, and every move between screens, in one place: `move`. The start screen
// offers the choices; a choice goes to the program, which opens its screen: the editor's, whose
// end opens the viewer's on what was drawn, or the viewer's, whose end returns to the start
// screen. The program drives the moves through the bridge (program.js), the start screen's
// choice and the pause controls through `choose` and `pause`; the page's other modules change no
// screen themselves, they listen for the moves with `listen`.
import { canvas, fitcanvas } from "./canvas.js";
import { action } from "./constants.js";
import { letgo, pacing, still_frame } from "./program.js";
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
// opened), "editorend" and "viewerend" (with the program's status), "pause" (the viewer held,
// true, or going on, false).
const listeners = { start: [], open: [], editorend: [], viewerend: [], pause: [] };

export function listen(move, listener) {
    listeners[move].push(listener);
}

function tell(move, ...details) {
    for (const listener of listeners[move]) listener(...details);
}

const reduced_motion = window.matchMedia("(prefers-reduced-motion: reduce)");
const reduced_motion_message =
    "Paused because your system asks for less motion. Play starts the animation.";

// Every move between screens and every change of what they show:
//   "start"       the program waits for a choice: the start screen is shown
//   "choose"      a choice (`detail`, an action) is made for the program
//   "refused"     the choice cannot run after all (the start screen stays)
//   "open"        the program opened its screen
//   "close"       the program closed it
//   "editorend"   the editor ended with status `detail`: the viewer follows
//   "viewerend"   the viewer ended with status `detail`: the start screen follows
//   "pause"       the viewer holds its picture (`detail` true) or goes on (false)
function move(event, detail) {
    switch (event) {
        case "start":
            screen.shown = "start";
            showscreen();
            tell("start");
            if (returning) {
                returning = false;
                startfocus()?.focus();
            }
            break;
        case "choose":
            screen.program = detail === action.draw ? "editor" : "viewer";
            if (choosing) {
                const resolve = choosing;
                choosing = null;
                resolve(detail);
            } else {
                chosen = detail;
            }
            break;
        case "refused":
            screen.program = null;
            break;
        case "open": {
            const editor = screen.program === "editor";
            screen.shown = screen.program;
            showscreen();
            $("screen-title").textContent = editor ? "Editor" : "Viewer";
            canvas.setAttribute("aria-label", editor
                ? "The drawing grid: drag to draw, any key ends the drawing"
                : "Your drawing as a spinning, pulsing, colour-cycling wireframe");
            fitcanvas();
            canvas.focus();
            pacing.frame = -1;
            screen.running = true;
            if (!keepmessage) say("");
            keepmessage = false;
            // With less motion asked for, the viewer opens paused on its still.
            const still = !editor && reduced_motion.matches;
            pacing.skipto = still ? still_frame : -1;
            move("pause", still);
            if (still) say(reduced_motion_message);
            tell("open");  // once the screen is as it opens, which a listener may then change
            break;
        }
        case "close":
            screen.running = false;
            break;
        case "editorend":
            tell("editorend", detail);
            // An empty run has nothing to view: the start screen follows instead, and says so.
            if (!preparation.drawn()) {
                screen.program = "viewer";
                move("viewerend", 0);
                say("Nothing was drawn.");
                return false;
            }
            screen.program = "viewer";
            keepmessage = detail !== 0;
            $("controls").className = "viewer";
            break;
        case "viewerend":
            screen.running = false;
            screen.program = null;
            move("pause", false);
            returning = true;
            keepmessage = detail !== 0;
            if (!keepmessage) say("");
            if (document.fullscreenElement) document.exitFullscreen();
            tell("viewerend", detail);
            break;
        case "pause":
            screen.paused = detail;
            $("pause").querySelector(".word").textContent = detail ? "Play" : "Pause";
            $("pause").querySelector(".sym").textContent = detail ? "▶" : "‖";
            if (!detail) {
                if (saying() === reduced_motion_message) say("");
                letgo();
            }
            tell("pause", detail);
            break;
        default:
            throw new Error(`no move ${event}`);
    }
    return true;
}

// The start screen's control to land on: the list's chosen drawing where there is one, else
// the first button that can be pressed.
export function startfocus() {
    const start = $("start");
    return start.querySelector('[aria-selected="true"], [aria-current="true"]') ||
        [...start.querySelectorAll("button")].find((b) => !b.disabled && b.offsetParent !== null);
}

// A share link in the address at load: the page is laid out as the viewer's from the first
// layout (index.html marks the page "opening"), so nothing moves when the viewer opens. The
// start screen's layout returns once the link (`taken`, the promise of its opening) turns out
// to open nothing.
const root = document.documentElement;
export function settleopening(taken) {
    Promise.resolve(taken).finally(() => {
        if (!busy()) root.classList.remove("opening");
    });
}

// The start screen, or the program's screen with its controls, and the link's box on it.
function showscreen() {
    const start = screen.shown === "start";
    if (!start) root.classList.remove("opening");
    $("start").hidden = !start;
    $("screen").hidden = start;
    $("controls").hidden = start;
    if (!start) $("controls").className = screen.shown;
    $("app").classList.toggle("running", !start);
    $("sharebox").hidden = true;
    if (start) $("start").querySelector(".actions").append($("sharebox"));
    else $("side").insertBefore($("sharebox"), $("status"));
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
    move("choose", choice);
    return true;
}

// What makes a choice ready to run (the drawing put in the program's file system); false when
// it cannot run after all, which returns to the start screen. `drawn` says whether the editor's
// run drew anything, which the viewer after it needs. Given by the page.
export const preparation = { prepare: () => true, drawn: () => true };

// The program waits here for the next choice, with the start screen shown.
export async function nextaction() {
    for (;;) {
        move("start");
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
        move("refused");
    }
}

// The program's calls that move between screens.
export function open() {
    move("open");
    return 1;
}
export const close = () => move("close");
// Whether the viewer follows the editor: 1, or 0 when nothing was drawn.
export const editorended = (status) => (move("editorend", status) ? 1 : 0);
export const viewerended = (status) => move("viewerend", status);

// ---- pausing the viewer: the picture stays on the canvas; Play goes on with the next frame
// of the same sequence, and keys pressed meanwhile act from that frame on ----

export const pause = (paused) => move("pause", paused);
pacing.paused = () => screen.paused;

export function togglepause() {
    if (screen.running && screen.program === "viewer") pause(!screen.paused);
}
