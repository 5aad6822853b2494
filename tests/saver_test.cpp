// saver's command line: the window it is given and the drawing it shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "saver/saver.h"
#include "support/arguments.h"

namespace {

// The options are worth reading when the outcome is run; for errors the tests look at the outcome
// and the message.
struct Parsed {
    SaverParse outcome;
    SaverOptions options;
    std::string message;
};

// The value of XSCREENSAVER_WINDOW is passed in as a parameter, with null for unset, so the tests
// need not touch the real environment. The argument words are gone when this returns, so nothing
// in Parsed may point into them.
Parsed parse(std::vector<std::string> words, const char* environment_window = nullptr) {
    Arguments arguments("saver", std::move(words));
    Parsed parsed;
    parsed.outcome = parsesaveroptions(arguments.argc(), arguments.argv(), environment_window,
                                       parsed.options, parsed.message);
    return parsed;
}

TEST(SaverWindowId, HexOrDecimalNeverZero) {
    // An id must fit in 32 bits: 0xffffffff passes, while one more is refused in hex and in
    // decimal. The whole text has to be digits, so signs, spaces and trailing letters fail, and
    // hex digits need their 0x. The first and third rows are the same id, as 0x2a00007 is
    // 44040199.
    const struct {
        const char* text;
        bool valid;
        unsigned long id;
    } cases[] = {
        {"0x2a00007", true, 0x2a00007},
        {"0X2A", true, 0x2a},
        {"44040199", true, 44040199},
        {"0xffffffff", true, 0xffffffff},
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"0", false, 0},
        {"0x0", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"12zz", false, 0},
        {"0x1g", false, 0},
        {"ab", false, 0},
        {" 5", false, 0},
    };
    for (const auto& c : cases) {
        // The id starts at 7, which no valid row uses, so this shows both that a success writes
        // the id and that a failure leaves the caller's value alone.
        unsigned long id = 7;
        EXPECT_EQ(parsewindowid(c.text, id), c.valid) << c.text;
        EXPECT_EQ(id, c.valid ? c.id : 7ul) << c.text;
    }
}

TEST(SaverOptions, WindowAndFile) {
    Parsed p = parse({"--window-id", "0x10", "word.dat"});
    EXPECT_EQ(p.outcome, SaverParse::run);
    EXPECT_EQ(p.options.window, 0x10ul);
    EXPECT_EQ(p.options.file, "word.dat");

    p = parse({"--window-id=17"});
    EXPECT_EQ(p.outcome, SaverParse::run);
    EXPECT_EQ(p.options.window, 17ul);
    // With no drawing given the file stays unset, which keeps "use the default" apart from the
    // empty name tested next.
    EXPECT_FALSE(p.options.file.has_value());
    // An empty name is a name (of no file), not the default.
    p = parse({"--root", ""});
    EXPECT_EQ(p.outcome, SaverParse::run);
    EXPECT_EQ(p.options.file, "");

    // The drawing may come before the options, as a screensaver's settings may write it; after
    // "--" every word is a drawing's.
    p = parse({"word.dat", "--root"});
    EXPECT_EQ(p.outcome, SaverParse::run) << p.message;
    EXPECT_EQ(p.options.file, "word.dat");
    p = parse({"--", "-odd.dat", "--window-id", "3"});
    // After "--" the word --window-id is a second drawing, not an option, so no window has been
    // given either. The surplus drawing is the error reported, and it names the first two words
    // but not the third, "3".
    EXPECT_EQ(p.outcome, SaverParse::usage_error);
    EXPECT_EQ(p.message, "more than one drawing: '-odd.dat' and '--window-id' (give one at most)");
    p = parse({"--window-id", "3", "--", "-odd.dat"});
    EXPECT_EQ(p.outcome, SaverParse::run);
    EXPECT_EQ(p.options.file, "-odd.dat");
}

// --root means the screensaver's window when one is named, else the root window (0).
TEST(SaverOptions, RootIsTheScreensaversWindowWhenNamed) {
    // The cast gives both elements the type const char*; a bare nullptr beside "" would leave the
    // list without a single type to loop over. An empty variable has to behave like an unset one,
    // not like a bad id.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const Parsed p = parse({"--root"}, unset);
        EXPECT_EQ(p.outcome, SaverParse::run) << (unset ? "empty" : "unset") << ": " << p.message;
        EXPECT_EQ(p.options.window, 0ul);
    }
    const Parsed p = parse({"--root", "a.dat"}, "0x400001");
    EXPECT_EQ(p.outcome, SaverParse::run);
    EXPECT_EQ(p.options.window, 0x400001ul);
    EXPECT_EQ(p.options.file, "a.dat");
    // An explicit id is used even when the environment names another window; the variable matters
    // to --root alone.
    EXPECT_EQ(parse({"--window-id", "9"}, "0x400001").options.window, 9ul);
    const Parsed bad = parse({"--root"}, "nonsense");
    // A bad value in the environment gets the same outcome as a bad --window-id, separate from a
    // usage error, and the message names the variable because the user typed no id.
    EXPECT_EQ(bad.outcome, SaverParse::bad_window);
    EXPECT_EQ(bad.message, "XSCREENSAVER_WINDOW=nonsense: not a window id");
}

