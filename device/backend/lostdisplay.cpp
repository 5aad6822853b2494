// Xlib's I/O error handler: the server went away or closed this client's connection; and the
// Wayland display's error state, set once its connection has failed.
#include "backend/lostdisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-client-core.h>

#include <cstdlib>

namespace {

void (*on_lost)() = nullptr;

// Runs inside whatever Xlib call met the broken connection; nothing may use it again.
int onioerror(Display*) {
    if (on_lost != nullptr) on_lost();
    std::_Exit(EXIT_FAILURE);  // only if the named function returned after all
}

}  // namespace

void catchlostdisplay(void (*lost)()) {
    on_lost = lost;
    XSetIOErrorHandler(onioerror);
}

bool waylandbroken(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr)
        return false;
    return wl_display_get_error(info.info.wl.display) != 0;
}

bool waylandanswers() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return true;
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answered;
}
