// Download animation, and the still of a stored drawing: the viewer's animation made in the page
// by the program (its webanimation* functions), exactly as `render FILE` makes it, or from the
// picture shown as `render --first N --view V FILE` makes it, a few frames at a time between the
// page's own work so the page stays responsive.
import { offer } from "./download.js";
import { memory, program, readfile, ready, removefile, still_frame, writefile } from "./program.js";
import { shownmoment, totext } from "./share.js";
import { say } from "./status.js";

const animation_frames = 360;  // render's default: one pulse, frames 1-360
const slice_ms = 8;            // drawing per turn of the event loop

// What the tests and the benchmark read: the last download's time (drawing and coding alone,
// and from the click to the file), its size and its moment ("" from the start).
export const animationstate = {
    busy: false, cancelled: false, ms: 0, wall_ms: 0, bytes: 0, moment: "",
};

// The page's turn between two slices: a message through a channel, which a hidden tab runs at
// once, where it delays a timer's by a second or more.
const turns = new MessageChannel();
let turnwaiting = null;
turns.port1.onmessage = () => {
    const resolve = turnwaiting;
    turnwaiting = null;
    resolve();
};
function pageturn() {
    return new Promise((resolve) => {
        turnwaiting = resolve;
        turns.port2.postMessage(0);
    });
}

// A new animation of the drawing in `bytes`, from frame 1; its handle, 0 when the program could
// not read it.
function startanimation(bytes, gif) {
    const name = "/animation.dat";
    writefile(name, bytes);
    const handle = program()._webanimationopen(gif ? 1 : 0);
    removefile(name);
    return handle;
}

// The GIF's bytes since the last call, copied out of the program's memory.
function takebytes(handle, parts, last) {
    const at = program()._webanimationbytes(handle, last ? 1 : 0);
    const size = program()._webanimationsize(handle);
    if (size > 0) parts.push(memory().slice(at, at + size));
}

const $ = (id) => document.getElementById(id);

// The finished GIF, for Share where the browser shares files.
let lastgif = null;

// The animation of the drawing the viewer shows, from frame 1, or with `here` from the picture
// shown (its frame and view; from frame 1 when the viewer has drawn none yet), offered as a file.
export async function saveanimation(here = false) {
    if (animationstate.busy) return;
    // The drawing the viewer shows, as the file system holds it, and the moment on the canvas.
    const bytes = readfile("/slova.dat");
    if (bytes === null) return say("Nothing to animate yet: draw something first.");
    const moment = here ? shownmoment() : "";
    const buttons = [$("save-animation"), $("save-animation-here")];
    const progress = $("animation-progress"), cancel = $("animation-cancel");
    animationstate.busy = true;
    animationstate.cancelled = false;
    for (const button of buttons) button.disabled = true;
    $("animation-share").hidden = true;
    lastgif = null;
    progress.max = animation_frames;
    progress.value = 0;
    progress.hidden = false;
    cancel.hidden = false;
    const started = performance.now();
    let busy_ms = 0;  // time spent drawing and coding, without the page's own turns between
    const handle = startanimation(bytes, true);
    const parts = [];
    try {
        if (!handle) return say("cannot read the drawing to animate it");
        if (moment && !(totext(moment) && program()._webanimationfrom(handle)))
            return say(`cannot animate from frame and view ${moment}`);
        let frame = 0;
        while (frame < animation_frames && !animationstate.cancelled) {
            const slice = performance.now();
            while (frame < animation_frames && performance.now() - slice < slice_ms) {
                frame = program()._webanimationnext(handle, 1);
                takebytes(handle, parts, frame === animation_frames);
            }
            busy_ms += performance.now() - slice;
            progress.value = frame;
            await pageturn();
        }
        if (animationstate.cancelled) {
            say("Download animation cancelled.");
        } else {
            const first = moment ? moment.slice(0, moment.indexOf(":")) : "";
            const name = first ? `slova-${first}.gif` : "slova.gif";
            const blob = new Blob(parts, { type: "image/gif" });
            animationstate.ms = busy_ms;
            animationstate.wall_ms = performance.now() - started;
            animationstate.bytes = blob.size;
            animationstate.moment = moment;
            offer(blob, name);
            const kb = Math.round(blob.size / 1024);
            const seconds = ((performance.now() - started) / 1000).toFixed(1);
            const view = moment.slice(first.length + 1);
            const from = first ? `, from frame ${first}, view ${view}` : "";
            say(`viewer: saved ${name} (${animation_frames} frames${from}, ${kb} KB in ` +
                `${seconds} s)`);
            offershare(new File([blob], name, { type: "image/gif" }));
        }
    } finally {
        if (handle) program()._webanimationend(handle);
        animationstate.busy = false;
        for (const button of buttons) button.disabled = false;
        progress.hidden = true;
        cancel.hidden = true;
    }
}

// Share sits beside the download where the browser can share such a file.
function offershare(file) {
    let can = false;
    try {
        can = typeof navigator.share === "function" && typeof navigator.canShare === "function" &&
            navigator.canShare({ files: [file] });
    } catch (error) { /* a browser that cannot tell cannot share it */ }
    if (!can) return;
    lastgif = file;
    $("animation-share").hidden = false;
    // In view beside the download, clear of the status line that says it was saved.
    $("animation-share").scrollIntoView({ block: "nearest" });
}

async function sharegif() {
    if (lastgif === null) return;
    try {
        await navigator.share({ files: [lastgif], title: "A drawing in slova" });
    } catch (error) {
        // Dismissed says nothing; a refusal says why, the file stays downloaded.
        if (error.name !== "AbortError") say(`The animation could not be shared: ${error.message}`);
    }
}

$("save-animation").addEventListener("click", () => saveanimation(false));
$("save-animation-here").addEventListener("click", () => saveanimation(true));
$("animation-share").addEventListener("click", sharegif);
$("animation-cancel").addEventListener("click", () => { animationstate.cancelled = true; });

// Draws frame 130 of the drawing in `bytes` (render --first 130's picture) into `canvas`, which
// becomes 640x480. Resolves once drawn; the program is waited for if it has not started yet.
export async function drawstill(bytes, canvas) {
    await ready;
    const handle = startanimation(bytes, false);
    if (!handle) throw new Error("cannot read the drawing");
    let image;
    try {
        program()._webanimationnext(handle, still_frame);
        const at = program()._webanimationrgba(handle);
        image = new ImageData(new Uint8ClampedArray(memory().buffer, at, 640 * 480 * 4).slice(),
            640, 480);
    } finally {
        program()._webanimationend(handle);
    }
    canvas.width = 640;
    canvas.height = 480;
    canvas.getContext("2d", { alpha: false }).putImageData(image, 0, 0);
}
