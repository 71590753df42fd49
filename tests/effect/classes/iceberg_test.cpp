// The iceberg: its mesh placed and made opaque, its camera use and closing
// field fade (also without the mesh), the ground break, the falling frost,
// the rings at the top, the burst toward the camera, the rising streaks from
// the burst frame on, the still pose and the end at 6.8 s.
#include "effect/classes/iceberg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contracts/field.h"
#include "effect/classes/charge_auras.h"
#include "effect/effect_camera.h"
#include "effect/effect_lightning.h"
#include "effect/effect_view.h"
#include "effect/screen_effects.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/field_map_fakes.h"

namespace {

using efEffect::CIceberg;

// What the iceberg did to its model.
struct IceModelLog {
    // One entry per SetWorldMatrix call, so the size of the list also shows how often the iceberg
    // placed its mesh.
    std::vector<D3DXMATRIX> worlds;
    std::vector<std::pair<int, double>> animations;
    std::vector<void*> visits;  // user data of each walk
    // The dt of each animation advance made on this map's own model; advances of other models are
    // filtered out in IceField.
    std::vector<double> advances;
    bool map_deleted = false;
};

// A recording model: each override writes its arguments to the log instead of touching a real
// mesh. The log is shared, not owned alone, because the model dies with its map and the tests read
// the log afterwards.
class IceModel final : public CModel {
public:
    // Both low flag bits start set, so the stop test can see the animate bit cleared while the
    // other one stays (3 becomes 1).
    explicit IceModel(std::shared_ptr<IceModelLog> log) : log_(std::move(log)) { flags = 3; }
    ~IceModel() override { log_->map_deleted = true; }  // goes with its map
    void SetWorldMatrix(const D3DXMATRIX& world) override { log_->worlds.push_back(world); }
    void SetAnimation(int set, double transition) override { log_->animations.emplace_back(set, transition); }
    HRESULT GetBoundingBox(D3DXVECTOR3* low, D3DXVECTOR3* high) override {
        *low = D3DXVECTOR3(-1, 0, -1);
        *high = D3DXVECTOR3(1, 1, 1);
        return S_OK;
    }
    // The visitor is never called, only its user pointer is kept. A test therefore checks the
    // alpha through the fields of the iceberg's mesh holder, not through mesh data.
    int VisitMeshes(MeshVisitor, void* user) override {
        log_->visits.push_back(user);
        return 1;
    }

private:
    std::shared_ptr<IceModelLog> log_;
};

using IceMap = effecttest::CountedFieldMap<IceModel>;

class IceField final : public contracts::FieldStandIn {
public:
    // The caller takes ownership of the new map. The pointer kept here is only borrowed: it names
    // the latest map and is valid only while the iceberg that received it lives.
    bool CreateFieldMap(const char* path, CFieldMap** out) override {
        paths.emplace_back(path);
        map = new IceMap(log);
        *out = map;
        return true;
    }
    CFieldMap* FindFieldMap(const char*) override { return nullptr; }
    // The comparison with the map's own model keeps the log to the iceberg's animation, and the
    // null check covers calls made before a map exists.
    void UpdateModelAnimation(double dt, CModel* model) override {
        if (map && model == map->model()) log->advances.push_back(dt);
    }

