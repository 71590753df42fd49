// Drawing on the recording fake device: the states set per blend kind, what
// the render preprocess captures and puts back (in which order, and without
// the reads that fail), the blend hook, alpha-test passes and the stencil
// references of the layered mode.
#include <algorithm>

#include "media/d3d/d3d_application.h"
#include "sprite/articulated/render_preprocess.h"
#include "tests/sprite/articulated/articulated_fixture.h"

namespace {

using namespace articulated;
using namespace articulatedtest;
using platform::fake::D3D9;

class DrawTest : public ArticulatedTest {
protected:
    void SetUp() override {
        ArticulatedTest::SetUp();
        WriteProject({{"m1"}, {"m2"}, {"add", -1, "normal", "add"}, {"mul", -1, "normal", "mul"},
                      {"sub", -1, "normal", "sub"}, {"nul", -1, "null"}},
                     {{"three", 30, 30, {{"m1", Shown("c")}, {"m2", Shown("c")}, {"add", Shown("c")}}},
                      {"kinds", 30, 30, {{"m1", Shown("c")}, {"mul", Shown("c")}, {"sub", Shown("c")}, {"nul", Shown("c")}}},
                      {"one", 30, 30, {{"m1", Shown("c", {At0("POSX", "0.3")})}}}});
    }
    CArticulated::Ptr Player(const char* animation) {
        auto p = Make();
        EXPECT_TRUE(p->SetAnimation(p->FindAnimation(animation), true, 0));
        p->SetPosition(100, 100, 0.5f);
        return p;
    }
    // The calls since the last ClearCalls that change state or draw, as "Name(args)".
    static std::vector<std::string> Changes() {
        std::vector<std::string> out;
        for (auto& c : D3D9().calls())
            if (c.name.rfind("Set", 0) == 0 || c.name.rfind("Draw", 0) == 0 || c.name == "Clear")
                out.push_back(c.name + "(" + c.args + ")");
        return out;
    }
    static int Count(const std::vector<std::string>& calls, const std::string& call) {
        return int(std::count(calls.begin(), calls.end(), call));
    }
};

TEST_F(DrawTest, StatesPerKindAndTheRestoreOrderWithoutFailedReads) {
    auto p = Player("kinds");  // mix, mul, sub and a null part
    p->Refresh(nullptr);
    D3D9().FailAlways("GetRenderState(27)", win::D3DERR_INVALIDCALL);       // ALPHABLENDENABLE
    D3D9().FailAlways("GetSamplerState(0, 5)", win::D3DERR_INVALIDCALL);    // MAGFILTER: point
    D3D9().FailAlways("GetFVF", win::D3DERR_INVALIDCALL);
    D3D9().FailAlways("GetTextureStageState(1, 28)", win::D3DERR_INVALIDCALL);
    D3D9().FailAlways("GetTextureStageState(0, 28)", win::D3DERR_INVALIDCALL);  // RESULTARG: current
    device()->SetTextureStageState(0, win::D3DTSS_RESULTARG, 2);
    device()->SetSamplerState(0, win::D3DSAMP_MAGFILTER, 2);
    D3D9().ClearCalls();
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre);
    }
    std::vector<std::string> calls = Changes();
    for (std::string& c : calls)
        if (c.rfind("SetTexture(0, 0x", 0) == 0) c = "SetTexture(0, T)";
    const std::vector<std::string> expected = {
        // construction
        "SetFVF(0x144)", "SetRenderState(7, 1)", "SetRenderState(14, 1)", "SetRenderState(27, 1)",
        "SetRenderState(22, 1)", "SetSamplerState(0, 7, 0)",
        // plain mode
        "SetRenderState(52, 0)", "SetRenderState(23, 4)", "SetRenderState(15, 0)", "SetRenderState(14, 1)",
        "SetRenderState(7, 1)",
        // mix; the multiply stage is not known to be off yet
        "SetRenderState(206, 0)", "SetRenderState(171, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)",
        "SetTextureStageState(1, 1, 1)", "SetTextureStageState(1, 4, 1)", "SetSamplerState(0, 1, 1)",
        "SetSamplerState(0, 2, 1)", "SetTexture(0, T)", "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)",
        // mul with its stage
        "SetRenderState(206, 1)", "SetRenderState(171, 1)", "SetRenderState(19, 1)", "SetRenderState(20, 3)",
        "SetRenderState(209, 1)", "SetRenderState(207, 6)", "SetRenderState(208, 2)",
        "SetTextureStageState(1, 28, 1)", "SetTextureStageState(1, 1, 16)", "SetTextureStageState(1, 2, 1)",
        "SetTextureStageState(1, 3, 3)", "SetTextureStageState(1, 4, 2)", "SetTextureStageState(1, 5, 1)",
        "SetTextureStageState(2, 1, 1)", "SetTextureStageState(2, 4, 1)", "SetRenderState(60, 4294967295)",
        "SetTexture(0, T)", "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)",
        // sub; the stage goes
        "SetRenderState(206, 1)", "SetRenderState(171, 3)", "SetRenderState(19, 5)", "SetRenderState(20, 2)",
        "SetRenderState(209, 3)", "SetRenderState(207, 1)", "SetRenderState(208, 7)",
        "SetTextureStageState(1, 1, 1)", "SetTextureStageState(1, 4, 1)", "SetTexture(0, T)",
        "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)",
        // restore: stage, sampler and render states in key order, those read
        "SetTextureStageState(1, 1, 1)", "SetTextureStageState(1, 2, 2)", "SetTextureStageState(1, 3, 1)",
        "SetTextureStageState(1, 4, 1)", "SetTextureStageState(1, 5, 2)", "SetTextureStageState(2, 1, 1)",
        "SetTextureStageState(2, 4, 1)", "SetSamplerState(0, 1, 1)", "SetSamplerState(0, 2, 1)",
        "SetSamplerState(0, 6, 1)", "SetSamplerState(0, 7, 0)", "SetRenderState(7, 1)", "SetRenderState(14, 1)",
        "SetRenderState(15, 0)", "SetRenderState(19, 2)", "SetRenderState(20, 1)", "SetRenderState(22, 3)",
        "SetRenderState(23, 4)", "SetRenderState(24, 0)", "SetRenderState(52, 0)", "SetRenderState(53, 1)",
        "SetRenderState(54, 1)", "SetRenderState(55, 1)", "SetRenderState(56, 8)", "SetRenderState(57, 0)",
        "SetRenderState(58, 4294967295)", "SetRenderState(59, 4294967295)", "SetRenderState(60, 4294967295)",
        "SetRenderState(168, 15)", "SetRenderState(171, 1)", "SetRenderState(206, 0)", "SetRenderState(207, 2)",
        "SetRenderState(208, 1)", "SetRenderState(209, 1)", "SetIndices((nil))", "SetTexture(0, (nil))",
    };
    EXPECT_EQ(calls, expected);
    // The unread magnification filter was never touched.
    win::DWORD v = 0;
    D3D9().FailAlways("GetSamplerState(0, 5)", win::S_OK);
    device()->GetSamplerState(0, win::D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, 2u);
}

