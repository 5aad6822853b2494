// The program's window, as the window system names it.
#pragma once

#include <string>

// The window's title, also the name its saved pictures are given ("TITLE-NNN.png", Print Screen).
// Takes effect when the graphics mode opens; "screen" until a program names its window.
void setwindowtitle(const char* title);

// Adds a note to the window's title ("editor (NOTE)"); pictures saved keep the plain name.
// Does nothing while the graphics mode is closed.
void settitlenote(const char* note);

// What the line that reports a picture's saving says of the picture shown ("viewer: saved
// viewer-003.png (NOTE)"): `note` is asked when a picture is saved, and "" adds nothing; null
// (the start) adds nothing. Pictures are saved only while the program looks for a key or at the
// pointer, so what the program holds then describes the picture shown, and nothing is made for
// a note each frame. Forgotten when the graphics mode closes.
void setpicturenote(std::string (*note)());

// The exit status when the connection to the display breaks. The process then ends at once:
// one line on stderr names the cause, then `save` (when set) finishes the program's files,
// making no further graphics call, and returns the status to end with.
constexpr int display_lost_status = 3;
void ondisplaylost(int (*save)());

// Makes the next graphics mode draw into a window that another program made and owns (an X
// window; 0 names the screen's root window) in place of a window of the program's own. The
// picture fills that window at whatever size it has, letterboxed as in any window, and follows
// its resizes; the device never moves, resizes, raises or takes the full screen with it, and
// reads no keys from it. When its owner destroys it the program is asked to quit, as when its
// own window is closed. False, with the reason in `problem`, when the display cannot be opened
// or holds no such window. The window backend only.
bool drawintowindow(unsigned long id, std::string& problem);

// Forgets the window's unapplied events, waiting keys and the pointer, and clears the quit
// request: a program run after another in the same process starts as a fresh process would.
void resetinput();
