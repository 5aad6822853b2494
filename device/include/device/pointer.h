// The window's pointer, as the mouse module reads it: screen pixels of the 640x480 screen
// whatever the window's size, and the held buttons.
#pragma once

struct DevicePointer {
    int x = 320, y = 240;  // 0-639, 0-479; the screen's centre until the pointer is first seen
    bool left = false, right = false, middle = false;
};

// Puts the pointer state back to its start and makes the window's pointer a crosshair.
void pointerreset();

// The state as of the latest input the window has received.
DevicePointer pointerstate();

// Shows or hides the window system's pointer over the window.
void pointervisible(bool visible);
