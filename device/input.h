// The device's input state, filled by the backend from window events: the console's keystroke
// buffer, the pointer, and the request to quit.
#pragma once

#include "device/keymap.h"
#include "device/pointer.h"

// Appends one keystroke (one or two codes); dropped when 15 are already waiting.
void pushkeystroke(const Keystroke& stroke);

// The pointer as the window last reported it, in screen pixels (clamped here).
void setpointerposition(int x, int y);
void setpointerbuttons(bool left, bool right, bool middle);

// The window was closed or a break key was pressed. Safe to call from a signal handler.
void requestquit();

// Routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to requestquit.
void installbreakhandlers();

// Forgets waiting keys and the pointer, and clears the quit request (for a fresh start).
void resetinput();
