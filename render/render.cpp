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
#include <vector>

#include "device/console.h"
#include "device/graphics.h"
#include "files/errors.h"
#include "files/outputfile.h"
#include "render/frames.h"
#include "render/gif.h"
#include "render/options.h"
#include "render/pngframe.h"
#include "render/webp.h"
#include "render/workers.h"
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
        if (error == EINTR && quitrequested()) return interrupted(path);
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

    // Says that `what` is not on disk, or with `some`, not all of it.
    bool interrupted(const std::string& what, bool some = false) {
        progress.clear();
        std::fprintf(stderr, "%s: interrupted; %s not %swritten\n", program, what.c_str(),
                     some ? "all " : "");
        return false;
    }

    bool writegif() {
        const std::string& path = options.name.before;
        OutputFile file;
        if (!file.open(path, Existing::replace)) return fail("create", path);
        GifAnimationPtr gif = gifbegin(file.stream(), devicescreen(), options.scale);
        if (gif == nullptr) return fail("write", path);
        bool written = true;
        const bool complete = drawframes(
            table, options.first, options.frames, options.step,
            [&](long long frame, const Screen& screen) {
                written = gifframe(*gif, screen, options.delay);
                progress.tick(frame);
                return written;
            },
            [&](long long frame) { progress.reach(frame); }, options.start);
        if (!written) return fail("write", path);
        if (!complete) return interrupted(path);
        if (!gifend(std::move(gif)) || !file.commit()) return fail("write", path);
        return true;
    }

    bool writewebp() {
        const std::string& path = options.name.before;
        OutputFile file;
        if (!file.open(path, Existing::replace)) return fail("create", path);
        WebpAnimationPtr webp = webpbegin(options.scale);
        if (webp == nullptr) return fail("write", path);
        bool written = true;
        long long index = 0;  // frames added so far
        const bool complete = drawframes(
            table, options.first, options.frames, options.step,
            [&](long long frame, const Screen& screen) {
                const long long duration =
                    options.delay_given
                        ? options.delay * 10LL
                        : viewertime(index + 1, options.step) - viewertime(index, options.step);
                ++index;
                written = webpframe(*webp, screen, static_cast<int>(duration));
                progress.tick(frame);
                return written;
            },
            [&](long long frame) { progress.reach(frame); }, options.start);
        if (!written) return fail("write", path);
        if (!complete) return interrupted(path);
        if (!webpend(std::move(webp), file.stream()) || !file.commit()) return fail("write", path);
        return true;
    }

    // Writes frame `frame` of the series; the report says how it went.
    FrameReport writeframe(long long frame, const Screen& screen) const {
        const std::string path = framepath(options.name, frame);
        if (input.isthe(path)) return {frame, FrameEvent::refused, 0};
        OutputFile file;
        if (!file.open(path, Existing::replace))
            return {frame, FrameEvent::create_failed, failurereason()};
        if (!writeframepng(file.stream(), screen, options.scale) || !file.commit())
            return {frame, FrameEvent::write_failed, failurereason()};
        return {frame, FrameEvent::written, 0};
    }

    // Takes one report into the progress bar, or tells its failure; false for a failure.
    bool take(const FrameReport& report) {
        const std::string path = framepath(options.name, report.frame);
        switch (report.event) {
            case FrameEvent::written:
                progress.tick(report.frame);
                return true;
            case FrameEvent::reached:
                progress.reach(report.frame);
                return true;
            case FrameEvent::refused:
                return refuse(path);
            case FrameEvent::create_failed:
                errno = report.error;
                return fail("create", path);
            case FrameEvent::write_failed:
                errno = report.error;
                return fail("write", path);
        }
        return false;
    }

    // Worker k of `workers` writes frames first + (k + j * workers) * step, j = 0, 1, ...: the
    // view at its first frame comes from stepping through the frames before it, as for any
    // first frame, so every file is the one a single run writes.
    bool drawshare(int k, int workers, const Reporter& report) const {
        const long long count = (options.frames - k + workers - 1) / workers;
        return drawframes(
            table, options.first + k * options.step, count, options.step * workers,
            [&](long long frame, const Screen& screen) {
                return tell(writeframe(frame, screen), report);
            },
            [&](long long frame) {
                report({frame, FrameEvent::reached, 0});
            },
            options.start);
    }

    // Passes a frame's report on; false for a failure. A failure while a quit is requested (a
    // pipe's open that waited for a reader, say) is the run's interruption, not told.
    static bool tell(const FrameReport& r, const Reporter& report) {
        if (r.event != FrameEvent::written && quitrequested()) return false;
        return report(r) && r.event == FrameEvent::written;
    }

    // The frame of the series named `path` when the frames' names start with `before`, or 0.
    long long framenamed(const std::string& before, const std::string& path) const {
        OutputName name = options.name;
        name.before = before;
        if (path.size() <= name.before.size() + name.after.size() ||
            path.compare(0, name.before.size(), name.before) != 0 ||
            path.compare(path.size() - name.after.size(), name.after.size(), name.after) != 0)
            return 0;
        const std::string digits =
            path.substr(name.before.size(), path.size() - name.before.size() - name.after.size());
        long long frame = 0;
        std::size_t i = digits.find_first_not_of(name.zeros ? '0' : ' ');
        if (i == std::string::npos || digits.size() - i > 18) return 0;
        for (; i < digits.size(); ++i) {
            if (digits[i] < '0' || digits[i] > '9') return 0;
            frame = frame * 10 + (digits[i] - '0');
        }
        const long long last = options.first + (options.frames - 1) * options.step;
        if (frame < options.first || frame > last || (frame - options.first) % options.step != 0)
            return 0;
        return framepath(name, frame) == path ? frame : 0;
    }

    // The frame of the series that is the input, or 0: found from the names alone (the
    // directories compared as directories), so that it is told before any frame is written
    // however long the series. A frame that is the input by another name (a link) is refused
    // when it is reached, by writeframe.
    long long framenamedasinput() const {
        const std::string& before = options.name.before;
        const std::string& path = input.path;
        if (const long long frame = framenamed(before, path); frame != 0) return frame;
        if (options.name.after.find('/') != std::string::npos) return 0;
        const std::size_t slash = before.rfind('/'), input_slash = path.rfind('/');
        const std::string directory =
            slash == std::string::npos ? "." : before.substr(0, slash + 1);
        const std::string input_directory =
            input_slash == std::string::npos ? "." : path.substr(0, input_slash + 1);
        struct stat a, b;
        if (stat(directory.c_str(), &a) != 0 || stat(input_directory.c_str(), &b) != 0 ||
            a.st_dev != b.st_dev || a.st_ino != b.st_ino)
            return 0;
        const std::size_t name_from = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t input_from = input_slash == std::string::npos ? 0 : input_slash + 1;
        return framenamed(before.substr(name_from), path.substr(input_from));
    }

    bool writepngs() {
        if (const long long frame = framenamedasinput(); frame != 0)
            return refuse(framepath(options.name, frame));
        // At least a few frames a worker: a process costs more than drawing a frame or two.
        constexpr long long frames_a_worker = 4;
        const int jobs = options.jobs > 0 ? options.jobs : std::min(8, processorsavailable());
        const int workers =
            static_cast<int>(std::clamp<long long>(options.frames / frames_a_worker, 1, jobs));
        // The next frame each worker would write: the frames from the lowest of them on are
        // not all written.
        std::vector<long long> next(static_cast<std::size_t>(workers));
        for (int k = 0; k < workers; ++k)
            next[static_cast<std::size_t>(k)] = options.first + k * options.step;
        long long last_written = 0;
        const auto receive = [&](const FrameReport& report) {
            if (report.event == FrameEvent::written) {
                const long long k = (report.frame - options.first) / options.step % workers;
                next[static_cast<std::size_t>(k)] = report.frame + options.step * workers;
                last_written = std::max(last_written, report.frame);
            }
            return take(report);
        };
        bool complete = true, failed = false;
        if (workers == 1) {
            complete = drawshare(0, 1, [&](const FrameReport& report) {
                failed = !receive(report);
                return !failed;
            });
        } else {
            switch (runworkers(
                workers,
                [&](int k, const Reporter& report) { return drawshare(k, workers, report); },
                receive)) {
                case WorkersEnd::done:
                    break;
                case WorkersEnd::stopped:
                    failed = true;
                    break;
                case WorkersEnd::interrupted:
                    complete = false;
                    break;
                case WorkersEnd::lost:
                    progress.clear();
                    std::fprintf(stderr,
                                 "%s: a worker process ended before its frames were written\n",
                                 program);
                    return false;
            }
        }
        if (failed) return false;
        const long long from = *std::min_element(next.begin(), next.end());
        const long long last = options.first + (options.frames - 1) * options.step;
        if (!complete && from <= last) {
            return interrupted("frames from " + std::to_string(from) + " on", last_written > from);
        }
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
    const bool done = options.name.kind == OutputKind::gif    ? run.writegif()
                      : options.name.kind == OutputKind::webp ? run.writewebp()
                                                              : run.writepngs();
    run.progress.clear();
    closegraph();
    return done ? 0 : run.refused ? 2 : 1;
}
