// A backend without a window: pictures are kept in memory and nothing waits for a refresh.
#include "backend/headless.h"

#include <string>
#include <utility>

#include "backend/backend.h"

namespace {

// What the display has shown since it opened.
struct Display {
    std::string title;
    Screen shown;
    int presents = 0;
    std::vector<ShownAs> shown_as;
    int misplaced = 0;  // pictures that differed from the one before outside their area
};

// Everything outside `display` is set by the caller and survives a reopening, since open replaces
// `display` alone.
struct Headless {
    Display display;
    bool fail_open = false;
    std::function<void(EventQueue&)> on_pump;
    std::function<void()> on_pace;
    void (*on_lost)() = nullptr;  // what the core named for a lost display
    bool check_areas = false;
};

Headless headless;

}  // namespace

const Screen& headlessshown() { return headless.display.shown; }
int headlesspresents() { return headless.display.presents; }
// The reference follows the live record: the next show appends to it and the next open empties it.
const std::vector<ShownAs>& headlessshownas() { return headless.display.shown_as; }
void headlessfailopen(bool fail) { headless.fail_open = fail; }
void headlesslosedisplay() {
    if (headless.on_lost != nullptr) headless.on_lost();
}
// The pointer holds only until the title is next set, by open or retitle.
const char* headlesstitle() { return headless.display.title.c_str(); }
void headlesscheckareas(bool check) { headless.check_areas = check; }
int headlessmisplaced() { return headless.display.misplaced; }
void headlessonpump(std::function<void(EventQueue&)> hook) { headless.on_pump = std::move(hook); }
void headlessonpace(std::function<void()> hook) { headless.on_pace = std::move(hook); }

namespace backend {

bool open(const char* title, EventQueue&) {
    // The record is cleared before the outcome is known, so a refused opening also forgets the
    // earlier pictures.
    headless.display = Display{};
    headless.display.title = title;
    return !headless.fail_open;
}

void show(const Screen& screen, const Screen* previous, const ScreenArea& differs) {
    if (headless.check_areas && previous != nullptr) {
        bool outside = false;
        // Both loops stop at the first stray pixel, so a picture counts once however many it has.
        // The right and bottom edges are exclusive: with left 10 and right 20, a change in column
        // 19 is inside and one in column 20 is outside.
        for (int y = 0; y < screen_height && !outside; ++y)
            for (int x = 0; x < screen_width && !outside; ++x)
                outside = screen.pixels[y][x] != previous->pixels[y][x] &&
                          (x < differs.left || x >= differs.right || y < differs.top ||
                           y >= differs.bottom);
        headless.display.misplaced += outside;
    }
    headless.display.shown = screen;
    ++headless.display.presents;
    headless.display.shown_as.push_back(previous == nullptr ? ShownAs::whole : ShownAs::changes);
}

void pace() {
    // Calling an empty std::function throws, hence the test.
    if (headless.on_pace) headless.on_pace();
}

// The timeout is ignored: the hook runs once per call and supplies the events itself.
void pump(EventQueue& queue, int) {
    if (headless.on_pump) headless.on_pump(queue);
}

void cursorvisible(bool) {}
void resetpointer(EventQueue&) {}
// The record is kept, so it can still be read after closing.
void close() {}
void retitle(const char* title) { headless.display.title = title; }
void ondisplaylost(void (*lost)()) { headless.on_lost = lost; }

}  // namespace backend
