// Drawing into a canvas, the classic drawing calls bound to the current one, and the graphics
// mode's canvas.
#include "core/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "device/graphics.h"
#include "device/offscreen.h"
#include "raster/line.h"

void Canvas::line(int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767) return;
    // A line lights no pixel outside its end points' rectangle. Each end point on its own, so
    // that nothing branches on a line's direction; worked on in a copy, which nothing else can
    // reach, and stored whole.
    Extent e = drawn_to_;
    e.left = std::min(std::min(e.left, x1), x2);
    e.right = std::max(std::max(e.right, x1), x2);
    e.top = std::min(std::min(e.top, y1), y2);
    e.bottom = std::max(std::max(e.bottom, y1), y2);
    drawn_to_ = e;
    changed_ = true;
    drawline(*screen_, x1, y1, x2, y2, colour_);
}

void Canvas::putpixel(int x, int y, int colour) {
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
    screen_->pixels[y][x] = static_cast<std::uint8_t>(colour);
    Extent e = drawn_to_;
    e.left = std::min(e.left, x);
    e.right = std::max(e.right, x);
    e.top = std::min(e.top, y);
    e.bottom = std::max(e.bottom, y);
    drawn_to_ = e;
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

namespace {

Canvas* bound = nullptr;  // the current canvas

// The graphics mode's presenter. Made anew at each opening, so nothing of a screen before is
// carried over, and kept after the closing, so the last screen can still be read. Its screens
// are the program's for the whole run: they live with the program's other state, not on the
// heap.
std::optional<Presenter> program_presenter;
bool screen_open = false;

// Every call that reaches the device goes through here first.
Canvas& current() {
    if (bound != nullptr) return *bound;
    std::fputs("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", stdout);
    std::fflush(stdout);
    std::exit(255);
}

}  // namespace

bool openscreen(const char* title, EventQueue& events, bool sixteen_colours) {
    program_presenter.emplace(sixteen_colours);
    if (!program_presenter->open(title, events)) {
        program_presenter.reset();
        return false;
    }
    screen_open = true;
    bound = &program_presenter->canvas();
    return true;
}

void closescreen() {
    program_presenter->close();
    screen_open = false;
    bound = nullptr;
}

bool screenopen() { return screen_open; }

Presenter* screenpresenter() { return screen_open ? &*program_presenter : nullptr; }

bool drawingoffscreen() {
    return bound != nullptr && (!screen_open || bound != &program_presenter->canvas());
}

void showifdue() {
    if (screen_open && !drawingoffscreen()) program_presenter->showifdue();
}

const Screen* shownscreen() { return screen_open ? program_presenter->shown() : nullptr; }

const Screen& devicescreen() {
    if (bound != nullptr) return bound->screen();
    if (program_presenter) return program_presenter->canvas().screen();
    static const Screen none;  // before the first opening
    return none;
}

void drawoffscreen(Canvas& canvas, const std::function<void()>& draw) {
    // The canvas bound before is bound again however `draw` ends.
    struct Binding {
        Canvas* const before;
        ~Binding() { bound = before; }
    } binding{std::exchange(bound, &canvas)};
    draw();
}

void drawoffscreen(Screen& target, const std::function<void()>& draw) {
    Canvas canvas(target);
    drawoffscreen(canvas, draw);
}

void setcolor(int colour) { current().setcolor(colour); }
// A frame is thousands of lines: the canvas's call is inlined into the classic one, so that
// drawing through the current canvas costs no call more.
[[gnu::flatten]] void line(int x1, int y1, int x2, int y2) { current().line(x1, y1, x2, y2); }
[[gnu::flatten]] void putpixel(int x, int y, int colour) { current().putpixel(x, y, colour); }
void setrgbpalette(int index, int r, int g, int b) { current().setrgbpalette(index, r, g, b); }

// The program's screen starts its next frame; a canvas of another's is only wiped, never shown.
void cleardevice() {
    Canvas& canvas = current();
    if (screen_open && &canvas == &program_presenter->canvas()) {
        program_presenter->nextframe();
    } else {
        canvas.clear();
    }
}

int getmaxx() { return screen_width - 1; }
int getmaxy() { return screen_height - 1; }
