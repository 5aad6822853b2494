// The drawings kept in the browser: a list in IndexedDB, one entry per drawing made, opened,
// dropped or received, each the file's bytes exactly with when and where it came from, and its
// still. The page works on a copy of the list in memory, so a storage that refuses a write, or
// cannot be used at all, loses nothing while the tab is open: an entry it does not take is held
// in memory and said so until it is stored.
import { say, sayin } from "./status.js";

export const not_kept = "Not kept in this browser: Download it before you close the tab.";
export const no_storage = "This browser does not let the page keep drawings: nothing will be " +
    "kept after the tab closes, so Download what you want to keep.";
const database_name = "slova";
const store_name = "drawings";
const channel_name = "slova.drawings";
const old_current = "slova.dat";   // the drawing a page of one drawing kept in localStorage
const old_backup = "slova.dat~";   // and the one before it
const retry_ms = 1000;  // a drawing that did not fit is tried again at most this often

// ---- the file's bytes as a string of one character per byte ----

export function bytestostring(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
}

export function stringtobytes(s) {
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i) & 255;
    return bytes;
}

function samebytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i)
        if (a[i] !== b[i]) return false;
    return true;
}

// ---- the list in memory ----

// Each entry: { id, bytes, when (ms since 1970), origin ("drawn", "link" or a file's name),
// name, still (a PNG Blob, or null until made), kept (stored in the browser) }.
export const drawings = {
    entries: [],      // newest first
    chosen: null,     // the entry View, Download and Share act on
    previous: null,   // the entry chosen before it
    viewing: null,    // bytes on screen that are no entry (the sample), while the viewer runs
    usable: true,     // the browser's storage can be used at all
    loaded: false,    // the list has been read
    room: Infinity,   // bytes the page may use (a test lowers it)
};

let database = null;
const changed = [];  // told whenever the list or the choice changes

export function whenchanged(listener) {
    changed.push(listener);
}

function tellchanged() {
    for (const listener of changed) listener();
}

function sortentries() {
    drawings.entries.sort((a, b) => b.when - a.when || (a.id < b.id ? 1 : -1));
}

export function find(id) {
    return drawings.entries.find((entry) => entry.id === id) || null;
}

function newid() {
    return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

// Bytes the stored entries take: their files and their stills.
export function used() {
    let total = 0;
    for (const entry of drawings.entries)
        if (entry.kept) total += entry.bytes.length + stillsize(entry);
    return total;
}

function stillsize(entry) {
    return entry.still && entry.still_kept !== false ? entry.still.size : 0;
}

// ---- the notice of drawings not kept ----

const notice = document.createElement("p");
notice.id = "not-kept";
notice.setAttribute("role", "alert");
notice.hidden = true;
document.getElementById("status").before(notice);
let told_storage = false;

function shownotice() {
    if (!drawings.usable || !drawings.entries.some((entry) => !entry.kept)) {
        notice.hidden = true;
        notice.textContent = "";
    }
}

// Said once per drawing, in the notice alone: it stays on screen while it holds, and as an
// alert it is announced there, so the status line (a live region too) does not read it again.
function hold(entry, error) {
    const first = entry.kept !== false || entry.told !== true;
    entry.kept = false;
    entry.told = true;
    if (!drawings.usable || !first) return;
    const reason = error && (error.name === "QuotaExceededError" || error instanceof RangeError)
        ? `This drawing (${entry.bytes.length} bytes) is too large for this browser's storage. `
        : "This browser's storage refused this drawing. ";
    sayin(notice, reason + not_kept);
}

// Closing or reloading the tab would lose a drawing held here: the browser asks first.
window.addEventListener("beforeunload", (event) => {
    if (!drawings.entries.some((entry) => !entry.kept)) return;
    event.preventDefault();
    event.returnValue = "";
});

// ---- the database ----

function request(req) {
    return new Promise((resolve, reject) => {
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
    });
}

function opendatabase() {
    return new Promise((resolve, reject) => {
        const req = indexedDB.open(database_name, 1);
        req.onupgradeneeded = () => req.result.createObjectStore(store_name, { keyPath: "id" });
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
        req.onblocked = () => reject(new Error("the storage is blocked by another tab"));
    });
}

function record(entry) {
    const { id, bytes, when, origin, name, still } = entry;
    return { id, bytes, when, origin, name, still };
}

function fromrecord(value) {
    const bytes = new Uint8Array(value.bytes);
    return { ...value, bytes, saved: bytes, kept: true };
}

// One transaction over the drawings, committed at once: it survives the tab closing right after.
function transact(act) {
    return new Promise((resolve, reject) => {
        const tx = database.transaction(store_name, "readwrite", { durability: "strict" });
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error || new DOMException("aborted", "AbortError"));
        act(tx.objectStore(store_name));
        if (tx.commit) tx.commit();
    });
}

