// Zip archives of drawings: written with every file stored as it is (no compression: the
// drawings are small and the archive is read back byte for byte), and read back, stored or
// deflated. The local header, the central directory and its end are the format's own
// little-endian records; CRC-32 is the format's (the polynomial 0xEDB88320, reflected).

const crc_table = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    return table;
})();

export function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = crc_table[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
}

// MS-DOS time and date, as the local time `when` (ms since 1970) reads; 1980 is the earliest.
function dostime(when) {
    const d = new Date(when);
    const year = Math.max(1980, d.getFullYear());
    return {
        time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
        date: ((year - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
}

const local_signature = 0x04034b50;
const central_signature = 0x02014b50;
const end_signature = 0x06054b50;
const utf8_flag = 0x0800;  // names are UTF-8

// `files`: [{ name, bytes, when }]; the archive's bytes.
export function writezip(files) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    for (const file of files) {
        const name = encoder.encode(file.name);
        const crc = crc32(file.bytes);
        const { time, date } = dostime(file.when);
        const local = new DataView(new ArrayBuffer(30));
        local.setUint32(0, local_signature, true);
        local.setUint16(4, 20, true);            // version needed: 2.0
        local.setUint16(6, utf8_flag, true);
        local.setUint16(8, 0, true);             // stored
        local.setUint16(10, time, true);
        local.setUint16(12, date, true);
        local.setUint32(14, crc, true);
        local.setUint32(18, file.bytes.length, true);
        local.setUint32(22, file.bytes.length, true);
        local.setUint16(26, name.length, true);
        local.setUint16(28, 0, true);
        parts.push(new Uint8Array(local.buffer), name, file.bytes);
        const entry = new DataView(new ArrayBuffer(46));
        entry.setUint32(0, central_signature, true);
        entry.setUint16(4, 20, true);            // made by: 2.0
        entry.setUint16(6, 20, true);
        entry.setUint16(8, utf8_flag, true);
        entry.setUint16(10, 0, true);
        entry.setUint16(12, time, true);
        entry.setUint16(14, date, true);
        entry.setUint32(16, crc, true);
        entry.setUint32(20, file.bytes.length, true);
        entry.setUint32(24, file.bytes.length, true);
        entry.setUint16(28, name.length, true);
        entry.setUint32(42, offset, true);
        central.push(new Uint8Array(entry.buffer), name);
        offset += 30 + name.length + file.bytes.length;
    }
    const central_size = central.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, end_signature, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, central_size, true);
    end.setUint32(16, offset, true);
    const all = [...parts, ...central, new Uint8Array(end.buffer)];
    const bytes = new Uint8Array(offset + central_size + 22);
    let at = 0;
    for (const part of all) bytes.set(part, at), at += part.length;
    return bytes;
}

export function iszip(bytes) {
    return bytes.length >= 22 && bytes[0] === 0x50 && bytes[1] === 0x4b &&
        ((bytes[2] === 3 && bytes[3] === 4) || (bytes[2] === 5 && bytes[3] === 6));
}

async function inflate(bytes, size) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    const out = new Uint8Array(await new Response(stream).arrayBuffer());
    if (out.length !== size) throw new Error("a file's size is not the one its header gives");
    return out;
}

// The files of an archive, from its central directory: [{ name, bytes }], folders left out.
// Throws, with the reason, when the archive is damaged or a file is neither stored nor
// deflated.
export async function readzip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); --i) {
        if (view.getUint32(i, true) === end_signature) {
            end = i;
            break;
        }
    }
    if (end < 0) throw new Error("it has no central directory");
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const decoder = new TextDecoder();
    const files = [];
    for (let n = 0; n < count; ++n) {
        if (at + 46 > bytes.length || view.getUint32(at, true) !== central_signature)
            throw new Error("its central directory is damaged");
        const method = view.getUint16(at + 10, true);
        const crc = view.getUint32(at + 16, true);
        const packed = view.getUint32(at + 20, true);
        const size = view.getUint32(at + 24, true);
        const name_length = view.getUint16(at + 28, true);
        const extra = view.getUint16(at + 30, true), comment = view.getUint16(at + 32, true);
        const local = view.getUint32(at + 42, true);
        const name = decoder.decode(bytes.subarray(at + 46, at + 46 + name_length));
        at += 46 + name_length + extra + comment;
        if (name.endsWith("/")) continue;
        if (local + 30 > bytes.length || view.getUint32(local, true) !== local_signature)
            throw new Error(`${name} is damaged`);
        const start = local + 30 + view.getUint16(local + 26, true) +
            view.getUint16(local + 28, true);
        if (start + packed > bytes.length) throw new Error(`${name} is cut short`);
        const data = bytes.subarray(start, start + packed);
        let content;
        if (method === 0) content = data.slice();
        else if (method === 8) content = await inflate(data, size);
        else throw new Error(`${name} is packed in a way the page cannot read`);
        if (crc32(content) !== crc) throw new Error(`${name} is damaged (its CRC differs)`);
        files.push({ name: name.slice(name.lastIndexOf("/") + 1), bytes: content });
    }
    return files;
}
