// The browser backend: the screen goes through the palette into a <canvas>, one picture per
// animation frame, and the page's key and pointer events come back as window events. The page
// (web/canvas.js) owns the canvas, its crisp 4:3 scaling (by the browser, from the canvas's own
// 640x480) and the mapping of pointer positions to screen pixels; it calls the exported web*
// functions below from its event handlers.
//
// A picture costs what changed in it: only the rectangle that differs from the picture shown
// before is expanded through the palette, into the canvas's RGBA copy of the screen that lives in
// the program's memory, and only that rectangle of the copy is put on the canvas. The rest of
// the copy already holds the picture before, so the canvas reads back as the whole picture.
//
// The program runs under Asyncify: waiting for the next animation frame suspends it, so a tab
// that is hidden (no animation frames) costs nothing. What the editor has put in the file
// system is copied into the browser's storage whenever no button is held (the editor writes out
// a stroke's groups when its button goes up); a page being hidden lets go of the buttons and
// gets a few passes without waiting for a frame, so the last stroke is stored too.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "backend/backend.h"
#include "backend/keymap.h"
#include "backend/webkeys.h"
#include "device/rgba.h"

namespace {

struct Web {
    EventQueue pending;  // reported by the page since the last pump
    KeyTranslator translator;
    bool left_held = false, right_held = false, middle_held = false;
    std::uint32_t rgba[screen_height][screen_width];   // the picture as the canvas takes it
    std::uint32_t rect[screen_height * screen_width];  // the rectangle that changed, row on row
};

Web web;

// The page copies slova.dat into the browser's storage if it changed since the last copy.
void writethrough() {
    std::fflush(nullptr);
    EM_ASM({ Module.slovaPage.persist(); });
}

}  // namespace

// clang-format off
// The canvas's ImageData is a view of the program's RGBA copy (the memory never grows, so the
// view stays valid), made once: putting a rectangle of it copies that rectangle alone. The
// rectangle also comes packed, its rows one after another, to be handed on in one piece.
EM_JS(void, web_showrect, (const void* pixels, const void* rect, int x, int y, int w, int h), {
    if (!Module.slovaImage)
        Module.slovaImage = new ImageData(
            new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4), 640, 480);
    Module.slovaPage.show(Module.slovaImage, x, y, w, h, HEAPU8.subarray(rect, rect + w * h * 4));
});

// Resolves at the next animation frame, or later when a test holds the picture on the canvas.
EM_ASYNC_JS(void, web_nextframe, (), {
    await Module.slovaPage.nextframe();
});

// Resolves after `ms` milliseconds or as soon as the page reports an event, whichever is first.
EM_ASYNC_JS(void, web_waitevent, (int ms), {
    await Module.slovaPage.waitevent(ms);
});
// clang-format on

extern "C" {

EMSCRIPTEN_KEEPALIVE void webkeydown(int usage, int label, int modifiers) {
    KeyPress press;
    press.usage = usage;
    press.label = static_cast<char32_t>(label);
    press.shift = (modifiers & webmodifier::shift) != 0;
    press.ctrl = (modifiers & webmodifier::ctrl) != 0;
    press.alt = (modifiers & webmodifier::alt) != 0;
    press.altgr = (modifiers & webmodifier::altgr) != 0;
    press.numlock = (modifiers & webmodifier::numlock) != 0;
    Keystroke keystroke;
    switch (keydown(web.translator, press, keystroke)) {
        case KeyMeaning::keystroke:
            postkeystroke(web.pending, keystroke);
            break;
        case KeyMeaning::brk:
            post(web.pending, WindowEventKind::quit);
            break;
        default:
            break;
    }
}

EMSCRIPTEN_KEEPALIVE void webkeyup(int usage) {
    Keystroke keystroke;
    if (keyup(web.translator, usage, keystroke)) postkeystroke(web.pending, keystroke);
}

// The character a key press typed (after webkeydown of the same press), as one code point.
EMSCRIPTEN_KEEPALIVE void webtext(int codepoint) {
    char utf8[5] = {};
    const auto c = static_cast<std::uint32_t>(codepoint);
    if (c < 0x80) {
        utf8[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | c >> 6);
        utf8[1] = static_cast<char>(0x80 | (c & 63));
    } else if (c < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | c >> 12);
        utf8[1] = static_cast<char>(0x80 | (c >> 6 & 63));
        utf8[2] = static_cast<char>(0x80 | (c & 63));
    } else {
        utf8[0] = static_cast<char>(0xF0 | c >> 18);
        utf8[1] = static_cast<char>(0x80 | (c >> 12 & 63));
        utf8[2] = static_cast<char>(0x80 | (c >> 6 & 63));
        utf8[3] = static_cast<char>(0x80 | (c & 63));
    }
    textinput(web.translator, utf8,
              [](const Keystroke& keystroke) { postkeystroke(web.pending, keystroke); });
}

