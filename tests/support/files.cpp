// Files for tests.
#include "support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that did not open yields no characters, hence the empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, std::string_view bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before returning.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

InDirectory::InDirectory(const std::string& name) {
    // An existing directory makes this fail harmlessly; chdir shows whether it is usable.
    mkdir(name.c_str(), 0777);
    EXPECT_EQ(chdir(name.c_str()), 0);
}

InDirectory::~InDirectory() { EXPECT_EQ(chdir(".."), 0); }
