// saver's command line: where to draw and what.
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "saver/saver.h"
#include "strokes/strokes.h"

// Turns the command line into a SaverOptions and a SaverParse verdict, and supplies the texts and
// the fallback drawing that go with it. The argument loop fills the options as it meets each word,
// and the choice between the root window and a given id is checked only after the last one. Ids
// from the command line and from the environment pass through the same digit parser, which writes
// its result only on success, so a rejected id leaves the caller's value as it was.
bool parsewindowid(const char* text, unsigned long& id) {
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // Catches a bare "0x" as well as an empty string.
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int digit = 0;
        if (*p >= '0' && *p <= '9') {
            digit = *p - '0';
        } else if (base == 16 && *p >= 'a' && *p <= 'f') {
            digit = *p - 'a' + 10;
        } else if (base == 16 && *p >= 'A' && *p <= 'F') {
            digit = *p - 'A' + 10;
        } else {
            return false;
        }
        // X ids are 29 bits; anything past 32 is no window on any server.
        if (value > (0xFFFFFFFFul - static_cast<unsigned long>(digit)) / base) return false;
        value = value * base + static_cast<unsigned long>(digit);
    }
    if (value == 0) return false;
    id = value;
    return true;
}

SaverParse parsesaveroptions(int argc, char* argv[], const char* environment_window,
                             SaverOptions& options, std::string& message) {
    bool root = false;
    const char* window = nullptr;  // the --window-id given, as written
    bool file = false;
    bool operands = false;  // past "--": every word is a drawing's name
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" and an empty word both count as drawing names.
        if (operands || arg[0] != '-' || arg[1] == '\0') {
            if (file) {
                message = "more than one drawing: '" + *options.file + "' and '" + arg +
                          "' (give one at most)";
                return SaverParse::usage_error;
            }
            options.file = arg;
            file = true;
        } else if (std::strcmp(arg, "--") == 0) {
            operands = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            // Returns at once, so later words go unread and no window is required; an error in an
            // earlier word still wins.
            return SaverParse::help;
        } else if (std::strcmp(arg, "--version") == 0) {
            return SaverParse::version;
        } else if (std::strcmp(arg, "--root") == 0) {
            root = true;
        } else if (std::strcmp(arg, "--window-id") == 0 ||
                   std::strncmp(arg, "--window-id=", 12) == 0) {
            // "--window-id" is 11 characters long, so arg[11] is either '=' or the terminator. The
            // separate form takes the next word whatever it looks like: "--window-id --root" tries
            // "--root" as an id. "--window-id=" yields an empty id, not a null one, and ends as
            // bad_window.
            const char* id = arg[11] == '=' ? arg + 12 : (i + 1 < argc ? argv[++i] : nullptr);
            if (id == nullptr) {
                message = "--window-id needs a window id";
                return SaverParse::usage_error;
            }
            // Checked before parsing, so a second id is refused even when it equals the first.
            if (window != nullptr) {
                message = "--window-id " + std::string(window) + " and --window-id " + id +
                          " name two windows: give one";
                return SaverParse::usage_error;
            }
            if (!parsewindowid(id, options.window)) {
                message = "--window-id " + std::string(id) +
                          ": not a window id (0x and hex digits, or decimal, not 0)";
                return SaverParse::bad_window;
            }
            window = id;
        } else {
            message = "unknown option " + std::string(arg);
            return SaverParse::usage_error;
        }
    }
    // Equal means both were given or neither was; exactly one must be.
    if (root == (window != nullptr)) {
        message = root ? "--root and --window-id name two windows: give one"
                       : "no window to draw into: give --root or --window-id ID";
        return SaverParse::usage_error;
    }
    if (root) {
        options.window = 0;
        // An empty variable counts as unset and leaves 0, the root window; a value of "0" is an
        // error.
        if (environment_window != nullptr && environment_window[0] != '\0' &&
            !parsewindowid(environment_window, options.window)) {
            message =
                "XSCREENSAVER_WINDOW=" + std::string(environment_window) + ": not a window id";
            return SaverParse::bad_window;
        }
    }
    return SaverParse::run;
}

std::string savername(const char* argv0) {
    const std::string_view path = argv0 != nullptr ? argv0 : "";
    // With no slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole string. A
    // trailing slash leaves an empty name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.empty() ? "saver" : std::string(name);
}

std::string saverhelp(std::string_view program, std::string_view sample) {
    const std::string name(program);
    return "Usage: " + name + " --root [FILE]\n" + "       " + name + " --window-id ID [FILE]\n" +
           "Draws the viewer's animation of a stroke file into a window it is given, filling\n"
           "it at any size, until the window is destroyed or the program is told to stop.\n"
           "FILE defaults to slova.dat in the current directory, else to\n" +
           std::string(sample) +
           ".\n"
           "\n"
           "      --root          the window XSCREENSAVER_WINDOW names, else the root window\n"
           "      --window-id ID  the window ID (0x and hex digits, or decimal)\n"
           "      --help          show this help and exit\n"
           "      --version       show the version and exit\n";
}

std::string defaultdrawing(const char* sample) {
    // F_OK tests existence only, so a file that exists but cannot be read is still chosen over the
    // sample.
    return access(stroke_file_name, F_OK) == 0 ? stroke_file_name : sample;
}
