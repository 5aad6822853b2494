// The program canvas's own thread (a module worker). The page hands it the canvas once, then
// each rectangle of the picture that changed, in order, in a buffer that goes back once put on
// the canvas. The browser shows the canvas from here, so the page's thread has no canvas to copy
// or commit a frame.
import { readrect } from "./rect.js";

let context = null;

onmessage = ({ data }) => {
    if (data instanceof OffscreenCanvas) {
        context = data.getContext("2d", { alpha: false });
        return;
    }
    const { x, y, image } = readrect(data);
    context.putImageData(image, x, y);
    postMessage(data, [data]);  // back to the page, to be filled again
};
