// The start screen: the chosen drawing's still and size, the list of every drawing kept (newest
// first, each with its still, name, when, where it came from and size), and the choices: Draw,
// View, Open…, Sample, Download slova.dat, Share link, Rename, Delete (undone until the next
// action), Download all, and a file dropped anywhere on the page. A double click acts as one
// click.
import { drawstill } from "./animation.js";
import { action } from "./constants.js";
import { offer } from "./download.js";
import { openfile, opensample } from "./incoming.js";
import { holdfordrawing, intab } from "./lock.js";
import { busy, choose, listen, screen } from "./screens.js";
import { share } from "./share.js";
import { say } from "./status.js";
import * as storage from "./storage.js";
import { writezip } from "./zip.js";

const $ = (id) => document.getElementById(id);
const { drawings } = storage;

export function refreshbuttons() {
    const some = storage.have();
    const chosen = drawings.chosen !== null;
    $("view").disabled = !some;
    $("download").disabled = !some;
    $("share").disabled = !some;
    $("rename").disabled = !chosen;
    $("delete").disabled = !chosen;
    $("download-all").disabled = drawings.entries.length === 0;
    $("undo-delete").hidden = !storage.candelete();
}

function kb(bytes) {
    return bytes < 1024 ? `${bytes} bytes` : `${Math.round(bytes / 1024).toLocaleString("en")} KB`;
}

// ---- the stills: made once for an entry, on the start screen, and kept with it ----

const still_urls = new Map();  // entry -> an object URL of its still
let making = false;

function stillurl(entry) {
    let url = still_urls.get(entry);
    if (url && url.blob === entry.still) return url.href;
    if (url) URL.revokeObjectURL(url.href);
    url = { blob: entry.still, href: URL.createObjectURL(entry.still) };
    still_urls.set(entry, url);
    return url.href;
}

function topng(canvas) {
    return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}

