// The render program: its command line, its frame loop and its output files.
#include "render/render.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/console.h"
#include "device/graphics.h"
#include "device/png.h"
#include "render/gif.h"
#include "viewer/viewer.h"

#ifndef SLOVA_VERSION
#define SLOVA_VERSION "unknown"
#endif

namespace {

constexpr const char* program = "render";
constexpr long long longest_delay = 65535;  // the GIF field is 16 bits

mode_t file_mode = 0644;  // 0666 less the umask: what a new file would get

const char help_text[] =
    "Usage: render [OPTIONS] [FILE]\n"
    "Draws the viewer's animation of a stroke file (FILE, default slova.dat) without a\n"
    "window and writes it as a looping animated GIF or as PNG frames.\n"
    "\n"
    "  -o, --output PATH  NAME.gif: one looping GIF (default: FILE's name with .gif,\n"
    "                     in the current directory); NAME.png: one frame; a name\n"
    "                     with a frame number such as frame-%04d.png: one PNG per\n"
    "                     frame, numbered by frame (%% for a percent sign)\n"
    "      --first N      the first frame, counted from 1 as the viewer counts (1)\n"
    "      --frames N     how many frames (one pulse of the animation: 360 frames\n"
    "                     at --step 1)\n"
    "      --step N       every Nth frame (1)\n"
    "      --delay CS     GIF delay per frame in 1/100 s (the nearest that GIF\n"
    "                     players keep to the viewer's 60 frames per second: 2,\n"
    "                     more with --step)\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written, or the run was\n"
    "interrupted; 2 a usage error.\n";

enum OptionCode { opt_first = 256, opt_frames, opt_step, opt_delay, opt_help, opt_version };

const option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"first", required_argument, nullptr, opt_first},
    {"frames", required_argument, nullptr, opt_frames},
    {"step", required_argument, nullptr, opt_step},
    {"delay", required_argument, nullptr, opt_delay},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

const char* optionname(int code) {
    for (const option& o : long_options)
        if (o.val == code) return o.name;
    return "";
}

// Decimal digits only (no sign, no spaces), from `least` to `most`.
bool parsenumber(const char* text, long long least, long long most, long long& value) {
    if (*text == '\0') return false;
    long long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        const int digit = *p - '0';
        if (v > (most - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < least) return false;
    value = v;
    return true;
}

bool endswith(std::string_view name, std::string_view suffix) {  // suffix in lower case
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    return std::equal(name.begin(), name.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

// The input's base name, its extension replaced by ".gif".
std::string defaultoutput(const std::string& input) {
    std::string base = input.substr(input.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".gif";
}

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

Progress progress;

bool report(const char* what, const std::string& path) {
    const int error = errno;
    progress.clear();
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", program, what, path.c_str(),
                 std::strerror(error));
    return false;
}

// Where a path's symbolic links lead, also when the last one names no file yet: that file is
// the target, not the link.
std::string followlinks(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain of links
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = readlink(target.c_str(), link.data(), link.size());
        if (size <= 0 || static_cast<std::size_t>(size) >= link.size()) break;
        link.resize(static_cast<std::size_t>(size));
        if (link.front() != '/') link = target.substr(0, target.rfind('/') + 1) + link;
        target = link;
    }
    return target;
}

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

bool refuseinput(const std::string& output) {
    progress.clear();
    std::fprintf(stderr, "%s: %s is the input; name another output with -o\n", program,
                 output.c_str());
    return false;
}

// A file on its way to its target: written under a temporary name in the target's directory
// and renamed onto it when complete, so the target is only ever replaced by a whole file. A
// target that exists and is not a regular file (a device, a pipe) is written into directly, as
// renaming would replace it instead. Failures leave the reason in errno.
struct OutputFile {
    std::string target;     // where the file ends up, with symbolic links followed
    std::string temporary;  // empty when writing directly
    std::FILE* stream = nullptr;

    ~OutputFile() { discard(); }

    bool open(const std::string& path) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            stream = std::fopen(path.c_str(), "wb");
            return stream != nullptr;
        }
        target = followlinks(path);
        const std::size_t slash = target.rfind('/') + 1;  // 0 when there is none
        const std::string directory = target.substr(0, slash);
        // The temporary name is the target's, shortened where the file system's limit on a
        // name would not take the 8 characters more.
        const long longest = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
        const std::size_t room = longest > 8 ? static_cast<std::size_t>(longest) - 8 : 255 - 8;
        std::string name = directory + "." + target.substr(slash, room) + ".XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) return false;
        temporary = name;
        // mkstemp makes the file 0600; it gets what a new file would.
        if (fchmod(fd, file_mode) != 0 || (stream = fdopen(fd, "wb")) == nullptr) {
            const int error = errno;
            close(fd);
            discard();
            errno = error;
            return false;
        }
        return true;
    }

    bool commit() {
        errno = 0;
        bool ok = std::fflush(stream) == 0 && std::ferror(stream) == 0;
        int error = errno;
        if (std::fclose(stream) != 0 && ok) {
            ok = false;
            error = errno;
        }
        stream = nullptr;
        if (ok && !temporary.empty()) {
            if (std::rename(temporary.c_str(), target.c_str()) == 0) {
                temporary.clear();
            } else {
                ok = false;
                error = errno;
            }
        }
        if (ok) return true;
        discard();
        errno = error != 0 ? error : EIO;
        return false;
    }

    void discard() {
        if (stream != nullptr) std::fclose(stream);
        stream = nullptr;
        if (!temporary.empty()) unlink(temporary.c_str());
        temporary.clear();
    }
};

