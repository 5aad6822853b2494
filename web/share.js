// Share links: the drawing deflated (raw deflate), then base64url, in the fragment (never sent
// to a server); making one, offering it, and reading one back. A link made in the viewer also
// holds the moment of the picture shown, the frame and its view, and opens the viewer there:
//   #slova=DRAWING                          the drawing, from the start view
//   #slova-view=FRAME:A,B,C,X,Y,Z,T&slova=DRAWING
// A page that knows only the first form takes every fragment that begins "#slova=" as a
// drawing and deletes what it cannot read, so the second form begins otherwise: such a page
// leaves it in the address.
import { memory, pacing, program } from "./program.js";
import { listen, screen } from "./screens.js";
import { bytestostring, current, stringtobytes } from "./storage.js";
import { say } from "./status.js";

const $ = (id) => document.getElementById(id);
export const share_prefix = "#slova=";
export const view_prefix = "#slova-view=";
const drawing_key = "&slova=";
const text_room = 255;  // bytes the program takes in webpagetext(), besides the 0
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

// The link of the drawing in `bytes`, with the moment `moment` ("FRAME:VIEW") when it is given.
export async function sharelink(bytes, moment = "") {
    const packed = await throughstream(bytes, new CompressionStream("deflate-raw"));
    const drawing = base64url(packed);
    return location.origin + location.pathname +
        (moment ? view_prefix + moment + drawing_key + drawing : share_prefix + drawing);
}

// Whether the fragment `hash` is a share link, of either form.
export function islink(hash) {
    return hash.startsWith(share_prefix) || hash.startsWith(view_prefix);
}

// ---- the moment shown, and the moment the next viewer starts from ----

function programtext(at) {
    const bytes = memory();
    let end = at;
    while (bytes[end] !== 0) ++end;
    return bytestostring(bytes.subarray(at, end));
}

// The moment of the picture the viewer shows, "FRAME:VIEW"; "" when no viewer shows a frame.
export function shownmoment() {
    if (screen.program !== "viewer" || !screen.running) return "";
    return programtext(program()._webmoment());
}

// What the status line adds to a saved picture of the viewer: " (frame N, view V)", the moment
// render --first N --view V makes the picture again from; "" when there is none.
export function momentnote() {
    const moment = shownmoment();
    if (!moment) return "";
    const colon = moment.indexOf(":");
    return ` (frame ${moment.slice(0, colon)}, view ${moment.slice(colon + 1)})`;
}

// Puts `text` where the program reads the page's texts; false when it has no room for it.
export function totext(text) {
    const bytes = new TextEncoder().encode(text);
    if (bytes.length > text_room) return false;
    const at = program()._webpagetext();
    memory().set(bytes, at);
    memory()[at + bytes.length] = 0;
    return true;
}

let opening_at = null;  // the moment the viewer about to open starts from; null for none
let refusal = "";       // why the link's moment was refused, said once the viewer opens

// The next viewer chosen starts from `moment` ("FRAME:VIEW"), or from the start view when it is
// "" or refused; a refusal is told when that viewer opens, since opening clears the status line.
export function startat(moment) {
    opening_at = moment || null;
    refusal = "";
    let problem = "";
    if (!totext(moment)) problem = "it is longer than any a viewer makes";
    else problem = programtext(program()._webstartat());
    if (problem) {
        totext("");
        program()._webstartat();
        opening_at = null;
        refusal = `This link's view cannot be used (${problem}): the drawing opens at the start ` +
            "view.";
    }
}

// The viewer a link opened: the refusal of its moment is told, and with less motion asked for
// it holds the link's picture, the first it draws after the screen's first clear.
listen("open", () => {
    if (opening_at !== null && screen.paused) pacing.skipto = 1;
    if (refusal) say(refusal);
    opening_at = null;
    refusal = "";
});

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

// The drawing of a link's fragment `hash` and the moment it holds ("" for none, or what the
// link holds there, checked only when it is used); null, having said why, when it holds no
// drawing that can be opened.
export async function readlink(hash) {
    let text = hash.slice(share_prefix.length), moment = "";
    if (hash.startsWith(view_prefix)) {
        const rest = hash.slice(view_prefix.length), at = rest.indexOf(drawing_key);
        if (at < 0) {
            say("This link is damaged: it holds no drawing.");
            return null;
        }
        text = rest.slice(at + drawing_key.length);
        moment = rest.slice(0, at);
        try {
            moment = decodeURIComponent(moment);
        } catch (error) { /* left as it is: refused when it is used */ }
        // An empty moment is a malformed one, never the start view in silence.
        if (!moment) moment = ":";
    }
    let bytes;
    try {
        bytes = await inflate(frombase64url(text));
    } catch (error) {
        say("This link is damaged: it holds no drawing.");
        return null;
    }
    if (bytes === null) {
        say(`This link's drawing is larger than ${inflate_limit} bytes: it was not opened.`);
        return null;
    }
    return { bytes, moment };
}

// The link goes in a read-only field with Copy beside it (the status line only says that it was
// copied: a screen reader would otherwise read thousands of characters aloud), and to the
// system's share sheet where the browser has one.
export async function share() {
    const bytes = current();
    if (bytes === null) return say("Nothing to share yet: draw something first.");
    // The picture on the canvas now: the keystrokes still waiting have not changed it.
    const link = await sharelink(bytes, shownmoment());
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
