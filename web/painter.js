// The program canvas's own thread. The page hands it the canvas once, then each rectangle of the
// picture that changed, in order, in a buffer that goes back once put on the canvas. The browser
// shows the canvas from here, so the page's thread has no canvas to copy or commit a frame.
"use strict";

let context = null;

onmessage = ({ data }) => {
    if (data instanceof OffscreenCanvas) {
        context = data.getContext("2d", { alpha: false });
        return;
    }
    // The rectangle's x, y, width and height, then its pixels row after row.
    const [x, y, w, h] = new Int32Array(data, 0, 4);
    context.putImageData(new ImageData(new Uint8ClampedArray(data, 16, w * h * 4), w, h), x, y);
    postMessage(data, [data]);  // back to the page, to be filled again
};
