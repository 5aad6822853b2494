// Files written whole: a name taken while the file is being made is never replaced in `keep`
// mode, and the finished file can still take another name; `replace` puts it in place.
#include "files/outputfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

TEST(OutputFile, KeepNeverTakesANameThatWasTakenMeanwhile) {
    InDirectory here("keep");
    OutputFile file;
    ASSERT_TRUE(file.open("shot-001.png", Existing::keep));
    std::fputs("picture", file.stream());
    writefile("shot-001.png", "another writer's");  // between the scan and the saving
    errno = 0;
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readfile("shot-001.png"), "another writer's");
    file.rename("shot-002.png");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readfile("shot-002.png"), "picture");
}

TEST(OutputFile, ReplacePutsTheWholeFileInPlaceAndDiscardLeavesNothing) {
    InDirectory here("replace");
    writefile("out.gif", "before");
    {
        OutputFile file;
        ASSERT_TRUE(file.open("out.gif", Existing::replace));
        std::fputs("half", file.stream());
        EXPECT_EQ(readfile("out.gif"), "before");  // nothing shows until the commit
    }                                              // dropped without a commit
    EXPECT_EQ(readfile("out.gif"), "before");
    OutputFile file;
    ASSERT_TRUE(file.open("out.gif", Existing::replace));
    std::fputs("after", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readfile("out.gif"), "after");
    const auto entries = std::filesystem::directory_iterator(".");
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "a temporary file was left";
}

std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where the file system makes unnamed files, nothing is named while the file is written, so a
// writer killed part-way leaves nothing at all; the name comes only with the whole file.
TEST(OutputFile, NothingIsNamedUntilTheFileIsWhole) {
    InDirectory here("unnamed");
    const int probe = open(".", O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system makes no unnamed files (O_TMPFILE)";
    close(probe);
    for (const Existing existing : {Existing::replace, Existing::keep}) {
        std::filesystem::remove("out.png");
        OutputFile file;
        ASSERT_TRUE(file.open("out.png", existing));
        std::fputs("picture", file.stream());
        EXPECT_EQ(entries(), std::vector<std::string>{});
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(entries(), std::vector<std::string>{"out.png"});
        EXPECT_EQ(readfile("out.png"), "picture");
    }
}

// A copy of an open file is whole, has the mode asked for, and replaces an older one; a copy
// that fails part-way leaves the older one and nothing else.
TEST(OutputFile, CopyIsWholeOrNotMade) {
    InDirectory here("copy");
    writefile("drawing", std::string(200000, 'x') + "end");
    writefile("drawing~", "older");
    const int source = open("drawing", O_RDONLY);
    ASSERT_TRUE(copywhole(source, "drawing~", 0640));
    close(source);
    EXPECT_EQ(readfile("drawing~"), readfile("drawing"));
    struct stat status;
    ASSERT_EQ(stat("drawing~", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    writefile("drawing~", "older");
    const int unreadable = open("drawing", O_WRONLY);
    errno = 0;
    EXPECT_FALSE(copywhole(unreadable, "drawing~", 0640));
    EXPECT_EQ(errno, EBADF);
    close(unreadable);
    EXPECT_EQ(readfile("drawing~"), "older");
    EXPECT_EQ(entries(), (std::vector<std::string>{"drawing", "drawing~"}));
}

// Only names of the temporary form are cleared: the target's name, a dot, six letters or digits.
TEST(OutputFile, LeftoversAreTheTemporaryNamesOnly) {
    InDirectory here("leftovers");
    for (const char* name : {"out.gif.Ab3dE9", "out.gif.a-cdef", "out.gif.Ab3dE", "out.gif.Ab3dE9x",
                             "out.gif", "xout.gif.Ab3dE9", "other.gif.Ab3dE9"})
        writefile(name, "x");
    removeleftovers("out.gif");
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"other.gif.Ab3dE9", "out.gif", "out.gif.Ab3dE",
                                        "out.gif.Ab3dE9x", "out.gif.a-cdef", "xout.gif.Ab3dE9"}));
}

}  // namespace
