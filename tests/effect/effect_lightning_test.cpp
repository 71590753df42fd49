// Lightning and beams: bolt curves and their regeneration with a fixed seed,
// re-jitter periods, the running and fading bolts, the thunder ball's count,
// the beam's ring of 129 points, and the ribbons they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect/effect_lightning.h"
#include "effect/effect_random.h"
#include "foundation/system/random.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/effect_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using platform::fake::D3D9;

// The middle is level with neither end and both straight halves are sqrt(50) long, so the curve is
// symmetric about x = 5 and the expected points can be worked out by hand.
const D3DXVECTOR3 kStart(0, 0, 0), kMiddle(5, 5, 0), kEnd(10, 0, 0);

class LightningTest : public effecttest::EffectDeviceTest {
protected:
    // The eye at z = -20 looks along +z, so bolts at z = 0 lie 20 units ahead, between the near
    // plane at 1 and the far plane at 100. A point at z = -40 is 20 units behind, which the
    // splitting tests use. Prepare comes last, after both the view and the projection are set.
    void SetUp() override {
        EffectDeviceTest::SetUp();
        D3DXVECTOR3 eye{0, 0, -20}, at{0, 0, 0}, up{0, 1, 0};
        D3D_SetViewLookAt(&eye, &at, &up);
        D3D_SetPerspective(D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        EffectView().Prepare();
    }
    // A plain bolt held outside the table.
    static CEffectThunder* Held(CEffectThunder* e) {
        UnregisterEffect(e);
        return e;
    }
    // Puts a small PNG into the fake file system under the effect folder. The name is given
    // without folder or extension, and the file has to exist before the effect that loads it is
    // updated.
    void WriteTexture(const char* name) {
        platform::fake::Files().WriteFile(std::string("\\game\\bmp\\effect\\") + name + ".png",
                                          imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                                           imagetest::Pattern(4, 4))));
    }
    // Compares each component with a strict limit. A NaN component makes its comparison false, so
    // a point that is not finite is never taken as near.
    static bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-5f) {
        return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
    }
};

TEST_F(LightningTest, BaseCurveThroughTheMiddleWithAnEvenTangent) {
    CEffectThunder e(kStart, kMiddle, kEnd, 1, 0, 4, 0, 5);
    // The effect lives on the stack, so it must leave the effect table before it goes out of
    // scope.
    UnregisterEffect(&e);
    e.Regenerate();
    // Four segments mean five points, 0 to 4; built_count holds the segments, not the points.
    EXPECT_EQ(e.built_count, 4);
    EXPECT_TRUE(Near(e.base[0], kStart));
    // s = 0.25: halfway along the Bezier from start to middle with the control (2.5, 5, 0).
    EXPECT_TRUE(Near(e.base[1], D3DXVECTOR3(2.5f, 3.75f, 0)));
    EXPECT_TRUE(Near(e.base[2], kMiddle));
    // The second half mirrors the first with the control (7.5, 5, 0). Both controls are at the
    // height of the middle, so the curve passes through it level and without a kink.
    EXPECT_TRUE(Near(e.base[3], D3DXVECTOR3(7.5f, 3.75f, 0)));
    EXPECT_TRUE(Near(e.base[4], kEnd));
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(Near(e.bolt[i], e.base[i])) << i;  // no jitter
}

TEST_F(LightningTest, SegmentCountsAreClamped) {
    struct Case {
        // The count asked for is held to the range 1 to 32, and a count within it is kept as it
        // is.
        int32_t asked, drawn;
    } cases[] = {{40, 32}, {0, 1}, {-3, 1}, {7, 7}};
    for (const Case& c : cases) {
        CEffectThunder e(kStart, kMiddle, kEnd, 1, 2, c.asked, 0, 5);
        UnregisterEffect(&e);
        e.Regenerate();
        EXPECT_EQ(e.segments, c.drawn) << c.asked;
        // The jitter here is 2, yet both ends stay exactly on the path, so a bolt never comes
        // loose from what it joins.
        EXPECT_TRUE(Near(e.bolt[0], kStart));
        EXPECT_TRUE(Near(e.bolt[c.drawn], kEnd));
    }
}

