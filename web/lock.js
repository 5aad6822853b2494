// One editor per origin, as flock is on the desktop: Web Locks, held by the tab whose action
// replaces the drawing, and by Draw until the editor ends. Another tab's hold refuses an action
// with a message. This tab's own actions never meet their own hold: they run one after another
// (`intab`), each once the one before has let the lock go or has started its program.
import { say } from "./status.js";

const lock_name = "slova.dat";
export const in_use = "Another tab is drawing; finish there first.";

let queue = Promise.resolve();
let pending = 0;  // this tab's actions running or waiting to

// Runs `action` (which returns a promise, settled once the action has done what it does or has
// started its program) after every earlier action of this tab.
export function intab(action) {
    ++pending;
    const run = queue.then(action).finally(() => --pending);
    queue = run.catch(() => {});
    return run;
}

// Whether an action of this tab is running or waiting to.
export function acting() {
    return pending > 0;
}

// Runs `action` while this tab holds the editor's lock, which it keeps until the promise
// `action` returns settles. Another tab's hold refuses it with a message; resolves to whether
// it ran.
export async function exclusive(action) {
    if (!navigator.locks) {  // no locks (an insecure origin): no rule
        await action();
        return true;
    }
    const ran = await navigator.locks.request(lock_name, { ifAvailable: true }, async (lock) => {
        if (lock === null) return false;
        await action();
        return true;
    });
    if (!ran) say(in_use);
    return ran;
}

let drawing_ended = null;  // resolves Draw's hold on the lock

// Holds the lock from `start()` (true when the editor starts) until `enddrawing()`; resolves
// once `start` has been called under the lock, or the lock was refused.
export function holdfordrawing(start) {
    return new Promise((started) => {
        exclusive(() => new Promise((resolve) => {
            drawing_ended = resolve;
            if (!start()) enddrawing();
            started();
        })).then(() => started());
    });
}

export function enddrawing() {
    const resolve = drawing_ended;
    drawing_ended = null;
    if (resolve) resolve();
}
