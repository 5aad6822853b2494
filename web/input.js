// What the user does on the program's screen, handed to the program: keys as their positions'
// USB HID usages with the modifiers held, the pointer as screen pixels and buttons, and the
// on-page controls' codes. Keys reach the program only while the canvas has the focus.
import { canvas, screenpixel } from "./canvas.js";
import { hid, modifier } from "./constants.js";
import { program, wake } from "./program.js";
import { listen, pause, screen, togglepause } from "./screens.js";

const $ = (id) => document.getElementById(id);

// ---- keys: KeyboardEvent.code to the key's usage, as the key map wants them ----

const usages = { Enter: hid.enter, Escape: hid.escape, Backspace: hid.backspace, Tab: hid.tab,
    Space: hid.space, Minus: hid.minus, Equal: hid.equals, BracketLeft: hid.left_bracket,
    BracketRight: hid.right_bracket, Backslash: hid.backslash, Semicolon: hid.semicolon,
    Quote: hid.apostrophe, Backquote: hid.grave, Comma: hid.comma, Period: hid.period,
    Slash: hid.slash, CapsLock: hid.caps_lock, PrintScreen: hid.print_screen,
    ScrollLock: hid.scroll_lock, Pause: hid.pause_break, Insert: hid.insert, Home: hid.home,
    PageUp: hid.page_up, Delete: hid.del, End: hid.end, PageDown: hid.page_down,
    ArrowRight: hid.right, ArrowLeft: hid.left, ArrowDown: hid.down, ArrowUp: hid.up,
    NumLock: hid.num_lock, NumpadDivide: hid.kp_divide, NumpadMultiply: hid.kp_multiply,
    NumpadSubtract: hid.kp_minus, NumpadAdd: hid.kp_plus, NumpadEnter: hid.kp_enter,
    Numpad0: hid.kp0, NumpadDecimal: hid.kp_period, IntlBackslash: hid.non_us_backslash,
    ContextMenu: hid.application, IntlRo: hid.international1, IntlYen: hid.international3,
    ControlLeft: hid.lctrl, ShiftLeft: hid.lshift, AltLeft: hid.lalt, MetaLeft: hid.lgui,
    ControlRight: hid.rctrl, ShiftRight: hid.rshift, AltRight: hid.ralt, MetaRight: hid.rgui };
for (let i = 0; i < 26; ++i) usages[`Key${String.fromCharCode(65 + i)}`] = hid.a + i;
for (let i = 1; i <= 9; ++i) usages[`Digit${i}`] = hid.digit1 + i - 1;
usages.Digit0 = hid.digit0;
for (let i = 1; i <= 12; ++i) usages[`F${i}`] = hid.f1 + i - 1;
for (let i = 1; i <= 9; ++i) usages[`Numpad${i}`] = hid.kp1 + i - 1;