    std::vector<std::string> paths;
    // Created with the field and passed to the map it makes, so it is still there after the
    // iceberg has deleted that map.
    std::shared_ptr<IceModelLog> log = std::make_shared<IceModelLog>();
    IceMap* map = nullptr;
};

class IcebergTest : public effecttest::EffectClassRunTest {
protected:
    void SetUp() override {
        EffectClassRunTest::SetUp();
        saved_view_ = EffectView().view_direction;
        EffectView().view_direction = D3DXVECTOR3(0, 0, 1);  // the camera looks along +z
    }
    void TearDown() override {
        DeleteAllEffects();
        EffectView().view_direction = saved_view_;
        contracts::install_field(nullptr);
        EffectClassRunTest::TearDown();
    }
    // The numbers the tests below build on: ground point (10, 0, 20), radius 49, height 15, so the
    // top lies at (10, 15, 20), and size factor 0.35. The iceberg registers itself, so a test need
    // not delete it.
    CIceberg* MakeIceberg() {
        contracts::install_field(&field);
        const D3DXVECTOR3 p(10, 0, 20), scale(0.7f, 0.25f, 0.7f);  // a spawn scale of 1
        return new CIceberg(&p, &scale, 0.35f);
    }
    static constexpr double kFrame = 1.0 / 64;  // exact in binary, so the grids add up
    // Steps the iceberg frame by frame from `from` to `to` (multiples of kFrame).
    static bool RunFrames(CIceberg* e, double from, double to) {
        bool alive = true;
        // Each pass covers one frame, from t - kFrame to t. From 0 to 31 frames makes 31 steps,
        // the last ending at 0.484375 s. The small tolerance keeps the final frame in, and the
        // loop stops early once an update reports the end.
        for (double t = from + kFrame; t <= to + 1e-12 && alive; t += kFrame) alive = Step(e, t - kFrame, t);
        return alive;
    }
    IceField field;

private:
    D3DXVECTOR3 saved_view_;
};

TEST_F(IcebergTest, LoadsItsMeshOpaqueAndPlacesItOnTheFirstAnimation) {
    CIceberg* e = MakeIceberg();
    EXPECT_EQ(e->kind, 16);
    EXPECT_TRUE(e->registered());
    EXPECT_FLOAT_EQ(e->radius, 49);   // 0.7 x 70
    EXPECT_FLOAT_EQ(e->height, 15);   // 0.25 x 60
    EXPECT_FLOAT_EQ(e->size_factor, 0.35f);
    ASSERT_EQ(field.paths.size(), 1u);
    EXPECT_NE(field.paths[0].find("ice04"), std::string::npos);
    EXPECT_NE(field.paths[0].find("effect"), std::string::npos);
    const IceModelLog& log = *field.log;
    ASSERT_EQ(log.visits.size(), 1u);  // the alpha written once, with the mesh holder as context
    EXPECT_EQ(log.visits[0], &e->mesh);
    EXPECT_EQ(e->mesh.alpha_max, 1.0f);
    EXPECT_EQ(e->mesh.alpha_min, 1.0f);
    EXPECT_EQ(e->mesh.easing, nullptr);
    // Row vectors are used, so the scale sits on the diagonal and the position in the fourth row.
    ASSERT_EQ(log.worlds.size(), 1u);
    const D3DXMATRIX& w = log.worlds[0];
    EXPECT_FLOAT_EQ(w._11, 0.7f);
    EXPECT_FLOAT_EQ(w._22, 0.25f);
    EXPECT_FLOAT_EQ(w._33, 0.7f);
    EXPECT_FLOAT_EQ(w._41, 10);
    EXPECT_FLOAT_EQ(w._42, 0);
    EXPECT_FLOAT_EQ(w._43, 20);
    ASSERT_EQ(log.animations.size(), 1u);
    EXPECT_EQ(log.animations[0], (std::pair<int, double>(0, 0.0)));
    // A single advance of zero follows the choice of animation 0, so the animation is set without
    // any time passing.
    EXPECT_EQ(log.advances, std::vector<double>{0.0});
    EXPECT_EQ(Played("ef077b"), 1);
    EXPECT_EQ(GetEffectCamera().users, 1);
}

TEST_F(IcebergTest, GivesTheCameraBackStartsAFadeAndLetsTheMeshGo) {
    CIceberg* e = MakeIceberg();
    std::vector<EffectCameraKey> keys(2);
    // A camera path is put in place by hand, so that the empty key list after the delete proves
    // the iceberg's destructor cleared it and did not just find it empty.
    ASSERT_TRUE(EffectCamera::StartPath(keys, {0.0, 1.0}, 1.0, nullptr));
    delete e;
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_TRUE(GetEffectCamera().keys.empty());
    EXPECT_TRUE(field.log->map_deleted);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 1u);
}