const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(channel_name)
    : null;

function broadcast(message) {
    if (channel) channel.postMessage(message);
}

let persist_asked = false;

// Once a drawing is kept, the browser is asked to keep the page's storage when it runs short of
// room (it may say no: the drawings are then kept as long as it keeps them).
function askpersist() {
    if (persist_asked || !navigator.storage || !navigator.storage.persist) return;
    persist_asked = true;
    navigator.storage.persist().catch(() => {});
}

// Stores `entry` as it is now; resolves to whether it is stored. Refused (the room the page may
// use is full, or the browser said no), it stays in memory, said so, and what is stored stays.
async function store(entry, still_only = false) {
    await readlist();
    if (!drawings.usable) {
        entry.kept = false;
        return false;
    }
    const others = used() - (entry.kept ? entry.bytes.length + stillsize(entry) : 0);
    try {
        const size = entry.bytes.length + (entry.still ? entry.still.size : 0);
        if (others + size > drawings.room)
            throw new DOMException("the page's room is full", "QuotaExceededError");
        const value = record(entry);
        await transact((objects) => objects.put(value));
    } catch (error) {
        // A still the storage does not take is shown from memory: the entry stays as stored.
        if (still_only) return false;
        hold(entry, error);
        shownotice();
        return false;
    }
    const was = entry.kept;
    entry.kept = true;
    entry.saved = entry.bytes;
    entry.still_kept = true;
    entry.told = false;
    shownotice();
    broadcast({ put: entry.id });
    askpersist();
    if (!was) tellchanged();
    if (!still_only) storeheld(entry);
    return true;
}

let storing_held = false;

// The storage took a drawing: those it refused before are tried again, now that it may have
// room (oldest first, each once).
async function storeheld(stored) {
    if (storing_held) return;
    storing_held = true;
    try {
        const held = drawings.entries.filter((entry) => !entry.kept && entry !== stored &&
            entry !== drawing).reverse();
        for (const entry of held) await store(entry);
    } finally {
        storing_held = false;
    }
}

// ---- what the page does with the list ----

// The drawing View, Download and Share act on: the sample while it is on screen, else the
// chosen entry's bytes; null when there is none.
export function current() {
    if (drawings.viewing !== null) return drawings.viewing;
    return drawings.chosen !== null ? drawings.chosen.bytes : null;
}

export function have() {
    return current() !== null && current().length > 0;
}

export function choose(entry) {
    if (entry === drawings.chosen) return;
    drawings.previous = drawings.chosen;
    drawings.chosen = entry;
    tellchanged();
}

// A drawing that came in (`origin` "link" or a file's name): a new entry, chosen; an entry with
// the same bytes is chosen instead of a copy. Resolves to the entry.
export async function add(bytes, origin) {
    await readlist();
    const same = drawings.entries.find((entry) => samebytes(entry.bytes, bytes));
    if (same) {
        choose(same);
        return same;
    }
    const entry = { id: newid(), bytes, when: Date.now(), origin, name: defaultname(origin),
        still: null, kept: false };
    drawings.entries.push(entry);
    sortentries();
    choose(entry);
    await store(entry);
    return entry;
}

