// Files written whole: a name taken while the file is being made is never replaced in `keep`
// mode, and the finished file can still take another name; `replace` puts it in place.
#include "files/outputfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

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

}  // namespace
