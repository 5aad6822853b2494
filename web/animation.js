// Download animation, and the still of a stored drawing: the viewer's animation made in the page
// by the program (its webanimation* functions), exactly as `render FILE` makes it, a few frames
// at a time between the page's own work so the page stays responsive.
import { offer } from "./download.js";
import { memory, program, readfile, ready, removefile, writefile } from "./program.js";
import { say } from "./status.js";

const animation_frames = 360;  // render's default: one pulse, frames 1-360
export const still_frame = 130;  // the drawing facing the front at about nine tenths of its size
const slice_ms = 8;            // drawing per turn of the event loop

// What the tests and the benchmark read: the last download's time and size.
export const animationstate = { busy: false, cancelled: false, ms: 0, bytes: 0 };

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

export async function saveanimation() {
    if (animationstate.busy) return;
    // The drawing the viewer shows, as the file system holds it.
    const bytes = readfile("/slova.dat");
    if (bytes === null) return say("Nothing to animate yet: draw something first.");
    const button = $("save-animation"), progress = $("animation-progress");
    const cancel = $("animation-cancel");
    animationstate.busy = true;
    animationstate.cancelled = false;
    button.disabled = true;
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
        let frame = 0;
        while (frame < animation_frames && !animationstate.cancelled) {
            const slice = performance.now();
            while (frame < animation_frames && performance.now() - slice < slice_ms) {
                frame = program()._webanimationnext(handle, 1);
                takebytes(handle, parts, frame === animation_frames);
            }
            busy_ms += performance.now() - slice;
            progress.value = frame;
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
        if (animationstate.cancelled) {
            say("Download animation cancelled.");
        } else {
            const blob = new Blob(parts, { type: "image/gif" });
            animationstate.ms = busy_ms;
            animationstate.bytes = blob.size;
            offer(blob, "slova.gif");
            const kb = Math.round(blob.size / 1024);
            const seconds = ((performance.now() - started) / 1000).toFixed(1);
            say(`viewer: saved slova.gif (${animation_frames} frames, ${kb} KB in ${seconds} s)`);
        }
    } finally {
        if (handle) program()._webanimationend(handle);
        animationstate.busy = false;
        button.disabled = false;
        progress.hidden = true;
        cancel.hidden = true;
    }
}

$("save-animation").addEventListener("click", saveanimation);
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