TEST_F(DrawTest, BlendHookFilterAndInvisiblePlayers) {
    auto p = Player("three");  // mix, mix, add
    std::vector<std::pair<int, int>> seen;
    p->onBlendChange = [&](const CArticulated::Ptr& self, Blend kind, ChangeBlend_Timing timing) {
        EXPECT_EQ(self.get(), p.get());
        seen.emplace_back(kind, timing);
        return kind == kBlendAdd ? kBlendSub : kind;  // the hook may choose another kind
    };
    D3D9().ClearCalls();
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre);
    }
    const std::vector<std::pair<int, int>> expected = {
        {kBlendMix, kBlendBegin}, {kBlendMix, kBlendEnd}, {kBlendAdd, kBlendBegin}, {kBlendAdd, kBlendEnd}};
    EXPECT_EQ(seen, expected);
    std::vector<std::string> calls = Changes();
    EXPECT_EQ(Count(calls, "SetRenderState(171, 3)"), 1);  // the subtracting states in place of adding
    EXPECT_EQ(Count(calls, "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)"), 3);

    // Only the additive parts.
    seen.clear();
    D3D9().ClearCalls();
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre, {kBlendAdd});
    }
    EXPECT_EQ(Count(Changes(), "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)"), 1);

    // Invisible: nothing drawn, no hook.
    for (int k = 0; k < 2; ++k) {
        seen.clear();
        p->SetAlpha(k == 0 ? 0.0f : 1.0f);
        p->SetColor(k == 0 ? 0xFFFFFFFFu : 0x00FFFFFFu);
        D3D9().ClearCalls();
        {
            CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
            p->Draw(pre);
        }
        EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 0);
        EXPECT_TRUE(seen.empty());
    }
    // Placed beyond the depth range: nothing either.
    p->SetColor(0xFFFFFFFFu);
    p->SetPosition(0, 0, 1.5f);
    D3D9().ClearCalls();
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre);
    }
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 0);
}

