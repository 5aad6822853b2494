// The status line: the programs' messages in the page's words, and the page's own. A screen that
// opens clears the last message; a state that still holds (a drawing the browser does not keep)
// has a notice of its own, which stays. Every message is also kept in `said.messages`, which the
// tests read and may empty.
import { message } from "./constants.js";

const status = document.getElementById("status");
export const said = { messages: [] };

export function say(text) {
    sayin(status, text);
}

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

// The programs speak of their files; the page speaks of drawings. The loader's word on a drawing
// without strokes ends with where the previous drawing is, when there is one: its last two %s.
const program_words = [
    [pattern(message.kept),
     () => "The drawing you had is kept: Bring back the previous drawing returns it."],
    [pattern(message.cannot_keep),
     (backup, reason) => "The drawing you had cannot be kept as the previous drawing " +
         `(${reason}), so it is left as it was.`],
    [pattern(message.empty.replace(/%s%s$/, "")) +
         `(?:${pattern(message.empty_kept)}(.*?))?`,
     (program, file, kept) => "The drawing holds no strokes yet: choose Draw and drag with the " +
         "left button." + (kept !== undefined ? " The previous drawing is kept: Bring back the " +
         "previous drawing returns it." : "")],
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
