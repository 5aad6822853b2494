// How the page hands the painter a rectangle of the picture: one buffer, its header first (the
// rectangle's x, y, width and height as 32-bit integers), then its pixels row after row, RGBA.
// The page and the painter both read and write it through these functions only.

export const header_bytes = 16;
const row_bytes = 640 * 4;

// A buffer with room for a whole 640x480 picture after the header.
export function newrect() {
    return new ArrayBuffer(header_bytes + 640 * 480 * 4);
}

// Writes the rectangle (x, y, w, h) of the whole picture `picture` (640x480 RGBA bytes) into
// `buffer`.
export function fillrect(buffer, x, y, w, h, picture) {
    new Int32Array(buffer, 0, 4).set([x, y, w, h]);
    const out = new Uint8Array(buffer, header_bytes, w * h * 4);
    if (w === 640) {
        out.set(picture.subarray(y * row_bytes, (y + h) * row_bytes));
        return;
    }
    for (let row = 0; row < h; ++row) {
        const from = (y + row) * row_bytes + x * 4;
        out.set(picture.subarray(from, from + w * 4), row * w * 4);
    }
}

// The rectangle in `buffer`: its place, and its pixels as an ImageData.
export function readrect(buffer) {
    const [x, y, w, h] = new Int32Array(buffer, 0, 4);
    const pixels = new Uint8ClampedArray(buffer, header_bytes, w * h * 4);
    return { x, y, image: new ImageData(pixels, w, h) };
}