TEST_F(LightningTest, RegenerationWithAFixedSeed) {
    CEffectThunder e(kStart, kMiddle, kEnd, 1, 0.5f, 6, 0, 5);
    UnregisterEffect(&e);
    e.Regenerate();  // builds the base curve
    // Seeding comes after the first build, so whatever that build drew cannot shift the sequence
    // compared below.
    global_xorshift128().seed_from_word(77);
    e.Regenerate();
    // The same draws in the order the ball makes them: one point in the ball for each inner point, then the slide.
    global_xorshift128().seed_from_word(77);
    // Only the inner points 1 to 5 draw an offset. An added, dropped or reordered draw in
    // Regenerate would shift every later value and break the exact comparison, which holds because
    // both sides do the same float addition.
    for (int i = 1; i < 6; ++i) {
        D3DXVECTOR3 offset;
        RandomInBall(&offset, 0.5f);
        EXPECT_EQ(e.bolt[i].x, e.base[i].x + offset.x) << i;
        EXPECT_EQ(e.bolt[i].y, e.base[i].y + offset.y) << i;
        EXPECT_EQ(e.bolt[i].z, e.base[i].z + offset.z) << i;
    }
    // The slide moves both ends of the v range together: v_start changes with the draw, but the
    // bolt still spans a quarter of the texture.
    EXPECT_FLOAT_EQ(e.v_end - e.v_start, 0.25f);
    EXPECT_TRUE(Near(e.bolt[0], kStart));
    EXPECT_TRUE(Near(e.bolt[6], kEnd));
}

TEST_F(LightningTest, RejitterPeriod) {
    for (float period : {0.0f, 0.03f}) {
        CEffectThunder e(kStart, kMiddle, kEnd, 1, 1, 8, period, 5);
        UnregisterEffect(&e);
        e.Regenerate();
        int changes = 0;
        for (int frame = 0; frame < 60; ++frame) {
            // Each regeneration draws a new slide, so a changed v_start is the sign that the bolt
            // was jittered again during this update.
            const float before = e.v_start;
            const double dt = 1.0 / 60;
            // The test advances the clock itself before it calls Update. A step of 1/60 s is
            // shorter than the period of 0.03 s, so one frame crosses at most one boundary and the
            // changed frames can be counted as boundaries.
            e.time = (frame + 1) * dt;
            e.Update(dt);
            changes += e.v_start != before;
        }
        EXPECT_EQ(changes, period == 0 ? 0 : 33) << period;  // trunc(1 / 0.03) boundaries in one second
    }
}

TEST_F(LightningTest, AutomaticJitterAndSegmentsAndAZeroWidth) {
    // Path length |start - middle| + |end - middle| = 2 x sqrt(50).
    const float length = 2 * std::sqrt(50.0f);
    // The two zeros ask for an automatic jitter and segment count. With a length of about 14.14
    // and a width of 0.5 the jitter is 14.14 x 0.5 / 10 = 0.707, and the count is 14.14 / 0.5 / 5
    // = 5.66, cut to 5. The flag false gives a period of 0, so the bolt keeps its shape.
    CLightningVolt* v = CreateLightningVolt(1.0, kStart, kMiddle, kEnd, 0.5f, false, 0, 0, 5);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->jitter, length * 0.5f / 10);
    EXPECT_EQ(v->segments, int32_t(length / 0.5f / 5));  // 5
    EXPECT_EQ(v->period, 0.0);
    // The creators make no bolt of a width of 0 or one not finite; a bolt
    // constructed so has no automatic count: one segment.
    EXPECT_EQ(CreateLightningVolt(1.0, kStart, kMiddle, kEnd, 0.0f, true, 0, 0, 5), nullptr);
    CLightningVolt* flat = new CLightningVolt(1.0, kStart, kMiddle, kEnd, 0.0f, true, 0, 0, 5);
    EXPECT_EQ(flat->segments, 1);  // no division by a zero width
    EXPECT_EQ(flat->built_count, 1);
    // The period starts as a float constant, and 0.03f widened to double is not equal to 0.03, so
    // the expected value is widened in the same way.
    EXPECT_DOUBLE_EQ(flat->period, double(0.03f));
    // A path that is not finite has no automatic count either.
    const D3DXVECTOR3 lost(0, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(CreateLightningVolt(1.0, kStart, lost, kEnd, std::numeric_limits<float>::infinity(), false, 0, 0, 5),
              nullptr);
    // Here the width is finite and only the middle is lost. The path length becomes NaN, and
    // converting NaN to an integer is undefined in C++, so the count has to fall back to one
    // before any conversion.
    CLightningVolt* odd = new CLightningVolt(1.0, kStart, lost, kEnd, 1.0f, false, 0, 0, 5);
    EXPECT_EQ(odd->segments, 1);
}

