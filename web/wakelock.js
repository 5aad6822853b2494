// The screen stays awake while the viewer's animation plays: the lock is asked for when the
// viewer opens, on Play and when the page is shown again, and let go when it is paused, ends or
// the page is hidden (the browser lets go of it then itself). A browser without it, or one that
// refuses it (low battery, no permission), leaves the screen to its own timeout.
import { listen, screen } from "./screens.js";

let lock = null;
let asking = false;

const wanted = () => screen.running && screen.program === "viewer" && !screen.paused &&
    document.visibilityState === "visible";

async function keepawake() {
    if (!wanted()) {
        if (lock) {
            const released = lock;
            lock = null;
            released.release().catch(() => {});
        }
        return;
    }
    if (lock || asking || !navigator.wakeLock) return;
    asking = true;
    try {
        lock = await navigator.wakeLock.request("screen");
        lock.addEventListener("release", () => { lock = null; });
        if (!wanted()) keepawake();  // paused or hidden while it was being asked for
    } catch {
        lock = null;  // refused: the screen keeps its own timeout
    } finally {
        asking = false;
    }
}

listen("open", keepawake);
listen("pause", keepawake);
listen("viewerend", () => queueMicrotask(keepawake));
document.addEventListener("visibilitychange", keepawake);
