// The program canvas's own thread (a module worker). It says it has loaded; the page then hands
// it the canvas once, and after that each of its messages is { rect, frame }: the rectangle of
// the picture that changed (a buffer, or null), and whether the page waits for the display's
// next frame. The rectangle is put on the canvas and its buffer goes back to be filled again:
// with the next frame when one is waited for, else at once. One message each way a frame.
//
// The browser shows the canvas from here, and the display's frames are counted here too: the
// page's own thread then asks for no frame of its own, so its document (which changes nothing
// while a program runs) is neither painted nor composited again at every frame.
import { readrect } from "./rect.js";

let context = null;
let framewanted = false;
const done = [];  // buffers put on the canvas, to go back with the next frame

function frame() {
    framewanted = false;
    postMessage({ frame: true, rects: done }, done);
    done.length = 0;
}

onmessage = ({ data }) => {
    if (data instanceof OffscreenCanvas) {
        context = data.getContext("2d", { alpha: false });
        return;
    }
    if (data.rect) {
        const { x, y, image } = readrect(data.rect);
        context.putImageData(image, x, y);
        done.push(data.rect);
    }
    if (data.frame && !framewanted) {
        framewanted = true;
        requestAnimationFrame(frame);
    } else if (!framewanted && done.length) {
        postMessage({ frame: false, rects: done }, done);
        done.length = 0;
    }
};
postMessage("loaded");
