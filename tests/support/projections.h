// Random projections for the tests of the quick path: any sines and cosines (its bounds do not
// rely on a rotation), a centre within 1000 pixels of the origin, and scales both ordinary
// (0-400) and from 2^-1000 to 2^1000.
#pragma once

#include <cmath>
#include <random>

#include "viewer/transform.h"

// A double in [0, 1) from 53 random bits.
inline double randomunit(std::mt19937_64& random) {
    return static_cast<double>(random() >> 11) * 0x1p-53;
}

inline Projection randomprojection(std::mt19937_64& random) {
    const auto unit = [&] { return randomunit(random); };
    const auto turn = [&] { return unit() * 2 - 1; };
    return Projection{turn(),
                      turn(),
                      turn(),
                      turn(),
                      turn(),
                      turn(),
                      static_cast<int>(random() % 2000) - 1000,
                      static_cast<int>(random() % 2000) - 1000,
                      random() % 2 ? 400.0 * unit()
                                   : std::ldexp(unit(), static_cast<int>(random() % 2001) - 1000)};
}
