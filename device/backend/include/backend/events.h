// What a backend reports of its window: plain events, queued in the order they happened. The
// backend only fills the queue; the device applies it at its next poll and decides what each
// event does to the console, the pointer and the picture.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>
#include <vector>

// One keystroke for the console: one code, or two for an extended key.
struct Keystroke {
    int count = 0;               // 0: no keystroke; 1: one code; 2: 0 and a code
    std::uint8_t codes[2] = {};  // codes[0] is 0 when count is 2
};

enum class WindowEventKind {
    keystroke,           // `keystroke` was typed
    pointer,             // the pointer is at (x, y), in screen pixels, off the screen outside it
    buttons,             // `left`, `right` and `middle` say which buttons are held now
    quit,                // the window was closed or a break key pressed
    reshow,              // the window lost or rescaled its picture
    fullscreen_toggled,  // the window went to the full screen or came back: rescaled too
    save_picture,        // the user asked for the picture on the screen to be saved
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::quit;
    Keystroke keystroke;
    int x = 0, y = 0;
    bool left = false, right = false, middle = false;
};

using EventQueue = std::vector<WindowEvent>;

inline void post(EventQueue& queue, WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    queue.push_back(event);
}

inline void postkeystroke(EventQueue& queue, const Keystroke& keystroke) {
    WindowEvent event;
    event.kind = WindowEventKind::keystroke;
    event.keystroke = keystroke;
    queue.push_back(event);
}

inline void postpointer(EventQueue& queue, int x, int y) {
    WindowEvent event;
    event.kind = WindowEventKind::pointer;
    event.x = x;
    event.y = y;
    queue.push_back(event);
}

inline void postbuttons(EventQueue& queue, bool left, bool right, bool middle) {
    WindowEvent event;
    event.kind = WindowEventKind::buttons;
    event.left = left;
    event.right = right;
    event.middle = middle;
    queue.push_back(event);
}
