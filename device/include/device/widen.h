// Rows of a screen enlarged by whole pixels, each pixel repeated `scale` times: as the PNG, GIF
// and WebP writers enlarge their pictures.
#pragma once

#include <cstdint>

// Writes count * scale entries to `out`: map(in[0]) scale times, then map(in[1]), ...
template <class T, class Map>
void widen(const std::uint8_t* in, int count, int scale, T* out, Map map) {
    // At scale 1 a plain copy: an inner loop of one pixel would become a call for every pixel.
    if (scale == 1) {
        for (int x = 0; x < count; ++x)
            out[x] = map(in[x]);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const T value = map(in[x]);
        for (int i = 0; i < scale; ++i)
            *out++ = value;
    }
}