function defaultname(origin) {
    const when = new Date().toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" });
    if (origin === "drawn") return `Drawing of ${when}`;
    if (origin === "link") return `Link of ${when}`;
    return origin.replace(/\.dat$/i, "");
}

export async function rename(entry, name) {
    entry.name = name;
    tellchanged();
    if (entry.kept) await store(entry);
}

let deleted = null;  // the entry last deleted, while its delete can be undone

// Deletes `entry`; `undodelete` brings it back until `forgetdelete`.
export async function remove(entry) {
    drawings.entries = drawings.entries.filter((other) => other !== entry);
    deleted = { entry, chosen: drawings.chosen === entry, previous: drawings.previous === entry };
    if (drawings.chosen === entry) {
        drawings.chosen = drawings.previous !== null && drawings.previous !== entry
            ? drawings.previous : drawings.entries[0] || null;
        drawings.previous = null;
    }
    if (drawings.previous === entry) drawings.previous = null;
    tellchanged();
    if (entry.kept && drawings.usable) {
        try {
            await transact((objects) => objects.delete(entry.id));
            broadcast({ deleted: entry.id });
        } catch (error) {
            say(`The drawing could not be deleted from this browser's storage: ${error.message}`);
        }
    }
    shownotice();
}

export function candelete() {
    return deleted !== null;
}

export async function undodelete() {
    if (deleted === null) return;
    const { entry, chosen } = deleted;
    deleted = null;
    drawings.entries.push(entry);
    sortentries();
    if (chosen) choose(entry);
    else tellchanged();
    if (entry.kept) await store(entry);
}

export function forgetdelete() {
    deleted = null;
}

// The user has been given the current drawing's bytes.
export function downloaded() {
    if (drawings.chosen !== null) drawings.chosen.downloaded = true;
    shownotice();
}

// Gives an entry its still, once, and keeps it with the entry.
export async function keepstill(entry, still) {
    entry.still = still;
    if (entry.kept && !(await store(entry, true))) entry.still_kept = false;
}

// ---- the editor's drawing ----

let drawing = null;       // the entry the editor's run writes, once it has drawn anything
let saved_size = -1;      // bytes of the editor's slova.dat last stored or held
let retry_at = 0;
let writing = Promise.resolve();

// Draw starts with no entry: the first bytes the editor writes make one.
export function begindrawing() {
    drawing = null;
    saved_size = 0;
}

// The editor's slova.dat after a write (its size, and a reader of its bytes): stored when it
// changed, in order; held, said once, when the storage cannot take it, and tried again at most
// once a second or when `now`, until it fits.
export function writethrough(size, read, now) {
    if (size === saved_size || size === 0) return writing;
    if (drawing !== null && !drawing.kept && !now && performance.now() < retry_at) return writing;
    const bytes = read();
    saved_size = size;
    if (drawing === null) {
        drawing = { id: newid(), bytes, when: Date.now(), origin: "drawn", name: "",
            still: null, kept: false };
        drawing.name = defaultname("drawn");
        drawings.entries.push(drawing);
        sortentries();
        choose(drawing);
    } else {
        drawing.bytes = bytes;
        drawing.still = null;
        drawing.downloaded = false;
    }
    const entry = drawing;
    writing = writing.then(() => store(entry)).then((kept) => {
        if (!kept) retry_at = performance.now() + retry_ms;
    });
    return writing;
}

// The editor ended: whether it drew anything.
export function enddrawing() {
    const drawn = drawing !== null;
    drawing = null;
    return drawn;
}

// ---- loading, carrying the old page's drawings over, other tabs ----

function readold(key) {
    const s = localStorage.getItem(key);
    return s === null || s.length === 0 ? null : stringtobytes(s);
}

