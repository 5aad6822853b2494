// The mouse driver's four services as the editor calls them. The driver here is the window's
// pointer: coordinates are screen pixels of the 640x480 mode.
#pragma once

#include <cstdint>

struct PointerSample {
    std::int16_t x = 0, y = 0;                     // 0-639, 0-479
    std::uint8_t left = 0, right = 0, middle = 0;  // 1 while held
};

// Resets the driver: 255 when no driver answers, else a code for its button count
// (0, 2, 3, or 4 for a count of FFFFh). This driver always answers, with three buttons.
int mousereset();

// The code of a reset answer: the status word (FFFFh when a driver is installed) and the
// reported button count.
int mouseresetcode(std::uint16_t status, std::uint16_t buttons);

void mouseshow();  // shows the window system's pointer
void mousehide();  // hides it

// Reads the position and the buttons, in this order.
void mousestatus(std::int16_t* x, std::int16_t* y, std::uint8_t* left, std::uint8_t* right,
                 std::uint8_t* middle);
