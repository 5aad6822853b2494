// render's command line read into its options, and the output names.
#include "render/options.h"

#include <getopt.h>

#include <algorithm>
#include <climits>

#include "render/webp.h"

namespace {

// Bounds both what --delay accepts and the default worked out at the end of parseoptions,
// whichever kind of animation is written.
constexpr long long longest_delay = 65535;  // the GIF field is 16 bits

// Codes for the options without a short letter. They start above the char values, so getopt_long's
// result cannot be mistaken for 'o', ':' or '?', and parseoptions can tell a long option in optopt
// by its being opt_first or more.
enum OptionCode {
    opt_first = 256,
    opt_frames,
    opt_step,
    opt_delay,
    opt_scale,
    opt_jobs,
    opt_view,
    opt_help,
    opt_version
};

// Each row's null flag makes getopt_long return the code in the last column. The all-zero row ends
// the table and must stay last.
const option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"first", required_argument, nullptr, opt_first},
    {"frames", required_argument, nullptr, opt_frames},
    {"step", required_argument, nullptr, opt_step},
    {"delay", required_argument, nullptr, opt_delay},
    {"scale", required_argument, nullptr, opt_scale},
    {"jobs", required_argument, nullptr, opt_jobs},
    {"view", required_argument, nullptr, opt_view},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// Finds a long option's name from its code, for messages. Pass only real option codes: 0 would
// match the closing row, whose name is null.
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
        // Tests v * 10 + digit > most without computing it, so no input can overflow. With most
        // 65535 and v 6553, digit 5 passes (6553 <= 6553) and digit 6 fails (6553 > 6552). The
        // first test matters when most is below 9: for most 8 and digit 9, (8 - 9) / 10 truncates
        // to 0 and would let the 9 through.
        if (digit > most || v > (most - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // The lower bound can only be judged once all digits are read. Leading zeros are harmless:
    // "007" is 7.
    if (v < least) return false;
    // Stored only on success, so a refused number leaves the caller's value as it was.
    value = v;
    return true;
}

// Only the letters of `name` are folded, so "A.PNG" ends with ".png", while a suffix holding
// capitals would never match.
bool endswith(std::string_view name, std::string_view suffix) {  // suffix in lower case
    // Must come first: the sizes are unsigned, and the subtraction below would wrap for a name
    // shorter than the suffix.
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    return std::equal(name.begin(), name.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

// The input's base name, its extension replaced by ".gif".
std::string defaultoutput(const std::string& input) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::string base = input.substr(input.rfind('/') + 1);
    const std::size_t dot = base.rfind('.');
    // A dot in first place belongs to a hidden file's name, not to an extension: "dir/slova.dat"
    // gives "slova.gif", but ".dat" gives ".dat.gif".
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".gif";
}

}  // namespace

std::string invokedname(const char* argv0, const char* otherwise) {
    if (argv0 == nullptr) return otherwise;
    const std::string_view path = argv0;
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.empty() ? otherwise : std::string(name);
}

std::string renderhelp(std::string_view program) {
    return "Usage: " + std::string(program) + " [OPTIONS] [FILE]\n" + render_help_text;
}

// The limits and defaults here are plain text: a change to largest_scale, most_jobs, pulse_frames
// or the cap on processors in writepngs has to be repeated by hand.
const char render_help_text[] =
    "Draws the viewer's animation of a stroke file (FILE, default slova.dat) without a\n"
    "window and writes it as a looping animated GIF or WebP, or as PNG frames.\n"
    "\n"
    "  -o, --output PATH  NAME.gif: one looping GIF (default: FILE's name with .gif,\n"
    "                     in the current directory); NAME.webp: one looping\n"
    "                     lossless WebP; NAME.png: one frame; a name with a frame\n"
    "                     number such as frame-%04d.png: one PNG per frame,\n"
    "                     numbered by frame (%% for a percent sign)\n"
    "      --first N      the first frame, counted from 1 as the viewer counts (1)\n"
    "      --frames N     how many frames (one pulse of the animation: 360 frames\n"
    "                     at --step 1)\n"
    "      --step N       every Nth frame (1)\n"
    "      --delay CS     GIF or WebP delay per frame in 1/100 s (GIF: the nearest\n"
    "                     that GIF players keep to the viewer's 60 frames per\n"
    "                     second, 2, more with --step; WebP: the viewer's rate\n"
    "                     in whole milliseconds, 17, 17, 16, ...)\n"
    "      --scale N      every pixel enlarged to an N x N block, 1 to 8 (1)\n"
    "      --jobs N       worker processes for a series of PNG frames (only),\n"
    "                     1 to 64 (one per processor, at most 8)\n"
    "      --view V       the view of the first frame as the viewer's saved picture\n"
    "                     names it, A,B,C,X,Y,Z,T: angles, offsets and depth, such\n"
    "                     as 90,2366,180,100,100,-100,20 (default: the start view);\n"
    "                     the frames after it follow with no key pressed\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written, or the run was\n"
    "interrupted; 2 a usage error.\n";

// Goes through the name once, gathering literal characters in `text`. At the frame number, `text`
// moves to `before` and starts again for `after`. So "a%%-%04d.png" gives before "a%-", zeros,
// width 4 and after ".png". On failure `parsed` may be left partly filled.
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
            // Leaves i on the second '%', and the loop's own ++i then steps past it.
            i = j;
            continue;
        }
        if (numbered) {
            error = "the output name holds more than one frame number";
            return false;
        }
        // Takes one flag only; further zeros fall into the width loop and add nothing, so "%004d"
        // is read as "%04d".
        if (j < name.size() && name[j] == '0') {
            parsed.zeros = true;
            ++j;
        }
        for (; j < name.size() && name[j] >= '0' && name[j] <= '9'; ++j) {
            parsed.width = parsed.width * 10 + (name[j] - '0');
            // Checked after each digit, so the width cannot get past 209 before it is refused, and
            // a long run of digits cannot overflow the int.
            if (parsed.width > 20) {
                error = "the frame number's width is over 20";
                return false;
            }
        }
        // The end of the name is tested first, as name[j] may not be read there. Length modifiers
        // are refused as well: "%ld" stops at the 'l'.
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
    // For a numbered name `text` is by now only the part after the number, so the extension has to
    // follow it: "a.png%d" is refused.
    if (endswith(text, ".png")) {
        parsed.kind = numbered ? OutputKind::numbered_png : OutputKind::png;
    } else if (endswith(text, ".gif") && !numbered) {
        parsed.kind = OutputKind::gif;
    } else if (endswith(text, ".webp") && !numbered) {
        parsed.kind = OutputKind::webp;
    } else {
        error = numbered ? "a name with a frame number must end in .png"
                         : "the output name must end in .gif, .webp or .png";
        return false;
    }
    return true;
}

