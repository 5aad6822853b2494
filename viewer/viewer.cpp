// The viewer's main routine, its key table and its drawing of the stroke table.
#include "viewer/viewer.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "viewer/trig.h"

namespace {

// Most end points of a frame repeat: an editor group's four records name two points of the
// drawing, each in both planes, and each step starts where the last one ended. Each point is
// projected into both planes at once, and the last few are remembered, so each distinct point
// of the drawing is projected about once per frame.
constexpr int recent_size = 4;

struct RecentPoint {
    std::uint64_t key = ~std::uint64_t{0};  // (x, z) in the low 32 bits; this key never occurs
    PlanePoints planes = {};
};

struct RecentPoints {
    RecentPoint slots[recent_size];
    int next = 0;  // the slot to overwrite next
};

PlanePoints recentpoint(RecentPoints& recent, const ViewTrig& trig, std::int16_t x, std::int16_t z,
                        std::int16_t front, std::int16_t back) {
    const std::uint64_t key =
        std::uint64_t{static_cast<std::uint16_t>(x)} << 16 | static_cast<std::uint16_t>(z);
    for (const RecentPoint& slot : recent.slots)
        if (slot.key == key) return slot.planes;
    RecentPoint& slot = recent.slots[recent.next];
    recent.next = (recent.next + 1) % recent_size;
    slot = {key, projectplanes(trig, x, front, back, z)};
    return slot.planes;
}

// The line between two projected points, when both have a place on the screen.
void edge(const ScreenPoint& start, const ScreenPoint& end) {
    if (start.valid && end.valid) line(start.x, start.y, end.x, end.y);
}

std::int16_t add16(std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); }

// While the file is read (a pipe that waits for its writer, a long or slow file) the window
// goes on answering, at most once a display refresh so that loading is not held up: Esc and
// every quit end the wait. Other keys mean nothing before the drawing is shown.
LoadWaiting answerwhileloading() {
    using Clock = std::chrono::steady_clock;
    return [next = Clock::now() + std::chrono::milliseconds(20)]() mutable {
        const Clock::time_point now = Clock::now();
        if (now < next) return true;
        next = now + std::chrono::milliseconds(20);
        while (kbhit())
            if (getch() == 27) return false;
        return !quitrequested();
    };
}

}  // namespace

void openviewerscreen() {
    int driver = installuserdriver("SVGA256", nullptr);
    int mode = 2;
    initgraph(&driver, &mode, "");
    loadramp();
}

bool reportload(const LoadResult& loaded, const char* program, const char* path) {
    if (loaded.error != 0) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path,
                     std::strerror(loaded.error));
        return false;
    }
    if (loaded.truncated)
        std::fprintf(stderr, "%s: %s holds more than %d records; the rest was not loaded\n",
                     program, path, stroke_table_size);
    return true;
}

void reportempty(const StrokeTable& table, const char* program, const char* path) {
    if (table.last >= 0) return;
    const std::string backup = std::string(path) + "~";
    std::error_code error;
    const bool kept = std::filesystem::exists(backup, error);
    std::fprintf(stderr,
                 "%s: %s holds no strokes; draw some in the editor by dragging with the "
                 "left button%s%s\n",
                 program, path, kept ? "; the drawing before the editor's last run is in " : "",
                 kept ? backup.c_str() : "");
}

void loadramp() {
    for (int i = 1; i <= 63; ++i)
        setrgbpalette(i, 0, i, 63 - i);  // blue to green
    for (int i = 64; i <= 126; ++i)
        setrgbpalette(i, i - 64, 63, 0);  // green to yellow
    for (int i = 127; i <= 190; ++i)
        setrgbpalette(i, 63, 190 - i, 0);  // yellow to red
    for (int i = 191; i <= 254; ++i)
        setrgbpalette(i, 254 - i, 0, i - 191);  // red to blue
    setrgbpalette(255, 0, 0, 63);
}

