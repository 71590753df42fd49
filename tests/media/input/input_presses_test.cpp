#include <gtest/gtest.h>

#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "tests/support/fake_platform.h"

namespace {

// An input object over the fake platform, its states set by hand.
class InputPresses : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
    }
    void TearDown() override {
        DIApplication::Destroy();
        FakePlatformTest::TearDown();
    }
};

TEST_F(InputPresses, DownNowAndUpBeforeWithinRange) {
    DIApplication& in = *g_DIApplication;
    struct row_t {
        unsigned code;
        BYTE now, before;
        bool pressed;
    } rows[] = {
        {0x1C, 0x80, 0x00, true},  {0x1C, 0x80, 0x80, false}, {0x1C, 0x00, 0x80, false},
        {0x1C, 0x01, 0x00, false},  // only the top bit means down
        {255, 0x80, 0x00, true},   {127, 0x80, 0x00, true},
    };
    for (const row_t& r : rows) {
        in.keys[r.code] = r.now;
        in.prevKeys[r.code] = r.before;
        EXPECT_EQ(is_key_newly_pressed(in, r.code), r.pressed) << r.code;
        if (r.code <= 127) {
            in.padState.rgbButtons[r.code] = r.now;
            in.prevPadState.rgbButtons[r.code] = r.before;
            EXPECT_EQ(is_pad_button_newly_pressed(in, r.code), r.pressed) << r.code;
        }
    }
    EXPECT_FALSE(is_key_newly_pressed(in, 256));
    EXPECT_FALSE(is_pad_button_newly_pressed(in, 128));
    // A negative code, read as unsigned, lies far outside both ranges.
    EXPECT_FALSE(is_key_newly_pressed(in, unsigned(-1)));
    EXPECT_FALSE(is_pad_button_newly_pressed(in, unsigned(-1)));
}

}  // namespace