TEST_F(LightningTest, VoltFadesFreezesAndLoadsItsTextureByKind) {
    WriteTexture("thunder_10");
    CLightningVolt* v = CreateLightningVolt(1.0, kStart, kMiddle, kEnd, 0.5f, true, 0, 0, 6);
    // A tenth of the life is left: 0.1 x 255 = 25.5, which gives the alpha of 25 for both the body
    // and the cap.
    v->time = 0.9;
    EXPECT_TRUE(v->Update(0.0));
    ASSERT_NE(v->texture, nullptr);
    EXPECT_NE(std::string(v->texture->source_path).find("thunder_10"), std::string::npos);
    EXPECT_EQ(v->body_color >> 24, 25u);
    EXPECT_EQ(v->cap_color >> 24, 25u);
    // The volt was created with re-jittering on; the fade sets the period to 0, so the bolt holds
    // its last shape while it disappears.
    EXPECT_EQ(v->period, 0.0);
    v->time = 1.01;
    EXPECT_FALSE(v->Update(0.0));
    // Update only reports the end. Called directly, outside the table's own update, it leaves the
    // deletion to the caller.
    delete v;
}

TEST_F(LightningTest, RunShowsAWindowThatRunsToTheEnd) {
    CLightningRun* r = CreateLightningRun("", 3.0, 0.5f, kStart, kMiddle, kEnd, 1, false, 0.1f, 8, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->tapered);
    struct Case {
        double t;
        // The figures agree with a head at 1.5 x t / 3 of the path and a tail half a path behind
        // it, both held to 0..1 and truncated on 8 segments. At t = 2.7 the head is past the end,
        // giving 8, and the tail is at 1.35 - 0.5 = 0.85, so 6.8 becomes 6.
        int32_t first, last;
    } cases[] = {{0, 0, 0}, {1.0, 0, 4}, {2.7, 6, 8}, {3.0, 8, 8}};
    for (const Case& c : cases) {
        r->time = c.t;
        EXPECT_TRUE(r->Update(0));
        EXPECT_EQ(r->first_visible, c.first) << c.t;
        EXPECT_EQ(r->last_visible, c.last) << c.t;
    }
    // At exactly 3.0 the run still counts as alive with an empty window; it ends only once the
    // time is past its life.
    r->time = 3.1;
    EXPECT_FALSE(r->Update(0));
    delete r;
}

TEST_F(LightningTest, StrikeFromAboveDownToTheBase) {
    CLightningVolt* s = CreateLightningStrike(1.0, D3DXVECTOR3(1, 0, 2), 10, 1, false, false, 5);
    ASSERT_NE(s, nullptr);
    // The position given is the foot of the strike: the start lies the height of 10 above it and
    // the middle halfway, so the bolt runs downwards.
    EXPECT_TRUE(Near(s->start, D3DXVECTOR3(1, 10, 2)));
    EXPECT_TRUE(Near(s->middle, D3DXVECTOR3(1, 5, 2)));
    EXPECT_TRUE(Near(s->end, D3DXVECTOR3(1, 0, 2)));
    CLightningVolt* bent = CreateLightningStrike(1.0, D3DXVECTOR3(0, 0, 0), 10, 1, false, true, 5);
    EXPECT_EQ(bent->middle.y, 5);
    // The bend moves the middle sideways only, at random but within 4 units of the axis; its
    // height stays halfway. The small margin is for float rounding.
    EXPECT_LE(std::hypot(bent->middle.x, bent->middle.z), 4.0f + 1e-5f);
}

