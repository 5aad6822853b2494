// saver: the viewer's animation of a drawing, drawn into a window it is given rather than one of
// its own: a screensaver's window, the root window, or any window named by its id. It fills that
// window at whatever size it has (4:3, black bars), follows its resizes, takes no keys, and ends
// with status 0 when told to (SIGTERM, SIGINT, SIGHUP) or when the window is destroyed.
// Exit statuses: 0 done, 1 no such window or display, or a drawing that cannot be read, 2 a usage
// error, 3 the connection to the display lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where to draw, and what.
struct SaverOptions {
    unsigned long window = 0;         // the window to draw into; 0: the root window
    std::optional<std::string> file;  // the drawing named, even an empty name; none: the default
};

enum class SaverParse { run, help, version, usage_error, bad_window };

// Reads the command line (argv[0] unused): the options in any order, and at most one drawing,
// before them, among them or after them (after "--", every word is a drawing's name). One
// window: --root or one --window-id. `environment_window` is the value of XSCREENSAVER_WINDOW
// (null when unset), which --root draws into when it is set. On an error `message` holds the
// one-line reason.
SaverParse parsesaveroptions(int argc, char* argv[], const char* environment_window,
                             SaverOptions& options, std::string& message);

// The name the program was invoked by: the last part of `argv0` (slova-saver as installed), or
// "saver" when there is none.
std::string savername(const char* argv0);

// The text of --help for the program named `program`, whose installed sample is `sample`.
std::string saverhelp(std::string_view program, std::string_view sample);

// A window id as a screensaver or the window system writes it: 0x and hex digits, or decimal
// digits; never 0, which names no window. False for anything else.
bool parsewindowid(const char* text, unsigned long& id);

// The drawing to show when none is named: slova.dat in the current directory, else `sample`.
std::string defaultdrawing(const char* sample);

// The whole program; returns the exit status.
int savermain(int argc, char* argv[]);
