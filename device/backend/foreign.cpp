// Drawing into a window of another program's: a screensaver's window, the root window, any
// window whose id the program is handed.
//
// SDL takes such a window as it is and selects no events on it, so the resizes and exposures
// that drive the picture are selected here. The window's owner decides its size, place and
// stacking, so nothing here or in the backend moves, resizes, raises or maps it, and no key
// events are selected: the owner (a screensaver that ends at the first key) keeps the keyboard.
// The owner may destroy the window at any moment, even while SDL is still taking it up; a request
// that meets the destroyed window fails with an X error, which would otherwise end the process,
// so such errors are taken as the news that the window is gone, from before the first request
// that names the window. A window gone before it could be taken up asks the program to quit just
// as one destroyed later does.
//
// The window is left as it was found: SDL would mark it as a drop target (a property on the
// window that outlives the program), so drops are turned off before SDL takes it.
#include "backend/foreign.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/window.h"

namespace {

struct Foreign {
    bool wanted = false;
    ::Window id = 0;    // the window, root resolved
    bool gone = false;  // destroyed, or a request on it failed as on a destroyed window
};

Foreign foreign;

// The handler is the process's, for every connection, and is installed once: the one it
// replaced gets every error that is not the window's.
bool catching = false;
XErrorHandler previous_handler = nullptr;

// The backend posts the quit at its next pump, or when the opening fails.
void notegone() { foreign.gone = true; }

// Set while drawintowindow asks the server about a window: the request's error, if any.
int probe_error = 0;

int noteprobeerror(Display*, XErrorEvent* error) {
    probe_error = error->error_code;
    return 0;
}

// Once the window is gone, every request that still names it (or the drawing resources SDL made
// for it) fails; those failures mean only that. Errors of anything else are the previous
// handler's, Xlib's own unless SDL named one.
int onxerror(Display* display, XErrorEvent* error) {
    const bool about_window = error->resourceid == foreign.id &&
                              (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (foreign.gone || about_window) {
        notegone();
        return 0;
    }
    return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

std::string hexid(unsigned long id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

const char* visualclassname(int visual_class) {
    switch (visual_class) {
        case StaticGray:
            return "StaticGray";
        case GrayScale:
            return "GrayScale";
        case StaticColor:
            return "StaticColor";
        case PseudoColor:
            return "PseudoColor";
        case DirectColor:
            return "DirectColor";
        default:
            return "TrueColor";
    }
}

// Whether the window's mapped children, which the server draws over it, leave none of it to be
// seen: the top-level window of a toolkit's program is all its widgets' windows. Looked at on a
// grid of 17 x 17 points, corners and edges included, so a child that leaves a strip of one
// pixel uncovered may count as covering it; a window whose children leave less than that is
// no window to draw a picture into anyway.
bool coveredbychildren(Display* display, ::Window window, const XWindowAttributes& attributes) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
    struct Area {
        long left, top, right, bottom;
    };
    std::vector<Area> shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes child;
        if (XGetWindowAttributes(display, children[i], &child) == 0) continue;
        if (child.c_class == InputOnly || child.map_state != IsViewable) continue;
        const long border = child.border_width;
        shown.push_back({child.x, child.y, child.x + child.width + 2 * border,
                         child.y + child.height + 2 * border});
    }
    if (children != nullptr) XFree(children);
    if (shown.empty() || attributes.width <= 0 || attributes.height <= 0) return false;
    constexpr int steps = 16;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const long x = static_cast<long>(attributes.width - 1) * i / steps;
            const long y = static_cast<long>(attributes.height - 1) * j / steps;
            const bool hidden = std::any_of(shown.begin(), shown.end(), [&](const Area& a) {
                return x >= a.left && x < a.right && y >= a.top && y < a.bottom;
            });
            if (!hidden) return false;
        }
    return true;
}

}  // namespace

bool drawintowindow(unsigned long id, std::string& problem) {
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        problem = name != nullptr && name[0] != '\0'
                      ? "cannot open the display " + std::string(name)
                      : std::string("no display (DISPLAY is not set)");
        return false;
    }
    const ::Window window = id != 0 ? id : DefaultRootWindow(display);
    XWindowAttributes attributes;
    XSync(display, False);
    probe_error = 0;
    XErrorHandler previous = XSetErrorHandler(noteprobeerror);
    const Status found = XGetWindowAttributes(display, window, &attributes);
    const bool covered = found != 0 && probe_error == 0 && attributes.c_class != InputOnly &&
                         coveredbychildren(display, window, attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    const std::string shown_name = DisplayString(display);
    const int visual_class =
        found != 0 && attributes.visual != nullptr ? attributes.visual->c_class : TrueColor;
    XCloseDisplay(display);
    if (found == 0 || probe_error != 0) {
        problem = "no window " + hexid(window) + " on the display " + shown_name;
        return false;
    }
    // An input-only window has no pixels: nothing can be drawn into it.
    if (attributes.c_class == InputOnly) {
        problem = "the window " + hexid(window) + " is input-only: it has no pixels to draw into";
        return false;
    }
    // The picture's colours are written as red, green and blue: a window whose pixels index a
    // colour map (PseudoColor, StaticColor, the grey classes) would show other colours, or none.
    if (visual_class != TrueColor && visual_class != DirectColor) {
        problem = "the window " + hexid(window) + " has a " + visualclassname(visual_class) +
                  " visual of " + std::to_string(attributes.depth) +
                  " bits: only TrueColor and DirectColor windows can be drawn into";
        return false;
    }
    if (covered) {
        problem = "the window " + hexid(window) +
                  " is covered by its child windows: nothing drawn into it would show (give the "
                  "id of the child that shows, or of a window without children)";
        return false;
    }
    foreign = Foreign{};
    foreign.wanted = true;
    foreign.id = window;
    if (!catching) {
        previous_handler = XSetErrorHandler(onxerror);
        catching = true;
    }
    return true;
}

bool foreignwindowwanted() { return foreign.wanted; }

SDL_Window* openforeignwindow(const char* title) {
    foreign.gone = false;
    // The window's pixels are written by the processor: SDL is kept from putting them through
    // GL, which a window of another's visual may not take.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(foreign.id));
    // A window gone meanwhile is no fault: the program quits, with nothing to say.
    if (window == nullptr) {
        if (!foreign.gone)
            std::fprintf(stderr, "%s: cannot draw into the window %s: %s\n", title,
                         hexid(foreign.id).c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        if (!foreign.gone)
            std::fprintf(stderr, "%s: cannot draw into the window %s: not an X window\n", title,
                         hexid(foreign.id).c_str());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    Display* display = info.info.x11.display;
    // Added to whatever the window's owner selects on it: each client has its own mask.
    XSelectInput(display, foreign.id, StructureNotifyMask | ExposureMask);
    XSync(display, False);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the destruction comes as a raw X event
    return window;
}

bool foreignwindowvanished(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!foreign.wanted || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return foreign.gone;
    Display* display = info.info.x11.display;
    // The errors of the requests made so far reach the handler, which notes a window gone.
    XSync(display, False);
    if (!foreign.gone) {
        XWindowAttributes attributes;
        probe_error = 0;
        XErrorHandler previous = XSetErrorHandler(noteprobeerror);
        const Status found = XGetWindowAttributes(display, foreign.id, &attributes);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (found == 0 || probe_error != 0) notegone();
    }
    return foreign.gone;
}

void noteforeignevent(const SDL_Event& event) {
    if (!foreign.wanted || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == foreign.id) notegone();
}

bool foreignwindowgone() { return foreign.wanted && foreign.gone; }
