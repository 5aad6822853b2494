// Sine and cosine of a double in radians, the same bits on every machine: integer arithmetic
// only, so neither the processor nor the C library has a say.
//
// For |x| < 2^25 the result is correctly rounded (to nearest-even): the value is formed in
// 128-bit fixed point, and when its error bound straddles a rounding boundary it is formed
// again in 256 and then 512 bits. Beyond 2^25 the result is still the same everywhere, and
// correct to within the last place. Infinities and NaNs give the quiet NaN 0x7ff8000000000000.
#pragma once

double sine(double x);
double cosine(double x);

// The value formed once in `words` 64-bit words (2, 4 or 8) and rounded, with no rounding
// test: for checking each pass on its own against a reference.
double sinein(double x, int words);
double cosinein(double x, int words);
