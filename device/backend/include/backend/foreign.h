// A window that another program made and owns, drawn into in place of a window of the
// program's own (device/window.h's drawintowindow). The SDL backend asks here whether it was
// asked for one, and hands over the few events and moments that concern it.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <SDL.h>

// A foreign window was named for the next opening. Its id is an X window's, so the X11 video
// driver is the one to use.
bool foreignwindowwanted();

// After SDL_Init: SDL's window of the foreign window, set up so that its resizes, exposures and
// its destruction are seen. Null, with SDL's reason on stderr after `title`, when SDL cannot
// take it.
SDL_Window* openforeignwindow(const char* title);

// After the window could not be taken up: whether that is because it is gone (destroyed
// meanwhile), which, as a later destruction does, asks the program to quit.
bool foreignwindowvanished(SDL_Window* window);

// Notes what an X event delivered as SDL_SYSWMEVENT says of the foreign window.
void noteforeignevent(const SDL_Event& event);

// The foreign window has been destroyed: nothing is drawn into it again, and the program is
// asked to quit.
bool foreignwindowgone();
