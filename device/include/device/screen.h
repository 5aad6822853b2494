// The screen's size and its picture: 640x480 8-bit colour indices and a palette of 256 entries
// with 6-bit components. The drawing code, the backends and whatever reads a picture back (the
// GIF and PNG writers, the tests) share these.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

constexpr int screen_width = 640;  // pixels
constexpr int screen_height = 480;

struct Rgb6 {
    std::uint8_t r, g, b;  // 0-63 each
};

// One picture of the screen.
struct Screen {
    std::uint8_t pixels[screen_height][screen_width] = {};  // colour indices
    Rgb6 palette[256] = {};
};

// The screen of the current canvas (device/canvas.h) as drawn so far: the program's, or while
// drawing aside the canvas's it bound; once the graphics mode closed, the program's last. For
// the program's, the reference holds until the next cleardevice, which starts the next frame in
// another buffer.
const Screen& devicescreen();

// A 6-bit component as the 8-bit value shown: 63 becomes 255.
constexpr std::uint8_t expand6(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// A colour as shown: 8 bits a component, red, green and blue in that order (the byte layout of
// a PNG or GIF palette entry too).
struct Rgb8 {
    std::uint8_t r, g, b;
};
using ShownPalette = std::array<Rgb8, 256>;

// The 256 colours a palette shows: the one place 6-bit components become 8-bit ones.
constexpr ShownPalette shownpalette(const Rgb6 (&palette)[256]) {
    ShownPalette shown{};
    for (int i = 0; i < 256; ++i)
        shown[i] = {expand6(palette[i].r), expand6(palette[i].g), expand6(palette[i].b)};
    return shown;
}

// Whether two palettes hold the same 256 colours.
inline bool samepalette(const Rgb6 (&a)[256], const Rgb6 (&b)[256]) {
    return std::memcmp(a, b, sizeof a) == 0;
}