TEST_F(LightningTest, ThunderBallEndsAfterItsLastBolt) {
    auto* ball = new CThunderBall(1.0, D3DXVECTOR3(0, 0, 0), 18, 1, 0, 0);
    UnregisterEffect(ball);
    EXPECT_EQ(ball->kind, 16);
    EXPECT_FLOAT_EQ(ball->scale, 1);
    int frames = 0;
    bool on = true;
    // The frame limit turns a ball that never ends into a failed check instead of a test that
    // hangs.
    while (on && frames < 1000) {
        const double dt = 1.0 / 60;
        ++frames;
        ball->time = frames * dt;
        on = ball->Update(dt);
    }
    EXPECT_FALSE(on);
    EXPECT_EQ(ball->bolts_made, 35u);
    // The ball is of kind 16 but its bolts are listed under kind 5. Nothing here runs the table's
    // update, so none has been removed and the live count equals the number made.
    EXPECT_EQ(EffectLiveCount(5), 35);  // every bolt is in the table
    delete ball;
}

TEST_F(LightningTest, BoltDrawsOneStripAndSplitsBehindTheViewer) {
    CEffectThunder e(D3DXVECTOR3(-5, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0), 1, 0, 4, 0, 5);
    UnregisterEffect(&e);
    EXPECT_FALSE(e.Draw());  // not built
    e.Regenerate();
    D3D9().ClearCalls();
    EXPECT_TRUE(e.Draw());
    // Each point gives two vertices, so five points make 10 vertices and a strip of 10 - 2 = 8
    // triangles, at 32 bytes a vertex.
    EXPECT_EQ(Calls("DrawPrimitiveUP", "5, 8, 32"), 1);  // five points, one strip
    // 0x1C4 is a screen-space position with diffuse, specular and one texture coordinate pair.
    // Such vertices are already projected, so Draw has to leave out points behind the viewer
    // itself.
    EXPECT_EQ(Calls("SetFVF", "0x1C4"), 1);

    e.bolt[2] = D3DXVECTOR3(0, 0, -40);  // behind the camera
    D3D9().ClearCalls();
    EXPECT_TRUE(e.Draw());
    EXPECT_EQ(Calls("DrawPrimitiveUP", "5, 2, 32"), 2);  // two strips of two points
    // A window with the same first and last point has no segment to draw. Draw still returns true,
    // so an invisible bolt is not a failed one.
    e.first_visible = e.last_visible = 2;
    D3D9().ClearCalls();
    EXPECT_TRUE(e.Draw());
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 0);
}

