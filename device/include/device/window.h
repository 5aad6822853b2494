// The program's window, as the window system names it.
#pragma once

// The window's title, also the name its saved pictures are given ("TITLE-NNN.png", Print Screen).
// Takes effect when the graphics mode opens; "screen" until a program names its window.
void setwindowtitle(const char* title);