// MakeIceberg is avoided here because it would install the field that supplies a map. The first
// update already ends the effect, and the camera release and the fade still happen because they
// belong to its destruction.
TEST_F(IcebergTest, WithoutItsMeshItShowsNothingButStillHoldsTheCameraAndPlaysItsSound) {
    const D3DXVECTOR3 p(0, 0, 0), scale(1, 1, 1);
    auto* e = new CIceberg(&p, &scale, 1);  // the field stand-in makes no map
    EXPECT_EQ(e->mesh.mesh, nullptr);
    EXPECT_EQ(Played("ef077b"), 1);
    EXPECT_EQ(GetEffectCamera().users, 1);
    EXPECT_EQ(UpdatesUntilGone(e->handle(), kFrame), 1);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 1u);
}

TEST_F(IcebergTest, BreaksTheGroundAtHalfASecond) {
    CIceberg* e = MakeIceberg();
    // The unit for the break's sizes: 30 x 0.35 = 10.5, so 0.4 S is 4.2 and 1.6 S is 16.8.
    const float S = 30 * 0.35f;
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_TRUE(RunFrames(e, 0, 31 * kFrame));
    EXPECT_TRUE(PlacedOf("cross_01").empty());
    ForgetSounds();
    EXPECT_TRUE(Step(e, 31 * kFrame, 32 * kFrame));  // 0.5 s
    const auto flashes = PlacedOf("cross_01");
    ASSERT_EQ(flashes.size(), 2u);
    // Each flash keeps one side at 4.2 and grows the other from 0 to 16.8, the first in height and
    // the second in width. With the same 45 degree turn on both, they open into a diagonal cross.
    const float from[2][2] = {{0.4f * S, 0}, {0, 0.4f * S}};
    const float to[2][2] = {{0.4f * S, 1.6f * S}, {1.6f * S, 0.4f * S}};
    for (size_t k = 0; k < 2; ++k) {
        CBillboard* b = flashes[k];
        ExpectNear(b->initial.position, D3DXVECTOR3(10, 0, 20));
        EXPECT_FLOAT_EQ(b->initial.size.x, from[k][0]);
        EXPECT_FLOAT_EQ(b->initial.size.y, from[k][1]);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], to[k][0]);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[1], to[k][1]);
        EXPECT_EQ(Curve(b, kTrackSize), t_sqrt);
        EXPECT_FLOAT_EQ(b->initial.rotation, 3.1415927f / 4);
        EXPECT_EQ(b->initial.color, 0xFF6464C8u);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.1f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.8f);
    }
    const auto rings = PlacedOf("circle_11");
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_DOUBLE_EQ(rings[0]->duration, 1.0);
    EXPECT_EQ(Played("ef933") + Played("ef075") + Played("ef805"), 3);
}

TEST_F(IcebergTest, FrostFallsFromBelowTheGroundOnceEachHundredth) {
    CIceberg* e = MakeIceberg();
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Step(e, 0, 2 * kFrame));  // 0.03125 s: the 0.01, 0.02 and 0.03 ticks
    // Three ticks give one glint and two motes each, hence 3 and 6.
    const auto glints = PlacedOf("cross_00");
    const auto motes = PlacedOf("ball_02");
    ASSERT_EQ(glints.size(), 3u);
    ASSERT_EQ(motes.size(), 6u);
    // Tick 0: J = 0, so l = 1 and the level is 10 Z below the ground.
    const D3DXVECTOR3 level(10, -3.5f, 20);
    const D3DXVECTOR3 d = glints[0]->initial.position - level;
    EXPECT_LE(D3DXVec3Length(&d), 10.0f + 1e-4f);
    for (CBillboard* g : glints) {
        // The glint's own size is the unit of its fall: the rate is 4 to 6 sizes downward. A glint
        // of size 0.5 gets a vertical rate between -2 and -3.
        const float o = g->initial.size.x;
        EXPECT_GE(o, 0.5f - 1e-6f);
        EXPECT_EQ(Fn(g, kTrackPosition), TrackRateVec3);
        EXPECT_EQ(Curve(g, kTrackPosition), t_pow2);
        EXPECT_LE(P1(g, kTrackPosition)[1], -4 * o + 1e-4f);
        EXPECT_GE(P1(g, kTrackPosition)[1], -6 * o - 1e-4f);
        EXPECT_EQ(Fn(g, kTrackAlpha), TrackFadeEnvelope);
        EXPECT_EQ(Curve(g, kTrackAlpha), EaseFlickerPass);
        EXPECT_FLOAT_EQ(P1(g, kTrackAlpha)[0], 0);
        EXPECT_FLOAT_EQ(P2(g, kTrackAlpha)[0], 1);
        EXPECT_EQ(g->initial.color & 0xFFFFFFu, 0x6464C8u);
        EXPECT_GE(g->initial.color >> 24, 160u);
        EXPECT_LT(g->initial.color >> 24, 240u);
    }
    for (size_t k = 0; k < motes.size(); ++k) {
        // The motes come in pairs, one of each colour per tick, so the parity of the index tells
        // which colour to expect.
        EXPECT_EQ(motes[k]->initial.color & 0xFFFFFFu, k % 2 == 0 ? 0x643296u : 0x6464C8u);
        EXPECT_EQ(Fn(motes[k], kTrackAlpha), TrackConstant);
        EXPECT_EQ(Curve(motes[k], kTrackPosition), t_pow2);
    }
    // Until 1.27 s: the last frame that starts before it is the one at 82/64 s,
    // so 128 ticks (1.28125 / 0.01) in all.
    EXPECT_TRUE(RunFrames(e, 2 * kFrame, 90 * kFrame));
    // The list was not cleared after the first check, so the three glints from above are part of
    // the 128. Running on to 90 frames (1.40625 s) shows that the frost has stopped.
    EXPECT_EQ(PlacedOf("cross_00").size(), 128u);
}

