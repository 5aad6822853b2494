// The console keyboard: one code per read, extended keys as 0 then their code, 15 keystrokes
// at most, and a wait that ends when the program is asked to quit.
#include <gtest/gtest.h>

#include "core/device.h"
#include "core/input.h"
#include "device/console.h"

namespace {

TEST(Console, CodesComeOneReadAtATime) {
    resetinput();
    EXPECT_FALSE(kbhit());
    postkeystroke(pendingevents(), {1, {'a', 0}});
    postkeystroke(pendingevents(), {2, {0, 72}});  // cursor up
    postkeystroke(pendingevents(), {1, {27, 0}});
    const int expected[] = {'a', 0, 72, 27};
    for (int code : expected) {
        ASSERT_TRUE(kbhit());
        EXPECT_EQ(getch(), code);
    }
    EXPECT_FALSE(kbhit());
}

TEST(Console, FifteenKeystrokesWaitAtMost) {
    resetinput();
    for (int i = 0; i < 20; ++i)
        postkeystroke(pendingevents(), {2, {0, static_cast<std::uint8_t>(59 + i)}});
    int codes = 0;
    while (kbhit()) {
        const int code = getch();
        if (code != 0) {
            EXPECT_EQ(code, 59 + codes);
            ++codes;
        }
    }
    EXPECT_EQ(codes, 15);
}

TEST(Console, WaitingForAKeyEndsWhenAskedToQuit) {
    resetinput();
    requestquit();
    EXPECT_TRUE(quitrequested());
    EXPECT_EQ(getch(), 27);
    resetinput();
    EXPECT_FALSE(quitrequested());
}

}  // namespace
