// Drawing into a canvas, and the classic drawing calls bound to the current one.
#include "device/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/present.h"
#include "device/graphics.h"
#include "device/offscreen.h"
#include "raster/line.h"

void Canvas::line(int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) return;
    // A line lights no pixel outside its end points' rectangle. Each end point on its own, so
    // that nothing branches on a line's direction.
    Extent& e = drawn_to_;
    e.left = std::min(std::min(e.left, x1), x2);
    e.right = std::max(std::max(e.right, x1), x2);
    e.top = std::min(std::min(e.top, y1), y2);
    e.bottom = std::max(std::max(e.bottom, y1), y2);
    changed_ = true;
    drawline(*screen_, x1, y1, x2, y2, colour_);
}

void Canvas::putpixel(int x, int y, int colour) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    screen_->pixels[y][x] = static_cast<std::uint8_t>(colour);
    Extent& e = drawn_to_;
    e.left = std::min(e.left, x);
    e.right = std::max(e.right, x);
    e.top = std::min(e.top, y);
    e.bottom = std::max(e.bottom, y);
    changed_ = true;
}

void Canvas::clear() {
    std::memset(screen_->pixels, 0, sizeof(Screen::pixels));
    drawn_to_ = {0, 0, screen_width - 1, screen_height - 1};
    changed_ = true;
}

void Canvas::setrgbpalette(int index, int r, int g, int b) {
    screen_->palette[index & 255] = {static_cast<std::uint8_t>(r & 63),
                                     static_cast<std::uint8_t>(g & 63),
                                     static_cast<std::uint8_t>(b & 63)};
    changed_ = true;
}

Canvas::Extent Canvas::takeextent() {
    const Extent e = drawn_to_;
    drawn_to_ = {};
    return e;
}

bool Canvas::takechanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

namespace {

Canvas* bound = nullptr;  // the current canvas

// Every call that reaches the device goes through here first.
Canvas& current() {
    if (bound != nullptr) return *bound;
    std::fputs("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", stdout);
    std::fflush(stdout);
    std::exit(255);
}

}  // namespace

Canvas* bindcanvas(Canvas* canvas) { return std::exchange(bound, canvas); }
Canvas* boundcanvas() { return bound; }

const Screen& devicescreen() {
    if (bound != nullptr) return bound->screen();
    if (const Screen* last = lastscreen()) return *last;
    static const Screen none;  // before the first opening
    return none;
}

void drawoffscreen(Canvas& canvas, const std::function<void()>& draw) {
    Canvas* const before = bindcanvas(&canvas);
    draw();
    bindcanvas(before);
}

void drawoffscreen(Screen& target, const std::function<void()>& draw) {
    Canvas canvas(target);
    drawoffscreen(canvas, draw);
}

void setcolor(int colour) { current().setcolor(colour); }
void line(int x1, int y1, int x2, int y2) { current().line(x1, y1, x2, y2); }
void putpixel(int x, int y, int colour) { current().putpixel(x, y, colour); }
void setrgbpalette(int index, int r, int g, int b) { current().setrgbpalette(index, r, g, b); }

// The program's screen starts its next frame; a canvas of another's is only wiped, never shown.
void cleardevice() {
    Canvas& canvas = current();
    Presenter* presenter = screenpresenter();
    if (presenter != nullptr && &canvas == &presenter->canvas()) {
        presenter->nextframe();
    } else {
        canvas.clear();
    }
}

int getmaxx() { return screen_width - 1; }
int getmaxy() { return screen_height - 1; }
