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

// The program's name as it was invoked (the last part of argv[0]): installed, it is
// slova-render, and its messages say so.
std::string program = "render";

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
        std::fprintf(stderr, "\r%s: [%s%s] %lld/%lld frames", program.c_str(),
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

// The encoders of render's animated files, each failure with errno telling why.
struct GifOutput {
    GifAnimationPtr gif;
    bool begin(std::FILE* out, const RenderOptions& options) {
        gif = gifbegin(out, devicescreen(), options.scale);
        return gif != nullptr;
    }
    bool put(long long, const Screen& screen, const RenderOptions& options) {
        return gifframe(*gif, screen, options.delay);
    }
    bool end(std::FILE*) { return gifend(std::move(gif)); }
};

struct WebpOutput {
    WebpAnimationPtr webp;
    bool begin(std::FILE*, const RenderOptions& options) {
        webp = webpbegin(options.scale);
        return webp != nullptr;
    }
    // Each frame lasts --delay, else the viewer's time it stands for.
    bool put(long long index, const Screen& screen, const RenderOptions& options) {
        const long long duration = options.delay_given ? options.delay * 10LL
                                                       : viewertime(index + 1, options.step) -
                                                             viewertime(index, options.step);
        return webpframe(*webp, screen, static_cast<int>(duration));
    }
    bool end(std::FILE* out) { return webpend(std::move(webp), out); }
};

// One run's output: the files it writes, its progress bar, and the messages that tell a
// failure (each clears the bar first, so that the message starts its own line).
struct Run {
    const RenderOptions& options;
    const StrokeTable& table;
    const InputFile& input;
    Progress progress;
    bool refused = false;  // an output would have replaced the input

    // A file that could not be created or written, and why: both are "cannot write", as a
    // reader of the message needs only the file and the reason.
    void tellfailure(const std::string& path, int error) {
        progress.clear();
        std::fprintf(stderr, "%s: cannot write %s: %s", program.c_str(), path.c_str(),
                     std::strerror(error));
    }

    bool fail(const std::string& path) {
        const int error = errno;
        if (error == EINTR && quitrequested()) return interrupted(path);
        tellfailure(path, error);
        std::fputc('\n', stderr);
        return false;
    }

    // Whether `path` is the input, by name or as the same file; then refused, and told.
    bool isinput(const std::string& path) {
        if (!input.isthe(path)) return false;
        refused = true;
        progress.clear();
        std::fprintf(stderr, "%s: %s is the input; name another output with -o\n", program.c_str(),
                     path.c_str());
        return true;
    }

    // Says that `what` is not on disk, or with `some`, not all of it.
    bool interrupted(const std::string& what, bool some = false) {
        progress.clear();
        std::fprintf(stderr, "%s: interrupted; %s not %swritten\n", program.c_str(), what.c_str(),
                     some ? "all " : "");
        return false;
    }

    // An animated file through `Encoder` (below): begun on the open stream, given the frames in
    // turn (counted from 0), then ended with what it still holds. The encoder is made after the
    // file, so that it goes first: closing it may still write to the stream.
    template <class Encoder>
    bool writeanimation() {
        const std::string& path = options.name.before;
        OutputFile file;
        if (!file.open(path, Existing::replace)) return fail(path);
        Encoder encoder;
        if (!encoder.begin(file.stream(), options)) return fail(path);
        bool written = true;
        long long index = 0;
        const bool complete = drawframes(
            table, options.first, options.frames, options.step,
            [&](long long frame, const Screen& screen) {
                written = encoder.put(index++, screen, options);
                progress.tick(frame);
                return written;
            },
            [&](long long frame) { progress.reach(frame); }, options.start);
        if (!written) return fail(path);
        if (!complete) return interrupted(path);
        if (!encoder.end(file.stream()) || !file.commit()) return fail(path);
        return true;
    }

    // Writes frame `frame` of the series; the report says how it went.
    FrameReport writeframe(long long frame, const Screen& screen) const {
        const std::string path = framepath(options.name, frame);
        if (input.isthe(path)) return {frame, FrameEvent::refused, 0};
        OutputFile file;
        if (!file.open(path, Existing::replace) ||
            !writeframepng(file.stream(), screen, options.scale) || !file.commit())
            return {frame, FrameEvent::failed, failurereason()};
        return {frame, FrameEvent::written, 0};
    }

    // The first frame of the series that failed, and why (frame 0: none did).
    FrameReport failure = {0, FrameEvent::written, 0};

    // Takes one report into the progress bar, or keeps its failure to be told once the series
    // has ended; false for a failure.
    bool take(const FrameReport& report) {
        switch (report.event) {
            case FrameEvent::written:
                progress.tick(report.frame);
                return true;
            case FrameEvent::reached:
                progress.reach(report.frame);
                return true;
            case FrameEvent::refused:
                return !isinput(framepath(options.name, report.frame));
            case FrameEvent::failed:
                if (failure.frame == 0) failure = report;
                return false;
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

    // Whether an output is the input, told before anything is read or drawn: the one file, or
    // the frame of a series named as the input.
    bool outputisinput() {
        if (options.name.kind != OutputKind::numbered_png) return isinput(options.name.before);
        const long long frame = framenamedasinput();
        return frame != 0 && isinput(framepath(options.name, frame));
    }

    bool writepngs() {
        // At least a few frames a worker: a process costs more than drawing a frame or two.
        constexpr long long frames_a_worker = 4;
        const int jobs = options.jobs > 0 ? options.jobs : std::min(8, processorsavailable());
        const int workers =
            static_cast<int>(std::clamp<long long>(options.frames / frames_a_worker, 1, jobs));
        // The next frame each worker would write: its frames before it are written, in order,
        // so the lowest of them is the first frame not written.
        std::vector<long long> next(static_cast<std::size_t>(workers));
        for (int k = 0; k < workers; ++k)
            next[static_cast<std::size_t>(k)] = options.first + k * options.step;
        const auto worker = [&](long long frame) {
            return static_cast<std::size_t>((frame - options.first) / options.step % workers);
        };
        long long last_written = 0;
        bool stopped = false;  // a report failed: the rest are counted, not taken
        const auto receive = [&](const FrameReport& report) {
            if (report.event == FrameEvent::written) {
                next[worker(report.frame)] = report.frame + options.step * workers;
                last_written = std::max(last_written, report.frame);
            }
            if (!stopped && !take(report)) stopped = true;
            return !stopped;
        };
        WorkersOutcome outcome = {WorkersEnd::done, {}};
        if (workers == 1) {
            if (!drawshare(0, 1, receive))
                outcome.end = stopped ? WorkersEnd::stopped : WorkersEnd::interrupted;
        } else {
            outcome = runworkers(
                workers,
                [&](int k, const Reporter& report) { return drawshare(k, workers, report); },
                receive);
        }
        // A worker killed part-way may leave the frame it was writing under its temporary
        // name (where the file system makes no unnamed files), or the one after it when it died
        // between writing a frame and telling of it. Only this run's workers write these
        // frames, and they have all ended.
        for (const int k : outcome.killed) {
            const long long frame = next[static_cast<std::size_t>(k)];
            removeleftovers(framepath(options.name, frame));
            removeleftovers(framepath(options.name, frame + options.step * workers));
        }
        if (refused) return false;
        const long long from = *std::min_element(next.begin(), next.end());
        const long long last = options.first + (options.frames - 1) * options.step;
        // What is not on disk: the one file, or the frames from the first not written on.
        const bool one = options.name.kind == OutputKind::png;
        const std::string unwritten =
            one ? options.name.before : "frames from " + std::to_string(from) + " on";
        const bool some = !one && last_written > from;
        const std::string missing = unwritten + " not " + (some ? "all " : "") + "written";
        switch (outcome.end) {
            case WorkersEnd::done:
                return true;
            case WorkersEnd::interrupted:
                if (from > last) return true;
                return interrupted(unwritten, some);
            case WorkersEnd::stopped:
                if (failure.error == EINTR && quitrequested()) return interrupted(unwritten, some);
                tellfailure(framepath(options.name, failure.frame), failure.error);
                if (!one) std::fprintf(stderr, "; %s", missing.c_str());
                std::fputc('\n', stderr);
                return false;
            case WorkersEnd::lost:
                progress.clear();
                if (outcome.killed.empty())
                    std::fprintf(stderr,
                                 "%s: a worker process ended before its frames were written; %s\n",
                                 program.c_str(), missing.c_str());
                else
                    std::fprintf(
                        stderr, "%s: a worker process ended before frame %lld was written; %s\n",
                        program.c_str(), next[static_cast<std::size_t>(outcome.killed.front())],
                        missing.c_str());
                return false;
        }
        return false;
    }
};

}  // namespace

int rendermain(int argc, char* argv[]) {
    program = invokedname(argc > 0 ? argv[0] : nullptr, "render");
    // A signal at any moment, while the input is read too, ends the run through its normal end:
    // nothing part-written is left and the message says what was not written. A pipe whose
    // reader has gone fails the write (EPIPE), which is told, rather than ending the process.
    catchquitsignals();
    std::signal(SIGPIPE, SIG_IGN);
    RenderOptions options;
    std::string message;
    switch (parseoptions(argc, argv, options, message)) {
        case ParseOutcome::help:
            std::fputs(renderhelp(program).c_str(), stdout);
            return 0;
        case ParseOutcome::version:
            std::printf("%s (slova) %s\n", program.c_str(), SLOVA_VERSION);
            return 0;
        case ParseOutcome::error:
            std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), message.c_str(),
                         program.c_str());
            return 2;
        case ParseOutcome::run:
            break;
    }

    static StrokeTable table;
    table = StrokeTable{};
    const InputFile input(options.input);
    Run run{options, table, input, {}};
    if (run.outputisinput()) return 2;
    const LoadResult loaded =
        loadstrokes(table, options.input.c_str(), [] { return !quitrequested(); });
    const std::string unwritten = options.name.kind == OutputKind::numbered_png
                                      ? "frames from " + std::to_string(options.first) + " on"
                                      : options.name.before;
    if (loaded.abandoned) {
        run.interrupted(unwritten);
        return 1;
    }
    if (!reportload(loaded, program.c_str(), options.input.c_str())) return 1;
    reportempty(table, program.c_str(), options.input.c_str());
    openviewerscreen();
    // The device saves the picture on SIGUSR1; render shows none, so the signal does nothing.
    std::signal(SIGUSR1, SIG_IGN);
    run.progress.begin(options.frames, options.first + (options.frames - 1) * options.step);
    const bool done = options.name.kind == OutputKind::gif    ? run.writeanimation<GifOutput>()
                      : options.name.kind == OutputKind::webp ? run.writeanimation<WebpOutput>()
                                                              : run.writepngs();
    run.progress.clear();
    closegraph();
    return done ? 0 : run.refused ? 2 : 1;
}
