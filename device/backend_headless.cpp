// A backend without a window: pictures are kept in memory and nothing waits for a refresh.
#include "device/backend.h"
#include "device/headless.h"

namespace {

Screen shown;
int presents = 0;
bool fail_open = false;
void (*pump_hook)() = nullptr;

}  // namespace

const Screen& headlessshown() { return shown; }
int headlesspresents() { return presents; }
void headlessfailopen(bool fail) { fail_open = fail; }
void headlessonpump(void (*hook)()) { pump_hook = hook; }

namespace backend {

bool open(const char*) {
    presents = 0;
    shown = Screen{};
    return !fail_open;
}

void show(const Screen& screen, const Screen&) {
    shown = screen;
    ++presents;
}

void pace() {}

void pump(int) {
    if (pump_hook != nullptr) pump_hook();
}

void cursorvisible(bool) {}
void resetpointer() {}
void close() {}

}  // namespace backend
