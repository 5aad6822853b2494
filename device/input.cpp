// The console keyboard and the pointer, as the programs see them, fed by the backend.
#include "device/input.h"

#include <algorithm>
#include <csignal>

#include "device/backend.h"
#include "device/console.h"
#include "device/screen.h"

namespace {

constexpr int buffer_size = 15;  // keystrokes the PC keeps waiting

Keystroke buffer[buffer_size];
int buffer_head = 0, buffer_count = 0;
int second_code = -1;  // the scan code of an extended key whose 0 was read, -1 when none
DevicePointer pointer;
volatile std::sig_atomic_t quit_requested = 0;

extern "C" void onbreaksignal(int) { quit_requested = 1; }

bool keywaiting() { return second_code >= 0 || buffer_count > 0; }

}  // namespace

void pushkeystroke(const Keystroke& stroke) {
    if (stroke.count == 0 || buffer_count == buffer_size) return;
    buffer[(buffer_head + buffer_count) % buffer_size] = stroke;
    ++buffer_count;
}

void setpointerposition(int x, int y) {
    pointer.x = std::clamp(x, 0, screen_width - 1);
    pointer.y = std::clamp(y, 0, screen_height - 1);
}

void setpointerbuttons(bool left, bool right, bool middle) {
    pointer.left = left;
    pointer.right = right;
    pointer.middle = middle;
}

void requestquit() { quit_requested = 1; }

void resetinput() {
    buffer_head = buffer_count = 0;
    second_code = -1;
    pointer = DevicePointer{};
    quit_requested = 0;
}

// Break keys and the usual termination signals end a program through its normal end, so the
// device is closed and the stroke file is complete.
void installbreakhandlers() {
    struct sigaction action = {};
    action.sa_handler = onbreaksignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

bool kbhit() {
    backend::pump(0);
    showifdue();
    return keywaiting();
}

int getch() {
    while (!keywaiting()) {
        if (quit_requested) return 27;
        showifdue();
        backend::pump(50);
    }
    if (second_code >= 0) {
        const int code = second_code;
        second_code = -1;
        return code;
    }
    const Keystroke stroke = buffer[buffer_head];
    buffer_head = (buffer_head + 1) % buffer_size;
    --buffer_count;
    if (stroke.count == 2) second_code = stroke.codes[1];
    return stroke.codes[0];
}

bool quitrequested() { return quit_requested != 0; }

void pointerreset() {
    pointer = DevicePointer{};
    backend::resetpointer();
}

DevicePointer pointerstate() {
    backend::pump(0);
    return pointer;
}

void pointervisible(bool visible) { backend::cursorvisible(visible); }
