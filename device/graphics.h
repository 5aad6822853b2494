// The graphics device both programs draw through: one 640x480 screen of 8-bit colour indices
// and a palette of 256 entries with 6-bit components. Coordinates are 16-bit screen pixels,
// origin top-left, y downward; a colour argument uses its low 8 bits.
//
// The device draws into its own buffer and chooses when to show it: a program that clears the
// screen every frame is shown each finished frame (at the clear), one that never clears is shown
// whenever it looks for a key. Either way at most one picture per display refresh, and the
// program waits (without spinning) for that refresh.
//
// When the graphics mode failed to open, the next call that reaches the device (colour,
// palette, drawing or clearing) prints the graphics layer's error and ends the process with
// status 255. getmaxx and getmaxy still answer.
#pragma once

constexpr int DETECT = 0;          // initgraph: pick the 640x480 16-colour mode
constexpr int screen_width = 640;  // pixels
constexpr int screen_height = 480;

// Registers a built-in driver by name ("SVGA256"): returns its driver number for initgraph.
// No driver file is read. `detect` is accepted for form only.
int installuserdriver(const char* name, int (*detect)());

// Opens the graphics mode: DETECT (mode ignored) gives 16 colours with the standard default
// palette; the "SVGA256" driver in mode 2 gives 256 colours, entry 0 black. `path` is unused.
// Sets *driver to a negative value when no display could be opened.
void initgraph(int* driver, int* mode, const char* path);

void setcolor(int colour);                  // later lines use this colour
void line(int x1, int y1, int x2, int y2);  // clipped; nothing when a span overflows 16 bits
void putpixel(int x, int y, int colour);    // ignored off the screen
void cleardevice();                         // the whole screen becomes colour 0
void setrgbpalette(int index, int r, int g, int b);  // components 0-63
int getmaxx();                                       // 639
int getmaxy();                                       // 479
void closegraph();                                   // the window goes away

// Adds a note to the window's title ("editor (NOTE)"); pictures saved keep the plain name.
// Does nothing while the graphics mode is closed.
void settitlenote(const char* note);

// The exit status when the connection to the display breaks. The process then ends at once:
// one line on stderr names the cause, then `save` (when set) finishes the program's files,
// making no further graphics call, and returns the status to end with.
constexpr int display_lost_status = 3;
void ondisplaylost(int (*save)());
