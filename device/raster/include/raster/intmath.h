// Integer division that rounds down, for numerators of either sign.
#pragma once

#ifndef SLOVA_DEVICE_INTERNALS
#error "a header of the device's own: outside device/ and its tests include device/*.h only"
#endif

#include <cstdint>

// Floor of a / b for b > 0.
constexpr std::int64_t floordiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Ceiling of a / b for b > 0.
constexpr std::int64_t ceildiv(std::int64_t a, std::int64_t b) { return -floordiv(-a, b); }
