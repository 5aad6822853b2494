// The viewer's animation of a drawing made in the page, beside whatever the page shows: frames
// drawn aside (device/offscreen.h) into a canvas of the animation's own, exactly as render draws
// them, from frame 1 of a fresh view with no key pressed, for a GIF to download and for the start
// screen's still. The page calls the exported webanimation* functions a few frames at a time, so
// it stays responsive.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device/canvas.h"
#include "device/graphics.h"
#include "device/offscreen.h"
#include "device/rgba.h"
#include "gifwriter.h"
#include "strokes/strokes.h"
#include "viewer/scene.h"
#include "viewer/viewer.h"

namespace {

// render's default delay: the nearest GIF players keep to the viewer's 60 frames per second.
constexpr int frame_delay = 2;

}  // namespace

struct Animation {
    StrokeTable table;
    ViewState view;
    bool running = true;    // no key reaches a picture drawn aside: the viewer never stops
    Screen screen;          // the last frame drawn
    Canvas canvas{screen};  // drawn into a few frames at a time, the colour kept between
    int frame = 0;
    std::unique_ptr<GifWriter> gif;   // made from the first screen
    std::vector<std::uint8_t> bytes;  // the GIF's bytes handed to the page last
    std::uint32_t rgba[screen_height][screen_width];
};

// Each animation is the page's handle from webanimationopen until webanimationend; several may
// be under way (a download, and the start screen's still).
extern "C" {

// A new animation of the drawing the page has put in the file system as /animation.dat (read in
// chunks, as the viewer reads slova.dat, so a file of any size costs the table alone), its screen
// opened as the viewer opens it: all black, then the colour ramp. With `gif`, every frame drawn
// goes into a GIF. Null when the file cannot be read.
EMSCRIPTEN_KEEPALIVE Animation* webanimationopen(int gif) {
    auto a = std::make_unique<Animation>();
    if (loadstrokes(a->table, "/animation.dat").error != 0) return nullptr;
    drawoffscreen(a->canvas, loadramp);
    if (gif) a->gif = std::make_unique<GifWriter>(a->screen);
    return a.release();
}

// Draws the next `count` frames; returns the number of the last one.
EMSCRIPTEN_KEEPALIVE int webanimationnext(Animation* a, int count) {
    drawoffscreen(a->canvas, [a, count] {
        for (int i = 0; i < count; ++i) {
            viewerframe(a->view, a->table, a->running);
            if (a->gif) a->gif->frame(devicescreen(), frame_delay);
        }
    });
    a->frame += count;
    return a->frame;
}

// The GIF's bytes written since the last call, the file's end with them when `last`; they stay
// at that address, webanimationsize of them, until the next call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* webanimationbytes(Animation* a, int last) {
    if (last) a->gif->finish();
    a->bytes = a->gif->take();
    return a->bytes.data();
}

EMSCRIPTEN_KEEPALIVE int webanimationsize(Animation* a) {
    return static_cast<int>(a->bytes.size());
}

// The last frame drawn as the canvas takes it: bytes R, G, B, A.
EMSCRIPTEN_KEEPALIVE const void* webanimationrgba(Animation* a) {
    std::uint32_t colours[256];
    canvascolours(a->screen.palette, colours);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            a->rgba[y][x] = colours[a->screen.pixels[y][x]];
    return a->rgba;
}

EMSCRIPTEN_KEEPALIVE void webanimationend(Animation* a) { delete a; }

}  // extern "C"
