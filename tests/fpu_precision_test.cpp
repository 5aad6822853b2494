// Another library may set the x87 FPU to 53-bit precision (as some runtimes do at start-up)
// before the viewer projects its first point. The transform then still computes with the 64-bit
// significand it is defined with: the first projection sets the precision up, so no picture
// changes. This program holds one test, so that nothing has projected before it in the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "device/graphics.h"
#include "support/screen.h"
#include "viewer/scene.h"
#include "viewer/transform.h"

#if SLOVA_NATIVE_EXTENDED && !defined(SLOVA_SOFT_EXTENDED)
namespace {

std::uint16_t controlword() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// Sets the precision control (bits 8 and 9) to 53 bits, as another library's start-up would.
void setfiftythreebits() {
    std::uint16_t word = static_cast<std::uint16_t>((controlword() & ~0x0300) | 0x0200);
    asm volatile("fldcw %0" : : "m"(word));
}

struct FpuPrecision : OnScreen<ScreenMode::svga256> {};

// A point whose screen x lies 2^-52 of a pixel below the edge of pixel 323: with no rotation,
// 319 + 3 / (500 - 499) * S for the double S just below 4/3. A 64-bit significand keeps it in
// pixel 322; rounded to 53 bits on the way it lands in 323. The double-precision quick point
// declines so near an edge, and the point is drawn by the extended chain.
TEST_F(FpuPrecision, FiftyThreeBitsSetBeforeTheFirstProjectionChangeNoPicture) {
    static bool ran = false;  // in this process: the first projection is behind it
    if (ran) GTEST_SKIP() << "the first projection of this process was made in an earlier run";
    ran = true;
    setfiftythreebits();
    ViewState view;
    view.anglex = view.angley = view.anglez = 0.0f;
    view.offsetx = view.offsety = view.offsetz = 0;
    view.depth = 0;
    view.scale = 0x1.5555555555555p+0;
    static StrokeTable table;
    for (int i = 0; i < 4; ++i)
        table.records[i] = {3, -499, 3, -499};  // one step that stays on its point
    table.last = 3;
    loadramp();
    setcolor(255);
    drawstrokes(view, table);
    // Where the software arithmetic, which no control word reaches, puts it.
    const PlanePoints want =
        projectplanesin<SoftExtended>(projection(view, screencentre()), 3, 0, 0, -499);
    ASSERT_TRUE(want.front.valid);
    EXPECT_EQ(want.front.x, 322);
    EXPECT_EQ(want.front.y, 189);
    EXPECT_EQ(devicescreen().pixels[189][322], 255);
    EXPECT_EQ(devicescreen().pixels[189][323], 0);
    // And the value the transform gives is the software arithmetic's, bit for bit.
    const SoftExtended soft =
        projectxin<SoftExtended>(projection(view, screencentre()), 3, 0, -499);
    const Extended hard = projectx(view, screencentre(), 3, 0, -499);
    ExtendedBits bits;
    std::memcpy(&bits.significand, &hard, sizeof bits.significand);
    std::memcpy(&bits.signexponent, reinterpret_cast<const char*>(&hard) + 8,
                sizeof bits.signexponent);
    EXPECT_EQ(bits, soft.bits());
}

}  // namespace
#endif
