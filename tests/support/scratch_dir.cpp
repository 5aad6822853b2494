// Every test process works in a directory of its own, made fresh and removed at the end, since
// the programs read and write "slova.dat" in the current directory.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string made;
pid_t owner = 0;  // a death test's child exits too, but must leave the directory alone

int removeentry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

void removescratch() {
    if (made.empty() || getpid() != owner || chdir("/") != 0) return;
    nftw(made.c_str(), removeentry, 16, FTW_DEPTH | FTW_PHYS);
}

const bool entered = [] {
    char name[] = "/tmp/slova-test-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("scratch directory");
        std::exit(2);
    }
    made = name;
    owner = getpid();
    std::atexit(removescratch);
    return true;
}();

}  // namespace
