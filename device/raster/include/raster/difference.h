// Where two pictures of the screen differ, searched only inside the area where they can: the
// device knows what it drew since the last picture, so the rest of the screen is never compared.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "device/screen.h"

// A rectangle of screen pixels, [left, right) x [top, bottom); empty when it has no area.
struct ScreenArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
    // Grows to hold the pixels of [x0, x1] x [y0, y1] (inclusive, in either order) that lie on
    // the screen.
    void add(int x0, int y0, int x1, int y1) {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        if (x1 < 0 || y1 < 0 || x0 >= screen_width || y0 >= screen_height) return;
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, screen_width - 1) + 1;
        y1 = std::min(y1, screen_height - 1) + 1;
        if (empty()) {
            *this = {x0, y0, x1, y1};
            return;
        }
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    }
    void add(const ScreenArea& other) {
        if (!other.empty()) add(other.left, other.top, other.right - 1, other.bottom - 1);
    }
};

constexpr ScreenArea wholescreen = {0, 0, screen_width, screen_height};

// Where two pictures differ: the rows that do, and the smallest rectangle holding every pixel
// that does (empty when none does).
struct Difference {
    bool row[screen_height] = {};
    ScreenArea area;
};

namespace differencedetail {

inline std::uint64_t word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first x in [from, to) where the rows differ, else `to`; eight pixels at a time.
inline int firstdiffering(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = from;
    while (x + 8 <= to && word(a + x) == word(b + x))
        x += 8;
    while (x < to && a[x] == b[x])
        ++x;
    return x;
}

// One past the last x in [from, to) where the rows differ, else `from`.
inline int lastdiffering(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = to;
    while (x - 8 >= from && word(a + x - 8) == word(b + x - 8))
        x -= 8;
    while (x > from && a[x - 1] == b[x - 1])
        --x;
    return x;
}

}  // namespace differencedetail

// Compares `now` with `before` inside `within` only: the caller promises that they are equal
// outside it. A row that differs is searched only beyond the columns already known to differ, so
// the cost after the first such row is the comparison plus the margins left and right of the
// figure.
inline void finddifference(const Screen& now, const Screen& before, const ScreenArea& within,
                           Difference& d) {
    using differencedetail::firstdiffering;
    using differencedetail::lastdiffering;
    if (within.empty()) return;
    const int from = within.left, to = within.right;
    ScreenArea& a = d.area;
    for (int y = within.top; y < within.bottom; ++y) {
        const std::uint8_t* p = now.pixels[y];
        const std::uint8_t* q = before.pixels[y];
        if (std::memcmp(p + from, q + from, static_cast<std::size_t>(to - from)) == 0) continue;
        d.row[y] = true;
        if (a.empty()) {  // the first row that differs
            a.left = firstdiffering(p, q, from, to);
            a.right = lastdiffering(p, q, a.left, to);
            a.top = y;
        } else {
            a.left = std::min(a.left, firstdiffering(p, q, from, a.left));
            a.right = std::max(a.right, lastdiffering(p, q, a.right, to));
        }
        a.bottom = y + 1;
    }
}
