// A full stroke table for the benchmarks.
#pragma once

#include "strokes/strokes.h"

// 1250 editor steps: a slow spiral, each step starting where the last one ended.
inline const StrokeTable& fulltable() {
    static StrokeTable table;
    static bool made = false;
    if (!made) {
        int px = 320, py = 240;
        for (int i = 0; i < stroke_table_size / 4; ++i) {
            const int x = 320 + (i % 97) * 2 - 97, y = 240 + (i / 97) * 9 - 60;
            const StrokeGroup g =
                makegroup(static_cast<std::int16_t>(px), static_cast<std::int16_t>(py),
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
            for (int r = 0; r < 4; ++r)
                table.records[4 * i + r] = g.records[r];
            px = x;
            py = y;
        }
        table.last = stroke_table_size - 1;
        made = true;
    }
    return table;
}
