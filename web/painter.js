// The program canvas's own thread (a module worker). It says it has loaded; the page then hands
// it the canvas once, and after that each of its messages is { rect, frame }: the rectangle of
// the picture that changed (a buffer, or null), and whether the page waits for the display's
// next frame. A rectangle is put on the canvas at that frame (so the canvas goes to the display
// when the display asks for it, not on its own), or at once when no frame is waited for; its
// buffer then goes back to be filled again, with the frame. One message each way a frame.
//
// The browser shows the canvas from here, and the display's frames are counted here too: the
// page's own thread then asks for none, so its document (which changes nothing while a program
// runs) is neither painted nor composited again at every frame.
import { readrect } from "./rect.js";

let context = null;
let framewanted = false;
const waiting = [];  // rectangles for the next frame, in order
const done = [];     // their buffers, to go back

function put() {
    for (const rect of waiting) {
        const { x, y, image } = readrect(rect);
        context.putImageData(image, x, y);
        done.push(rect);
    }
    waiting.length = 0;
}

function giveback(frame) {
    postMessage({ frame, rects: done }, done);
    done.length = 0;
}

function frame() {
    framewanted = false;
    put();
    giveback(true);
}

onmessage = ({ data }) => {
    if (data instanceof OffscreenCanvas) {
        // Desynchronized: the canvas is not double-buffered on its way to the display, which
        // costs the browser a fifth less a frame in all; the pictures are the same.
        context = data.getContext("2d", { alpha: false, desynchronized: true });
        return;
    }
    if (data.rect) waiting.push(data.rect);
    if (data.frame && !framewanted) {
        framewanted = true;
        requestAnimationFrame(frame);
    } else if (!framewanted) {
        put();
        if (done.length) giveback(false);
    }
};
postMessage("loaded");
