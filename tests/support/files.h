// Files for tests: whole files read and written, and a directory of one's own.
#pragma once

#include <string>
#include <string_view>

// The whole file, empty when it cannot be read.
std::string readfile(const std::string& path);

// Replaces the file with `bytes`.
void writefile(const std::string& path, std::string_view bytes);

bool exists(const std::string& path);

// Made if need be and entered for the scope, then left for the directory above.
struct InDirectory {
    explicit InDirectory(const std::string& name);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
};
