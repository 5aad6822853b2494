// How the installed app is started besides its own address: its shortcuts (Draw, Sample), which
// open the page with `?start=draw` or `?start=sample`, and a .dat file opened from the system,
// which the browser hands over through `launchQueue`.
import { openfile, opensample } from "./incoming.js";
import "./start.js";  // its choices answer before the shortcut presses one

const $ = (id) => document.getElementById(id);

const start = new URLSearchParams(location.search).get("start");
if (start === "draw" || start === "sample") {
    // Once only: a reload or a link made later does not start it again.
    const url = new URL(location.href);
    url.searchParams.delete("start");
    history.replaceState(history.state, "", url);
    if (start === "draw") $("draw").click();
    else opensample();
}

// Each file of a launch, the last one kept (the page keeps one drawing).
export async function consumelaunch(params) {
    const handles = params.files || [];
    if (handles.length === 0) return;
    openfile(await handles[handles.length - 1].getFile());
}
if ("launchQueue" in window) window.launchQueue.setConsumer(consumelaunch);
