// The console's keystroke buffer, the signals that ask the program to quit, and the one that asks
// for the picture to be saved.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "backend/events.h"

// The console holds 15 keystrokes not yet read; one more typed is dropped, not queued.
inline constexpr int console_capacity = 15;

// Keystrokes typed and not yet read, read one code at a time.
struct Console {
    Keystroke waiting[console_capacity];
    int head = 0, count = 0;
    int second_code = -1;  // the code of an extended key whose 0 was read, -1 when none
};

// Appends one keystroke; dropped when the buffer is full.
void pushkeystroke(Console& console, const Keystroke& keystroke);

// True when a code is waiting to be read.
bool keywaiting(const Console& console);

// Takes the next code; only when one is waiting.
int takecode(Console& console);

// Asks the program to quit, as the window's close button does. Safe to call from a signal
// handler.
void requestquit();

// Forgets the requests to quit and to save (for a fresh start).
void clearsignalrequests();

// Routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to requestquit, and SIGUSR1 to a request to save the
// picture.
void installbreakhandlers();

// True once for each save request made by SIGUSR1 since the last call.
bool takesaverequest();