// The stills not made yet, one at a time between the page's own work, while the start screen is
// shown (the program draws them, and it is free only there).
async function makestills() {
    if (making) return;
    making = true;
    try {
        for (;;) {
            const entry = drawings.entries.find((other) => other.still === null && !other.nostill);
            if (!entry || screen.shown !== "start" || busy()) break;
            const canvas = document.createElement("canvas");
            try {
                await drawstill(entry.bytes, canvas);
            } catch (error) {
                entry.nostill = true;  // the program cannot read it: it has no still
                continue;
            }
            const blob = await topng(canvas);
            if (blob === null) {
                entry.nostill = true;
                continue;
            }
            await storage.keepstill(entry, blob);
            showlist();
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
    } finally {
        making = false;
    }
}

// ---- the chosen drawing and the list ----

// The chosen drawing's still and size.
export function showstored() {
    const bytes = storage.current();
    const still = $("stored-still");
    $("stored-size").textContent = bytes === null ? "Nothing is stored yet."
        : `The stored drawing: ${bytes.length.toLocaleString("en")} bytes.`;
    still.hidden = bytes === null;
    if (!still.hidden) drawstill(bytes, still).catch(() => { still.hidden = true; });
}

const when_format = { dateStyle: "medium", timeStyle: "short" };

function origintext(entry) {
    if (entry.origin === "drawn") return "drawn here";
    if (entry.origin === "link") return "from a link";
    return `from ${entry.origin}`;
}

// What an entry's item shows; the item is made again only when this changes.
function itemkey(entry) {
    return [entry.name, entry.when, entry.origin, entry.bytes.length, entry.kept,
        entry === drawings.chosen].join("\n");
}

const items = new Map();  // entry -> { key, element }

function entryitem(entry) {
    const key = itemkey(entry);
    const known = items.get(entry);
    if (known && known.key === key && known.still === entry.still) return known.element;
    // A changed entry keeps its item and button, filled anew: a press on it while its still
    // arrives is still its click.
    const item = known ? known.element : document.createElement("li");
    const button = known ? item.firstElementChild : document.createElement("button");
    button.replaceChildren();
    button.type = "button";
    button.className = "entry";
    button.dataset.id = entry.id;
    button.setAttribute("aria-pressed", String(entry === drawings.chosen));
    if (entry.still) {
        const img = document.createElement("img");
        img.src = stillurl(entry);
        img.alt = "";
        img.width = 96;
        img.height = 72;
        img.loading = "lazy";
        img.decoding = "async";
        button.append(img);
    } else {
        const blank = document.createElement("span");
        blank.className = "nostill";
        button.append(blank);
    }
    const text = document.createElement("span");
    const name = document.createElement("strong");
    name.textContent = entry.name;
    const details = document.createElement("small");
    details.textContent = `${new Date(entry.when).toLocaleString("en-GB", when_format)}, ` +
        `${origintext(entry)}, ${kb(entry.bytes.length)}` +
        (entry.kept ? "" : ", not kept in this browser");
    text.append(name, details);
    button.append(text);
    if (!known) item.append(button);
    items.set(entry, { key, still: entry.still, element: item });
    return item;
}

const first_items = 40;   // items shown at once: a screenful and more
const item_piece = 100;   // the rest a piece at a time, each piece a task of its own
let showing = 0;          // counts the showings: a later one stops an earlier one's pieces

export function showlist() {
    const started = performance.now();
    const list = $("drawings");
    const generation = ++showing;
    const entries = drawings.entries.slice();
    for (const entry of items.keys())
        if (!entries.includes(entry)) items.delete(entry);
    list.replaceChildren(...entries.slice(0, first_items).map(entryitem));
    const more = (from) => {
        if (generation !== showing || from >= entries.length) return;
        list.append(...entries.slice(from, from + item_piece).map(entryitem));
        setTimeout(() => more(from + item_piece), 0);
    };
    if (entries.length > first_items) setTimeout(() => more(first_items), 0);
    const count = entries.length;
    $("storage-used").textContent = !drawings.usable
        ? `${count} ${count === 1 ? "drawing" : "drawings"} in this tab only.`
        : `${count} ${count === 1 ? "drawing" : "drawings"}, ${kb(storage.used())} of this ` +
          "browser's storage.";
    performance.measure("slova: the list shown", { start: started });
}

function refresh() {
    refreshbuttons();
    showstored();
    showlist();
    // A still that cannot be made leaves its entry without one: nothing else is lost.
    makestills().catch(() => {});
}

listen("start", refresh);
storage.whenchanged(() => {
    if (!screen.running) refresh();
});

// ---- the choices ----

// The second click of a double click (`detail` counts the clicks in a row) does nothing.
function once(act) {
    return (event) => {
        if (event.detail <= 1) act(event);
    };
}

// A delete can be undone until the next action: any other click on the start screen, or a
// program starting.
$("start").addEventListener("click", (event) => {
    const target = event.target.closest("button");
    if (target && target.id !== "undo-delete" && storage.candelete()) {
        storage.forgetdelete();
        refreshbuttons();
    }
}, true);
listen("open", () => storage.forgetdelete());

$("drawings").addEventListener("click", (event) => {
    const button = event.target.closest("button.entry");
    if (!button || busy()) return;
    const entry = storage.find(button.dataset.id);
    if (entry) storage.choose(entry);
});

// Draw holds the editor's lock until the editor ends.
$("draw").addEventListener("click", once(() => intab(async () => {
    if (!busy()) await holdfordrawing(() => choose(action.draw));
})));
$("view").addEventListener("click", once(() => {
    if (storage.have()) choose(action.view);
}));
$("open").addEventListener("click", once(() => $("open-file").click()));
$("sample").addEventListener("click", once(opensample));

export function download() {
    const bytes = storage.current();
    if (bytes === null || bytes.length === 0)
        return say("There is no drawing to download yet.");
    offer(new Blob([bytes], { type: "application/octet-stream" }), "slova.dat");
    storage.downloaded();
}
$("download").addEventListener("click", download);
// A share that fails (no compression in this browser) says why.
export function sharechosen() {
    if (!storage.have()) return say("There is no drawing to share yet.");
    share().catch((error) => say(`The link could not be made: ${error.message}`));
}
$("share").addEventListener("click", sharechosen);

$("rename").addEventListener("click", () => {
    if (drawings.chosen === null) return;
    $("rename-name").value = drawings.chosen.name;
    $("rename-form").hidden = false;
    $("rename-name").focus();
});
$("rename-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const name = $("rename-name").value.trim();
    $("rename-form").hidden = true;
    if (drawings.chosen !== null && name !== "") storage.rename(drawings.chosen, name);
    $("rename").focus();
});
function cancelrename() {
    $("rename-form").hidden = true;
    $("rename").focus();
}
$("rename-cancel").addEventListener("click", cancelrename);
$("rename-name").addEventListener("keydown", (event) => {
    if (event.key === "Escape") cancelrename();
});

$("delete").addEventListener("click", once(async () => {
    const entry = drawings.chosen;
    if (entry === null || busy()) return;
    await storage.remove(entry);
    say(`Deleted “${entry.name}”. Undo delete brings it back.`);
    refreshbuttons();
    $("undo-delete").focus();
}));
$("undo-delete").addEventListener("click", once(async () => {
    await storage.undodelete();
    say("The drawing is back.");
    refreshbuttons();
    $("delete").focus();  // the button that had the focus is gone
}));

// Every drawing in one zip, each under its name (made unique) with .dat.
$("download-all").addEventListener("click", once(() => {
    if (drawings.entries.length === 0) return;
    const seen = new Set();
    const files = drawings.entries.map((entry) => {
        const base = entry.name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, "_").replace(/\.dat$/i, "") ||
            "drawing";
        let name = `${base}.dat`;
        for (let n = 2; seen.has(name.toLowerCase()); ++n) name = `${base} (${n}).dat`;
        seen.add(name.toLowerCase());
        return { name, bytes: entry.bytes, when: entry.when };
    });
    offer(new Blob([writezip(files)], { type: "application/zip" }), "slova-drawings.zip");
    say(`slova-drawings.zip holds ${files.length} ` +
        `${files.length === 1 ? "drawing" : "drawings"}.`);
}));

$("open-file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) openfile(file);
    event.target.value = "";
});
document.addEventListener("dragover", (event) => event.preventDefault());
document.addEventListener("drop", (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) openfile(file);
});

// The chosen drawing's still is pixelated only when shown larger than its 640 pixels.
if (typeof ResizeObserver === "function") {
    new ResizeObserver(() => {
        const still = $("stored-still");
        still.classList.toggle("enlarged", still.clientWidth * devicePixelRatio > still.width);
    }).observe($("stored-still"));
}
