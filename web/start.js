// The start screen: the stored drawing's still and size, and the choices: Draw, View, Open…,
// Sample, Download slova.dat, Share link, Bring back the previous drawing, and a file dropped
// anywhere on the page. A double click acts as one click.
import { drawstill } from "./animation.js";
import { action } from "./constants.js";
import { offer } from "./download.js";
import { openfile, opensample } from "./incoming.js";
import { exclusive, holdfordrawing, intab } from "./lock.js";
import { busy, choose, listen, screen } from "./screens.js";
import { share } from "./share.js";
import { say } from "./status.js";
import { current, downloaded, hasbackup, have, swapbackup, whenchanged } from "./storage.js";

const $ = (id) => document.getElementById(id);

export function refreshbuttons() {
    const stored = have();
    $("view").disabled = !stored;
    $("download").disabled = !stored;
    $("share").disabled = !stored;
    $("restore").disabled = !hasbackup();
}

// The still of the stored drawing and its size.
export function showstored() {
    const bytes = current();
    const still = $("stored-still");
    $("stored-size").textContent = bytes === null ? "Nothing is stored yet."
        : `The stored drawing: ${bytes.length.toLocaleString("en")} bytes.`;
    still.hidden = bytes === null;
    if (!still.hidden) drawstill(bytes, still);
}

listen("start", () => {
    refreshbuttons();
    showstored();
});
whenchanged(() => {
    if (!screen.running) refreshbuttons();
});

// The second click of a double click (`detail` counts the clicks in a row) does nothing.
function once(act) {
    return (event) => {
        if (event.detail <= 1) act(event);
    };
}

// Draw holds the editor's lock until the editor ends.
$("draw").addEventListener("click", once(() => intab(async () => {
    if (!busy()) await holdfordrawing(() => choose(action.draw));
})));
$("view").addEventListener("click", once(() => choose(action.view)));
$("open").addEventListener("click", once(() => $("open-file").click()));
$("sample").addEventListener("click", once(opensample));

export function download() {
    const bytes = current();
    if (bytes === null) return;
    offer(new Blob([bytes], { type: "application/octet-stream" }), "slova.dat");
    downloaded();
}
$("download").addEventListener("click", download);
$("share").addEventListener("click", share);
$("restore").addEventListener("click", once(() => intab(async () => {
    if (busy()) return;
    await exclusive(() => {
        if (swapbackup())
            say("The previous drawing is back; the one it replaced is now the backup.");
        refreshbuttons();
    });
    showstored();
})));

$("open-file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) openfile(file);
    event.target.value = "";
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!screen.running && file) openfile(file);
});