TEST_F(LightningTest, BeamKeepsTheNewest129Points) {
    CEffectBeam beam(0xFF8080FFu, 0.5f, 1.0, 0.0f, true, 5);
    UnregisterEffect(&beam);
    beam.SetHeadPoint(D3DXVECTOR3(1, 1, 1));  // empty: ignored
    EXPECT_EQ(beam.point_count(), 0);
    beam.AddPoint(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(beam.v[0], 0);
    // With the first point this makes 200 points, x = 0 to 199. The ring keeps the last 129, so 71
    // becomes the oldest.
    for (int i = 1; i < 200; ++i) beam.AddPoint(D3DXVECTOR3(float(i), 0, 0));
    EXPECT_EQ(beam.point_count(), 129);
    EXPECT_EQ(beam.last_index, 128);
    EXPECT_EQ(beam.points[0].x, 71);
    EXPECT_EQ(beam.points[128].x, 199);
    // One unit of length is (u right - u left) / (2 width) = 1 of v.
    EXPECT_FLOAT_EQ(beam.v[0], 71);
    EXPECT_FLOAT_EQ(beam.v[128], 199);
    // Moving the head measures its v again from the point before it, at x = 198: the distance is
    // now 3, so v = 198 + 3 = 201.
    beam.SetHeadPoint(D3DXVECTOR3(198, 0, 3));
    EXPECT_FLOAT_EQ(beam.v[128], 201);
}

TEST_F(LightningTest, BeamPointsExpireAndAZeroWidthKeepsVFinite) {
    CEffectBeam beam(0xFFFFFFFFu, 0.0f, 0.5, 2.0f, false, 5);
    UnregisterEffect(&beam);
    beam.AddPoint(D3DXVECTOR3(0, 0, 0));
    beam.AddPoint(D3DXVECTOR3(3, 0, 0));
    EXPECT_EQ(beam.v[1], 0);  // no division by the zero width
    EXPECT_TRUE(beam.Update(0.25));
    // The texture scrolls at 2 a second, so a quarter of a second adds 0.5 to v even where the
    // width gives no length along the beam.
    EXPECT_FLOAT_EQ(beam.v[1], 0.5f);
    EXPECT_FALSE(beam.Update(0.25));  // every point has reached its lifetime, no billboards
    EXPECT_TRUE(beam.finished);
    CEffectBeam held(0xFFFFFFFFu, 1.0f, 0.5, 0, false, 5);
    UnregisterEffect(&held);
    held.AddPoint(D3DXVECTOR3(0, 0, 0));
    BillboardRecord record;
    MakeBillboardRecord(&record, D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(1, 1), 0, 0xFFFFFFFFu, nullptr);
    held.AttachBillboard(new CBillboard(record, 2.0, 5), 2);
    // Attaching at slot 2 grows the list to three entries, leaving slots 0 and 1 without a
    // billboard; Update has to cope with such gaps.
    EXPECT_EQ(held.billboards.size(), 3u);
    held.time = 1.0;
    EXPECT_TRUE(held.Update(1.0));  // points expired, the billboard lives on
    EXPECT_TRUE(held.finished);
    held.time = 3.0;
    EXPECT_FALSE(held.Update(2.0));  // the billboard has ended too
    EXPECT_TRUE(held.billboards.empty());
}

TEST_F(LightningTest, BeamSplitsBehindTheViewerAndDrawsItsHeadTwice) {
    CEffectBeam beam(0xFF8080FFu, 1.0f, 1.0, 0.0f, true, 5);
    UnregisterEffect(&beam);
    for (float x : {-3.0f, -2.0f}) beam.AddPoint(D3DXVECTOR3(x, 0, 0));
    beam.AddPoint(D3DXVECTOR3(0, 0, -40));
    for (float x : {2.0f, 3.0f}) beam.AddPoint(D3DXVECTOR3(x, 0, 0));
    BillboardRecord record;
    MakeBillboardRecord(&record, D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(1, 1), 0, 0xFFFFFFFFu, nullptr);
    beam.AttachBillboard(new CBillboard(record, 2.0, 5), -1);
    // A known colour operation is set first, so the check after Draw can tell that it was put
    // back.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3D9().ClearCalls();
    EXPECT_TRUE(beam.Draw());
    // Two strips of two points, then the head billboard's quad twice.
    EXPECT_EQ(Calls("DrawPrimitiveUP", "5, 2, 32"), 4);
    EXPECT_EQ(Calls("SetTextureStageState", "0, 1, 6"), 1);  // MODULATE4X for the second head draw
    EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    // The billboard was made at the origin; Draw moves it to the newest point and sizes it by the
    // beam's width.
    EXPECT_TRUE(Near(beam.billboards[0]->position, D3DXVECTOR3(3, 0, 0)));
    EXPECT_FLOAT_EQ(beam.billboards[0]->size.x, 1);
}

TEST(EffectEasing, FlickerPassGivesTheArgumentOrZero) {
    bool zero = false, passed = false;
    // The result is random from call to call, so the two outcomes are collected over 64 calls and
    // neither is expected of a single one.
    for (int i = 0; i < 64; ++i) {
        const float y = EaseFlickerPass(0.75);
        zero |= y == 0;
        passed |= y == 0.75f;
        EXPECT_TRUE(y == 0 || y == 0.75f);
    }
    EXPECT_TRUE(zero && passed);
}

}  // namespace