bool writegif(const RenderOptions& options, const StrokeTable& table) {
    const std::string& path = options.name.before;
    OutputFile file;
    if (!file.open(path)) return report("create", path);
    GifAnimationPtr gif = gifbegin(file.stream, devicescreen());
    if (gif == nullptr) return report("write", path);
    bool written = true;
    const bool complete = drawframes(
        table, options.first, options.frames, options.step,
        [&](long long frame, const Screen& screen) {
            written = gifframe(*gif, screen, options.delay);
            progress.tick(frame);
            return written;
        },
        [](long long frame) { progress.reach(frame); });
    if (!written) return report("write", path);
    if (!complete) {
        progress.clear();
        std::fprintf(stderr, "%s: interrupted; %s not written\n", program, path.c_str());
        return false;
    }
    if (!gifend(std::move(gif)) || !file.commit()) return report("write", path);
    return true;
}

bool writepngs(const RenderOptions& options, const StrokeTable& table, const InputFile& input,
               bool& refused) {
    bool written = true;
    long long next = options.first;  // the first frame not yet written
    const bool complete = drawframes(
        table, options.first, options.frames, options.step,
        [&](long long frame, const Screen& screen) {
            const std::string path = framepath(options.name, frame);
            if (input.isthe(path)) {
                refused = true;
                return written = refuseinput(path);
            }
            OutputFile file;
            if (!file.open(path)) {
                written = report("create", path);
            } else if (!writepng(file.stream, screen) || !file.commit()) {
                written = report("write", path);
            }
            if (!written) return false;
            next = frame + options.step;
            progress.tick(frame);
            return true;
        },
        [](long long frame) { progress.reach(frame); });
    if (!written) return false;
    if (!complete) {
        progress.clear();
        std::fprintf(stderr, "%s: interrupted; frames from %lld on not written\n", program, next);
        return false;
    }
    return true;
}

}  // namespace

bool parseoutputname(std::string_view name, OutputName& parsed, std::string& error) {
    parsed = OutputName{};
    if (name.empty()) {
        error = "the output name is empty";
        return false;
    }
    std::string text;
    bool numbered = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < name.size() && name[j] == '%') {
            text += '%';
            i = j;
            continue;
        }
        if (numbered) {
            error = "the output name holds more than one frame number";
            return false;
        }
        if (j < name.size() && name[j] == '0') {
            parsed.zeros = true;
            ++j;
        }
        for (; j < name.size() && name[j] >= '0' && name[j] <= '9'; ++j) {
            parsed.width = parsed.width * 10 + (name[j] - '0');
            if (parsed.width > 20) {
                error = "the frame number's width is over 20";
                return false;
            }
        }
        if (j == name.size() || (name[j] != 'd' && name[j] != 'i' && name[j] != 'u')) {
            error = "a '%' in the output name must start a frame number such as %04d, or be %%";
            return false;
        }
        parsed.before = text;
        text.clear();
        numbered = true;
        i = j;
    }
    (numbered ? parsed.after : parsed.before) = text;
    if (endswith(text, ".png")) {
        parsed.kind = numbered ? OutputKind::numbered_png : OutputKind::png;
    } else if (endswith(text, ".gif") && !numbered) {
        parsed.kind = OutputKind::gif;
    } else {
        error = numbered ? "a name with a frame number must end in .png"
                         : "the output name must end in .gif or .png";
        return false;
    }
    return true;
}

std::string framepath(const OutputName& name, long long frame) {
    if (name.kind != OutputKind::numbered_png) return name.before;
    std::string digits = std::to_string(frame);
    if (digits.size() < static_cast<std::size_t>(name.width))
        digits.insert(0, static_cast<std::size_t>(name.width) - digits.size(),
                      name.zeros ? '0' : ' ');
    return name.before + digits + name.after;
}

