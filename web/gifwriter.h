// An animated GIF of device screens, built in memory by the page (which has no GIF library):
// 640x480, looping forever, its frames cut as GifCanvas plans them (one global colour table, the
// first frame's palette; every frame after the first reduced to the rectangle that changed),
// each pixel kept as its colour index so a decoder shows the screen exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "device/gifframe.h"
#include "device/screen.h"

class GifWriter {
  public:
    // The header, the global colour table of `first`'s palette and the loop.
    explicit GifWriter(const Screen& first);

    // Adds `screen` as the next frame, shown for `delay` hundredths of a second.
    void frame(const Screen& screen, int delay);

    // The bytes written since the last take (the file's start, at first), handed over: a long
    // animation need not be held whole by the writer.
    std::vector<std::uint8_t> take();

    // Ends the file. No frame may be added after it.
    void finish();

  private:
    void put16(int value);
    void putpalette(const Rgb6 (&palette)[256]);
    void putpixels(int left, int top, int width, int height);

    std::vector<std::uint8_t> out_;
    GifCanvas canvas_;  // what a decoder shows after the frames so far
};
