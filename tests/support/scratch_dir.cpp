// Every test works in a directory of its own, made fresh before it and removed after it, inside
// one made for the process, since the programs read and write "slova.dat" in the current
// directory: a test sees no file another left, whatever ran before it and wherever the binary
// was started.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string made;
pid_t owner = 0;  // a death test's child exits too, but must leave the directories alone

// Goes on past what cannot be removed (a test that failed may leave an immutable file).
int removeentry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

void removetree(const std::string& path) {
    nftw(path.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

void removescratch() {
    if (made.empty() || getpid() != owner || chdir("/") != 0) return;
    removetree(made);
}

[[noreturn]] void cannotenter(const std::string& path) {
    std::perror(("scratch directory " + path).c_str());
    std::exit(2);
}

// Before each test (and before its fixture is made) a fresh directory is entered; after it the
// process's directory is entered again and the test's removed.
class FreshDirectory : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        current_ = made + "/test-" + std::to_string(++count_);
        if (mkdir(current_.c_str(), 0700) != 0 || chdir(current_.c_str()) != 0)
            cannotenter(current_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (chdir(made.c_str()) != 0) cannotenter(made);
        removetree(current_);
    }

    std::string current_;
    int count_ = 0;
};

const bool entered = [] {
    char name[] = "/tmp/slova-test-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) cannotenter(name);
    made = name;
    owner = getpid();
    std::atexit(removescratch);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectory);
    return true;
}();

}  // namespace
