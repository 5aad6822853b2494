// The viewer program: start-up, the key table, the frame routine and the main loop.
#include "viewer/viewer.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "arithmetic/trig.h"
#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "strokes/report.h"
#include "viewer/scene.h"
#include "viewer/viewtext.h"

namespace {

// While the file is read (a pipe that waits for its writer, a long or slow file) the window
// goes on answering, at most once a display refresh so that loading is not held up: a code 27
// (Esc, or the second code of Alt+]) and every quit end the wait. The other codes are kept for
// the frames, or dropped.
LoadWaiting answerwhileloading(TypedCodes* typed) {
    using Clock = std::chrono::steady_clock;
    return [typed, next = Clock::now() + std::chrono::milliseconds(20)]() mutable {
        const Clock::time_point now = Clock::now();
        if (now < next) return true;
        next = now + std::chrono::milliseconds(20);
        while (kbhit()) {
            const int code = getch();
            if (code == 27) return false;
            if (typed != nullptr) typed->add(code);
        }
        return !quitrequested();
    };
}

// The frame's code: first those typed while the drawing loaded, then the console's. The console
// is looked at every frame all the same, so that the window keeps up with its events.
int framecode(TypedCodes* typed) {
    const bool waiting = kbhit();
    if (typed != nullptr && !typed->empty()) return typed->take();
    return waiting ? getch() : -1;
}

ViewMoment shown_moment;

// The note of a picture saved: the moment shown, which render --first N --view V draws again.
std::string shownnote() {
    return shown_moment.frame == 0 ? std::string()
                                   : formatmoment(shown_moment.frame, shown_moment.view);
}

}  // namespace

ViewMoment shownmoment() { return shown_moment; }

void TypedCodes::add(int code) {
    if (second_due_) {
        second_due_ = false;
        if (second_kept_) codes_[count_++] = code;
        return;
    }
    const bool kept = keystrokes_ < keystrokes;
    if (kept) {
        codes_[count_++] = code;
        ++keystrokes_;
    }
    // A 0 is an extended key's first code: the code after it belongs to the same keystroke.
    if (code == 0) {
        second_due_ = true;
        second_kept_ = kept;
    }
}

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

double pulsescale(double phase) {
    // The phase times 3.14, then divided by 180: two roundings, where a product with
    // degrees_to_radians has one. The two differ in the last bit for 48,132 of the first 99,999
    // frames, and the scale, and so the pixels, follow from these bits: keep the two steps.
    return std::fabs(sine(phase * 3.14 / 180) * 500);
}

void advanceview(ViewState& view) {
    view.phase -= 0.5;
    view.scale = pulsescale(view.phase);
    view.angley += 2.0f;
}

void skipview(ViewState& view) {
    view.phase -= 0.5;
    view.angley += 2.0f;
}

void drawpicture(const ViewState& view, const StrokeTable& table) {
    setcolor(phasecolour(view.phase));
    drawstrokes(view, table);
}

void viewerframe(ViewState& view, const StrokeTable& table, bool& running) {
    advanceview(view);
    cleardevice();
    const int code = framecode(nullptr);
    if (code >= 0) applykey(view, running, code);
    drawpicture(view, table);
}

void keylessframe(ViewState& view, const StrokeTable& table) {
    advanceview(view);
    cleardevice();
    drawpicture(view, table);
}

LoadResult loaddrawing(StrokeTable& table, const char* path, const char* program,
                       TypedCodes* typed) {
    const LoadResult loaded = loadstrokes(table, path, answerwhileloading(typed));
    if (loaded.abandoned || loaded.error != 0) closegraph();
    if (loaded.abandoned) return loaded;
    if (reportload(loaded, program, path)) reportempty(table, program, path);
    return loaded;
}

int viewermain(const ViewMoment& start) {
    static ViewState view;
    static StrokeTable table;
    static TypedCodes typed;
    static bool running;
    view = ViewState{};
    table = StrokeTable{};
    typed = TypedCodes{};

    setwindowtitle("viewer");
    openviewerscreen();
    running = true;
    view.phase = 0.0;
    const LoadResult loaded = loaddrawing(table, stroke_file_name, "viewer", &typed);
    if (loaded.abandoned) return 0;
    if (loaded.error != 0) {
        // A newcomer's first run: no drawing yet. Say where one comes from.
        if (loaded.error == ENOENT)
            std::fputs(
                "viewer: to make one, draw in the editor: it saves the drawing as "
                "slova.dat in the directory it runs in\n",
                stderr);
        return 1;
    }
    // The frame last drawn and its view: each clear shows the frame drawn before it, and a
    // picture is saved only while the program looks for a key, after the clear, so the moment
    // held then is that of the picture the user saves.
    setpicturenote(shownnote);
    long long frame = 0;
    ViewState drawn = view;
    shown_moment = ViewMoment{};
    if (start.frame > 0) {
        // The given moment's own picture, taking no key: the keys typed meanwhile act from the
        // frame after it, as on any picture shown.
        view = viewatframe(start.view, start.frame);
        cleardevice();
        drawpicture(view, table);
        frame = start.frame;
        drawn = view;
        shown_moment = {frame, drawn};
    }
    while (running) {
        advanceview(view);
        cleardevice();
        const int code = framecode(&typed);
        if (code >= 0) applykey(view, running, code);
        drawpicture(view, table);
        ++frame;
        drawn = view;
        shown_moment = {frame, drawn};
        if (quitrequested()) running = false;
    }
    shown_moment = ViewMoment{};
    closegraph();
    return 0;
}
