// The real platform with D3DApplication on the OpenGL device (offscreen,
// Mesa), a scratch folder for the test's files, and frame read-back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/fake_platform.h"
#include "tests/support/rendered_frame.h"

namespace testsupport {

// A width x height back buffer with D24S8 depth-stencil; lighting, depth test
// and culling off; a scene begun.
class OffscreenApplicationTest : public ::testing::Test {
protected:
    OffscreenApplicationTest(win::UINT width, win::UINT height) : width_(width), height_(height) {}
    void SetUp() override;
    void TearDown() override;

    std::vector<uint32_t> Read() { return frame_.Read(); }

    std::unique_ptr<ScratchDir> scratch_;
    win::IDirect3DDevice9* dev_ = nullptr;
    FrameReadback frame_;

private:
    win::UINT width_, height_;
};

}  // namespace testsupport
