// The stroke file "slova.dat": the editor appends one group of four line records per drawing
// step; the viewer reads the whole file once into a fixed table.
//
// Format: one record per line, "%d %d %d %d" followed by CR LF on every system, no header and
// no trailer. A group is four consecutive records (front edge, back edge, depth edge at the
// step's start, depth edge at the step's end); the role comes from the position alone.
//
// Reading follows text-mode scanning exactly: carriage returns are dropped, a byte 1Ah
// ends the file, numbers are taken four at a time whatever the line breaks, parse targets keep
// their values from one record to the next, and the end of the file is tested only once per
// group, so the table always holds whole groups. Limits: the table holds 5000 records and the
// loader never stores more; a number outside 16 bits is stored as its low 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

struct StrokeRecord {
    std::int16_t a, b, c, d;  // a line from (a, b) to (c, d), in file coordinates
};

// Positions of the records inside one group of four.
enum StrokeRole { front_edge = 0, back_edge = 1, start_edge = 2, end_edge = 3 };

struct StrokeGroup {
    StrokeRecord records[4];  // indexed by StrokeRole
};

constexpr int stroke_table_size = 5000;  // records; 1250 groups
constexpr const char* stroke_file_name = "slova.dat";

struct StrokeTable {
    StrokeRecord records[stroke_table_size] = {};
    std::int16_t last = -1;  // index of the last stored record, -1 when empty; always 4k - 1
};

// The group for one step from screen point (px, py) to (x, y): u = 300 - x, v = y - 100 in
// 16-bit arithmetic.
StrokeGroup makegroup(std::int16_t px, std::int16_t py, std::int16_t x, std::int16_t y);

// Appends the group for one step to an open stream, four lines ended by CR LF. The result of
// the writes is not examined here; the caller tests ferror() on the stream.
void writegroup(std::FILE* stream, std::int16_t px, std::int16_t py, std::int16_t x,
                std::int16_t y);

// The text writegroup writes for one step, in `text`; returns its length in bytes. Sixteen
// numbers of at most six characters, their blanks and line ends always fit.
constexpr std::size_t group_text_size = 128;
std::size_t formatgroup(char (&text)[group_text_size], std::int16_t px, std::int16_t py,
                        std::int16_t x, std::int16_t y);

struct LoadResult {
    int error = 0;           // errno when the file could not be opened or read, 0 otherwise
    bool truncated = false;  // the file holds more than the table could take
    bool abandoned = false;  // `waiting` asked to stop before the file was read to its end
};

// Called while the loader waits for bytes: between chunks of a file, and every few
// milliseconds while a pipe has nothing to give. Returns false to abandon the loading.
using LoadWaiting = std::function<bool()>;

// Fills the table from the file (default "slova.dat" in the current directory). A pipe is
// opened without waiting for a writer and then read as its bytes come, so `waiting` is called
// however long that takes. On an error, or when abandoned, the table is left empty (last == -1).
LoadResult loadstrokes(StrokeTable& table, const char* path = stroke_file_name,
                       const LoadWaiting& waiting = {});

// The same reading rules over bytes already in memory, as they stand on disk.
// Returns true when the bytes hold more than the table could take.
bool parsestrokes(std::string_view bytes, StrokeTable& table);
