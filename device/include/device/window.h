// The program's window, as the window system names it.
#pragma once

// The window's title, also the name its saved pictures are given ("TITLE-NNN.png", Print Screen).
// Takes effect when the graphics mode opens; "screen" until a program names its window.
void setwindowtitle(const char* title);

// Adds a note to the window's title ("editor (NOTE)"); pictures saved keep the plain name.
// Does nothing while the graphics mode is closed.
void settitlenote(const char* note);

// The exit status when the connection to the display breaks. The process then ends at once:
// one line on stderr names the cause, then `save` (when set) finishes the program's files,
// making no further graphics call, and returns the status to end with.
constexpr int display_lost_status = 3;
void ondisplaylost(int (*save)());

// Forgets the window's unapplied events, waiting keys and the pointer, and clears the quit
// request: a program run after another in the same process starts as a fresh process would.
void resetinput();
