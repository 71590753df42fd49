// Placement on the screen and at a world point, bounds and their rectangle.
#include <cmath>

#include "media/d3d/d3d_transforms.h"
#include "sprite/articulated/render_preprocess.h"
#include "tests/sprite/articulated/articulated_fixture.h"

namespace {

using namespace articulated;
using namespace articulatedtest;
using win::D3DXMATRIX;
using win::D3DXVECTOR3;

// Checks where a figure's corners and bounds land when it is placed by screen position or
// projected from a world point. The tests build players over one small project and set placement
// values, then call Refresh or GetBounds, which turn those values into vertices that the checks
// read back. World placement depends on the transforms held by the device, so a test sets the
// camera first and, where it passes captured transforms, captures them before asking for bounds.
class PlacementTest : public ArticulatedTest {
protected:
    void SetUp() override {
        ArticulatedTest::SetUp();
        // One part whose LT corner is at the animation point (10, -20), RB at (20, -10).
        WriteProject({{"root"}, {"extra", -1, "null"}},
                     {{"a", 30, 30, {{"root", Shown("c", {At0("POSX", "15"), At0("POSY", "15")})}}},
                      {"empty", 30, 30, {{"extra", {}}}}});
    }
    CArticulated::Ptr Player() {
        // The check inside is an EXPECT because ASSERT macros return void and cannot be used in a
        // function that returns a value.
        auto p = Make();
        EXPECT_TRUE(p->SetAnimation(p->FindAnimation("a"), true, 0));
        return p;
    }
    // An orthographic camera: world (x, y, z) lands at screen (512 + x, 288 - y) with depth z / 100.
    void OrthoCamera() {
        D3DXMATRIX view, projection;
        win::D3DXMatrixIdentity(&view);
        // The view volume is as wide and high in world units as the viewport is in pixels, so one
        // unit is one pixel and expected scales can be read off directly. Depth runs from 0 to
        // 100, so z = 50 gives 0.5.
        win::D3DXMatrixOrthoLH(&projection, 1024, 576, 0, 100);
        D3D_SetTransform(win::D3DTS_VIEW, &view);
        D3D_SetTransform(win::D3DTS_PROJECTION, &projection);
        win::D3DVIEWPORT9 vp{0, 0, 1024, 576, 0, 1};
        D3D_SetViewport(&vp);
    }
};

TEST_F(PlacementTest, ScreenPlacementScalesFlipsAndTurns) {
    auto p = Player();
    p->SetPosition(512, 300, 0.5f);
    EXPECT_TRUE(p->SetScale(2, 2));
    p->Refresh(nullptr);
    const PartVertex& lt = Vertex(*p, "root", 0);
    // The corner offset (10, -20) is doubled and added to the position: 512 + 20 = 532 and 300 -
    // 40 = 260.
    EXPECT_NEAR(lt.x, 532, 1e-3);
    EXPECT_NEAR(lt.y, 260, 1e-3);
    EXPECT_EQ(lt.z, 0.5f);

    struct Case {
        float x, y, sx, rotation, pivot;
        bool flip;
        float ex, ey;
    } cases[] = {
        {100, 0, 1, 0, 0, true, 90, -20},                         // mirrored about the position
        {100, 0, 1, 0, 7, false, 110, -20},                       // no rotation: the pivot does nothing
        {100, 100, 1, float(M_PI / 2), 0, false, 120, 110},       // about the position itself
        {100, 100, 1, float(M_PI / 2), std::nanf(""), false, 115, 105},  // about half the figure's height
        {100, 100, 1, float(M_PI / 2), 5, false, 115, 105},       // the same height given
    };
    for (const Case& c : cases) {
        // A fresh player for each case keeps the flip, rotation and pivot of one from leaking into
        // the next.
        auto q = Player();
        q->SetPosition(c.x, c.y, 0);
        q->SetScale(c.sx, 1);
        q->SetScalar(c.rotation);
        q->SetRotationPivot(c.pivot);
        q->SetFlag(c.flip);
        q->Refresh(nullptr);
        // A quarter turn takes an offset (x, y) to (-y, x). About the position, (10, -20) becomes
        // (20, 10), hence (120, 110). With pivot 5 the centre is (100, 95), so the offset (10,
        // -15) becomes (15, 10), hence (115, 105).
        EXPECT_NEAR(Vertex(*q, "root", 0).x, c.ex, 1e-3) << c.rotation << " " << c.pivot;
        EXPECT_NEAR(Vertex(*q, "root", 0).y, c.ey, 1e-3) << c.rotation << " " << c.pivot;
    }
    // Setters report changes; position setters leave 3-D mode even when unchanged.
    EXPECT_FALSE(p->SetScale(2, 2));
    EXPECT_TRUE(p->SetWorldPosition(1, 2, 3));
    EXPECT_TRUE(p->placement().mode3D);
    // The screen position survives the spell in 3-D mode, so setting the same values reports no
    // change although the mode does switch back.
    EXPECT_FALSE(p->SetPosition(512, 300, 0.5f));
    EXPECT_FALSE(p->placement().mode3D);
    EXPECT_FALSE(p->SetRotationPivot(0));
    EXPECT_TRUE(p->SetRotationPivot(std::nanf("")));
    // NaN differs from itself, so a plain comparison would report a change here on every call.
    EXPECT_FALSE(p->SetRotationPivot(std::nanf("")));
}

TEST_F(PlacementTest, BoundsAndTheirRectangle) {
    auto p = Player();
    p->SetPosition(100, 50, 0.5f);
    BoundsF b;
    p->GetBounds(b, nullptr);
    // Bounds sit half a pixel beyond the vertices: 100 + 10 + 0.5 = 110.5, and 50 - 20 + 0.5 =
    // 30.5.
    EXPECT_EQ(b.left, 110.5f);
    EXPECT_EQ(b.top, 30.5f);
    EXPECT_EQ(b.right, 120.5f);
    EXPECT_EQ(b.bottom, 40.5f);
    p->GetBounds(b, nullptr, {kBlendAdd});  // no additive part: the position
    EXPECT_EQ(b.left, 100.5f);
    EXPECT_EQ(b.bottom, 50.5f);

    auto empty = Make();
    ASSERT_TRUE(empty->SetAnimation(empty->FindAnimation("empty"), true, 0));
    empty->SetPosition(7.8f, -3.9f, 0);
    empty->GetBounds(b, nullptr);
    // With no parts the position is cut towards zero before the half is added: 7.8 gives 7.5, and
    // -3.9 gives -3 + 0.5 = -2.5, where rounding down would give -3.5.
    EXPECT_EQ(b.left, 7.5f);
    EXPECT_EQ(b.top, -2.5f);
    EXPECT_EQ(b.right, 7.5f);

    // The rectangle is widened outwards to whole pixels, 3.2 to 1 and 10.7 to 12, and clamped to
    // the screen, -5.5 to 0 and 2000 to 1024.
    BoundsRect r = BoundsToRect(BoundsF{-5.5f, 3.2f, 2000, 10.7f});
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.rect.x1, 0);
    EXPECT_EQ(r.rect.y1, 1);
    EXPECT_EQ(r.rect.x2, 1024);
    EXPECT_EQ(r.rect.y2, 12);
}

