// How the page hands the painter a rectangle of the picture: one buffer, its header first (the
// rectangle's x, y, width and height as 32-bit integers), then its pixels row after row, RGBA.
// The page and the painter both read and write it through these functions only.

export const header_bytes = 16;

// A buffer with room for a whole 640x480 picture after the header.
export function newrect() {
    return new ArrayBuffer(header_bytes + 640 * 480 * 4);
}

// Writes the rectangle (x, y, w, h) and its pixels (RGBA bytes) into `buffer`.
export function fillrect(buffer, x, y, w, h, pixels) {
    new Int32Array(buffer, 0, 4).set([x, y, w, h]);
    new Uint8Array(buffer, header_bytes, pixels.length).set(pixels);
}

// The rectangle in `buffer`: its place, and its pixels as an ImageData.
export function readrect(buffer) {
    const [x, y, w, h] = new Int32Array(buffer, 0, 4);
    const pixels = new Uint8ClampedArray(buffer, header_bytes, w * h * 4);
    return { x, y, image: new ImageData(pixels, w, h) };
}
