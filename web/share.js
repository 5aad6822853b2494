// Share links: the drawing deflated (raw deflate), then base64url, in the fragment (never sent
// to a server); making one, offering it, and reading one back.
import { bytestostring, current, stringtobytes } from "./storage.js";
import { say } from "./status.js";

const $ = (id) => document.getElementById(id);
export const share_prefix = "#slova=";
const link_limit = 16000;  // characters; longer links are refused and Download offered
const inflate_limit = 8 * 1024 * 1024;  // bytes a link may inflate to
const inflate_piece = 256;  // link bytes fed to the inflater at a time: at most ~256 KiB out

export const shared = { lastlink: null };  // the last link offered, for the tests

async function throughstream(bytes, stream) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
    return new Uint8Array(await out.arrayBuffer());
}

function base64url(bytes) {
    return btoa(bytestostring(bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function frombase64url(text) {
    return stringtobytes(atob(text.replace(/-/g, "+").replace(/_/g, "/")));
}

export async function sharelink(bytes) {
    const packed = await throughstream(bytes, new CompressionStream("deflate-raw"));
    return location.origin + location.pathname + share_prefix + base64url(packed);
}

// Raw deflate inflated a piece at a time, so a link that inflates past the limit is refused
// without the rest being inflated. Null when it does; throws when the bytes are no deflate.
async function inflate(packed) {
    const inflater = new DecompressionStream("deflate-raw");
    const writer = inflater.writable.getWriter(), reader = inflater.readable.getReader();
    const parts = [];
    let size = 0, over = false;
    const reading = (async () => {
        for (;;) {
            const { done, value } = await reader.read();
            if (done) return;
            size += value.length;
            if (size > inflate_limit) {
                over = true;
                return reader.cancel().catch(() => {});
            }
            parts.push(value);
        }
    })();
    const writing = (async () => {
        for (let i = 0; i < packed.length && !over; i += inflate_piece)
            await writer.write(packed.subarray(i, i + inflate_piece));
        if (!over) await writer.close();
    })();
    await Promise.all([reading, writing.catch((error) => { if (!over) throw error; })]);
    if (over) return null;
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) bytes.set(part, at), at += part.length;
    return bytes;
}

// The drawing of a link's fragment (what follows the prefix); null, having said why, when it
// holds none that can be opened.
export async function readlink(text) {
    let bytes;
    try {
        bytes = await inflate(frombase64url(text));
    } catch (error) {
        say("This link is damaged: it holds no drawing.");
        return null;
    }
    if (bytes === null)
        say(`This link's drawing is larger than ${inflate_limit} bytes: it was not opened.`);
    return bytes;
}

// The link goes in a read-only field with Copy beside it (the status line only says that it was
// copied: a screen reader would otherwise read thousands of characters aloud), and to the
// system's share sheet where the browser has one.
export async function share() {
    const bytes = current();
    if (bytes === null) return say("Nothing to share yet: draw something first.");
    const link = await sharelink(bytes);
    if (link.length > link_limit) {
        shared.lastlink = null;
        $("sharebox").hidden = true;
        return say(`This drawing makes a link of ${link.length} characters, more than ` +
            `${link_limit}: use Download slova.dat to pass it on instead.`);
    }
    shared.lastlink = link;
    $("link").value = link;
    $("sharebox").hidden = false;
    if (navigator.share) {
        try {
            await navigator.share({ title: "A drawing in slova", url: link });
            return;
        } catch (error) { /* dismissed, or refused: the field and Copy remain */ }
    }
    await copylink();
}

async function copylink() {
    const link = $("link").value;
    let copied = false;
    try {
        await navigator.clipboard.writeText(link);
        copied = true;
    } catch (error) {
        // Without the asynchronous clipboard the selection is copied.
        $("link").select();
        copied = document.execCommand("copy");
    }
    say(copied ? `Link copied (${link.length} characters)`
        : `The link (${link.length} characters) is in the field: select it and copy it.`);
}
$("copy").addEventListener("click", copylink);
$("link").addEventListener("focus", () => $("link").select());