TEST_F(PlacementTest, CapturedProductAppliesWorldFirst) {
    D3DXMATRIX world, view, projection;
    win::D3DXMatrixTranslation(&world, 1, 2, 3);
    win::D3DXMatrixScaling(&view, 2, 2, 2);
    win::D3DXMatrixIdentity(&projection);
    D3D_SetTransform(win::D3DTS_WORLD, &world);
    D3D_SetTransform(win::D3DTS_VIEW, &view);
    D3D_SetTransform(win::D3DTS_PROJECTION, &projection);
    CCapturedTransforms c;
    c.Capture(false);
    D3DXVECTOR3 origin(0, 0, 0), out;
    win::D3DXVec3TransformCoord(&out, &origin, &c.product);
    // Translating first and scaling second gives (1, 2, 3) * 2; the opposite order would leave (1,
    // 2, 3).
    EXPECT_EQ(out, D3DXVECTOR3(2, 4, 6));
    // Passing true leaves the world matrix out, so the origin stays where it is under the scaling
    // alone.
    c.Capture(true);
    win::D3DXVec3TransformCoord(&out, &origin, &c.product);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
}

TEST_F(PlacementTest, WorldPlacementKeepsTheWorldSizeAndSkipsWhatLiesOutsideTheDepthRange) {
    OrthoCamera();
    auto p = Player();
    p->SetWorldSize(64, 128);
    EXPECT_TRUE(p->SetWorldPosition(0, 0, 50));
    CCapturedTransforms c;
    c.Capture(true);
    BoundsF b;
    p->GetBounds(b, &c);
    // Read after GetBounds, which works out the scale. At one pixel per unit, world sizes 64 and
    // 128 give scales 1 and 2, so the corner lands at 512 + 10 and 288 - 2 * 20.
    EXPECT_NEAR(p->placement().sx, 1, 1e-4);
    EXPECT_NEAR(p->placement().sy, 2, 1e-4);
    const PartVertex& lt = Vertex(*p, "root", 0);
    EXPECT_NEAR(lt.x, 522, 1e-2);
    EXPECT_NEAR(lt.y, 248, 1e-2);
    EXPECT_NEAR(lt.z, 0.5f, 1e-5);
    EXPECT_EQ(b.left, 522.5f);
    EXPECT_EQ(b.top, 248.5f);

    // Beyond the far plane: bounds are the projected point (taken after the
    // placement), nothing is decoded and nothing is drawn.
    auto far = Player();
    // Depth is 150 / 100 = 1.5, past the end of the 0 to 1 range. The bounds collapse to the
    // projected point, here without the half pixel.
    far->SetWorldPosition(0, 0, 150);
    far->GetBounds(b, nullptr);
    EXPECT_EQ(b.left, 512.0f);
    EXPECT_EQ(b.top, 288.0f);
    EXPECT_EQ(b.right, 512.0f);
    EXPECT_TRUE(far->draw_list().empty());
    platform::fake::D3D9().ClearCalls();
    {
        CInternalTransformRenderPreprocess3D pre(false, 0, false);
        far->Draw(pre);
    }
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"), 0);
}

}  // namespace
