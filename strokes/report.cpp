// Messages about a stroke file as loaded, for the programs that read one.
#include "strokes/report.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// A cut table is still a success: the warning is printed and the caller goes on with the records
// that were stored.
bool reportload(const LoadResult& loaded, const char* program, const char* path) {
    if (loaded.error != 0) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path,
                     std::strerror(loaded.error));
        return false;
    }
    if (loaded.truncated)
        std::fprintf(stderr, "%s: %s holds more than %d records; the rest was not loaded\n",
                     program, path, stroke_table_size);
    return true;
}

void reportempty(const StrokeTable& table, const char* program, const char* path) {
    if (table.last >= 0) return;
    const std::string backup = std::string(path) + "~";
    std::error_code error;
    // With an error code passed, a failed lookup yields false instead of throwing, so the backup
    // is then simply not mentioned.
    const bool kept = std::filesystem::exists(backup, error);
    // Without a backup the last two %s receive empty strings, and the message ends at "left
    // button".
    std::fprintf(stderr,
                 "%s: %s holds no strokes; draw some in the editor by dragging with the "
                 "left button%s%s\n",
                 program, path, kept ? "; the drawing before the editor's last run is in " : "",
                 kept ? backup.c_str() : "");
}
