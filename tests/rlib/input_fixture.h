// The fake platform with the input object made (g_DIApplication).
#pragma once
#include <gtest/gtest.h>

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
