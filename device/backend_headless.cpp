// A backend without a window: pictures are kept in memory and nothing waits for a refresh.
#include "device/backend.h"
#include "device/headless.h"

#include <string>

namespace {

Screen shown;
int presents = 0;
bool fail_open = false;
void (*pump_hook)() = nullptr;
std::string title;

}  // namespace

const Screen& headlessshown() { return shown; }
int headlesspresents() { return presents; }
void headlessfailopen(bool fail) { fail_open = fail; }
void headlessonpump(void (*hook)()) { pump_hook = hook; }
const char* headlesstitle() { return title.c_str(); }

namespace backend {

bool open(const char* name) {
    title = name;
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
void retitle(const char* text) { title = text; }

}  // namespace backend