// The drawings a page of one drawing kept (slova.dat, and slova.dat~ before it) become the two
// newest entries; the keys go once their entries are stored, so a key written later by a tab
// of that page is carried over at the next load.
async function carryover() {
    let current, backup;
    try {
        current = readold(old_current);
        backup = readold(old_backup);
    } catch (error) {
        return;  // no localStorage: nothing to carry over
    }
    const now = Date.now();
    const taken = [];
    for (const [bytes, key, when, name] of [[backup, old_backup, now - 1, "slova (the one before)"],
        [current, old_current, now, "slova"]]) {
        if (bytes === null) continue;
        let entry = drawings.entries.find((other) => samebytes(other.bytes, bytes));
        if (entry) {
            entry.when = when;
        } else {
            entry = { id: newid(), bytes, when, origin: key, name, still: null, kept: false };
            drawings.entries.push(entry);
        }
        sortentries();
        if (await store(entry)) taken.push([key, bytes]);
    }
    // A key an old tab wrote again meanwhile stays, for the next load.
    try {
        for (const [key, bytes] of taken)
            if (samebytes(readold(key) || new Uint8Array(0), bytes)) localStorage.removeItem(key);
    } catch (error) { /* carried over again at the next load: the same bytes choose the entry */ }
}

const read_piece = 25;  // entries read at a time: each piece is a task of its own, so a list
                       // of hundreds is read without a pause of the page

async function readall() {
    const all = [];
    let after = null;
    for (;;) {
        const tx = database.transaction(store_name, "readonly");
        const range = after === null ? null : IDBKeyRange.lowerBound(after, true);
        const piece = await request(tx.objectStore(store_name).getAll(range, read_piece));
        for (const value of piece) all.push(fromrecord(value));
        if (piece.length < read_piece) return all;
        after = piece[piece.length - 1].id;
    }
}

async function readone(id) {
    const tx = database.transaction(store_name, "readonly");
    const value = await request(tx.objectStore(store_name).get(id));
    return value === undefined ? null : fromrecord(value);
}

// Another tab added, changed or deleted an entry: this tab's list follows.
async function otherchanged(message) {
    if (message.deleted !== undefined) {
        const entry = find(message.deleted);
        if (entry === null) return;
        drawings.entries = drawings.entries.filter((other) => other !== entry);
        if (drawings.previous === entry) drawings.previous = null;
        if (drawings.chosen === entry) drawings.chosen = drawings.entries[0] || null;
        return tellchanged();
    }
    const value = await readone(message.put);
    if (value === null) return;
    const entry = find(value.id);
    if (entry === null) {
        drawings.entries.push(value);
        sortentries();
    } else {
        Object.assign(entry, { bytes: value.bytes, name: value.name, when: value.when,
            still: value.still, kept: true });
    }
    tellchanged();
}

let listread = null;  // the storage opened and the stored entries read

// Opens the storage and reads the stored entries, once; without a storage the page works from
// memory and says so once. Every change of the list waits for it, so a drawing that comes in
// first (a file the system hands over as the page starts, the editor's first stroke) joins the
// stored entries instead of being put under them or stored before the storage is open.
function readlist() {
    if (listread !== null) return listread;
    listread = (async () => {
        try {
            database = await opendatabase();
            const stored = await readall();
            const ids = new Set(stored.map((entry) => entry.id));
            drawings.entries = stored.concat(drawings.entries.filter((entry) => !ids.has(entry.id)));
            sortentries();
        } catch (error) {
            database = null;
            drawings.usable = false;
            if (!told_storage) {
                told_storage = true;
                say(no_storage);
            }
        }
    })();
    return listread;
}

// Reads the list and carries the old page's drawings over; the newest entry is chosen unless
// a drawing that came in meanwhile was.
export async function load() {
    const started = performance.now();
    await readlist();
    if (drawings.usable) await carryover();
    if (drawings.entries.some((entry) => entry.kept)) askpersist();
    if (drawings.chosen === null) drawings.chosen = drawings.entries[0] || null;
    performance.measure("slova: the list read", { start: started });
    if (channel) {
        channel.onmessage = (event) => {
            if (drawings.usable)
                otherchanged(event.data).catch((error) => say(`The list of drawings could ` +
                    `not be read again: ${error.message}`));
        };
    }
    drawings.loaded = true;
    tellchanged();
}

// The stored entries read back: what a new tab would find.
export async function readback() {
    return database === null ? [] : readall();
}
