// Drawings that come in: share links, opened and dropped files, the sample. Their bytes replace
// the drawing, under the editor's lock, only when the loader finds strokes in them; the viewer
// then starts on them. A link opened while this tab runs a program, or is starting one, waits
// for its end: no link is ever dropped.
import { action } from "./constants.js";
import { exclusive, intab } from "./lock.js";
import { records } from "./program.js";
import { busy, choose, listen, screen } from "./screens.js";
import { readlink, share_prefix } from "./share.js";
import { say } from "./status.js";
import { replace } from "./storage.js";

const waiting_links = [];  // fragments opened while a program ran, in the order they came

// `bytes` replace the drawing and the viewer starts on them; `empty` is what is said when they
// hold no strokes. Resolves once done, or once the viewer is chosen.
async function take(bytes, empty) {
    if (await records(bytes) === 0) return say(empty);
    await exclusive(() => {
        if (replace(bytes)) choose(action.view);
    });
}

// Runs `act` as this tab's next action unless it runs a program or is starting one: a second
// click while the first starts the program is ignored.
function unlessbusy(act) {
    return intab(async () => {
        if (!busy()) await act();
    });
}

// A file's bytes, from Open or a drop.
export function openfile(file) {
    return unlessbusy(async () => {
        let bytes;
        try {
            bytes = new Uint8Array(await file.arrayBuffer());
        } catch (error) {
            return say(`cannot open ${file.name}: it could not be read`);
        }
        await take(bytes, `${file.name} holds no strokes.`);
    });
}

// The sample drawing, from the page's own files.
export function opensample() {
    return unlessbusy(async () => {
        const response = await fetch("sample.dat");
        if (!response.ok)
            return say(`The sample cannot be loaded: ${response.status} ${response.statusText}`);
        await take(new Uint8Array(await response.arrayBuffer()), "sample.dat holds no strokes.");
    });
}

function linkwaits() {
    say(screen.program === "editor"
        ? "The link's drawing opens when the editor and the viewer after it end."
        : "The link's drawing opens when the viewer ends.");
}

// A share link's fragment, once this tab's earlier actions are done: opened, or kept for the
// end of the program this tab runs or starts.
function takelink(text) {
    return intab(async () => {
        if (busy()) {
            waiting_links.push(text);
            return linkwaits();
        }
        const bytes = await readlink(text);
        if (bytes !== null) await take(bytes, "This link holds no drawing.");
    });
}

// A share link in the address (`event` is the change of address that brought it, whose own
// address is read: a second link may already be in the address): the fragment leaves the
// address at once, whatever it holds, so a reload does not open it again.
export function openlink(event) {
    const hash = event && event.newURL ? new URL(event.newURL).hash : location.hash;
    if (!hash.startsWith(share_prefix)) return;
    const text = hash.slice(share_prefix.length);
    if (location.hash === hash) history.replaceState(null, "", location.pathname + location.search);
    if (busy()) {
        waiting_links.push(text);
        return linkwaits();
    }
    return takelink(text);
}

// The viewer ended: the first link that waited opens.
listen("viewerend", () => {
    if (waiting_links.length > 0) takelink(waiting_links.shift());
});
