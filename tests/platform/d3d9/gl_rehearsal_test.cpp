// Rehearsed draws on the OpenGL device: nothing reaches any picture, every
// state comes back, and the second context's thread draws each different
// state once, with and without the depth surface, on a context made for them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/effect_program.h"
#include "platform/d3d9/real/gl_context.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {

class GLRehearsal : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 32, kH = 16;

    GLRehearsal() : OffscreenDeviceTest(kW, kH, true) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    // The whole target in one colour, as a strip of two triangles.
    void Quad(D3DCOLOR colour) {
        const float x1 = float(kW) - 0.5f, y1 = float(kH) - 0.5f;
        const testsupport::ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, colour, 0, 0},
                                                {x1, -0.5f, 0.5f, 1.0f, colour, 1, 0},
                                                {-0.5f, y1, 0.5f, 1.0f, colour, 0, 1},
                                                {x1, y1, 0.5f, 1.0f, colour, 1, 1}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }

    // Waits (a while at most) for the second context to end `n` rehearsals.
    static bool RehearsalsReach(unsigned n) {
        for (int i = 0; i < 2000 && d3d9gl::RehearsalsDone() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return d3d9gl::RehearsalsDone() >= n;
    }
};

TEST_F(GLRehearsal, NothingIsDrawnAndEveryStateComesBack) {
    Quad(0xFFFF0000u);
    const std::vector<uint32_t> red = Read();
    ASSERT_EQ(red[0] & 0xFFFFFFu, 0xFF0000u);

    const unsigned done = d3d9gl::RehearsalsDone();
    ASSERT_EQ(D3DBeginRehearsal(dev_), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    Quad(0xFF0000FFu);
    ASSERT_EQ(D3DEndRehearsal(dev_), D3D_OK);

    EXPECT_EQ(Read(), red);
    DWORD blend = 2;
    dev_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE));
    // The frame goes on as before: a draw after the rehearsal replaces the
    // red, not blended with it.
    Quad(0xFF00FF00u);
    EXPECT_EQ(Read()[0] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_TRUE(RehearsalsReach(done + 1));
}

TEST_F(GLRehearsal, EachDifferentStateIsDrawnOnceWithAndWithoutTheDepthSurface) {
    const unsigned done = d3d9gl::RehearsalsDone();
    const unsigned drawn = d3d9gl::RehearsedDrawCount();
    ASSERT_EQ(D3DBeginRehearsal(dev_), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(0x80FF0000u);
    Quad(0x8000FF00u);  // the same states: rehearsed once
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Quad(0x800000FFu);
    ASSERT_EQ(D3DEndRehearsal(dev_), D3D_OK);
    ASSERT_TRUE(RehearsalsReach(done + 1));
    // Two states, each drawn with the depth surface attached and without.
    EXPECT_EQ(d3d9gl::RehearsedDrawCount() - drawn, 4u);

    // A rehearsal that draws nothing asks nothing of the second context.
    ASSERT_EQ(D3DBeginRehearsal(dev_), D3D_OK);
    ASSERT_EQ(D3DEndRehearsal(dev_), D3D_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(d3d9gl::RehearsalsDone(), done + 1);
}

}  // namespace
