// Line drawing with exact clipping: the pixels of a line are defined by a closed form, so the
// visible stretch can be found by arithmetic and only it is walked.
#include "raster/line.h"

#include <algorithm>
#include <cstddef>

#include "raster/intmath.h"

// Pixel i (0 <= i <= n) of a line with n = major span and k = minor span (k <= n) sits at major
// offset i and minor offset q(i) = floor((2ik + n) / 2n): the nearest row, halves away from the
// start. Walking it incrementally is the usual integer line algorithm.
void drawline(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xmajor = adx >= ady;
    const std::int64_t n = xmajor ? adx : ady, k = xmajor ? ady : adx;
    const int smajor = (xmajor ? dx : dy) < 0 ? -1 : 1;
    const int sminor = (xmajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t major0 = xmajor ? x1 : y1, minor0 = xmajor ? y1 : x1;
    const std::int64_t major_hi = (xmajor ? screen_width : screen_height) - 1;
    const std::int64_t minor_hi = (xmajor ? screen_height : screen_width) - 1;

    if (n == 0) {
        if (x1 >= 0 && x1 < screen_width && y1 >= 0 && y1 < screen_height)
            screen.pixels[y1][x1] = colour;
        return;
    }

    std::int64_t first = 0, last = n, q = 0, r = n;  // r: remainder of 2ik + n by 2n
    const bool inside = x1 >= 0 && x1 < screen_width && y1 >= 0 && y1 < screen_height && x2 >= 0 &&
                        x2 < screen_width && y2 >= 0 && y2 < screen_height;
    if (!inside) {
        // Steps whose major coordinate is on the screen.
        if (smajor > 0) {
            first = std::max(first, -major0);
            last = std::min(last, major_hi - major0);
        } else {
            first = std::max(first, major0 - major_hi);
            last = std::min(last, major0);
        }
        // Steps whose minor offset q lies in [qlo, qhi], the rows (or columns) of the screen.
        const std::int64_t qlo = sminor > 0 ? -minor0 : minor0 - minor_hi;
        const std::int64_t qhi = sminor > 0 ? minor_hi - minor0 : minor0;
        if (qhi < 0) return;
        if (k == 0) {
            if (qlo > 0) return;
        } else {
            if (qlo > 0) first = std::max(first, ceildiv(2 * n * qlo - n, 2 * k));
            last = std::min(last, ceildiv(2 * n * (qhi + 1) - n, 2 * k) - 1);
        }
        if (first > last) return;
        const std::int64_t num = 2 * first * k + n;
        q = num / (2 * n);
        r = num % (2 * n);
    }

    const std::int64_t major = major0 + smajor * first, minor = minor0 + sminor * q;
    std::uint8_t* pixel = xmajor ? &screen.pixels[minor][major] : &screen.pixels[major][minor];
    const std::ptrdiff_t major_step = xmajor ? smajor : smajor * screen_width;
    const std::ptrdiff_t minor_step = xmajor ? sminor * screen_width : sminor;
    for (std::int64_t i = first; i <= last; ++i) {
        *pixel = colour;
        pixel += major_step;
        r += 2 * k;
        if (r >= 2 * n) {
            r -= 2 * n;
            pixel += minor_step;
        }
    }
}
