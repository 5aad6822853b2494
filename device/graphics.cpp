// The graphics device: drawing into the screen buffer, the palette, and when to show it.
#include "device/graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/backend.h"
#include "device/input.h"
#include "device/lostdisplay.h"
#include "device/screen.h"

namespace {

constexpr int svga256_driver = 1;  // the number installuserdriver hands out for "SVGA256"
constexpr int svga256_mode = 2;

Screen screen;
Screen shown;  // the picture last shown
bool opened = false;
const char* program = "editor";  // the window's title and the name for messages
int (*save_when_lost)() = nullptr;
bool changed = false;        // drawn into since the screen was last shown
bool frame_cleared = false;  // cleared since last shown: the program redraws whole frames

// The standard 16-colour palette of the 640x480 mode, 6-bit components.
constexpr Rgb6 default16[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Every call that reaches the device goes through here first.
void requiregraphics() {
    if (opened) return;
    std::fputs("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", stdout);
    std::fflush(stdout);
    std::exit(255);
}

void show() {
    backend::show(screen, shown);
    backend::pace();
    std::memcpy(&shown, &screen, sizeof screen);
    changed = false;
    frame_cleared = false;
}

// Drawing that put back what was there (the editor's pointer dot over black, say) changes
// nothing a user could see.
bool sameasshown() {
    return std::memcmp(screen.pixels, shown.pixels, sizeof screen.pixels) == 0 &&
           std::memcmp(screen.palette, shown.palette, sizeof screen.palette) == 0;
}

}  // namespace

const Screen& devicescreen() { return screen; }
const Screen& shownscreen() { return shown; }

int installuserdriver(const char* name, int (*)()) {
    return std::strcmp(name, "SVGA256") == 0 ? svga256_driver : -1;
}

void initgraph(int* driver, int* mode, const char* /*path*/) {
    const bool known = *driver == DETECT || (*driver == svga256_driver && *mode == svga256_mode);
    if (opened || !known) {
        *driver = -2;
        return;
    }
    screen = Screen{};
    if (*driver == DETECT) {
        std::memcpy(screen.palette, default16, sizeof default16);
        for (int i = 16; i < 256; ++i)
            screen.palette[i] = default16[i % 16];
    }
    installbreakhandlers();  // before the window shows, so no signal can cut the run short
    program = *driver == DETECT ? "editor" : "viewer";
    if (!backend::open(program)) {
        *driver = -2;
        return;
    }
    opened = true;
    changed = true;
    shown.palette[0].r = 0xFF;  // no palette holds this: the first picture is always shown
    frame_cleared = false;
}

void closegraph() {
    if (!opened) return;
    backend::close();
    opened = false;
}

void settitlenote(const char* note) {
    if (!opened) return;
    backend::retitle((std::string(program) + " (" + note + ")").c_str());
}

void ondisplaylost(int (*save)()) { save_when_lost = save; }

void displaylost() {
    std::fprintf(stderr, "%s: the connection to the display was lost\n", program);
    const int status = save_when_lost != nullptr ? save_when_lost() : display_lost_status;
    std::fflush(nullptr);
    std::_Exit(status);
}

void setcolor(int colour) {
    requiregraphics();
    screen.colour = static_cast<std::uint8_t>(colour);
}

void line(int x1, int y1, int x2, int y2) {
    requiregraphics();
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) return;
    drawline(screen, x1, y1, x2, y2, screen.colour);
    changed = true;
}

void putpixel(int x, int y, int colour) {
    requiregraphics();
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    screen.pixels[y][x] = static_cast<std::uint8_t>(colour);
    changed = true;
}

void cleardevice() {
    requiregraphics();
    show();  // the finished frame, before it is wiped
    std::memset(screen.pixels, 0, sizeof screen.pixels);
    frame_cleared = true;
}

void setrgbpalette(int index, int r, int g, int b) {
    requiregraphics();
    screen.palette[index & 255] = {static_cast<std::uint8_t>(r & 63),
                                   static_cast<std::uint8_t>(g & 63),
                                   static_cast<std::uint8_t>(b & 63)};
    changed = true;
}

int getmaxx() { return screen_width - 1; }
int getmaxy() { return screen_height - 1; }

// Called whenever the program looks for a key. A program that redraws whole frames is shown at
// its clears; any other is shown here, so what it draws appears within one refresh.
void showifdue() {
    if (!opened || frame_cleared) return;
    if (changed && !sameasshown()) {
        show();
    } else {
        changed = false;
        backend::pace();
    }
}
