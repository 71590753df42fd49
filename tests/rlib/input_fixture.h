// The fake platform with the input object made (g_DIApplication).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "media/input/di_application.h"
#include "rlib/input_tree.h"
#include "tests/support/fake_platform.h"

namespace inputtest {

// Where the scripted pointer is, in client pixels.
inline int g_pointer_x = 0, g_pointer_y = 0;

// Makes the input tree read the pointer at (g_pointer_x, g_pointer_y).
inline void ScriptPointer() {
    ronsel::inputter::set_pointer_source([](int* x, int* y) {
        *x = g_pointer_x;
        *y = g_pointer_y;
        return true;
    });
}

// A new poll of the input object with nothing held down: the current keys,
// mouse buttons and pad buttons become the previous ones.
inline void NewPoll(DIApplication& in) {
    ++in.pollCount;
    std::copy(std::begin(in.keys), std::end(in.keys), std::begin(in.prevKeys));
    in.prevMouseState = in.mouseState;
    in.prevPadState = in.padState;
    std::fill(std::begin(in.keys), std::end(in.keys), 0);
    std::fill(std::begin(in.mouseState.rgbButtons), std::end(in.mouseState.rgbButtons), 0);
    std::fill(std::begin(in.padState.rgbButtons), std::end(in.padState.rgbButtons), 0);
}

}  // namespace inputtest

class InputObjectTest : public testsupport::FakePlatformTest {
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
