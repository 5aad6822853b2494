// The end of the display's connection. Xlib ends the process when its I/O error handler
// returns, so the handler itself takes the program through displaylost() first.
#pragma once

// Called by a backend whose display connection broke: tells it, lets the program save, ends
// the process. Makes no call to the backend.
[[noreturn]] void displaylost();

// Routes a broken X connection to displaylost(). For the X11 video driver only.
void catchlostdisplay();
