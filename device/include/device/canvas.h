// A surface to draw on: a screen (its pixels and its palette), the colour later lines are drawn
// in, and the extent drawn since it was last taken, with the drawing calls. The classic calls of
// device/graphics.h draw into the current canvas: the one the graphics mode opened, whose
// pictures the device shows, or one bound by drawoffscreen (device/offscreen.h). Whatever makes
// pictures of its own (frames of a file, a still beside the program's screen) draws into a
// canvas of its own; nothing of one canvas changes another.
#pragma once

#include <climits>
#include <cstdint>
#include <utility>

#include "device/screen.h"

class Canvas {
  public:
    // The rectangle of end points drawn to, unclipped: a few comparisons a line, where clipping
    // each line would cost more than the comparing it saves. The compiler writes its four numbers
    // as one 16-byte store; aligned, that store never straddles two cache lines, which would
    // stall the next line's reads of them by more than the line itself costs.
    struct alignas(16) Extent {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        bool empty() const { return left > right; }
    };

    // Draws into `screen`, which outlives the canvas, as it is; the colour starts at 15.
    explicit Canvas(Screen& screen) : screen_(&screen) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Screen& screen() const { return *screen_; }

    void setcolor(int colour) { colour_ = static_cast<std::uint8_t>(colour); }
    void line(int x1, int y1, int x2, int y2);  // clipped; nothing when a span overflows 16 bits
    void putpixel(int x, int y, int colour);    // ignored off the screen
    void clear();                               // every pixel colour 0; the palette stays
    void setrgbpalette(int index, int r, int g, int b);  // index's low 8 bits, components' low 6

    // What was drawn since the last take, and forgets it: the extent of the pixels touched, and
    // whether anything (a pixel or a palette entry) was written at all.
    Extent takeextent() { return std::exchange(drawn_to_, Extent{}); }
    bool takechanged() { return std::exchange(changed_, false); }

    // Draws into another screen from now on (the presenter's next buffer); colour kept.
    void retarget(Screen& screen) { screen_ = &screen; }

  private:
    Extent drawn_to_;
    Screen* screen_;
    std::uint8_t colour_ = 15;
    bool changed_ = false;
};
