// render's command line: the options, their defaults, and the output names they allow.
#pragma once

#include <numbers>
#include <string>
#include <string_view>

#include "strokes/strokes.h"
#include "viewer/transform.h"
#include "viewer/viewtext.h"

// Frames in one pulse of the animation: the scale |sin(phase * k) * 500| repeats every pi / k
// degrees of phase (180.09, as k takes 3.14 for pi), and the phase falls by 0.5 per frame.
constexpr int pulse_frames = static_cast<int>(std::numbers::pi / degrees_to_radians / 0.5);

// GIF players show delays under 2/100 s as 10/100 s, so the viewer's 60 frames per second
// are written as the nearest delay they keep.
constexpr int viewer_rate = 60;               // frames per second
constexpr int shortest_delay = 2;             // hundredths of a second
constexpr long long last_frame = 2147483647;  // the highest frame number written

enum class OutputKind { gif, webp, png, numbered_png };

// An output name: a GIF, an animated WebP, one PNG, or a PNG per frame named by a pattern such as
// "frame-%04d.png" (one conversion: %d, %i or %u with an optional 0 flag and a width up to 20,
// and %% for a percent sign). Nothing of the name is ever handed to printf.
struct OutputName {
    OutputKind kind = OutputKind::gif;
    std::string before, after;  // the name around the frame number; the whole name in before
    int width = 0;              // least digits of the number, padded on the left
    bool zeros = false;         // padded with zeros rather than spaces
};

// Reads an output name; false with a one-line reason in `error`.
bool parseoutputname(std::string_view name, OutputName& parsed, std::string& error);

// The file name of frame `frame` (the whole name when it is not numbered).
std::string framepath(const OutputName& name, long long frame);

struct RenderOptions {
    std::string input = stroke_file_name;
    std::string output;  // the input's base name with ".gif", in the current directory, if unset
    OutputName name;
    long long first = 1;   // frame number as the viewer counts, from 1
    long long frames = 0;  // how many are written: one pulse (one frame for a single PNG) if unset
    long long step = 1;    // every step-th frame from the first
    int delay = 0;         // GIF frame delay in 1/100 s: the nearest to the viewer's rate if unset
    bool delay_given = false;  // --delay given: WebP frames last `delay` too, not the viewer's rate
    int scale = 1;             // every output pixel an N x N block, 1 to 8
    int jobs = 0;              // worker processes for a PNG series: the processors' count if unset
    ViewMoment start;          // where the animation starts: the beginning, or --first with --view
};

constexpr int largest_scale = 8;
constexpr int most_jobs = 64;

enum class ParseOutcome { run, help, version, error };

// Reads the command line (argv[0] unused) into `options`, every default filled in. On `error`,
// `message` holds the one-line reason.
ParseOutcome parseoptions(int argc, char* argv[], RenderOptions& options, std::string& message);

// The text of --help for the program named `program`: its usage line, then render_help_text.
std::string renderhelp(std::string_view program);
extern const char render_help_text[];

// The name a program was invoked by: the last part of `argv0`, or `otherwise` when there is none
// (no argv[0], or one that ends in a slash).
std::string invokedname(const char* argv0, const char* otherwise);
