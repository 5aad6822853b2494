// A new build, fetched in the background by the service worker, is offered as "A new version is
// ready" with Reload, on the start screen only: never while a program runs (the editor's stroke,
// the viewer's picture) nor while a drawing the browser would not keep is held (a reload would
// lose it). The worker's cache is named after the files' content, so any other build, older or
// newer, is a new worker.
import { busy, listen, screen } from "./screens.js";

const $ = (id) => document.getElementById(id);

let ready = false;  // a build other than this page's is in the cache

const held = () => {
    const notice = $("not-kept");
    return notice !== null && !notice.hidden;
};

function offer() {
    const hidden = !(ready && screen.shown === "start" && !busy() && !held());
    // Set only when it changes: setting it is itself a change the observer below sees.
    if ($("update").hidden !== hidden) $("update").hidden = hidden;
}

if ("serviceWorker" in navigator) {
    // The page that had no worker gets its first one: that is no new version.
    let controlled = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
        if (controlled) {
            ready = true;
            offer();
        }
        controlled = true;
    });
}

listen("start", offer);
listen("open", offer);
new MutationObserver(offer).observe(document.body, { childList: true, subtree: true,
                                                     attributes: true,
                                                     attributeFilter: ["hidden"] });

$("reload").addEventListener("click", () => location.reload());
