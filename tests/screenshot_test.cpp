// Saving the screen: the name it picks among the files already there, what the file holds, and
// that a failure leaves nothing behind and says why.
#include "raster/screenshot.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/png.h"
#include "support/files.h"

namespace {

// The loop variable serves as both row and column, so the screen must be at least as wide as it is
// high. Colour 15 gets the largest 6-bit value in each channel.
std::unique_ptr<Screen> diagonal() {
    auto screen = std::make_unique<Screen>();
    for (int i = 0; i < screen_height; ++i)
        screen->pixels[i][i] = 15;
    screen->palette[15] = {63, 63, 63};
    return screen;
}

// Each case gets a directory of its own, so files saved for one case cannot raise the number
// expected in the next. The highest number counts, not the first gap: 1 and 7 give 8.
TEST(Screenshot, TakesTheNumberAfterTheHighestAndLeavesOthersAlone) {
    struct Case {
        std::vector<std::string> there;
        std::string saved;
    };
    const Case cases[] = {
        {{}, "editor-001.png"},
        {{"editor-001.png", "editor-007.png"}, "editor-008.png"},
        {{"editor-002.png/"}, "editor-003.png"},  // a directory of that name counts as taken
        {{"editor-999.png"}, "editor-1000.png"},
        {{"editor-0042.png"}, "editor-043.png"},
        // Not pictures of this program.
        {{"viewer-005.png", "editor-12x.png", "editor-.png", "editor-3.png.bak",
          "editor-1234567890.png"},
         "editor-001.png"},
    };
    const auto screen = diagonal();
    int n = 0;
    for (const Case& c : cases) {
        InDirectory here("case" + std::to_string(n++));
        for (const std::string& name : c.there) {
            // A trailing slash in the table marks a name to be made as a directory.
            if (name.back() == '/') {
                mkdir(name.c_str(), 0777);
            } else {
                writefile(name, "keep");
            }
        }
        EXPECT_EQ(savescreenshot("editor", *screen), "editor: saved " + c.saved);
        EXPECT_TRUE(exists(c.saved)) << c.saved;
        // Unchanged contents show that no earlier file was overwritten; directories have none to
        // compare.
        for (const std::string& name : c.there) {
            if (name.back() != '/') {
                EXPECT_EQ(readfile(name), "keep") << name;
            }
        }
    }
}

TEST(Screenshot, HoldsTheScreenAsPngWithTheUmasksMode) {
    const auto screen = diagonal();
    std::FILE* expected = std::tmpfile();
    ASSERT_NE(expected, nullptr);
    ASSERT_TRUE(writepng(expected, *screen));
    // The temporary file was written from its start, so the position after writing is its size.
    std::string png(static_cast<std::size_t>(std::ftell(expected)), '\0');
    // A stream just written to must be repositioned before it is read.
    std::rewind(expected);
    ASSERT_EQ(std::fread(png.data(), 1, png.size(), expected), png.size());
    std::fclose(expected);

    // With creation bits 0666, a mask of 027 leaves 0640, the mode expected below.
    const mode_t old = umask(027);
    const std::string report = savescreenshot("viewer", *screen);
    // Restored before the first assertion, which could leave the test early.
    umask(old);
    ASSERT_EQ(report, "viewer: saved viewer-001.png");
    EXPECT_EQ(readfile("viewer-001.png"), png);
    struct stat info = {};
    ASSERT_EQ(stat("viewer-001.png", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(Screenshot, AFailureSaysWhyAndLeavesNoFile) {
    const auto screen = diagonal();
    {
        // A write cut short: the file as far as it got is removed again.
        InDirectory here("short");
        // The signal's default action would end the process; ignored, it lets the write past the
        // limit fail with EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        rlimit old = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // Only the soft limit is lowered, so the old one can be set again without privileges.
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string report = savescreenshot("viewer", *screen);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(report, "viewer: cannot save viewer-001.png: File too large");
        EXPECT_FALSE(exists("viewer-001.png"));
    }
    {
        // A current directory that no longer exists: nothing can be created.
        InDirectory here("gone");
        // The directory is empty but still current, and rmdir refuses the name ".", so it is
        // reached through its parent.
        ASSERT_EQ(rmdir("../gone"), 0);
        EXPECT_EQ(savescreenshot("viewer", *screen),
                  "viewer: cannot save viewer-001.png: No such file or directory");
    }
}

}  // namespace
