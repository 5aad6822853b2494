// The console's keystroke buffer, and the signals that ask the program to quit.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "backend/events.h"

inline constexpr int console_capacity = 15;  // keystrokes the PC keeps waiting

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

// Forgets a request to quit (for a fresh start).
void clearquitrequest();

// Routes SIGINT, SIGTERM and SIGHUP to requestquit.
void installbreakhandlers();