function modifiers(event) {
    const altgr = event.getModifierState("AltGraph");
    return (event.shiftKey ? modifier.shift : 0) | (event.ctrlKey && !altgr ? modifier.ctrl : 0) |
        (event.altKey && !altgr ? modifier.alt : 0) | (altgr ? modifier.altgr : 0) |
        (event.getModifierState("NumLock") ? modifier.numlock : 0);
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

// What the keys do that the page does itself: given by the page.
export const actions = { savepicture: () => {}, togglefullscreen: () => {} };

// In the viewer Tab moves the focus on (the viewer has no use for it), Space pauses and plays,
// and Esc while paused ends it; in the editor every key ends the drawing, so all of them go to
// it.
canvas.addEventListener("keydown", (event) => {
    if (!screen.running) return;
    if (event.code === "Enter" && event.altKey && !event.ctrlKey) {
        event.preventDefault();
        if (!event.repeat) actions.togglefullscreen();
        return;
    }
    if (save_keys.has(event.code)) {
        event.preventDefault();
        if (!event.repeat) actions.savepicture(screen.program);
        return;
    }
    if (screen.program === "viewer") {
        if (event.code === "Tab") return;
        if (event.code === "Space") {
            event.preventDefault();
            if (!event.repeat) togglepause();
            return;
        }
        if (event.code === "Escape" && screen.paused) {
            event.preventDefault();
            endpaused();
            return;
        }
    }
    if (!browser_keys.has(event.code)) event.preventDefault();
    keys_down.add(event.code);
    program()._webkeydown(usages[event.code] || 0, label(event), modifiers(event));
    const chars = [...event.key];
    if (chars.length === 1) program()._webtext(chars[0].codePointAt(0));
    wake();
});

// A release reaches the program wherever the focus has gone since its press.
document.addEventListener("keyup", (event) => {
    if (!screen.running || !keys_down.delete(event.code)) return;
    program()._webkeyup(usages[event.code] || 0);
    wake();
});

// ---- the pointer: mouse buttons as they are; a finger is the left button, or the right one
// while "Move pen" is on ----

let pen_moves = false;
let buttons_sent = -1;
let dragging = false;  // a button went down on the canvas and is still held

// Over the canvas, and anywhere on the page while a drag that began on it goes on: a drag that
// leaves the canvas reaches its edge, as one that leaves the window does on the desktop.
function pointerevent(event) {
    if (!screen.running || (event.target !== canvas && !dragging)) return;
    event.preventDefault();
    if (event.type === "pointerdown") dragging = true;
    const [x, y] = screenpixel(event);
    program()._webpointer(x, y);
    let buttons = event.buttons;
    if (event.pointerType !== "mouse") {
        const down = event.type !== "pointerup" && event.type !== "pointercancel" &&
            (event.buttons & 1) !== 0;
        buttons = down ? (pen_moves ? 2 : 1) : 0;
    }
    if (buttons !== buttons_sent) {
        program()._webbuttons(buttons & 1, (buttons >> 1) & 1, (buttons >> 2) & 1);
        buttons_sent = buttons;
    }
    if (buttons === 0) dragging = false;
    wake();
}
canvas.addEventListener("pointerdown", pointerevent);
for (const type of ["pointermove", "pointerup", "pointercancel"])
    document.addEventListener(type, pointerevent);
canvas.addEventListener("contextmenu", (event) => event.preventDefault());

$("pen").addEventListener("click", () => {
    pen_moves = !pen_moves;
    $("pen").setAttribute("aria-pressed", String(pen_moves));
});

// Each program starts with no key or button held.
listen("open", () => {
    buttons_sent = -1;
    keys_down.clear();
});

// The page is going away: the buttons are let go, so the editor writes out its stroke.
export function letgobuttons() {
    if (buttons_sent > 0) {
        program()._webbuttons(0, 0, 0);
        buttons_sent = 0;
    }
}

// ---- on-page keys: a console code, or an extended key's code. Their names say what they do,
// and the pointer shows the same as a tooltip ----

$("done").addEventListener("click", (event) => sendcode(13, false, event));
for (const button of document.querySelectorAll("[data-code]")) {
    button.title = button.getAttribute("aria-label");
    button.addEventListener("click", (event) => sendcode(Number(button.dataset.code),
        button.hasAttribute("data-extended"), event));
}

// Esc while paused ends the viewer at once: the keys kept for after Play are dropped with it.
function sendcode(code, extended, event) {
    if (!screen.running) return;
    if (code === 27 && screen.paused) endpaused();
    else program()._webcode(code, extended ? 1 : 0);
    wake();
    pointerback(event);
}

function endpaused() {
    program()._webquit();
    pause(false);
}

// After a tap or click on a control the canvas has the focus again, so that keys typed next
// reach the program; a control used from the keyboard keeps the focus where it is.
export function pointerback(event) {
    if (event && event.detail > 0 && screen.running) canvas.focus();
}
