// The status line: the programs' messages in the page's words, and the page's own. A screen that
// opens clears the last message; a state that still holds (a drawing the browser does not keep)
// has a notice of its own, which stays. Every message is also kept in `said.messages`, which the
// tests read and may empty.
import { message } from "./constants.js";

const status = document.getElementById("status");
export const said = { messages: [] };

export function say(text) {
    sayin(status, text);
    keeproom();
}

// The status line stays in view at the bottom of the side panel, and the side panel at the
// bottom of the start screen, over what scrolls under them: a control scrolled or tabbed into
// view is kept clear of them, however many lines they take.
const side = document.getElementById("side");
function keeproom() {
    side.style.setProperty("--status-height", `${status.offsetHeight}px`);
    document.documentElement.style.setProperty("--side-height", `${side.offsetHeight}px`);
}
const resized = new ResizeObserver(keeproom);
resized.observe(status);
resized.observe(side);

// A message in `element`, a line of its own that shows it (and, being a live region, announces
// it).
export function sayin(element, text) {
    element.textContent = text;
    element.hidden = false;
    said.messages.push(text);
}

export function saying() {
    return status.textContent;
}

// A program's printf format as a pattern of the whole line: each %s or %d a group.
function pattern(format) {
    return format.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/%s/g, "(.*?)")
        .replace(/%d/g, "(\\d+)");
}

// The programs speak of their files; the page speaks of drawings, and names no control that
// may not be on screen. The loader's word on a drawing without strokes ends with where the
// previous drawing is, when there is one: its last two %s.
const program_words = [
    [pattern(message.kept), () => "The drawing you had is kept in the list of drawings."],
    [pattern(message.cannot_keep),
     (backup, reason) => `The drawing you had could not be kept (${reason}).`],
    [pattern(message.empty.replace(/%s%s$/, "")) +
         `(?:${pattern(message.empty_kept)}(.*?))?`,
     () => "The drawing holds no strokes yet."],
    [pattern(message.truncated),
     (program, file, records) => `The drawing holds more than ${records} records; the rest was ` +
         "not loaded."],
].map(([source, words]) => [new RegExp(`^${source}$`), words]);

export function programsays(text) {
    for (const [pattern, words] of program_words) {
        const match = pattern.exec(text);
        if (match) return say(words(...match.slice(1)));
    }
    say(text);
}
