// Where the focus goes after an action, so that it is never lost: the program's canvas while a
// program runs (keys typed next reach it: Space pauses, a key ends the editor), the start
// screen's chosen entry or first enabled button otherwise. A control that hides or disables
// itself (Download animation's Cancel) would leave the focus on the page's body,
// where no key does anything.
import { canvas } from "./canvas.js";
import { screen, startfocus } from "./screens.js";

const $ = (id) => document.getElementById(id);

export function landfocus() {
    if (screen.running) canvas.focus();
    else if (screen.shown === "start") startfocus()?.focus();
}

// These controls are done once pressed: the canvas has the focus after them, from the pointer
// or the keyboard alike. The link's field and Copy stay reachable by Tab.
for (const id of ["viewer-share", "copy", "pen", "pause", "save-animation", "animation-cancel"]) {
    $(id).addEventListener("click", () => {
        // After the control's own handlers, which may still show or hide things.
        setTimeout(() => {
            if (screen.running) canvas.focus();
        }, 0);
    });
}

// The focus had a place in the page and lost it (its control hidden, disabled or removed):
// it lands again.
let hadfocus = false;
document.addEventListener("focusin", () => { hadfocus = true; });
// The browser moves the focus off a control that went away only at its next rendering: a
// control disabled or hidden is counted as lost at once.
function lost() {
    const e = document.activeElement;
    return hadfocus && (e === null || e === document.body || e.disabled === true ||
        e.closest("[hidden]") !== null || e.getClientRects().length === 0);
}
new MutationObserver(() => {
    if (lost()) landfocus();
}).observe(document.body, { subtree: true, childList: true, attributes: true,
                            attributeFilter: ["hidden", "disabled", "class"] });
