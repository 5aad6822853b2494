// The end of the connection to the display. Xlib ends the process when its I/O error handler
// returns, so the handler itself hands over to the function the core named, which ends the
// process first. A broken Wayland connection arrives as an ordinary quit instead, and is told
// apart by the display's error state.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

struct SDL_Window;

// Routes a broken X connection to `lost`, which must not return. For the X11 video driver only.
void catchlostdisplay(void (*lost)());

// True when the window is on Wayland and its connection to the compositor has failed (the
// compositor went away or closed it); false on any other display.
bool waylandbroken(SDL_Window* window);

// Whether the Wayland compositor that WAYLAND_DISPLAY names answers a round trip: false only when
// one took the connection and the connection then failed (it went away meanwhile, where SDL's
// own start on it would crash); true when it answered, and when none could be reached (SDL then
// looks elsewhere).
bool waylandanswers();
