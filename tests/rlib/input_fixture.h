// The fake platform with the input object made (g_DIApplication).
#pragma once
#include <gtest/gtest.h>

#include "media/input/di_application.h"
#include "tests/support/fake_platform.h"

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
