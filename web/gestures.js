// What a finger or the mouse does on the viewer's canvas, and a held key button, as the viewer's
// own key codes, fed to the same console the keyboard feeds: every picture is one the keys could
// make.
//
// The codes are paced by the pictures shown: the viewer takes one code a frame, so a code is sent
// only once the one before it has been taken (an extended key's 0 and code take two frames). The
// console then never holds more than one waiting keystroke from here, and letting go stops the
// word at once: what was not sent yet is dropped, never left in the console.
//
// A drag across the canvas's whole width is a half turn, 36 codes of 5°. The word follows the
// finger while it faces the front (the turns are about the scene's axes, which the word
// circles: turned away, the same codes carry it the other way, as the keys do):
//   sideways      about y: right is c, left is v
//   up and down   about x: down is x, up is z
//   two fingers   apart is + (thicker), together is −, by 1/36 of the width each; a twist
//                 clockwise is n (the word rolls clockwise about the screen's centre),
//                 anticlockwise b, 5° each
import { canvas } from "./canvas.js";
import { pacing, program, wake } from "./program.js";
import { listen, screen } from "./screens.js";

// ---- the pacer: one source of codes at a time, one code a frame ----

let source = null;  // () => [code, extended] or null while it has nothing to send
let readyat = -1;   // the frame from which the console has taken every code sent
let ticking = false;

function tick() {
    ticking = false;
    if (!source || !screen.running || screen.program !== "viewer") return;
    if (pacing.frame >= readyat) {
        const next = source();
        if (next) {
            const [code, extended] = next;
            program()._webcode(code, extended ? 1 : 0);
            readyat = pacing.frame + (extended ? 2 : 1);
            wake();
        }
    }
    ticking = true;
    requestAnimationFrame(tick);
}

// `next` gives the codes to send from now on, until `stopfeeding`.
export function feed(next) {
    source = next;
    if (!ticking) {
        ticking = true;
        requestAnimationFrame(tick);
    }
}

export function stopfeeding(next) {
    if (next === undefined || source === next) source = null;
}

// ---- gestures on the canvas ----

// Codes for a negative and a positive step on each axis.
const axes = {
    y: [118, 99],   // v, c
    x: [122, 120],  // z, x
    z: [98, 110],   // b, n
    depth: [45, 43],  // -, +
};

const pointers = new Map();  // pointerId to its latest [x, y] in CSS pixels
let gesture = null;  // { start: the pointers' places, sent: codes sent per axis (signed) }

function begin() {
    gesture = { start: new Map([...pointers].map(([id, at]) => [id, [...at]])),
                sent: { y: 0, x: 0, z: 0, depth: 0 } };
    feed(nextcode);
}


function end() {
    gesture = null;
    stopfeeding(nextcode);
}

const degrees = (radians) => (radians * 180) / Math.PI;

// The whole steps each axis is owed since the gesture began.
function targets() {
    const step = canvas.getBoundingClientRect().width / 36;  // CSS pixels a code
    const ids = [...gesture.start.keys()];
    const now = ids.map((id) => pointers.get(id));
    const then = ids.map((id) => gesture.start.get(id));
    const steps = (d) => Math.trunc(d / step);
    if (ids.length === 1) {
        return { y: steps(now[0][0] - then[0][0]), x: steps(now[0][1] - then[0][1]), z: 0,
                 depth: 0 };
    }
    const span = (p) => Math.hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
    const angle = (p) => Math.atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]);
    let twist = degrees(angle(now) - angle(then));
    twist -= 360 * Math.round(twist / 360);  // the shorter way round
    return { y: 0, x: 0, z: Math.trunc(twist / 5), depth: steps(span(now) - span(then)) };
}

// The code for the axis furthest behind its target.
function nextcode() {
    if (!gesture) return null;
    const want = targets();
    let axis = null;
    for (const a of Object.keys(axes)) {
        const owed = want[a] - gesture.sent[a];
        if (owed !== 0 && (!axis || Math.abs(owed) > Math.abs(want[axis] - gesture.sent[axis])))
            axis = a;
    }
    if (!axis) return null;
    const up = want[axis] > gesture.sent[axis];
    gesture.sent[axis] += up ? 1 : -1;
    return [axes[axis][up ? 1 : 0], false];
}

const inviewer = () => screen.running && screen.program === "viewer";

canvas.addEventListener("pointerdown", (event) => {
    if (!inviewer() || (event.pointerType === "mouse" && event.button !== 0)) return;
    if (pointers.size >= 2) return;  // a third finger is not part of the gesture
    pointers.set(event.pointerId, [event.clientX, event.clientY]);
    try {
        canvas.setPointerCapture(event.pointerId);  // the drag goes on off the canvas
    } catch { /* a pointer already gone */ }
    begin();  // a second finger starts a pinch from where both are now
});

canvas.addEventListener("pointermove", (event) => {
    if (!pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, [event.clientX, event.clientY]);
});

function lift(event) {
    if (!pointers.delete(event.pointerId)) return;
    if (pointers.size === 0) end();
    else begin();  // one finger left: it drags from here
}
for (const type of ["pointerup", "pointercancel", "lostpointercapture"])
    canvas.addEventListener(type, lift);

// A program opening or ending lets go of every gesture.
function letgoall() {
    pointers.clear();
    end();
}
listen("open", letgoall);
listen("viewerend", letgoall);

// ---- held key buttons: the first code on the press, then, held past 400 ms, one more each
// time the console has taken the last ----

const repeat_delay_ms = 400;

// Sends the code now; the pacer's next code waits until the console has taken it.
function sendnow(code, extended) {
    program()._webcode(code, extended ? 1 : 0);
    readyat = pacing.frame + (extended ? 2 : 1);
    wake();
}

// `button` sends `code` when pressed by the pointer and again while held; returns whether a
// click now is the end of such a press (its code already sent), so that the click sends nothing
// more. A click from the keyboard is not one.
export function repeating(button, code, extended) {
    let timer = null;
    let pressed = false;  // the pointer sent this press's code
    const next = () => [code, extended];
    const stop = () => {
        clearTimeout(timer);
        timer = null;
        stopfeeding(next);
    };
    button.addEventListener("pointerdown", (event) => {
        if (!inviewer() || (event.pointerType === "mouse" && event.button !== 0)) return;
        stop();
        sendnow(code, extended);
        pressed = true;
        timer = setTimeout(() => {
            timer = null;
            feed(next);
        }, repeat_delay_ms);
    });
    for (const type of ["pointerup", "pointercancel", "pointerleave"])
        button.addEventListener(type, stop);
    // A long press on a touch screen is a held button, not a menu.
    button.addEventListener("contextmenu", (event) => event.preventDefault());
    listen("viewerend", stop);
    return (event) => {
        const sent = pressed && event.detail > 0;
        pressed = false;
        return sent;
    };
}