TEST(SaverOptions, Errors) {
    // Naming a window twice is an error even when both are the same id, and the message has the
    // same form whether the id was written after a space or an equals sign. A missing id is a
    // usage error, but one that is present and unreadable is bad_window. Long options need both
    // dashes, so -root is unknown rather than short for --root.
    const struct {
        std::vector<std::string> words;
        SaverParse outcome;
        const char* message;
    } cases[] = {
        {{}, SaverParse::usage_error, "no window to draw into: give --root or --window-id ID"},
        {{"a.dat"},
         SaverParse::usage_error,
         "no window to draw into: give --root or --window-id ID"},
        {{"--root", "--window-id", "5"},
         SaverParse::usage_error,
         "--root and --window-id name two windows: give one"},
        {{"--window-id"}, SaverParse::usage_error, "--window-id needs a window id"},
        {{"--window-id", "0"},
         SaverParse::bad_window,
         "--window-id 0: not a window id (0x and hex digits, or decimal, not 0)"},
        {{"--window-id", "0x5", "--window-id", "6"},
         SaverParse::usage_error,
         "--window-id 0x5 and --window-id 6 name two windows: give one"},
        {{"--window-id=5", "a.dat", "--window-id=5"},
         SaverParse::usage_error,
         "--window-id 5 and --window-id 5 name two windows: give one"},
        {{"--root", "a.dat", "b.dat"},
         SaverParse::usage_error,
         "more than one drawing: 'a.dat' and 'b.dat' (give one at most)"},
        {{"a.dat", "--root", "b.dat"},
         SaverParse::usage_error,
         "more than one drawing: 'a.dat' and 'b.dat' (give one at most)"},
        {{"--root", "-x"}, SaverParse::usage_error, "unknown option -x"},
        {{"-root"}, SaverParse::usage_error, "unknown option -root"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.outcome, c.outcome) << c.message;
        EXPECT_EQ(p.message, c.message);
    }
    EXPECT_EQ(parse({"--root", "--help"}).outcome, SaverParse::help);
    // No window is given here, which would otherwise be a usage error; asking for the version
    // comes before that check.
    EXPECT_EQ(parse({"--version"}).outcome, SaverParse::version);
}

// Installed as slova-saver, it calls itself so, in its usage too.
TEST(SaverName, AsInvoked) {
    // The name is what follows the last slash. A null argument, or a path that ends in a slash and
    // so leaves nothing, falls back to "saver".
    EXPECT_EQ(savername("/usr/games/slova-saver"), "slova-saver");
    EXPECT_EQ(savername("build/saver/saver"), "saver");
    EXPECT_EQ(savername("slova-saver"), "slova-saver");
    EXPECT_EQ(savername(nullptr), "saver");
    EXPECT_EQ(savername("odd/"), "saver");
    const std::string help = saverhelp("slova-saver", "/usr/share/slova/slova.dat");
    // The inner find gives the end of the first line and the outer one the end of the second;
    // adding 1 keeps that newline, so exactly the two usage lines are compared.
    EXPECT_EQ(help.substr(0, help.find('\n', help.find('\n') + 1) + 1),
              "Usage: slova-saver --root [FILE]\n       slova-saver --window-id ID [FILE]\n");
    EXPECT_NE(help.find("else to\n/usr/share/slova/slova.dat.\n"), std::string::npos) << help;
}

// Each test runs in a scratch directory of its own.
TEST(SaverDefaultDrawing, HereElseTheSample) {
    EXPECT_EQ(defaultdrawing("/usr/share/slova/slova.dat"), "/usr/share/slova/slova.dat");
    // The temporary stream is destroyed at the end of this statement, so the file is on disk
    // before the next call looks for it. It is empty: being there is enough to be chosen over the
    // sample, whatever it holds.
    std::ofstream("slova.dat") << "";
    EXPECT_EQ(defaultdrawing("/usr/share/slova/slova.dat"), "slova.dat");
}

}  // namespace
