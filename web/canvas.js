// The program's canvas: the pictures the program shows put on it, 4:3 filling the space it has,
// and what is read back from it (its pixels, a PNG). Where the browser can, the canvas is drawn
// from a thread of its own (painter.js): the page's thread then only hands over each changed
// rectangle. Elsewhere it is drawn here.
import { fillrect, newrect } from "./rect.js";

export const canvas = document.getElementById("canvas");
const stage = document.getElementById("stage");
const picture_bytes = 640 * 480 * 4;

const painter = (() => {
    if (!canvas.transferControlToOffscreen || typeof Worker === "undefined") return null;
    try {
        const worker = new Worker("painter.js", { type: "module" });
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage(offscreen, [offscreen]);
        return worker;
    } catch {
        return null;
    }
})();
const context = painter ? null : canvas.getContext("2d", { alpha: false });
const spare_rects = [];  // buffers the painter is done with
if (painter) painter.onmessage = ({ data }) => spare_rects.push(data);
let picture = null;  // the whole picture last shown (ImageData over the program's memory)

// `image` is the whole picture; only the rectangle (x, y, w, h) of it changed, whose pixels
// `rect` holds row after row (a view of the program's memory).
export function show(image, x, y, w, h, rect) {
    picture = image;
    if (w > 0 && painter) {
        // Copied out of the program's memory into a buffer the painter handed back (a new one
        // each frame would be fresh memory to fault in and collect).
        const buffer = spare_rects.pop() || newrect();
        fillrect(buffer, x, y, w, h, rect);
        painter.postMessage(buffer, [buffer]);
    } else if (w > 0) {
        context.putImageData(image, 0, 0, x, y, w, h);
    }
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
    if (!painter) return canvas;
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
