// The viewer program: start-up, the key table, the frame routine and the main loop.
#include "viewer/viewer.h"

#include <chrono>
#include <cmath>
#include <cstdint>

#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "strokes/report.h"
#include "viewer/scene.h"
#include "arithmetic/trig.h"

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
        case 27:
            running = false;
            break;  // Esc
        case 43:
            view.depth = add16(view.depth, 5);
            break;  // +
        case 45:
            view.depth = add16(view.depth, -5);
            break;  // -
        case 72:
        case 122:
            view.anglex -= 5.0f;
            break;  // up, H, z
        case 80:
        case 120:
            view.anglex += 5.0f;
            break;  // down, P, x
        case 99:
            view.angley -= 5.0f;
            break;  // c
        case 118:
            view.angley += 5.0f;
            break;  // v
        case 75:
        case 98:
            view.anglez -= 5.0f;
            break;  // left, K, b
        case 77:
        case 110:
            view.anglez += 5.0f;
            break;  // right, M, n
        case 97:
            view.offsetx = add16(view.offsetx, -5);
            break;  // a
        case 115:
            view.offsetx = add16(view.offsetx, 5);
            break;  // s, Ctrl+left
        case 100:
            view.offsety = add16(view.offsety, -5);
            break;  // d
        case 102:
            view.offsety = add16(view.offsety, 5);
            break;  // f
        case 103:
            view.offsetz = add16(view.offsetz, -5);
            break;  // g
        case 104:
            view.offsetz = add16(view.offsetz, 5);
            break;  // h
        default:
            break;
    }
}

void advanceview(ViewState& view) {
    view.phase -= 0.5;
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
    if (!reportload(loaded, "viewer", stroke_file_name)) return 1;
    reportempty(table, "viewer", stroke_file_name);
    while (running) {
        viewerframe(view, table, running);
        if (quitrequested()) running = false;
    }
    closegraph();
    return 0;
}
