// The presenter: showing the program's canvas at most once a refresh, sending only what changed.
#include "core/present.h"

#include <cstring>

#include "backend/backend.h"

namespace {

// The standard 16-colour palette of the 640x480 mode, 6-bit components.
constexpr Rgb6 default16[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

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

}  // namespace

Presenter::Presenter(bool sixteen_colours) {
    if (sixteen_colours) {
        for (int i = 0; i < 256; ++i)
            buffers_[0].palette[i] = default16[i % 16];
    }
}

// Brings the screens' areas up to date with what was drawn since.
void Presenter::settle() {
    const Canvas::Extent e = canvas_.takeextent();
    if (canvas_.takechanged()) changed_ = true;
    if (e.empty()) return;
    inked_[drawn_].add(e.left, e.top, e.right, e.bottom);
    differs_.add(e.left, e.top, e.right, e.bottom);
}

void Presenter::show() {
    settle();
    backend::show(buffers_[drawn_], shown_any_ ? &buffers_[drawn_ ^ 1] : nullptr, differs_);
}

void Presenter::present() {
    show();
    backend::pace();
    Screen &drawn = buffers_[drawn_], &shown = buffers_[drawn_ ^ 1];
    // The buffers are equal outside `differs_` already.
    copyarea(shown, drawn, differs_);
    std::memcpy(shown.palette, drawn.palette, sizeof(Screen::palette));
    inked_[drawn_ ^ 1] = inked_[drawn_];
    differs_ = {};
    shown_any_ = true;
    changed_ = false;
    frame_cleared_ = false;
}

// Drawing that put back what was there (a pointer dot drawn and wiped again, say) changes
// nothing a user could see.
bool Presenter::sameasshown() {
    settle();
    const Screen &drawn = buffers_[drawn_], &shown = buffers_[drawn_ ^ 1];
    if (!shown_any_ || !samepalette(drawn.palette, shown.palette)) return false;
    const ScreenArea& a = differs_;
    for (int y = a.top; y < a.bottom; ++y)
        if (std::memcmp(&drawn.pixels[y][a.left], &shown.pixels[y][a.left],
                        static_cast<std::size_t>(a.right - a.left)) != 0)
            return false;
    return true;
}

void Presenter::nextframe() {
    show();
    backend::pace();
    drawn_ ^= 1;
    Screen &drawn = buffers_[drawn_], &shown = buffers_[drawn_ ^ 1];
    canvas_.retarget(drawn);
    wipearea(drawn, inked_[drawn_]);
    inked_[drawn_] = {};
    differs_ = inked_[drawn_ ^ 1];
    std::memcpy(drawn.palette, shown.palette, sizeof(Screen::palette));
    shown_any_ = true;
    changed_ = false;
    frame_cleared_ = true;
}

void Presenter::showifdue() {
    if (frame_cleared_) return;
    settle();
    if (changed_ && !sameasshown()) {
        present();
    } else {
        changed_ = false;
        backend::pace();
    }
}

void Presenter::reshow() {
    if (shown_any_) backend::show(buffers_[drawn_ ^ 1], nullptr, wholescreen);
}

bool Presenter::open(const char* title, EventQueue& events) { return backend::open(title, events); }

void Presenter::close() { backend::close(); }
