// The quick way to many points, in the widest lanes the processor has. Each width takes the same
// operations, lane by lane, so every width gives the same answers.
#include "quicklanes.h"

#if SLOVA_QUICK_POINT
namespace quick {
namespace {

using Batch = void (*)(const Projection&, double, double, int, const double*, const double*,
                       Planes*, bool*);

void planeslanes2(const Projection& t, double yfront, double yback, int n, const double* x,
                  const double* z, Planes* out, bool* answered) {
    many::planes<2>(t, yfront, yback, n, x, z, out, answered);
}

// Null for a width that lanesavailable refuses, so a caller must ask that first or check the
// result.
Batch batch(int width) {
    if (!lanesavailable(width)) return nullptr;
#if SLOVA_WIDE_LANES
    if (width == 8) return planeslanes8;
    if (width == 4) return planeslanes4;
#endif
    // Only width 2 gets here, as the test above has turned away any width without lanes of its
    // own.
    return planeslanes2;
}

Batch widest() {
    if (lanesavailable(8)) return batch(8);
    if (lanesavailable(4)) return batch(4);
    return planeslanes2;
}

}  // namespace

bool lanesavailable(int width) {
    if (width == 2) return true;
#if SLOVA_WIDE_LANES
    // Fills in the processor data that __builtin_cpu_supports reads, in case a static constructor
    // calls this early.
    __builtin_cpu_init();
    if (width == 4) return __builtin_cpu_supports("avx2");
    // All three sets are required: with avx512f alone, 8 is refused and widest goes on to try 4.
    if (width == 8)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
#endif
    return false;
}

// The width must be one lanesavailable accepts, because batch's pointer is called without a null
// check.
void planesmanyin(int width, const Projection& t, double yfront, double yback, int n,
                  const double* x, const double* z, Planes* out, bool* answered) {
    batch(width)(t, yfront, yback, n, x, z, out, answered);
}

void planesmany(const Projection& t, double yfront, double yback, int n, const double* x,
                const double* z, Planes* out, bool* answered) {
    // Chosen once, on the first call; later calls reuse the pointer without asking the processor
    // again.
    static const Batch chosen = widest();
    chosen(t, yfront, yback, n, x, z, out, answered);
}

}  // namespace quick
#endif
