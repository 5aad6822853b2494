// Fuzz target: any bytes must load into whole groups that fit the table, and every group loaded
// must come back unchanged through the writer: the text written for its front edge's step reads
// back as that step's group.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "strokes/strokes.h"

namespace {

bool samerecord(const StrokeRecord& a, const StrokeRecord& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// The step whose front edge is `front`, written and read back.
void roundtrip(const StrokeRecord& front) {
    static StrokeTable table;
    // Screen points from file coordinates, u = 300 - x and v = y - 100 undone in 16 bits.
    const auto px = static_cast<std::int16_t>(300 - front.a);
    const auto py = static_cast<std::int16_t>(front.b + 100);
    const auto x = static_cast<std::int16_t>(300 - front.c);
    const auto y = static_cast<std::int16_t>(front.d + 100);
    char text[group_text_size];
    const std::size_t size = formatgroup(text, px, py, x, y);
    if (parsestrokes({text, size}, table)) std::abort();
    // The group, then the one more group that every final line break gives: the last record
    // four times.
    const StrokeGroup group = makegroup(px, py, x, y);
    if (table.last != 7 || !samerecord(group.records[front_edge], front)) std::abort();
    for (int i = 0; i < 8; ++i)
        if (!samerecord(table.records[i], group.records[i < 4 ? i : end_edge])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StrokeTable table;  // 40 KB, reused between inputs
    const bool truncated = parsestrokes({reinterpret_cast<const char*>(data), size}, table);
    const int count = table.last + 1;  // records stored
    if (count < 0 || count > stroke_table_size || count % 4 != 0) std::abort();
    // Only a full table can have lost anything.
    if (truncated && count != stroke_table_size) std::abort();
    for (int first = 0; first < count; first += 4)
        roundtrip(table.records[first]);
    return 0;
}
