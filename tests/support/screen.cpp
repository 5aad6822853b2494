// The screen opened and closed for tests.
#include "support/screen.h"

#include "core/device.h"
#include "device/graphics.h"

void opentestscreen(ScreenMode mode) {
    resetinput();
    int driver = DETECT, graphics_mode = 0;
    if (mode == ScreenMode::svga256) {
        // Registering the driver yields the number that initgraph needs, so it comes first.
        driver = installuserdriver("SVGA256", nullptr);
        graphics_mode = 2;
    }
    initgraph(&driver, &graphics_mode, "");
}

void closetestscreen() {
    closegraph();
    // Input left unread would otherwise reach the next test.
    resetinput();
}
