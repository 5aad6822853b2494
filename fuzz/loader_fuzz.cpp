// Fuzz target: any bytes must load into whole groups that fit the table.
#include "strokes/strokes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StrokeTable table;  // 40 KB, reused between inputs
    const bool truncated = parsestrokes({reinterpret_cast<const char*>(data), size}, table);
    const int count = table.last + 1;  // records stored
    if (count < 0 || count > stroke_table_size || count % 4 != 0) std::abort();
    // Only a full table can have lost anything.
    if (truncated && count != stroke_table_size) std::abort();
    return 0;
}