TEST_F(IcebergTest, GathersAtTheTopAndSpreadsRingsOverIt) {
    CIceberg* e = MakeIceberg();
    const float S = 30 * 0.35f;
    EXPECT_TRUE(Step(e, 0, 0));
    // One long step to 1.984375 s passes the earlier marks at once; clearing the list then leaves
    // only what the 2.0 s mark places.
    EXPECT_TRUE(Step(e, 0, 127 * kFrame));
    placed.clear();
    EXPECT_TRUE(Step(e, 127 * kFrame, 128 * kFrame));  // 2.0 s
    EXPECT_EQ(InTable<efEffect::CConcentrate>().size(), 1u);
    const efEffect::CConcentrate* charge = InTable<efEffect::CConcentrate>()[0];
    ExpectNear(charge->centre, D3DXVECTOR3(10, 15, 20));
    EXPECT_FLOAT_EQ(charge->ray_length, 40 * 0.35f);
    EXPECT_EQ(charge->colour, 0x786464C8u);
    ASSERT_EQ(PlacedOf("circle_11").size(), 1u);
    ExpectNear(PlacedOf("circle_11")[0]->initial.position, D3DXVECTOR3(10, 15, 20));

    EXPECT_TRUE(RunFrames(e, 128 * kFrame, 172 * kFrame));
    placed.clear();
    EXPECT_TRUE(Step(e, 172 * kFrame, 173 * kFrame));  // 2.703125 s: the 2.7 mark and its tick
    const auto rings = PlacedOf("circle_11");
    ASSERT_EQ(rings.size(), 2u);
    // The first ring belongs to the 2.7 s mark and has the fixed size 1.5 x 10.5 = 15.75. The
    // second is the tick's: it lies level with the top, shifted sideways by at most the radius of
    // 49.
    EXPECT_FLOAT_EQ(P1(rings[0], kTrackSize)[0], 1.5f * S);
    const D3DXVECTOR3 off = rings[1]->initial.position - D3DXVECTOR3(10, 15, 20);
    EXPECT_FLOAT_EQ(off.y, 0);
    EXPECT_LE(std::hypot(off.x, off.z), 49.0f + 1e-3f);
    // From 2.7 s to 3.5 s: 16 ticks of 0.05 s in all.
    EXPECT_TRUE(RunFrames(e, 173 * kFrame, 240 * kFrame));
    // The one extra ring is that of the 2.7 s mark. The run goes on to 3.75 s, past the end of the
    // ticks, so a ring too many would show.
    EXPECT_EQ(PlacedOf("circle_11").size(), 1u + 16u);
}

