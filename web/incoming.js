// Drawings that come in: share links, opened and dropped files, zips of drawings, the sample.
// Bytes in which the loader finds strokes become an entry of the list (or choose the entry that
// holds the same bytes), and the viewer starts on them: an entry replaces nothing, so another
// tab's editor does not stand in the way (and two tabs adding at once keep both); the sample is
// viewed without becoming an entry. A link or file that comes while this tab runs a program, or
// is starting one, waits for its end: none is ever dropped.
import { action } from "./constants.js";
import { intab } from "./lock.js";
import { records } from "./program.js";
import { busy, choose, listen, screen } from "./screens.js";
import { islink, readlink, startat } from "./share.js";
import { say } from "./status.js";
import { add, drawings } from "./storage.js";
import { iszip, readzip } from "./zip.js";

const waiting = [];  // links' fragments and files that came while a program ran, in order

// `bytes` become the chosen entry (from `origin`) and the viewer starts on them, from the moment
// `moment` when one is given ("FRAME:VIEW"); `empty` is what is said when they hold no strokes.
// Resolves once done, or once the viewer is chosen.
async function take(bytes, empty, origin, moment = "") {
    if (await records(bytes) === 0) return say(empty);
    await add(bytes, origin);
    startat(moment);
    if (!choose(action.view)) startat("");
}

// Runs `act` as this tab's next action unless it runs a program or is starting one: a second
// click while the first starts the program is ignored.
function unlessbusy(act) {
    return intab(async () => {
        if (!busy()) await act();
    });
}

// The drawings of a zip that hold strokes, each an entry; the start screen stays.
async function takezip(bytes, file) {
    let files;
    try {
        files = await readzip(bytes);
    } catch (error) {
        return say(`cannot open ${file}: ${error.message}`);
    }
    const drawn = [];
    for (const inner of files)
        if (await records(inner.bytes) > 0) drawn.push(inner);
    if (drawn.length === 0) return say(`${file} holds no drawings.`);
    const before = drawings.entries.length;
    for (const inner of drawn.reverse()) await add(inner.bytes, inner.name);
    const added = drawings.entries.length - before;
    say(`${file}: ${added} ${added === 1 ? "drawing" : "drawings"} added` +
        (added < drawn.length ? `, ${drawn.length - added} already in the list.` : "."));
}

async function readfile(file) {
    let bytes;
    try {
        bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
        return say(`cannot open ${file.name}: it could not be read`);
    }
    if (iszip(bytes)) return takezip(bytes, file.name);
    await take(bytes, `${file.name} holds no strokes.`, file.name);
}

function waits(what) {
    say(screen.program === "editor"
        ? `The ${what} opens when the editor and the viewer after it end.`
        : `The ${what} opens when the viewer ends.`);
}

// A file's bytes, from Open or a drop: opened at once, or kept for the end of the program this
// tab runs or starts.
export function openfile(file) {
    if (busy()) {
        waiting.push({ file });
        return waits(`file ${file.name}`);
    }
    return unlessbusy(() => readfile(file));
}

// The sample drawing, from the page's own files: viewed, and no entry made of it.
export function opensample() {
    return unlessbusy(async () => {
        let response;
        try {
            response = await fetch("sample.dat");
        } catch (error) {
            return say("The sample cannot be loaded: the page is offline and has not kept it.");
        }
        if (!response.ok)
            return say(`The sample cannot be loaded: ${response.status} ${response.statusText}`);
        drawings.viewing = new Uint8Array(await response.arrayBuffer());
        if (!choose(action.view)) drawings.viewing = null;
    });
}

// A share link's fragment, once this tab's earlier actions are done: opened, or kept for the
// end of the program this tab runs or starts.
function takelink(text) {
    return intab(async () => {
        if (busy()) {
            waiting.push({ text });
            return waits("link's drawing");
        }
        const link = await readlink(text);
        if (link !== null) await take(link.bytes, "This link holds no drawing.", "link", link.moment);
    });
}

// A share link in the address (`event` is the change of address that brought it, whose own
// address is read: a second link may already be in the address): the fragment leaves the
// address at once, whatever it holds, so a reload does not open it again.
export function openlink(event) {
    const hash = event && event.newURL ? new URL(event.newURL).hash : location.hash;
    if (!islink(hash)) return;
    const text = hash;
    if (location.hash === hash) history.replaceState(null, "", location.pathname + location.search);
    if (busy()) {
        waiting.push({ text });
        return waits("link's drawing");
    }
    return takelink(text);
}

// The viewer ended (or the editor, with nothing drawn): the sample leaves the screen, and the
// first link or file that waited opens.
listen("viewerend", () => {
    drawings.viewing = null;
    if (waiting.length === 0) return;
    const next = waiting.shift();
    if (next.text !== undefined) takelink(next.text);
    else intab(() => readfile(next.file));
});
