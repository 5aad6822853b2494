// The quick way to many points in lanes of 4, built for the instructions of that width and run
// only where the processor has them (arithmetic/quickmany.cpp).
#include "quicklanes.h"

#if SLOVA_QUICK_POINT && SLOVA_WIDE_LANES
void quick::planeslanes4(const Projection& t, double yfront, double yback, int n, const double* x,
                         const double* z, Planes* out, bool* answered) {
    many::planes<4>(t, yfront, yback, n, x, z, out, answered);
}
#endif
