// The mouse services, answered by the device's pointer.
#include "editor/mouse.h"

#include "device/pointer.h"

// `buttons` counts only when the status is FFFFh; otherwise the answer is 255 whatever it holds.
int mouseresetcode(std::uint16_t status, std::uint16_t buttons) {
    if (status != 0xFFFF) return 255;
    switch (buttons) {
        case 0:
            return 0;
        case 2:
            return 2;
        case 3:
            return 3;
        case 0xFFFF:
            return 4;
        default:
            // Other counts keep their low byte alone: 0105h gives 5, and 0100h gives 0, the same
            // as no buttons.
            return buttons & 0xFF;
    }
}

int mousereset() {
    pointerreset();
    return mouseresetcode(0xFFFF, 3);
}

void mouseshow() { pointervisible(true); }
void mousehide() { pointervisible(false); }

void mousestatus(std::int16_t* x, std::int16_t* y, std::uint8_t* left, std::uint8_t* right,
                 std::uint8_t* middle) {
    // Position and buttons come from one call's result; all five pointers are written unchecked,
    // so none may be null.
    const DevicePointer pointer = pointerstate();
    *x = static_cast<std::int16_t>(pointer.x);
    *y = static_cast<std::int16_t>(pointer.y);
    *left = pointer.left ? 1 : 0;
    *right = pointer.right ? 1 : 0;
    *middle = pointer.middle ? 1 : 0;
}