// One console code, or an extended key's 0 and code, from an on-page control.
EMSCRIPTEN_KEEPALIVE void webcode(int code, int extended) {
    Keystroke keystroke;
    keystroke.count = extended ? 2 : 1;
    keystroke.codes[0] = static_cast<std::uint8_t>(extended ? 0 : code);
    keystroke.codes[1] = static_cast<std::uint8_t>(extended ? code : 0);
    postkeystroke(web.pending, keystroke);
}

// The pointer at screen pixel (x, y), off the screen when outside the canvas.
EMSCRIPTEN_KEEPALIVE void webpointer(int x, int y) { postpointer(web.pending, x, y); }

EMSCRIPTEN_KEEPALIVE void webbuttons(int left, int right, int middle) {
    web.left_held = left != 0;
    web.right_held = right != 0;
    web.middle_held = middle != 0;
    postbuttons(web.pending, web.left_held, web.right_held, web.middle_held);
}

EMSCRIPTEN_KEEPALIVE void webquit() { post(web.pending, WindowEventKind::quit); }

}  // extern "C"

namespace backend {

// The canvas holds the picture shown, and the page makes its own PNG of it.
std::string savepicture(const char* program, const Screen&) {
    EM_ASM({ Module.slovaPage.savepicture(UTF8ToString($0)); }, program);
    return std::string(program) + ": picture saved by the browser";
}

bool open(const char*, EventQueue&) {
    web.pending.clear();
    web.translator = KeyTranslator{};
    web.left_held = web.right_held = web.middle_held = false;
    return EM_ASM_INT({ return Module.slovaPage.open(); }) != 0;
}

void show(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    Difference d;
    if (previous == nullptr || !samepalette(previous->palette, screen.palette)) {
        d.area = wholescreen;
    } else {
        finddifference(screen, *previous, differs, d);
    }
    const ScreenArea& r = d.area;
    if (r.empty()) {
        web_showrect(web.rgba, web.rect, 0, 0, 0, 0);
        return;
    }
    std::uint32_t colours[256];
    canvascolours(screen.palette, colours);
    const int w = r.right - r.left;
    std::uint32_t* packed = web.rect;
    for (int y = r.top; y < r.bottom; ++y, packed += w) {
        const std::uint8_t* in = &screen.pixels[y][r.left];
        for (int x = 0; x < w; ++x)
            packed[x] = colours[in[x]];
        std::memcpy(&web.rgba[y][r.left], packed, static_cast<std::size_t>(w) * 4);
    }
    web_showrect(web.rgba, web.rect, r.left, r.top, w, r.bottom - r.top);
}

void pace() { web_nextframe(); }

void pump(EventQueue& queue, int timeout_ms) {
    if (web.pending.empty() && timeout_ms > 0) web_waitevent(timeout_ms);
    if (!web.left_held && !web.right_held) writethrough();
    for (WindowEvent& event : web.pending)
        queue.push_back(std::move(event));
    web.pending.clear();
}

void cursorvisible(bool visible) {
    EM_ASM({ Module.slovaPage.cursorvisible($0); }, visible);
}

void resetpointer(EventQueue&) {}

void close() {
    writethrough();
    EM_ASM({ Module.slovaPage.close(); });
}

void retitle(const char* title) {
    EM_ASM({ document.title = UTF8ToString($0); }, title);
}

// A page has no display connection to lose.
void ondisplaylost(void (*)()) {}

}  // namespace backend
