// The render program: the run from the command line to the files written.
#include "render/render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/graphics.h"
#include "device/png.h"
#include "files/outputfile.h"
#include "render/frames.h"
#include "render/gif.h"
#include "render/options.h"
#include "strokes/report.h"
#include "viewer/viewer.h"

#ifndef SLOVA_VERSION
#define SLOVA_VERSION "unknown"
#endif

namespace {

constexpr const char* program = "render";

// A bar on stderr for a run that takes more than a moment, when stderr is a terminal. It fills
// by the frame the run has reached, so a long skip to the first frame shows too.
struct Progress {
    using Clock = std::chrono::steady_clock;
    bool enabled = false;
    bool drawn = false;
    long long total = 0, done = 0;    // frames to write, and written
    long long last = 1, reached = 0;  // the last frame's number, and the frame reached
    Clock::time_point start, drawn_at;

    void begin(long long frames, long long last_number) {
        enabled = isatty(STDERR_FILENO) == 1;
        drawn = false;
        total = frames;
        done = 0;
        last = std::max(1LL, last_number);
        reached = 0;
        start = Clock::now();
    }
    void tick(long long frame) {
        ++done;
        reached = frame;
        show();
    }
    void reach(long long frame) {
        reached = frame;
        show();
    }
    void show() {
        if (!enabled) return;
        const Clock::time_point now = Clock::now();
        if (now - start < std::chrono::milliseconds(500)) return;
        if (drawn && now - drawn_at < std::chrono::milliseconds(100) && done < total) return;
        constexpr int width = 40;
        const long long at = done == total ? last : std::min(reached, last);
        const int filled = static_cast<int>(static_cast<double>(at) / last * width);
        std::fprintf(stderr, "\r%s: [%s%s] %lld/%lld frames", program,
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), '.').c_str(), done,
                     total);
        drawn = true;
        drawn_at = now;
    }
    void clear() {
        if (drawn) std::fputs("\r\033[K", stderr);
        drawn = false;
    }
};

// The input as a file: an output that is the same file (or, failing that, the same name)
// would be replaced by the animation of the drawing it destroys.
struct InputFile {
    std::string path;
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;

    explicit InputFile(const std::string& name) : path(name) {
        struct stat status = {};
        known = stat(name.c_str(), &status) == 0;
        device = status.st_dev;
        inode = status.st_ino;
    }
    bool isthe(const std::string& output) const {
        struct stat status;
        if (known && stat(output.c_str(), &status) == 0)
            return status.st_dev == device && status.st_ino == inode;
        return output == path;
    }
};

// One run's output: the files it writes, its progress bar, and the messages that tell a
// failure (each clears the bar first, so that the message starts its own line).
struct Run {
    const RenderOptions& options;
    const StrokeTable& table;
    const InputFile& input;
    Progress progress;
    bool refused = false;  // an output would have replaced the input

    bool fail(const char* what, const std::string& path) {
        const int error = errno;
        progress.clear();
        std::fprintf(stderr, "%s: cannot %s %s: %s\n", program, what, path.c_str(),
                     std::strerror(error));
        return false;
    }

    bool refuse(const std::string& output) {
        refused = true;
        progress.clear();
        std::fprintf(stderr, "%s: %s is the input; name another output with -o\n", program,
                     output.c_str());
        return false;
    }

    bool interrupted(const std::string& what) {
        progress.clear();
        std::fprintf(stderr, "%s: interrupted; %s not written\n", program, what.c_str());
        return false;
    }

    bool writegif() {
        const std::string& path = options.name.before;
        OutputFile file;
        if (!file.open(path, Existing::replace)) return fail("create", path);
        GifAnimationPtr gif = gifbegin(file.stream(), devicescreen());
        if (gif == nullptr) return fail("write", path);
        bool written = true;
        const bool complete = drawframes(
            table, options.first, options.frames, options.step,
            [&](long long frame, const Screen& screen) {
                written = gifframe(*gif, screen, options.delay);
                progress.tick(frame);
                return written;
            },
            [&](long long frame) { progress.reach(frame); });
        if (!written) return fail("write", path);
        if (!complete) return interrupted(path);
        if (!gifend(std::move(gif)) || !file.commit()) return fail("write", path);
        return true;
    }

    bool writepngs() {
        bool written = true;
        long long next = options.first;  // the first frame not yet written
        const bool complete = drawframes(
            table, options.first, options.frames, options.step,
            [&](long long frame, const Screen& screen) {
                const std::string path = framepath(options.name, frame);
                if (input.isthe(path)) return written = refuse(path);
                OutputFile file;
                if (!file.open(path, Existing::replace)) {
                    written = fail("create", path);
                } else if (!writepng(file.stream(), screen) || !file.commit()) {
                    written = fail("write", path);
                }
                if (!written) return false;
                next = frame + options.step;
                progress.tick(frame);
                return true;
            },
            [&](long long frame) { progress.reach(frame); });
        if (!written) return false;
        if (!complete) return interrupted("frames from " + std::to_string(next) + " on");
        return true;
    }
};

}  // namespace

int rendermain(int argc, char* argv[]) {
    RenderOptions options;
    std::string message;
    switch (parseoptions(argc, argv, options, message)) {
        case ParseOutcome::help:
            std::fputs(render_help_text, stdout);
            return 0;
        case ParseOutcome::version:
            std::printf("%s (slova) %s\n", program, SLOVA_VERSION);
            return 0;
        case ParseOutcome::error:
            std::fprintf(stderr, "%s: %s (see %s --help)\n", program, message.c_str(), program);
            return 2;
        case ParseOutcome::run:
            break;
    }

    static StrokeTable table;
    table = StrokeTable{};
    const InputFile input(options.input);
    Run run{options, table, input, {}};
    if (options.name.kind != OutputKind::numbered_png && input.isthe(options.name.before)) {
        run.refuse(options.name.before);
        return 2;
    }
    const LoadResult loaded = loadstrokes(table, options.input.c_str());
    if (!reportload(loaded, program, options.input.c_str())) return 1;
    reportempty(table, program, options.input.c_str());
    openviewerscreen();
    // The device saves the picture on SIGUSR1; render shows none, so the signal does nothing.
    std::signal(SIGUSR1, SIG_IGN);
    run.progress.begin(options.frames, options.first + (options.frames - 1) * options.step);
    const bool done = options.name.kind == OutputKind::gif ? run.writegif() : run.writepngs();
    run.progress.clear();
    closegraph();
    return done ? 0 : run.refused ? 2 : 1;
}
