// A test whose fonts draw into memory: the fake platform, the memory font
// device and GDI+ for the length of the test; the fonts made meanwhile are
// released before the device goes.
#pragma once

#include <gtest/gtest.h>

#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "tests/media/text/memory_font_device.h"
#include "tests/support/fake_platform.h"

namespace fonttest {

class MemoryFontTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        set_font_device(&device_);
        ASSERT_TRUE(GDIPLUS::Initialize());
    }
    void TearDown() override {
        D3DFont_ReleaseAll();
        GDIPLUS::Shutdown();
        set_font_device(nullptr);
        FakePlatformTest::TearDown();
    }
    MemoryFontDevice device_;
};

}  // namespace fonttest
