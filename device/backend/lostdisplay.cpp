// Xlib's I/O error handler: the server went away or closed this client's connection.
#include "backend/lostdisplay.h"

#include <X11/Xlib.h>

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
