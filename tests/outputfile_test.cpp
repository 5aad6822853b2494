// Files written whole: a name taken while the file is being made is never replaced in `keep`
// mode, and the finished file can still take another name; `replace` puts it in place.
#include "files/outputfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "files/errors.h"
#include "support/files.h"

namespace {

TEST(OutputFile, KeepNeverTakesANameThatWasTakenMeanwhile) {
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

// Where the file system makes no unnamed files, the file has its temporary name while it is
// written and only the target's name once committed or none once discarded; `keep` still
// never takes a name taken meanwhile.
TEST(OutputFile, NamedFromTheStartWhereThereAreNoUnnamedFiles) {
    struct Unnamed {
        Unnamed() { allowunnamedfiles(false); }
        ~Unnamed() { allowunnamedfiles(true); }
    } without;
    const auto temporary = [](const std::vector<std::string>& names) {
        return names.size() == 1 &&
               names[0].size() == std::string("out.png.slova-tmp-XXXXXX").size() &&
               names[0].starts_with("out.png.slova-tmp-");
    };
    {
        OutputFile file;
        ASSERT_TRUE(file.open("out.png", Existing::replace));
        std::fputs("dropped", file.stream());
        EXPECT_TRUE(temporary(entries())) << entries().front();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{});
    OutputFile file;
    ASSERT_TRUE(file.open("out.png", Existing::replace));
    std::fputs("picture", file.stream());
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(entries(), std::vector<std::string>{"out.png"});
    EXPECT_EQ(readfile("out.png"), "picture");

    ASSERT_TRUE(file.open("shot.png", Existing::keep));
    std::fputs("shot", file.stream());
    writefile("shot.png", "another writer's");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(errno, EEXIST);
    file.rename("shot-2.png");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.png", "shot-2.png", "shot.png"}));
    EXPECT_EQ(readfile("shot-2.png"), "shot");
}

// `replace` writes into a device or a pipe that holds the name; `replace_regular` refuses
// whatever is not a regular file, at once and without opening it, links followed, and leaves it.
TEST(OutputFile, ReplaceRegularRefusesWhatIsNoRegularFile) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(symlink("pipe", "to-pipe"), 0);
    ASSERT_EQ(symlink("/dev/null", "to-null"), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    const struct {
        const char* name;
        int error;
    } refused[] = {{"pipe", not_regular_file},
                   {"to-pipe", not_regular_file},
                   {"to-null", not_regular_file},
                   {"folder", EISDIR}};
    for (const auto& target : refused) {
        OutputFile file;
        errno = 0;
        EXPECT_FALSE(file.open(target.name, Existing::replace_regular)) << target.name;
        EXPECT_EQ(errno, target.error) << target.name;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "pipe", "to-null", "to-pipe"}));
    struct stat status;
    ASSERT_EQ(lstat("pipe", &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    OutputFile file;
    ASSERT_TRUE(file.open("to-null", Existing::replace));
    std::fputs("gone", file.stream());
    EXPECT_TRUE(file.commit());
    ASSERT_EQ(stat("to-null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A writer killed part-way, where it had to name its file from the start.
void killedwriter(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        allowunnamedfiles(false);
        static OutputFile file;  // never destroyed: the child ends as a kill would end it
        if (!file.open(path, Existing::replace_regular)) _exit(1);
        std::fputs("half a copy", file.stream());
        std::fflush(file.stream());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What a killed writer left is cleared, also under a name shortened to the file system's limit;
// any other name stays, however close to the temporary form, and so do the user's own files.
TEST(OutputFile, LeftoversAreTheTemporaryNamesOnly) {
    const std::string longest(255, 'n');
    const std::vector<std::string> others = {"slova.dat~.backup",
                                             "slova.dat~.notes1",
                                             "slova.dat~",
                                             "slova.dat~.Ab3dE9",
                                             "slova.dat~.slova-tmp-a-cdef",
                                             "slova.dat~.slova-tmp-Ab3dE",
                                             "slova.dat~.slova-tmp-Ab3dE9x",
                                             "xslova.dat~.slova-tmp-Ab3dE9",
                                             "other.slova-tmp-Ab3dE9"};
    for (const std::string& name : others)
        writefile(name, "the user's");
    for (const std::string& path : {std::string("slova.dat~"), longest}) {
        killedwriter(path);
        EXPECT_EQ(entries().size(), others.size() + 1) << "nothing was left to clear";
        removeleftovers(path);
        std::vector<std::string> expected = others;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(), expected) << path.size();
    }
    for (const std::string& name : others)
        EXPECT_EQ(readfile(name), "the user's") << name;
}

}  // namespace
