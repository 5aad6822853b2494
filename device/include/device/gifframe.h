// The frames of an animated GIF of device screens, as render's writer and the page's cut them:
// the first frame covers the whole canvas; each later one holds only the smallest rectangle that
// holds every pixel changed since the frame before, drawn over it (at least one pixel); a frame
// whose palette differs from the one before is written whole, and carries its own colour table
// when its palette differs from the global one (the first screen's). Decoded, every frame is
// exactly the screen given, index for index.
#pragma once

#include <cstring>

#include "device/changes.h"
#include "device/screen.h"

// How one frame is written: the rectangle it holds, and whether it has a colour table of its own.
struct GifFramePlan {
    ScreenRect rect;
    bool local_palette;
};

// What a decoder shows after the frames so far, and the plan of the next.
class GifCanvas {
  public:
    explicit GifCanvas(const Rgb6 (&global)[256]) {
        std::memcpy(global_, global, sizeof global_);
        std::memcpy(shown_.palette, global, sizeof shown_.palette);
    }

    // The plan of the frame that makes a decoder show `screen`. The frame is then taken as
    // written: shown() holds the screen's pixels in the rectangle, and its palette.
    GifFramePlan next(const Screen& screen) {
        // A new palette changes the colour of every pixel, so such a frame is written whole.
        const bool recoloured = !samepalette(shown_.palette, screen.palette);
        ScreenRect r = {0, 0, screen_width, screen_height};
        if (!first_ && !recoloured) {
            r = changedrect(shown_.pixels, screen.pixels);
            if (r.width == 0) r = {0, 0, 1, 1};  // a frame holds at least one pixel
        }
        for (int y = r.top; y < r.top + r.height; ++y)
            std::memcpy(&shown_.pixels[y][r.left], &screen.pixels[y][r.left],
                        static_cast<std::size_t>(r.width));
        std::memcpy(shown_.palette, screen.palette, sizeof shown_.palette);
        first_ = false;
        return {r, !samepalette(global_, screen.palette)};
    }

    // What a decoder shows after the frames planned so far.
    const Screen& shown() const { return shown_; }

    // The global colour table: the first screen's palette.
    const Rgb6 (&global() const)[256] { return global_; }

  private:
    Screen shown_;
    Rgb6 global_[256];
    bool first_ = true;  // no frame planned yet
};
