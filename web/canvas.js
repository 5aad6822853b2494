// The program's canvas: the pictures the program shows put on it, 4:3 filling the space it has,
// and what is read back from it (its pixels, a PNG). Where the browser can, the canvas is drawn
// from a thread of its own (painter.js): the page's thread then only hands over each changed
// rectangle. The canvas is handed to the painter once the painter has loaded (a canvas handed
// over cannot be drawn here again); if it cannot load, or the browser has no such thread, the
// canvas is drawn here.
import { fillrect, newrect } from "./rect.js";

export const canvas = document.getElementById("canvas");
const stage = document.getElementById("stage");
const picture_bytes = 640 * 480 * 4;
// Buffers in the painter's hands or spare at most: while all are out, the rectangles that
// changed are gathered into one, handed over when a buffer comes back. So a burst of pictures
// computed without waiting for the display (the still, reduced motion) costs a few buffers,
// not one each, and the canvas still ends on the last picture.
const pool_size = 3;

let painter = null;  // the worker, once it has loaded and holds the canvas
let context = null;  // the canvas's context, when it is drawn on this thread
let picture = null;  // the whole picture last shown (ImageData over the program's memory)
let dirty = null;    // the rectangle [left, top, right, bottom] not yet put on the canvas
const spare_rects = [];  // buffers the painter is done with
let rects_made = 0;
let frame_callbacks = [];  // waiting for the display's next frame, counted by the painter
let frame_asked = false;   // the painter is to be asked for that frame
let sending = false;       // a message to the painter is on its way (at the end of this task)

function drawhere() {
    context = canvas.getContext("2d", { alpha: false });
    dirty = picture ? [0, 0, 640, 480] : null;
    send();
}

(() => {
    if (!canvas.transferControlToOffscreen || typeof Worker === "undefined") {
        drawhere();
        return;
    }
    let worker;
    try {
        worker = new Worker("painter.js", { type: "module" });
    } catch {
        drawhere();
        return;
    }
    worker.onerror = (event) => {  // it did not load: nothing of the canvas was handed over
        event.preventDefault();
        worker.terminate();
        drawhere();
    };
    worker.onmessage = () => {  // its first message: it has loaded
        worker.onerror = null;
        try {
            const offscreen = canvas.transferControlToOffscreen();
            worker.postMessage(offscreen, [offscreen]);
        } catch {
            worker.terminate();
            drawhere();
            return;
        }
        painter = worker;
        painter.onmessage = ({ data }) => {
            spare_rects.push(...data.rects);
            if (data.frame) {
                const callbacks = frame_callbacks;
                frame_callbacks = [];
                for (const callback of callbacks) callback();
            }
            if (dirty) later();
        };
        dirty = picture ? [0, 0, 640, 480] : null;
        later();
    };
})();

// What the program did in this task (a picture, a wait for a frame) goes to the painter in one
// message, once the task is done.
function later() {
    if (sending) return;
    sending = true;
    queueMicrotask(send);
}

// Puts what changed of the picture on the canvas, or hands it to the painter (when it has a
// buffer for it) with the wait for a frame.
function send() {
    sending = false;
    if (context) {
        if (dirty) {
            const [left, top, right, bottom] = dirty;
            context.putImageData(picture, 0, 0, left, top, right - left, bottom - top);
            dirty = null;
        }
        return;
    }
    if (!painter) return;  // loading: all of the picture is handed over once it is there
    let buffer = null;
    if (dirty) {
        // Copied out of the program's memory into a buffer the painter handed back (a new one
        // each frame would be fresh memory to fault in and collect).
        buffer = spare_rects.pop() || null;
        if (!buffer && rects_made < pool_size) {
            buffer = newrect();
            ++rects_made;
        }
        if (buffer) {
            const [left, top, right, bottom] = dirty;
            fillrect(buffer, left, top, right - left, bottom - top, picture.data);
            dirty = null;
        }  // else it goes when a buffer comes back
    }
    if (!buffer && !frame_asked) return;
    painter.postMessage({ rect: buffer, frame: frame_asked }, buffer ? [buffer] : []);
    frame_asked = false;
}

// `image` is the whole picture; only the rectangle (x, y, w, h) of it changed.
export function show(image, x, y, w, h) {
    picture = image;
    if (w <= 0) return;
    dirty = dirty ? [Math.min(dirty[0], x), Math.min(dirty[1], y),
                     Math.max(dirty[2], x + w), Math.max(dirty[3], y + h)]
                  : [x, y, x + w, y + h];
    if (context) send();
    else later();
}

// Calls `callback` at the display's next frame. While the painter holds the canvas, it counts
// the frames: the page's thread asks for none, so its document is not drawn again each frame.
// A hidden page's frames are the page's own, which a hidden page does not get: the painter's
// would go on, and the program with them.
export function displayframe(callback) {
    if (!painter || document.hidden) {
        requestAnimationFrame(callback);
        return;
    }
    frame_callbacks.push(callback);
    frame_asked = true;
    later();
}

// The pixel buffers made to hand rectangles to the painter, for the tests.
export function rectsmade() {
    return rects_made;
}

// The picture on the canvas, as RGBA bytes (black before the first).
export function canvaspixels() {
    if (picture) {
        const data = picture.data;
        return new Uint8Array(data.buffer, data.byteOffset, picture_bytes).slice();
    }
    const black = new Uint8Array(picture_bytes);
    for (let i = 3; i < picture_bytes; i += 4) black[i] = 255;
    return black;
}

// A canvas of the page's own holding the picture, for what reads a canvas (a PNG of it).
export function picturecanvas() {
    if (context) return canvas;
    const copy = document.createElement("canvas");
    copy.width = 640;
    copy.height = 480;
    copy.getContext("2d", { alpha: false })
        .putImageData(new ImageData(new Uint8ClampedArray(canvaspixels().buffer), 640, 480), 0, 0);
    return copy;
}

// At a whole multiple of 640x480 in device pixels (every screen pixel the same size) when that
// keeps at least 80 % of the width, else at the exact fit; hard pixel edges either way.
export function fitcanvas() {
    const box = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const exact = Math.min((box.width * ratio) / 640, (box.height * ratio) / 480);
    const whole = Math.floor(exact);
    const scale = whole >= 1 && whole >= 0.8 * exact ? whole : exact;
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(480 * scale) / ratio}px`;
}
// The space changes with the window, and with what shows beside or under the canvas.
new ResizeObserver(fitcanvas).observe(stage);
document.addEventListener("fullscreenchange", fitcanvas);

// A page position as a screen pixel; outside the canvas it lies off the screen.
export function screenpixel(event) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor(((event.clientX - r.left) * 640) / r.width),
            Math.floor(((event.clientY - r.top) * 480) / r.height)];
}

export function cursorvisible(visible) {
    canvas.classList.toggle("nocursor", !visible);
}
