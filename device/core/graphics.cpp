// The screen: drawing into its buffer, the palette, and when to show it.
#include "device/graphics.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/backend.h"
#include "core/present.h"
#include "device/offscreen.h"
#include "raster/difference.h"
#include "raster/line.h"

namespace {

// The standard 16-colour palette of the 640x480 mode, 6-bit components.
constexpr Rgb6 default16[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// The rectangle of points drawn to. The compiler writes its four numbers as one 16-byte store;
// aligned, that store never straddles two cache lines, which would stall the next line's reads
// of them by more than the line itself costs.
struct alignas(16) Extent {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

struct Graphics {
    // The screen drawn into and the picture last shown (once shown_any), in either buffer: a
    // frame shown just before it is wiped trades places with the picture shown instead of
    // being copied over it.
    Screen buffers[2];
    int drawn = 0;
    Screen& screen() { return buffers[drawn]; }
    Screen& shown() { return buffers[drawn ^ 1]; }
    // What the device knows of the buffers' pixels without looking at them, so that nothing
    // presenting a frame reads or writes the whole screen: each buffer's pixels outside its
    // `inked` area are 0 (the colour a clear leaves), and the two buffers are equal outside
    // `differs`. Drawing grows both by what it touched.
    ScreenArea inked[2];
    ScreenArea differs;
    // The end points drawn to since both areas were last brought up to date, unclipped: a few
    // comparisons a line, where clipping each line into the areas would cost more than the
    // comparing it saves.
    Extent drawn_to;
    bool opened = false;
    bool shown_any = false;      // a picture has been shown since the screen opened
    bool changed = false;        // drawn into since the screen was last shown
    bool frame_cleared = false;  // cleared since last shown: the program redraws whole frames
    std::uint8_t colour = 15;    // the colour later lines are drawn in
    bool offscreen = false;      // `screen` is a caller's for drawoffscreen: never shown
};

Graphics graphics;

// Every call that reaches the device goes through here first.
void requiregraphics() {
    if (graphics.opened) return;
    std::fputs("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", stdout);
    std::fflush(stdout);
    std::exit(255);
}

// Copies or wipes only `area` of the screen's rows.
void copyarea(Screen& to, const Screen& from, const ScreenArea& area) {
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(&to.pixels[y][area.left], &from.pixels[y][area.left],
                    static_cast<std::size_t>(area.right - area.left));
}
void wipearea(Screen& screen, const ScreenArea& area) {
    for (int y = area.top; y < area.bottom; ++y)
        std::memset(&screen.pixels[y][area.left], 0,
                    static_cast<std::size_t>(area.right - area.left));
}

inline void drew(int x0, int y0, int x1, int y1) {
    // Each end point on its own, so that nothing branches on a line's direction.
    Extent& e = graphics.drawn_to;
    e.left = std::min(std::min(e.left, x0), x1);
    e.right = std::max(std::max(e.right, x0), x1);
    e.top = std::min(std::min(e.top, y0), y1);
    e.bottom = std::max(std::max(e.bottom, y0), y1);
}

// Brings the screen's areas up to date with what was drawn since.
void settle() {
    Graphics& g = graphics;
    const Extent& e = g.drawn_to;
    if (e.left > e.right) return;
    g.inked[g.drawn].add(e.left, e.top, e.right, e.bottom);
    g.differs.add(e.left, e.top, e.right, e.bottom);
    g.drawn_to = {};
}

void show() {
    settle();
    backend::show(graphics.screen(), graphics.shown_any ? &graphics.shown() : nullptr,
                  graphics.differs);
}

void present() {
    show();
    backend::pace();
    // The buffers are equal outside `differs` already.
    copyarea(graphics.shown(), graphics.screen(), graphics.differs);
    std::memcpy(graphics.shown().palette, graphics.screen().palette, sizeof(Screen::palette));
    graphics.inked[graphics.drawn ^ 1] = graphics.inked[graphics.drawn];
    graphics.differs = {};
    graphics.shown_any = true;
    graphics.changed = false;
    graphics.frame_cleared = false;
}

// Drawing that put back what was there (a pointer dot drawn and wiped again, say) changes
// nothing a user could see.
bool sameasshown() {
    settle();
    if (!graphics.shown_any || !samepalette(graphics.screen().palette, graphics.shown().palette))
        return false;
    const ScreenArea& a = graphics.differs;
    for (int y = a.top; y < a.bottom; ++y)
        if (std::memcmp(&graphics.screen().pixels[y][a.left], &graphics.shown().pixels[y][a.left],
                        static_cast<std::size_t>(a.right - a.left)) != 0)
            return false;
    return true;
}

}  // namespace

const Screen& devicescreen() { return graphics.screen(); }

void openscreen(bool sixteen_colours) {
    graphics = Graphics{};
    if (sixteen_colours) {
        for (int i = 0; i < 256; ++i)
            graphics.screen().palette[i] = default16[i % 16];
    }
    graphics.opened = true;
    graphics.changed = true;
}

void closescreen() { graphics.opened = false; }
bool screenopen() { return graphics.opened; }

bool drawingoffscreen() { return graphics.offscreen; }

namespace {

// Exchanged in place: a Screen is too large for a temporary on a small stack.
void exchange(Screen& a, Screen& b) {
    std::swap_ranges(&a.pixels[0][0], &a.pixels[0][0] + sizeof a.pixels, &b.pixels[0][0]);
    std::swap_ranges(a.palette, a.palette + 256, b.palette);
}

}  // namespace

void drawoffscreen(Screen& target, const std::function<void()>& draw) {
    const bool opened = graphics.opened, changed = graphics.changed;
    const bool frame_cleared = graphics.frame_cleared;
    const std::uint8_t colour = graphics.colour;
    settle();
    const ScreenArea inked = graphics.inked[graphics.drawn], differs = graphics.differs;
    exchange(graphics.screen(), target);
    graphics.opened = true;
    graphics.offscreen = true;
    graphics.colour = 15;
    draw();
    exchange(graphics.screen(), target);
    graphics.opened = opened;
    graphics.changed = changed;
    graphics.frame_cleared = frame_cleared;
    graphics.colour = colour;
    graphics.drawn_to = {};  // what was drawn aside
    graphics.inked[graphics.drawn] = inked;
    graphics.differs = differs;
    graphics.offscreen = false;
}

const Screen* shownscreen() {
    return graphics.opened && graphics.shown_any ? &graphics.shown() : nullptr;
}

void setcolor(int colour) {
    requiregraphics();
    graphics.colour = static_cast<std::uint8_t>(colour);
}

void line(int x1, int y1, int x2, int y2) {
    requiregraphics();
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) return;
    drew(x1, y1, x2, y2);  // a line lights no pixel outside its end points' rectangle
    graphics.changed = true;
    drawline(graphics.screen(), x1, y1, x2, y2, graphics.colour);
}

void putpixel(int x, int y, int colour) {
    requiregraphics();
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    graphics.screen().pixels[y][x] = static_cast<std::uint8_t>(colour);
    drew(x, y, x, y);
    graphics.changed = true;
}

void cleardevice() {
    requiregraphics();
    if (graphics.offscreen) {
        // A caller's screen is never shown: only wiped.
        std::memset(graphics.screen().pixels, 0, sizeof(Screen::pixels));
        graphics.frame_cleared = true;
        return;
    }
    // The finished frame is shown and becomes the picture shown; the screen drawn next is the
    // other buffer, wiped, with the same palette.
    show();
    backend::pace();
    graphics.drawn ^= 1;
    wipearea(graphics.screen(), graphics.inked[graphics.drawn]);
    graphics.inked[graphics.drawn] = {};
    graphics.differs = graphics.inked[graphics.drawn ^ 1];
    std::memcpy(graphics.screen().palette, graphics.shown().palette, sizeof(Screen::palette));
    graphics.shown_any = true;
    graphics.changed = false;
    graphics.frame_cleared = true;
}

void setrgbpalette(int index, int r, int g, int b) {
    requiregraphics();
    graphics.screen().palette[index & 255] = {static_cast<std::uint8_t>(r & 63),
                                              static_cast<std::uint8_t>(g & 63),
                                              static_cast<std::uint8_t>(b & 63)};
    graphics.changed = true;
}

int getmaxx() { return screen_width - 1; }
int getmaxy() { return screen_height - 1; }

// A program that redraws whole frames is shown at its clears; any other is shown here, so what
// it draws appears within one refresh.
void showifdue() {
    if (!graphics.opened || graphics.frame_cleared || graphics.offscreen) return;
    if (graphics.changed && !sameasshown()) {
        present();
    } else {
        graphics.changed = false;
        backend::pace();
    }
}
