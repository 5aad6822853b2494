// The end of the X connection. Xlib ends the process when its I/O error handler returns, so the
// handler itself hands over to the function the core named, which ends the process first.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

// Routes a broken X connection to `lost`, which must not return. For the X11 video driver only.
void catchlostdisplay(void (*lost)());
