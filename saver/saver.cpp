// saver: the command line, the window it is given, and the viewer's frames drawn into it.
#include "saver/saver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "device/console.h"
#include "device/graphics.h"
#include "device/window.h"
#include "strokes/report.h"
#include "viewer/scene.h"
#include "viewer/viewer.h"

#ifndef SLOVA_VERSION
#define SLOVA_VERSION "unknown"
#endif
// The installed sample, from the folder the program is installed in: the same path under any
// installation prefix.
#ifndef SLOVA_SAMPLE_FROM_PROGRAM
#define SLOVA_SAMPLE_FROM_PROGRAM "../share/slova/slova.dat"
#endif

namespace {

// The name the program was invoked by, set first thing by savermain.
std::string program = "saver";

std::string installedsample() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
    return (folder / SLOVA_SAMPLE_FROM_PROGRAM).lexically_normal().string();
}

// Keys typed into the window belong to its owner (a screensaver ends at the first one): they
// are read and dropped so that none waits for a later frame. Reading them also lets the window
// catch up with its events.
void dropkeys() {
    while (kbhit())
        getch();
}

}  // namespace

int savermain(int argc, char* argv[]) {
    // A screensaver is told to stop as soon as the user moves, which may be before its window
    // is open: a signal at any moment ends it through its normal end, with status 0.
    catchquitsignals();
    program = savername(argc > 0 ? argv[0] : nullptr);
    SaverOptions options;
    std::string message;
    switch (parsesaveroptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), options, message)) {
        case SaverParse::help:
            std::fputs(saverhelp(program, installedsample()).c_str(), stdout);
            return 0;
        case SaverParse::version:
            std::printf("%s (slova) %s\n", program.c_str(), SLOVA_VERSION);
            return 0;
        case SaverParse::usage_error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                         message.c_str(), program.c_str());
            return 2;
        case SaverParse::bad_window:
            std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
            return 1;
        case SaverParse::run:
            break;
    }
    const std::string file =
        options.file ? *options.file : defaultdrawing(installedsample().c_str());
    if (!drawintowindow(options.window, message)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
        return 1;
    }
    if (quitrequested()) return 0;

    static ViewState view;
    static StrokeTable table;
    view = ViewState{};
    table = StrokeTable{};
    setwindowtitle(program.c_str());
    int driver = installuserdriver("SVGA256", nullptr), mode = 2;
    initgraph(&driver, &mode, "");
    if (driver < 0) {
        if (quitrequested()) return 0;  // told to stop, or the window went, while it opened
        std::fprintf(stderr, "%s: cannot draw into the window\n", program.c_str());
        return 1;
    }
    loadramp();
    const LoadResult loaded = loaddrawing(table, file.c_str(), program.c_str(), nullptr);
    if (loaded.abandoned) return 0;
    if (loaded.error != 0) return 1;
    while (!quitrequested()) {
        keylessframe(view, table);
        dropkeys();
    }
    closegraph();
    return 0;
}