ParseOutcome parseoptions(int argc, char* argv[], RenderOptions& options, std::string& message) {
    options = RenderOptions{};
    bool output_set = false, frames_set = false, delay_set = false;
    auto invalid = [&](const char* option, const char* value, const char* wanted) {
        message = std::string("invalid ") + option + " '" + value + "': " + wanted;
        return ParseOutcome::error;
    };
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;  // the messages are ours
    for (;;) {
        const int code = getopt_long(argc, argv, ":o:", long_options, nullptr);
        if (code == -1) break;
        long long value = 0;
        switch (code) {
            case 'o':
                options.output = optarg;
                output_set = true;
                break;
            case opt_first:
                if (!parsenumber(optarg, 1, last_frame, options.first))
                    return invalid("--first", optarg, "a frame number from 1 to 2147483647");
                break;
            case opt_frames:
                if (!parsenumber(optarg, 1, last_frame, options.frames))
                    return invalid("--frames", optarg, "a count from 1 to 2147483647");
                frames_set = true;
                break;
            case opt_step:
                if (!parsenumber(optarg, 1, last_frame, options.step))
                    return invalid("--step", optarg, "a count from 1 to 2147483647");
                break;
            case opt_delay:
                if (!parsenumber(optarg, 0, longest_delay, value))
                    return invalid("--delay", optarg, "hundredths of a second from 0 to 65535");
                options.delay = static_cast<int>(value);
                delay_set = true;
                break;
            case opt_help:
                return ParseOutcome::help;
            case opt_version:
                return ParseOutcome::version;
            case ':':
                message = std::string("option '") + argv[optind - 1] + "' needs a value";
                return ParseOutcome::error;
            default:
                if (optopt >= opt_first)
                    message = std::string("option '--") + optionname(optopt) + "' takes no value";
                else if (optopt != 0)
                    message = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
                else
                    message = std::string("unknown option '") + argv[optind - 1] + "'";
                return ParseOutcome::error;
        }
    }
    if (optind < argc) options.input = argv[optind++];
    if (optind < argc) {
        message = std::string("more than one input file: '") + argv[optind] + "'";
        return ParseOutcome::error;
    }

    if (output_set) {
        if (!parseoutputname(options.output, options.name, message)) return ParseOutcome::error;
    } else {
        options.output = defaultoutput(options.input);
        options.name.before = options.output;  // taken as it is: no frame number in it
    }
    const bool gif = options.name.kind == OutputKind::gif;
    if (!frames_set) {
        options.frames = options.name.kind == OutputKind::png
                             ? 1
                             : (pulse_frames + options.step - 1) / options.step;
    } else if (options.name.kind == OutputKind::png && options.frames != 1) {
        message = "a single .png holds one frame; number the files, as in frame-%04d.png";
        return ParseOutcome::error;
    }
    const long long room = (last_frame - options.first) / options.step + 1;  // frames that fit
    if (!frames_set) options.frames = std::min(options.frames, room);
    if (options.frames > room) {
        message = "the frames run past frame 2147483647";
        return ParseOutcome::error;
    }
    if (delay_set && !gif) {
        message = "--delay is for GIF output";
        return ParseOutcome::error;
    }
    if (!delay_set) {
        const long long rounded = (options.step * 100 + viewer_rate / 2) / viewer_rate;
        options.delay =
            static_cast<int>(std::clamp<long long>(rounded, shortest_delay, longest_delay));
    }
    return ParseOutcome::run;
}

bool drawframes(const StrokeTable& table, long long first, long long count, long long step,
                const FrameSink& take, const SkipSink& skipping) {
    ViewState view;
    bool running = true;  // no key reaches the headless screen: the viewer never stops
    long long next = first;
    for (long long frame = 1; count > 0; ++frame) {
        if (quitrequested()) return false;
        if (frame < next) {
            advanceview(view);  // a frame not wanted: its picture leaves nothing behind
            if (frame % skip_report == 0 && skipping) skipping(frame);
            continue;
        }
        viewerframe(view, table, running);
        if (!take(frame, devicescreen())) return false;
        next += step;
        --count;
    }
    return true;
}

int rendermain(int argc, char* argv[]) {
    RenderOptions options;
    std::string message;
    switch (parseoptions(argc, argv, options, message)) {
        case ParseOutcome::help:
            std::fputs(help_text, stdout);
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
    const mode_t mask = umask(0);
    umask(mask);
    file_mode = 0666 & ~mask;

    const InputFile input(options.input);
    if (options.name.kind != OutputKind::numbered_png && input.isthe(options.name.before)) {
        refuseinput(options.name.before);
        return 2;
    }
    static StrokeTable table;
    table = StrokeTable{};
    const LoadResult loaded = loadstrokes(table, options.input.c_str());
    if (!reportload(loaded, program, options.input.c_str())) return 1;
    reportempty(table, program, options.input.c_str());
    openviewerscreen();
    // The device saves the picture on SIGUSR1; render shows none, so the signal does nothing.
    std::signal(SIGUSR1, SIG_IGN);
    progress.begin(options.frames, options.first + (options.frames - 1) * options.step);
    bool refused = false;
    const bool done = options.name.kind == OutputKind::gif
                          ? writegif(options, table)
                          : writepngs(options, table, input, refused);
    progress.clear();
    closegraph();
    return done ? 0 : refused ? 2 : 1;
}