std::string framepath(const OutputName& name, long long frame) {
    if (name.kind != OutputKind::numbered_png) return name.before;
    std::string digits = std::to_string(frame);
    // The width is a minimum and never cuts digits: with %04d, frame 7 becomes "0007" and frame
    // 12345 stays "12345".
    if (digits.size() < static_cast<std::size_t>(name.width))
        digits.insert(0, static_cast<std::size_t>(name.width) - digits.size(),
                      name.zeros ? '0' : ' ');
    return name.before + digits + name.after;
}

// Works in two stages. The scan checks each option's own range; what depends on several options
// (the output's kind, the frame count, the delay) is settled after it, so the options may come in
// any order.
ParseOutcome parseoptions(int argc, char* argv[], RenderOptions& options, std::string& message) {
    options = RenderOptions{};
    // These record that an option was given, which its value cannot always show: --delay 0 is
    // valid, yet 0 is also the unset delay.
    bool output_set = false, frames_set = false, delay_set = false, jobs_set = false;
    bool view_set = false;
    auto invalid = [&](const char* option, const char* value, const char* wanted) {
        message = std::string("invalid ") + option + " '" + value + "': " + wanted;
        return ParseOutcome::error;
    };
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;  // the messages are ours
    for (;;) {
        // The leading ':' makes a missing value come back as ':' rather than '?', so that it gets
        // its own message.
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
            case opt_scale:
                if (!parsenumber(optarg, 1, largest_scale, value))
                    return invalid("--scale", optarg, "a whole factor from 1 to 8");
                options.scale = static_cast<int>(value);
                break;
            case opt_jobs:
                if (!parsenumber(optarg, 1, most_jobs, value))
                    return invalid("--jobs", optarg, "a count from 1 to 64");
                options.jobs = static_cast<int>(value);
                jobs_set = true;
                break;
            case opt_view: {
                std::string problem;
                if (!parseview(optarg, options.start.view, problem)) {
                    message = std::string("invalid --view '") + optarg + "': " + problem;
                    return ParseOutcome::error;
                }
                view_set = true;
                break;
            }
            case opt_help:
                // Returns at once: options after --help are not looked at, but a bad one before it
                // has already been reported.
                return ParseOutcome::help;
            case opt_version:
                return ParseOutcome::version;
            case ':':
                // A value can only be missing when the option is the last argument, and optind is
                // already past it.
                message = std::string("option '") + argv[optind - 1] + "' needs a value";
                return ParseOutcome::error;
            default:
                // optopt tells the three cases apart: a long option's code when it was given an
                // unwanted value (--help=x), the letter of an unknown short option, and 0 for a
                // long option that was not recognised.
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

    // The view is that of the first frame as the viewer drew it.
    if (view_set) options.start.frame = options.first;

    if (output_set) {
        if (!parseoutputname(options.output, options.name, message)) return ParseOutcome::error;
    } else {
        options.output = defaultoutput(options.input);
        options.name.before = options.output;  // taken as it is: no frame number in it
    }
    const bool animation =
        options.name.kind == OutputKind::gif || options.name.kind == OutputKind::webp;
    if (!frames_set) {
        // One pulse divided by the step, rounded up so that the whole pulse is covered: 360 frames
        // at step 1, and (360 + 6) / 7 = 52 at step 7.
        options.frames = options.name.kind == OutputKind::png
                             ? 1
                             : (pulse_frames + options.step - 1) / options.step;
    } else if (options.name.kind == OutputKind::png && options.frames != 1) {
        message = "a single .png holds one frame; number the files, as in frame-%04d.png";
        return ParseOutcome::error;
    }
    // At least 1, since first is no higher than last_frame. From 2147483640 with step 3 it is 7 /
    // 3 + 1 = 3: frames ...640, ...643 and ...646.
    const long long room = (last_frame - options.first) / options.step + 1;  // frames that fit
    // A default count is quietly shortened to fit, while a count the user gave is refused below.
    if (!frames_set) options.frames = std::min(options.frames, room);
    if (options.frames > room) {
        message = "the frames run past frame 2147483647";
        return ParseOutcome::error;
    }
    if (delay_set && !animation) {
        message = "--delay is for GIF and WebP output";
        return ParseOutcome::error;
    }
    if (jobs_set && options.name.kind != OutputKind::numbered_png) {
        message = "--jobs is for a series of PNG frames; one file is written by one process";
        return ParseOutcome::error;
    }
    // A WebP's frames are timed in milliseconds counted in an int: a longer animation cannot be
    // written, and is refused before anything is drawn.
    if (options.name.kind == OutputKind::webp) {
        // Both are in milliseconds: hundredths times 10, or the time at which the frame after the
        // last would start. In long long even the largest frames and delay fit, so the comparison
        // with INT_MAX is exact.
        const long long length = delay_set ? options.frames * options.delay * 10LL
                                           : viewertime(options.frames, options.step);
        if (length > INT_MAX) {
            message = "the WebP would last " + std::to_string(length) +
                      " ms, past the 2147483647 ms (24 days) a WebP can last: fewer --frames, "
                      "or a shorter --delay or --step";
            return ParseOutcome::error;
        }
    }
    options.delay_given = delay_set;
    if (!delay_set) {
        // Hundredths of a second for `step` viewer frames, with half the divisor added to round to
        // the nearest: step 1 gives 130 / 60 = 2, step 3 gives 330 / 60 = 5. The clamp keeps huge
        // steps within the GIF field. A WebP without --delay is timed by viewertime instead, as
        // delay_given is false.
        const long long rounded = (options.step * 100 + viewer_rate / 2) / viewer_rate;
        options.delay =
            static_cast<int>(std::clamp<long long>(rounded, shortest_delay, longest_delay));
    }
    return ParseOutcome::run;
}
