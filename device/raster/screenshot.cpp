// The screen saved as a numbered PNG file.
#include "raster/screenshot.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/png.h"
#include "files/errors.h"
#include "files/outputfile.h"

namespace {

constexpr int max_number = 999999999;  // nine digits; names with more are not ours
constexpr int max_attempts = 1000;     // names taken between the scan and the saving

// The number of a name "PROGRAM-DIGITS.png", 0 when the name is not of that form.
int shotnumber(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* p = name + prefix.size();
    int number = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 9) return 0;
        number = number * 10 + (*p - '0');
    }
    return digits > 0 && std::strcmp(p, ".png") == 0 ? number : 0;
}

int highestnumber(const std::string& prefix) {
    DIR* dir = opendir(".");
    if (dir == nullptr) return 0;  // the saving below will tell why
    int highest = 0;
    while (const dirent* entry = readdir(dir)) {
        const int number = shotnumber(entry->d_name, prefix);
        if (number > highest) highest = number;
    }
    closedir(dir);
    return highest;
}

std::string shotname(const std::string& prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return prefix + digits + ".png";
}

std::string failure(const char* program, const std::string& name, int error) {
    return std::string(program) + ": cannot save " + name + ": " + std::strerror(error);
}

}  // namespace

std::string savescreenshot(const char* program, const Screen& screen) {
    const std::string prefix = std::string(program) + "-";
    int number = highestnumber(prefix);
    if (number >= max_number) return failure(program, shotname(prefix, number), EEXIST);
    std::string name = shotname(prefix, ++number);
    OutputFile file;
    if (!file.open(name, Existing::keep)) return failure(program, name, errno);
    if (!writepng(file.stream(), screen)) {
        const int error = failurereason();
        file.discard();
        return failure(program, name, error);
    }
    // A name taken since the scan: the picture, already written, takes the next one.
    for (int attempt = 1; !file.commit(); ++attempt) {
        if (errno != EEXIST) return failure(program, name, errno);
        if (attempt == max_attempts || number >= max_number) return failure(program, name, EEXIST);
        name = shotname(prefix, ++number);
        file.rename(name);
    }
    return std::string(program) + ": saved " + name;
}