TEST_F(DrawTest, LayeredModeTightensTheDepthTestAndNumbersItsFigures) {
    D3DApplication::Get()->params.AutoDepthStencilFormat = win::D3DFMT_D24S8;
    auto a = Player("three");
    auto b = Player("three");
    D3D9().ClearCalls();
    {
        CExternalTransformRenderPreprocess3D pre(nullptr, false, 0, true);
        a->Draw(pre);
        b->Draw(pre);
    }
    std::vector<std::string> calls = Changes();
    EXPECT_EQ(Count(calls, "SetRenderState(23, 2)"), 2);  // captured LESSEQUAL drawn as LESS
    EXPECT_EQ(Count(calls, "SetRenderState(57, 1)"), 1);
    EXPECT_EQ(Count(calls, "SetRenderState(57, 2)"), 1);
    EXPECT_EQ(Calls("Clear"), 1);
    EXPECT_EQ(Count(calls, "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)"), 12);  // two passes per figure
    EXPECT_EQ(Count(calls, "SetRenderState(168, 8)"), 2);  // alpha only in the first pass
    // The first pass runs front part first: the additive part (last in the
    // draw list) is drawn first, with the mixing states.
    auto first_draw = std::find(calls.begin(), calls.end(), "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)");
    EXPECT_EQ(std::count(calls.begin(), first_draw, "SetRenderState(20, 2)"), 0);

    // A one-bit stencil: the second figure wraps to 0 and clears again.
    D3DApplication::Get()->params.AutoDepthStencilFormat = win::D3DFMT_D16;
    D3D9().ClearCalls();
    D3D9().FailNext("Clear", win::D3DERR_INVALIDCALL);  // the rectangle clear fails: a full clear follows
    {
        CExternalTransformRenderPreprocess3D pre(nullptr, false, 0, true);
        pre.rectValid = true;
        pre.clearRect = win::D3DRECT{10, 10, 20, 20};
        a->Draw(pre);
        b->Draw(pre);
        EXPECT_EQ(pre.stencilRef, 1);
    }
    calls = Changes();
    EXPECT_EQ(Count(calls, "SetRenderState(57, 1)"), 2);
    int rect_clears = 0;
    std::vector<std::string> clears;
    for (auto& c : D3D9().calls())
        if (c.name == "Clear") clears.push_back(c.args.substr(0, 2));
    ASSERT_GE(clears.size(), 3u);
    EXPECT_EQ(clears[0], "1,");  // the rectangle
    EXPECT_EQ(clears[1], "0,");  // then the whole target
    for (auto& c : clears) rect_clears += c == "1,";
    EXPECT_EQ(rect_clears, 2);
}

TEST_F(DrawTest, AlphaReferenceDrawsTwiceWithTheComplementaryTest) {
    auto p = Player("one");
    device()->SetRenderState(win::D3DRS_ALPHAFUNC, win::D3DCMP_GREATER);
    for (int reference : {0, 128}) {
        D3D9().ClearCalls();
        {
            CExternalTransformRenderPreprocess2D pre(nullptr, false, reference, false);
            p->Draw(pre);
        }
        std::vector<std::string> calls = Changes();
        EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), reference ? 2 : 1);
        if (reference) {
            EXPECT_EQ(Count(calls, "SetRenderState(24, 128)"), 1);
            EXPECT_EQ(Count(calls, "SetRenderState(25, 4)"), 1);  // GREATER -> LESSEQUAL
            // After the second draw: the test function, reference and depth writes go back.
            auto second = std::find(calls.begin(), calls.end(), "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)");
            ASSERT_NE(second, calls.end());
            second = std::find(second + 1, calls.end(), "DrawIndexedPrimitiveUP(4, 0, 4, 2, 101, 28)");
            ASSERT_GE(calls.end() - second, 4);
            EXPECT_EQ(second[1], "SetRenderState(25, 5)");
            EXPECT_EQ(second[2], "SetRenderState(24, 0)");
            EXPECT_EQ(second[3], "SetRenderState(14, 1)");
        }
    }
    win::DWORD v = 0;
    device()->GetRenderState(win::D3DRS_ALPHAFUNC, &v);
    EXPECT_EQ(v, win::DWORD(win::D3DCMP_GREATER));
}

TEST_F(DrawTest, PointSampledPartsLandOnPixelCentres) {
    auto p = Player("one");  // LT at x 0.3 - 5, placed at 100
    {
        CExternalTransformRenderPreprocess2D pre(nullptr, false, 0, false);
        p->Draw(pre);
    }
    EXPECT_EQ(Vertex(*p, "m1", 0).x, 94.5f);  // 95.3 to its pixel's centre
    EXPECT_EQ(Vertex(*p, "m1", 0).y, 94.5f);
}

}  // namespace
