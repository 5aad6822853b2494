// Xlib's I/O error handler: the server went away or closed this client's connection.
#include "device/lostdisplay.h"

#include <X11/Xlib.h>

namespace {

// Runs inside whatever Xlib call met the broken connection; nothing may use it again.
int onioerror(Display*) { displaylost(); }

}  // namespace

void catchlostdisplay() { XSetIOErrorHandler(onioerror); }
