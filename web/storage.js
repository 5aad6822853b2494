// The drawing kept in the browser: slova.dat in localStorage with the one before it as
// slova.dat~, changed all or nothing; a drawing the storage cannot take, held in the page's
// memory and said so until it is stored.
import { say, sayin } from "./status.js";

const current_key = "slova.dat";
const backup_key = "slova.dat~";
const retry_ms = 1000;  // a drawing that did not fit is tried again at most this often
export const not_kept = "Not kept in this browser: Download it before you close the tab.";

// ---- the file's bytes as a string of one character per byte ----

export function bytestostring(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
}

export function stringtobytes(s) {
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i) & 255;
    return bytes;
}

function stored(key) {
    const s = localStorage.getItem(key);
    return s === null ? null : stringtobytes(s);
}

// The stored drawing's bytes, and the backup's (null when there is none).
export const storedcurrent = () => stored(current_key);
export const storedbackup = () => stored(backup_key);

// Sets every key of `plan` (a string, or null to remove it) or none: a refused write undoes
// the ones before it. The changes that shrink go first, so the storage never holds more than
// the larger of the old and the new state, and undoing only returns to states that fitted.
// Returns null, or the error that refused a write.
function commit(plan) {
    const steps = Object.entries(plan).map(([key, value]) =>
        ({ key, value, old: localStorage.getItem(key) }));
    const length = (s) => (s === null ? 0 : s.length);
    steps.sort((a, b) => (length(a.value) - length(a.old)) - (length(b.value) - length(b.old)));
    const done = [];
    try {
        for (const step of steps) {
            if (step.value === null) localStorage.removeItem(step.key);
            else localStorage.setItem(step.key, step.value);
            done.push(step);
        }
        return null;
    } catch (error) {
        for (const step of done.reverse()) {
            try {
                if (step.old === null) localStorage.removeItem(step.key);
                else localStorage.setItem(step.key, step.old);
            } catch (ignored) { /* another tab took the room back: nothing more to do */ }
        }
        return error;
    }
}

// ---- the drawing the storage could not take ----

let held = null;          // its bytes, while the stored slova.dat is not this tab's drawing
let held_saved = false;   // Download has given those bytes to the user
let saved_size = -1;      // bytes of the editor's slova.dat last stored or held
let retry_at = 0;

const notice = document.createElement("p");
notice.id = "not-kept";
notice.setAttribute("role", "alert");
notice.hidden = true;
document.getElementById("status").before(notice);

// `fresh` is a new drawing, told anew; the editor's growing one is told once.
function hold(bytes, error, fresh) {
    const first = held === null;
    held = bytes;
    held_saved = false;
    if (!first && !fresh) return;
    const reason = error.name === "QuotaExceededError" || error instanceof RangeError
        ? `This drawing (${bytes.length} bytes) is too large for this browser's storage. `
        : "This browser's storage refused this drawing. ";
    // Said once, in the notice alone: it stays on screen while it holds, and as an alert it is
    // announced there, so the status line (a live region too) does not read it a second time.
    sayin(notice, reason + not_kept);
}

function letgo() {
    held = null;
    held_saved = false;
    notice.hidden = true;
    notice.textContent = "";
}

// Closing or reloading the tab would lose the held drawing: the browser asks first.
window.addEventListener("beforeunload", (event) => {
    if (held === null) return;
    event.preventDefault();
    event.returnValue = "";
});

const changed = [];  // what is told when another tab changed the stored drawings

// `listener` is called whenever another tab changes the stored drawing or its backup.
export function whenchanged(listener) {
    changed.push(listener);
}

// Another tab stored a drawing: this tab shows that one from now on and never writes its own
// older copy over it. A drawing held here that the user has no copy of (never downloaded) is
// the exception: it exists nowhere else, so it stays this tab's drawing.
window.addEventListener("storage", (event) => {
    if (event.storageArea !== localStorage) return;
    if (event.key !== null && event.key !== current_key && event.key !== backup_key) return;
    if (held !== null && (event.key === null || event.key === current_key)) {
        // Notice and question on closing stay with it, until it is downloaded or stored.
        if (held_saved) {
            letgo();
            say("Another tab stored a new drawing in this browser; View shows it.");
        } else {
            say("Another tab stored a drawing in this browser. This tab keeps its own, " +
                "which View shows: it is still not kept, so Download it.");
        }
    }
    for (const listener of changed) listener();
});

// `bytes` replaces the drawing, and the drawing it replaces (with bytes) becomes the backup;
// `swap` is Bring back's exchange, which also clears the backup when there was nothing to keep.
// A drawing the storage cannot take is held instead, with both stored ones left as they were.
// Returns false, having said why, when nothing changed at all.
export function replace(bytes, swap = false) {
    const attempt = (before) => {
        try {
            const plan = { [current_key]: bytestostring(bytes) };
            if (before !== null && before.length > 0) plan[backup_key] = bytestostring(before);
            else if (swap) plan[backup_key] = null;
            return commit(plan);
        } catch (error) {
            return error;  // longer than a string can be: too large for the storage too
        }
    };
    let error = attempt(held !== null ? held : stored(current_key));
    if (error !== null && held !== null) {
        // The held drawing cannot become the backup: it is let go only once it is downloaded.
        if (!held_saved) {
            say("The drawing in this tab is not kept in this browser and would be lost: " +
                "Download it first.");
            return false;
        }
        error = attempt(stored(current_key));
    }
    if (error === null) letgo();
    else if (swap) {
        say(`The previous drawing could not be brought back: the browser refused to store it.`);
        return false;
    } else hold(bytes, error, true);
    return true;
}

// The drawing View, Download and Share work on: the held one, else the stored one.
export function current() {
    return held !== null ? held : stored(current_key);
}

export function have() {
    return held !== null || localStorage.getItem(current_key) !== null;
}

export function hasbackup() {
    return localStorage.getItem(backup_key) !== null;
}

// The user has been given the current drawing's bytes.
export function downloaded() {
    if (held !== null) held_saved = true;
}

// The editor keeps the drawing it starts on as its backup and then empties slova.dat: the page
// does the same, so the storage holds what the editor's slova.dat holds. False when the drawing
// cannot be replaced.
export function begindrawing() {
    if (!replace(new Uint8Array(0))) return false;
    saved_size = 0;
    return true;
}

// The editor's slova.dat after a write (its size, and a reader of its bytes): stored when it
// changed; held, said once, when the storage cannot take it; stored again, at most once a
// second or when `now`, until it fits.
export function writethrough(size, read, now) {
    if (size === saved_size) return;
    if (held !== null && !now && performance.now() < retry_at) return;
    const bytes = read();
    const error = commit({ [current_key]: bytestostring(bytes) });
    saved_size = size;
    if (error === null) return letgo();
    retry_at = performance.now() + retry_ms;
    hold(bytes, error, false);
}

// Bring back: the backup and the drawing exchange places. False, having said why, when they
// could not.
export function swapbackup() {
    const previous = stored(backup_key);
    return previous !== null && replace(previous, true);
}
