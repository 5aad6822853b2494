// The console's keystroke buffer, the break signals and the signal that saves the picture.
#include "core/input.h"

#include <csignal>

#include "device/console.h"

namespace {

volatile std::sig_atomic_t quit_requested = 0;
volatile std::sig_atomic_t save_requested = 0;

extern "C" void onbreaksignal(int) { quit_requested = 1; }
extern "C" void onsavesignal(int) { save_requested = 1; }

}  // namespace

void pushkeystroke(Console& console, const Keystroke& keystroke) {
    if (keystroke.count == 0 || console.count == console_capacity) return;
    console.waiting[(console.head + console.count) % console_capacity] = keystroke;
    ++console.count;
}

bool keywaiting(const Console& console) { return console.second_code >= 0 || console.count > 0; }

int takecode(Console& console) {
    if (console.second_code >= 0) {
        const int code = console.second_code;
        console.second_code = -1;
        return code;
    }
    const Keystroke keystroke = console.waiting[console.head];
    console.head = (console.head + 1) % console_capacity;
    --console.count;
    if (keystroke.count == 2) console.second_code = keystroke.codes[1];
    return keystroke.codes[0];
}

void requestquit() { quit_requested = 1; }
void clearsignalrequests() {
    quit_requested = 0;
    save_requested = 0;
}
bool quitrequested() { return quit_requested != 0; }

// Break keys and the usual termination signals end a program through its normal end, so the
// device is closed and whatever they write is complete.
void catchquitsignals() {
    struct sigaction action = {};
    action.sa_handler = onbreaksignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

void installbreakhandlers() {
    catchquitsignals();
    // SIGUSR1 asks for the picture to be saved: the handler only notes it, the loop saves.
    struct sigaction action = {};
    action.sa_handler = onsavesignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

bool takesaverequest() {
    if (save_requested == 0) return false;
    save_requested = 0;
    return true;
}
