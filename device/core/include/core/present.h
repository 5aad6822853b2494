// The presenter: what shows the program's canvas. It owns the two screens the canvas draws into
// in turn, what the device knows of their pixels without looking, and the backend's display: its
// opening and closing, the showing and the pacing.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include "backend/events.h"
#include "device/canvas.h"
#include "device/screen.h"
#include "raster/difference.h"

class Presenter {
  public:
    // Fresh screens, all colour 0: with the standard 16-colour palette (repeated over all 256
    // entries) or an all-black one; nothing shown yet.
    explicit Presenter(bool sixteen_colours);
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The canvas the program draws into; the screen behind it changes at each nextframe.
    Canvas& canvas() { return canvas_; }

    // The program's cleardevice: the finished frame is shown and becomes the picture shown, and
    // the canvas goes on in the other screen, wiped, with the same palette.
    void nextframe();

    // Shows the canvas if that is due (a program that never clears is shown whatever it drew
    // since), else waits for the next refresh, so a polling loop never spins. A program that
    // redraws whole frames is shown at its clears only.
    void showifdue();

    // The picture last shown; null before the first.
    const Screen* shown() const { return shown_any_ ? &buffers_[drawn_ ^ 1] : nullptr; }

    // Opens the backend's display with the window's title. False when no display can be had;
    // what the window reported meanwhile is in `events`.
    bool open(const char* title, EventQueue& events);
    // Closes the display; the screens stay to be read.
    void close();

    // Shows the last picture again, whole: for a window that lost or rescaled it, since a
    // program that draws nothing new is not shown again.
    void reshow();

  private:
    void settle();
    void show();
    void present();
    bool sameasshown();

    // The screen drawn into and the picture last shown (once shown_any_), in either buffer: a
    // frame shown just before it is wiped trades places with the picture shown instead of being
    // copied over it.
    Screen buffers_[2];
    int drawn_ = 0;
    // What the presenter knows of the buffers' pixels without looking at them, so that nothing
    // presenting a frame reads or writes the whole screen: each buffer's pixels outside its
    // `inked_` area are 0 (the colour a clear leaves), and the two buffers are equal outside
    // `differs_`. The canvas's extent, taken before each look, grows both.
    ScreenArea inked_[2];
    ScreenArea differs_;
    Canvas canvas_{buffers_[0]};
    bool shown_any_ = false;      // a picture has been shown
    bool changed_ = true;         // drawn into since last shown; the fresh screen is shown too
    bool frame_cleared_ = false;  // cleared since last shown: the program redraws whole frames
};
