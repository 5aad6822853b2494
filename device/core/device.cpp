// The device's life and its polls: opening and closing the graphics mode, and every look at the
// input (kbhit, getch, the pointer), which lets the window catch up and applies what it reported
// to the console, the pointer and the picture.
#include "core/device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/backend.h"
#include "core/canvas.h"
#include "core/input.h"
#include "device/console.h"
#include "device/graphics.h"
#include "device/pointer.h"
#include "device/window.h"

namespace {

constexpr int svga256_driver = 1;  // the number installuserdriver hands out for "SVGA256"
constexpr int svga256_mode = 2;

// The input as the program reads it, and what the window reported that is not applied yet.
struct Input {
    EventQueue events;
    Console console;
    DevicePointer pointer;
};

struct Device {
    std::string title = "screen";  // the window's, and the name its pictures are saved under
    std::string (*picture_note)() = nullptr;  // what the line of a picture saved adds
    Input input;
};

Device device;
int (*save_when_lost)() = nullptr;  // the program's last word when the display is lost

// The connection to the display broke, inside some window-system call: nothing may use the
// window again, and the window system ends the process if this returns, so it ends it here.
[[noreturn]] void displaylost() {
    std::fprintf(stderr, "%s: the connection to the display was lost\n", device.title.c_str());
    const int status = save_when_lost != nullptr ? save_when_lost() : display_lost_status;
    std::fflush(nullptr);
    std::_Exit(status);
}

// The picture the user sees, not the screen: a program that redraws whole frames has cleared
// that by the time it looks for a key.
// Before the first picture there is nothing to save, and one line says so.
void savepicture() {
    const Screen* shown = shownscreen();
    if (shown == nullptr) {
        std::fprintf(stderr, "%s: no picture shown yet; nothing saved\n", device.title.c_str());
        return;
    }
    std::string report = backend::savepicture(device.title.c_str(), *shown);
    if (device.picture_note != nullptr)
        if (const std::string note = device.picture_note(); !note.empty())
            report += " (" + note + ")";
    std::fprintf(stderr, "%s\n", report.c_str());
}

// Applies what the window reported, in the order it happened.
void applyevents() {
    Input& input = device.input;
    bool reshow = false;
    for (const WindowEvent& event : input.events) {
        switch (event.kind) {
            case WindowEventKind::keystroke:
                pushkeystroke(input.console, event.keystroke);
                break;
            case WindowEventKind::pointer:
                input.pointer.x = std::clamp(event.x, 0, screen_width - 1);
                input.pointer.y = std::clamp(event.y, 0, screen_height - 1);
                break;
            case WindowEventKind::buttons:
                input.pointer.left = event.left;
                input.pointer.right = event.right;
                input.pointer.middle = event.middle;
                break;
            case WindowEventKind::quit:
                requestquit();
                break;
            case WindowEventKind::reshow:
            case WindowEventKind::fullscreen_toggled:
                reshow = true;
                break;
            case WindowEventKind::save_picture:
                savepicture();
                break;
        }
    }
    input.events.clear();
    if (takesaverequest()) savepicture();  // SIGUSR1, saved here since its handler only notes it
    // Once however often the window asked.
    if (reshow && screenopen()) screenpresenter()->reshow();
}

// Lets the window catch up with its events, waiting up to `timeout_ms` for the first unless
// some are already waiting.
void poll(int timeout_ms) {
    backend::pump(device.input.events, device.input.events.empty() ? timeout_ms : 0);
    applyevents();
}

}  // namespace

void setwindowtitle(const char* title) { device.title = title; }

void settitlenote(const char* note) {
    if (!screenopen()) return;
    backend::retitle((device.title + " (" + note + ")").c_str());
}

void setpicturenote(std::string (*note)()) { device.picture_note = note; }

void ondisplaylost(int (*save)()) { save_when_lost = save; }

int installuserdriver(const char* name, int (*)()) {
    return std::strcmp(name, "SVGA256") == 0 ? svga256_driver : -1;
}

void initgraph(int* driver, int* mode, const char* /*path*/) {
    const bool known = *driver == DETECT || (*driver == svga256_driver && *mode == svga256_mode);
    if (screenopen() || !known) {
        *driver = -2;
        return;
    }
    installbreakhandlers();  // before the window shows, so no signal can cut the run short
    backend::ondisplaylost(displaylost);
    if (!openscreen(device.title.c_str(), device.input.events, *driver == DETECT)) {
        applyevents();  // a window that went while it opened asks the program to quit
        *driver = -2;
    }
}

void closegraph() {
    device.picture_note = nullptr;
    if (!screenopen()) return;
    closescreen();
}

bool kbhit() {
    if (drawingoffscreen()) return false;  // a picture drawn aside takes no key of the program's
    poll(0);
    showifdue();
    return keywaiting(device.input.console);
}

int getch() {
    Console& console = device.input.console;
    while (!keywaiting(console)) {
        if (quitrequested()) return 27;
        showifdue();
        poll(50);
    }
    return takecode(console);
}

void pointerreset() {
    device.input.pointer = DevicePointer{};
    backend::resetpointer(device.input.events);
    applyevents();
}

DevicePointer pointerstate() {
    poll(0);
    return device.input.pointer;
}

void pointervisible(bool visible) { backend::cursorvisible(visible); }

void resetinput() {
    device.input = Input{};
    clearsignalrequests();
}

EventQueue& pendingevents() { return device.input.events; }