TEST_F(IcebergTest, BurstsTowardTheCamera) {
    CIceberg* e = MakeIceberg();
    const float Z = 0.35f;
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_TRUE(Step(e, 0, 313 * kFrame));
    placed.clear();
    ForgetSounds();
    // The long step also crossed the 2.0 s mark, so earlier charges may still be in the table;
    // only the increase of two is checked.
    const size_t charges = InTable<efEffect::CConcentrate>().size();
    EXPECT_TRUE(Step(e, 313 * kFrame, 314 * kFrame));  // 4.90625 s
    EXPECT_EQ(InTable<efEffect::CConcentrate>().size(), charges + 2);

    const D3DXVECTOR3 P(10, 0, 20);
    const auto sparks = PlacedOf("cross_00");
    ASSERT_EQ(sparks.size(), 64u);
    for (CBillboard* b : sparks) {
        auto* after = dynamic_cast<CBBAfter*>(b);
        ASSERT_NE(after, nullptr);
        EXPECT_DOUBLE_EQ(after->interval, 0.1);
        EXPECT_DOUBLE_EQ(after->lifetime, after->duration / 3);
        EXPECT_EQ(b->initial.color, 0x006464C8u);
        const D3DXVECTOR3 to(P1(b, kTrackPosition)[0], P1(b, kTrackPosition)[1], P1(b, kTrackPosition)[2]);
        const D3DXVECTOR3 out = to - P;
        // Each spark's target lies on the near side of P, at 0.7 to 1.3 times 50 x 0.35 = 17.5,
        // which is 12.25 to 22.75 away.
        EXPECT_LE(out.z, 1e-4f);  // on the camera's side (the camera looks along +z)
        EXPECT_LE(D3DXVec3Length(&out), 1.3f * 50 * Z + 1e-3f);
        EXPECT_GE(D3DXVec3Length(&out), 0.7f * 50 * Z - 1e-3f);
        EXPECT_EQ(Curve(b, kTrackAlpha), EaseFlickerPass);
        EXPECT_GE(P1(b, kTrackAlpha)[0], 0.7f);
        EXPECT_LE(P1(b, kTrackAlpha)[0], 0.9f);
    }
    const auto whole = PlacedOf("ice_04"), quartered = PlacedOf("ice_05");
    // Only the sum is fixed: each of the 64 pieces uses one of the two textures, and the split
    // between them is left open.
    EXPECT_EQ(whole.size() + quartered.size(), 64u);
    for (CBillboard* b : whole) {
        EXPECT_EQ(b->initial.rect[0], 0.5f);
        EXPECT_EQ(b->initial.rect[1], 0.5f);
    }
    for (CBillboard* b : quartered) {
        EXPECT_EQ(b->initial.rect[2] - b->initial.rect[0], 0.5f);
        EXPECT_FALSE(b->initial.rect[0] == 0 && b->initial.rect[1] == 0.5f);  // never the lower left
    }
    for (const char* name : {"ef093", "ef095", "ef376", "ef382", "ef806"}) EXPECT_EQ(Played(name), 1) << name;

    // The streaks of the burst frame: its first tick lies before 4.9 s, so
    // they start at the centre instead of at a point that is not a number.
    const auto streaks = PlacedOf("ball_02");
    ASSERT_EQ(streaks.size(), 2u);
    for (CBillboard* b : streaks) ExpectNear(b->initial.position, P);
    EXPECT_FLOAT_EQ(streaks[1]->initial.size.y / streaks[1]->initial.size.x, 2.5f);
}

TEST_F(IcebergTest, StopsItsAnimationAt6Point2AndEndsAt6Point8) {
    CIceberg* e = MakeIceberg();
    EXPECT_TRUE(Step(e, 0, 0));
    // The step stops short of 6.2 s to show the animate flag still set; the next one crosses the
    // mark and must clear that bit alone.
    EXPECT_TRUE(Step(e, 0, 6.1));
    EXPECT_EQ(field.map->typed_model().flags & CModel::kAnimate, CModel::kAnimate);
    EXPECT_TRUE(Step(e, 6.1, 6.2));
    EXPECT_EQ(field.map->typed_model().flags, 1);
    EXPECT_TRUE(Step(e, 6.2, 6.79));
    // The update that reaches 6.8 s returns false but does not delete the iceberg; it stays in the
    // table until TearDown.
    EXPECT_FALSE(Step(e, 6.79, 6.8));
}

}  // namespace
