// The viewer program: start-up, the key table, the frame routine and the main loop.
#include "viewer/viewer.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "arithmetic/trig.h"
#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "strokes/report.h"
#include "viewer/scene.h"

namespace {

// While the file is read (a pipe that waits for its writer, a long or slow file) the window
// goes on answering, at most once a display refresh so that loading is not held up: Esc and
// every quit end the wait. Other keys mean nothing before the drawing is shown.
LoadWaiting answerwhileloading() {
    using Clock = std::chrono::steady_clock;
    return [next = Clock::now() + std::chrono::milliseconds(20)]() mutable {
        const Clock::time_point now = Clock::now();
        if (now < next) return true;
        next = now + std::chrono::milliseconds(20);
        while (kbhit())
            if (getch() == 27) return false;
        return !quitrequested();
    };
}

}  // namespace

void openviewerscreen() {
    int driver = installuserdriver("SVGA256", nullptr);
    int mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
}

void applykey(ViewState& view, bool& running, int code) {
    switch (code) {
        case 27:  // Esc
            running = false;
            break;
        case 43:  // +
            view.depth = add16(view.depth, 5);
            break;
        case 45:  // -
            view.depth = add16(view.depth, -5);
            break;
        case 72:   // cursor up, and H
        case 122:  // z
            view.anglex -= 5.0f;
            break;
        case 80:   // cursor down, and P
        case 120:  // x
            view.anglex += 5.0f;
            break;
        case 99:  // c
            view.angley -= 5.0f;
            break;
        case 118:  // v
            view.angley += 5.0f;
            break;
        case 75:  // cursor left, and K
        case 98:  // b
            view.anglez -= 5.0f;
            break;
        case 77:   // cursor right, and M
        case 110:  // n
            view.anglez += 5.0f;
            break;
        case 97:  // a
            view.offsetx = add16(view.offsetx, -5);
            break;
        case 115:  // s, and Ctrl+cursor left
            view.offsetx = add16(view.offsetx, 5);
            break;
        case 100:  // d
            view.offsety = add16(view.offsety, -5);
            break;
        case 102:  // f
            view.offsety = add16(view.offsety, 5);
            break;
        case 103:  // g
            view.offsetz = add16(view.offsetz, -5);
            break;
        case 104:  // h
            view.offsetz = add16(view.offsetz, 5);
            break;
        default:
            break;
    }
}

void advanceview(ViewState& view) {
    view.phase -= 0.5;
    // The phase times 3.14, then divided by 180: two roundings, where a product with
    // degrees_to_radians has one. The two differ in the last bit for 48,132 of the first 99,999
    // frames, and the scale, and so the pixels, follow from these bits: keep the two steps.
    view.scale = std::fabs(sine(view.phase * 3.14 / 180) * 500);
    view.angley += 2.0f;
}

void skipview(ViewState& view) {
    view.phase -= 0.5;
    view.angley += 2.0f;
}

void viewerframe(ViewState& view, const StrokeTable& table, bool& running) {
    advanceview(view);
    cleardevice();
    if (kbhit()) applykey(view, running, getch());
    setcolor(phasecolour(view.phase));
    drawstrokes(view, table);
}

int viewermain() {
    static ViewState view;
    static StrokeTable table;
    static bool running;
    view = ViewState{};
    table = StrokeTable{};

    setwindowtitle("viewer");
    openviewerscreen();
    running = true;
    view.phase = 0.0;
    const LoadResult loaded = loadstrokes(table, stroke_file_name, answerwhileloading());
    if (loaded.abandoned) {
        closegraph();
        return 0;
    }
    if (loaded.error != 0) closegraph();
    if (!reportload(loaded, "viewer", stroke_file_name)) {
        // A newcomer's first run: no drawing yet. Say where one comes from.
        if (loaded.error == ENOENT)
            std::fputs(
                "viewer: to make one, draw in the editor: it saves the drawing as "
                "slova.dat in the directory it runs in\n",
                stderr);
        return 1;
    }
    reportempty(table, "viewer", stroke_file_name);
    while (running) {
        viewerframe(view, table, running);
        if (quitrequested()) running = false;
    }
    closegraph();
    return 0;
}