void applykey(ViewState& view, bool& running, int code) {
    switch (code) {
        case 27:
            running = false;
            break;  // Esc
        case 43:
            view.depth = add16(view.depth, 5);
            break;  // +
        case 45:
            view.depth = add16(view.depth, -5);
            break;  // -
        case 72:
        case 122:
            view.anglex -= 5.0f;
            break;  // up, H, z
        case 80:
        case 120:
            view.anglex += 5.0f;
            break;  // down, P, x
        case 99:
            view.angley -= 5.0f;
            break;  // c
        case 118:
            view.angley += 5.0f;
            break;  // v
        case 75:
        case 98:
            view.anglez -= 5.0f;
            break;  // left, K, b
        case 77:
        case 110:
            view.anglez += 5.0f;
            break;  // right, M, n
        case 97:
            view.offsetx = add16(view.offsetx, -5);
            break;  // a
        case 115:
            view.offsetx = add16(view.offsetx, 5);
            break;  // s, Ctrl+left
        case 100:
            view.offsety = add16(view.offsety, -5);
            break;  // d
        case 102:
            view.offsety = add16(view.offsety, 5);
            break;  // f
        case 103:
            view.offsetz = add16(view.offsetz, -5);
            break;  // g
        case 104:
            view.offsetz = add16(view.offsetz, 5);
            break;  // h
        default:
            break;
    }
}

int phasecolour(double phase) { return static_cast<int>(static_cast<std::int64_t>(phase) & 255); }

void drawstrokes(const ViewState& view, const StrokeTable& table) {
    RecentPoints recent;  // the keys hold only (x, z): forgotten when the planes change
    const ViewTrig trig = viewtrig(view);
    const std::int16_t x = view.offsetx, z = view.offsetz;
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    auto point = [&](std::int16_t a, std::int16_t b) {
        return recentpoint(recent, trig, add16(a, x), add16(b, z), front, back);
    };
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord* r = &table.records[i];
        edge(point(r[0].a, r[0].b).front, point(r[0].c, r[0].d).front);  // front edge
        edge(point(r[1].a, r[1].b).back, point(r[1].c, r[1].d).back);    // back edge
        edge(point(r[2].a, r[2].b).front, point(r[2].c, r[2].d).back);   // depth edges
        edge(point(r[3].a, r[3].b).front, point(r[3].c, r[3].d).back);
    }
}

void drawstrokesliterally(const ViewState& view, const StrokeTable& table) {
    const std::int16_t x = view.offsetx, z = view.offsetz;
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord* r = &table.records[i];
        line3d(view, add16(r[0].a, x), front, add16(r[0].b, z), add16(r[0].c, x), front,
               add16(r[0].d, z));
        line3d(view, add16(r[1].a, x), back, add16(r[1].b, z), add16(r[1].c, x), back,
               add16(r[1].d, z));
        line3d(view, add16(r[2].a, x), front, add16(r[2].b, z), add16(r[2].c, x), back,
               add16(r[2].d, z));
        line3d(view, add16(r[3].a, x), front, add16(r[3].b, z), add16(r[3].c, x), back,
               add16(r[3].d, z));
    }
}

void advanceview(ViewState& view) {
    view.phase -= 0.5;
    view.scale = std::fabs(sine(view.phase * 3.14 / 180) * 500);
    view.angley += 2.0f;
}

void viewerframe(ViewState& view, const StrokeTable& table, bool& running) {
    advanceview(view);
    cleardevice();
    if (kbhit()) applykey(view, running, getch());
    setcolor(phasecolour(view.phase));
    drawstrokes(view, table);
}

int viewermain() {
    static ViewState view;
    static StrokeTable table;
    static bool running;
    view = ViewState{};
    table = StrokeTable{};

    setwindowtitle("viewer");
    openviewerscreen();
    running = true;
    view.phase = 0.0;
    const LoadResult loaded = loadstrokes(table, stroke_file_name, answerwhileloading());
    if (loaded.abandoned) {
        closegraph();
        return 0;
    }
    if (loaded.error != 0) closegraph();
    if (!reportload(loaded, "viewer", stroke_file_name)) return 1;
    reportempty(table, "viewer", stroke_file_name);
    while (running) {
        viewerframe(view, table, running);
        if (quitrequested()) running = false;
    }
    closegraph();
    return 0;
}
