// Field units on the fake device: definitions from the "dunUnit" table, the
// unit list and its keys, the action-queue timelines (side by side, waits,
// walk speed, overshoot, curves that come back), fades, turning the short
// way, direction tables and view-angle snapping, motion names, and the
// ground shadow's corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "contracts/effects.h"
#include "effect/classes/barrier_square_revival.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/trap_twinkle_petals.h"
#include "effect/effect_contract.h"
#include "effect/effect_table.h"
#include "field/base_unit.h"
#include "field/field_map.h"
#include "field/model.h"
#include "foundation/system/seam_log.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/field/field_angles.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace field;

using fieldtest::kPi;
using fieldtest::kDeg;

// One 180-byte record of the unit table.
struct RecordSpec {
    // The id has no default because it is the key by which a unit finds its record.
    uint32_t id;
    int32_t kind = 0;
    int32_t mode = 0;
    double walk = 0;
    // The model scale defaults to 1, so a record that doesn't set it leaves the model at its own
    // size. The angle offset is in degrees, unlike the units' facing, which is in radians.
    float modelScale = 1, shadowSize = 0, shadowHeight = 0, height = 0, angleOffset = 0;
};
// Builds the record byte by byte at the table's fixed offsets, and the loader reads it back by the
// same ones. Bytes not written stay zero, which also ends the two names.
std::string Record(const RecordSpec& r) {
    std::string b(kUnitDefinitionSize, '\0');
    // Copying bytes is needed because the walk speed is a double at offset 140, which is not a
    // multiple of 8.
    auto put = [&b](size_t at, const void* v, size_t n) { std::memcpy(&b[at], v, n); };
    put(0, &r.id, 4);
    std::memcpy(&b[4], "name", 4);
    put(36, &r.kind, 4);
    std::memcpy(&b[40], "model", 5);
    put(136, &r.mode, 4);
    put(140, &r.walk, 8);
    put(148, &r.modelScale, 4);
    put(152, &r.shadowSize, 4);
    put(156, &r.shadowHeight, 4);
    put(160, &r.height, 4);
    put(172, &r.angleOffset, 4);
    return b;
}

// An effect the test hands a unit as its model.
class StillEffect : public CEffect {
public:
    StillEffect() : CEffect(0, -1, -1, 0, kRegisterHeld) {}
    bool Update(double) override { return true; }
    void SetAlpha(int32_t level) override { alpha = level; }
    // Starts at -1, a level no fade gives, so a SetAlpha that never came would show.
    int32_t alpha = -1;
};

// Writes a small unit table before any unit is made: 7 walks at speed 5, 8 uses direction mode 7,
// and 9 has a shadow. A test that needs other records must overwrite the file before its first
// Make.
class BaseUnitTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        GlobalFieldMapInfo() = SFieldMapInfo();
        RecordSpec walker{7};
        walker.walk = 5;
        RecordSpec flat{8};
        flat.mode = 7;
        RecordSpec shadowed{9};
        shadowed.modelScale = 2, shadowed.shadowSize = 1.5f, shadowed.shadowHeight = 0.3f;
        platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat",
                                          Record(walker) + Record(flat) + Record(shadowed));
    }
    void TearDown() override {
        // Units go before the base fixture's teardown, while the device they may have loaded
        // models with is still there.
        for (CBaseUnit* u : units) delete u;
        units.clear();
        FakeApplicationTest::TearDown();
    }
    // The fixture owns the unit. A test that deletes one itself must also take it out of the list,
    // or TearDown would delete it a second time.
    CBaseUnit* Make(uint32_t id) {
        units.push_back(new CBaseUnit(id));
        return units.back();
    }
    std::vector<CBaseUnit*> units;
};

void ExpectAt(const D3DXVECTOR3& v, float x, float y, float z, const char* when) {
    EXPECT_NEAR(v.x, x, 1e-4) << when;
    EXPECT_NEAR(v.y, y, 1e-4) << when;
    EXPECT_NEAR(v.z, z, 1e-4) << when;
}

// A key of 0 or more is compared with the unit's number, -1 and -2 stand for the player and camera
// target, and other negative keys are a definition id with its sign turned. With duplicates the
// earlier unit wins: -7 finds a rather than c, and 4 finds b rather than c.
TEST_F(BaseUnitTest, DefinitionsAndKeys) {
    CBaseUnit* a = Make(7);
    CBaseUnit* b = Make(8);
    CBaseUnit* c = Make(7);
    ASSERT_NE(a->definition, nullptr);
    EXPECT_DOUBLE_EQ(a->definition->walkSpeed, 5);
    EXPECT_EQ(b->definition->directionMode, 7);
    EXPECT_STREQ(a->definition->modelName, "model");
    a->number = 3, b->number = 4, c->number = 4;
    PlayerUnit() = b;
    CameraTargetUnit() = c;
    EXPECT_EQ(FindUnit(-7), a);
    EXPECT_EQ(FindUnit(-8), b);
    EXPECT_EQ(FindUnit(4), b);
    EXPECT_EQ(FindUnit(-1), b);
    EXPECT_EQ(FindUnit(-2), c);
    EXPECT_EQ(FindUnit(9), nullptr);
    // The special keys are resolved by FindUnit through the global pointers; the plain match of
    // one unit doesn't know them, even for the player itself.
    EXPECT_FALSE(UnitMatchesKey(*b, -1));
    // An id missing from the table still gives a unit, with a null definition, so code that uses
    // the definition must check it.
    EXPECT_EQ(Make(1234)->definition, nullptr);
    // A unit that goes must clear the global pointers to it, or the camera would follow freed
    // memory. It also leaves the unit list, where a, b and the unit without a definition remain.
    delete c;
    units.erase(units.begin() + 2);
    EXPECT_EQ(CameraTargetUnit(), nullptr);
    EXPECT_EQ(UnitList().size(), 3u);
}

// Length 0 without a curve places the unit during the call and drops the queued move, which would
// otherwise pull it away again.
TEST_F(BaseUnitTest, AtOnceOrQueued) {
    CBaseUnit* u = Make(7);
    u->MoveTo({5, 0, 0}, 1, nullptr);
    u->MoveTo({1, 2, 3}, 0, nullptr);
    ExpectAt(u->position, 1, 2, 3, "at once");
    EXPECT_TRUE(u->actions.empty());
    u->TurnTo(1, 1, nullptr);
    u->MoveTo({4, 0, 0}, 0, t_lerp);  // waits its turn behind the queued turn
    ExpectAt(u->position, 1, 2, 3, "queued");
    // The move and the turn are different kinds and run side by side: the move of length 0 ends in
    // this run, while the turn of 1 s is half done.
    u->RunActions(0.5);
    ExpectAt(u->position, 4, 0, 0, "its turn");
    EXPECT_NEAR(u->facing, 0.5f, 1e-6);
}

// Actions of one kind follow each other, different kinds run together, and time left over when one
// ends goes to the next. The run of 1.0 s takes the first move to its end with 0.5 s and gives the
// other 0.5 s to the second, so x is 1.5 and not 1.
TEST_F(BaseUnitTest, TimelinesOfMovesTurnsAndWaits) {
    struct Step {
        double dt;
        float x, facing;
    };
    // Two moves one after the other, a turn beside them; overshoot hands on.
    CBaseUnit* u = Make(7);
    // Keeps the moves from setting the facing, so what is measured below comes from the turn
    // alone.
    u->fixedDirection = true;
    u->MoveTo({1, 0, 0}, 1, nullptr);
    u->MoveTo({2, 0, 0}, 1, nullptr);
    u->TurnTo(2, 2, nullptr);
    const Step side[] = {{0.5, 0.5f, 0.5f}, {1.0, 1.5f, 1.5f}, {0.5, 2, 2}};
    for (const Step& s : side) {
        u->RunActions(s.dt);
        EXPECT_NEAR(u->position.x, s.x, 1e-5);
        EXPECT_NEAR(u->facing, s.facing, 1e-5);
    }
    EXPECT_TRUE(u->actions.empty());

    // A wait of 1 s between two moves.
    CBaseUnit* w = Make(7);
    w->fixedDirection = true;
    w->MoveTo({1, 0, 0}, 1, nullptr);
    // An action left at its defaults except for a length changes nothing and serves as a wait. The
    // moves take 0 to 1 s and 2 to 3 s, with x held at 1 between them.
    w->actions.push_back(SUnitAction{});
    w->actions.back().length = 1;
    w->MoveTo({2, 0, 0}, 1, nullptr);
    const float expected[] = {0.5f, 1, 1, 1, 1.5f, 2};
    for (float x : expected) {
        w->RunActions(0.5);
        EXPECT_NEAR(w->position.x, x, 1e-5);
    }
}

// A negative length means at walking speed: 10 units at speed 5 last 2 s, so one second covers
// half. The way along +x is a facing of a quarter turn. RunActions still returns true for the run
// in which the last action ends.
TEST_F(BaseUnitTest, WalkSpeedMoveFacesItsWayAndLastsDistanceOverSpeed) {
    CBaseUnit* u = Make(7);  // walk speed 5
    u->MoveTo({10, 0, 0}, -1, nullptr);
    EXPECT_TRUE(u->RunActions(1.0));
    EXPECT_NEAR(u->position.x, 5, 1e-5);
    EXPECT_NEAR(u->facing, kPi / 2, 1e-6);
    EXPECT_TRUE(u->RunActions(1.0));
    EXPECT_NEAR(u->position.x, 10, 1e-5);
    EXPECT_TRUE(u->actions.empty());

    CBaseUnit* fixed = Make(7);
    // With a fixed direction the same walk leaves the facing as it was.
    fixed->fixedDirection = true;
    fixed->MoveTo({10, 0, 0}, -1, nullptr);
    fixed->RunActions(0.5);
    EXPECT_EQ(fixed->facing, 0);
}

// This curve reaches its full value half-way and is back at 0 at the end, so x goes 0, 4, 0. The
// start position for the next move must come from where the curve ended; taken from the target,
// the unit would jump to 4.
TEST_F(BaseUnitTest, ReturningCurveEndsAtTheStart) {
    CBaseUnit* u = Make(7);
    u->fixedDirection = true;
    u->MoveTo({4, 0, 0}, 1, t_rlerp);
    u->RunActions(0.5);
    EXPECT_NEAR(u->position.x, 4, 1e-5);
    u->RunActions(0.5);
    EXPECT_NEAR(u->position.x, 0, 1e-5);
    EXPECT_NEAR(u->startPosition.x, 0, 1e-5);
    EXPECT_TRUE(u->actions.empty());
}

// Every byte of the colour is interpolated by itself. Treating the colour as one number would
// carry from one channel into the next.
TEST_F(BaseUnitTest, ColourChannelsAndFades) {
    CBaseUnit* u = Make(7);
    u->color = 0xFF000000u;
    u->ColorTo(0x00FF0000u, 1, nullptr);
    u->RunActions(0.5);
    // alpha 1 -> 0 and red 0 -> 1, half-way: 0.5 x 255 + 0.5 = 128 each.
    EXPECT_EQ(u->color, 0x80800000u);

    auto* e = new StillEffect;
    u->effect = e;
    // Full alpha again, so the level the effect receives depends on the fade alone.
    u->color = 0xFFFFFFFFu;
    u->StartFade(false, 1);
    u->Update(0.25);
    EXPECT_EQ(e->alpha, 191);  // 255 x 0.75
    u->Update(0.25);
    // Turning a fade round must not make the unit jump. At half visibility a fade-in of 2 s starts
    // with 1 s already behind it, so one more second makes it whole and clears the fade length.
    u->StartFade(true, 2);  // half visible: the timer keeps the visibility
    EXPECT_NEAR(u->Visibility(), 0.5, 1e-9);
    u->Update(1.0);
    EXPECT_EQ(e->alpha, 255);
    EXPECT_EQ(u->fadeLength, 0);
}

// The facing is first rewritten as -10 degrees, the same direction, so that plain interpolation to
// 10 passes through 0 instead of going 340 degrees back. The length given is for a half turn: 20
// degrees take 1/9 s, two runs of 1/18.
TEST_F(BaseUnitTest, TurningTheShortWayThroughNorth) {
    CBaseUnit* u = Make(7);
    u->facing = 350 * kDeg;
    u->TurnToward(10 * kDeg, 1.0);  // 20 degrees: 20/180 of the half-turn time
    EXPECT_NEAR(u->facing, -10 * kDeg, 1e-5);
    u->RunActions(1.0 / 18);
    EXPECT_NEAR(u->facing, 0, 1e-4);
    u->RunActions(1.0 / 18);
    EXPECT_NEAR(u->facing, 10 * kDeg, 1e-5);
}

// Each id covers 45 degrees centred on its direction, so the borders lie at 22.5, 67.5 and so on.
// Angles wrap first: -90 becomes 270 and gives 6, 765 becomes 45 and gives 1.
TEST(UnitDirectionTest, DirectionIdsAndSteps) {
    struct Case {
        float degrees;
        int id;
    } ids[] = {{0, 0}, {22.4f, 0}, {22.6f, 1}, {90, 2}, {180, 4}, {-90, 6}, {337.6f, 0}, {720 + 45, 1}};
    for (const Case& c : ids) EXPECT_EQ(AngleToDirectionId(c.degrees * kDeg), c.id) << c.degrees;
    const int steps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int id = 0; id < 8; ++id) {
        int dx, dz;
        // Ids wrap at 8, so callers may add to a direction without reducing it. The way back uses
        // the signs of the step, not its size, hence the factors 3 and 5, and odd ids are the
        // diagonals.
        DirectionStep(id + 8, &dx, &dz);
        EXPECT_EQ(dx, steps[id][0]);
        EXPECT_EQ(dz, steps[id][1]);
        EXPECT_EQ(DirectionFromStep(dx * 3, dz * 5), id);
        EXPECT_EQ(IsDiagonalDirection(id), id % 2 == 1);
    }
    // No step has no direction, and -1 must be handled by the caller before it is used as an id.
    EXPECT_EQ(DirectionFromStep(0, 0), -1);
}

// Angles near a multiple of 45 degrees land one degree beside it. For 0, 180 and the diagonals the
// side is the one the previous angle lies on by the shorter way: 40 becomes 46 coming from 100,
// but 44 coming from 300, which is -60. The cases at 90 and 270 don't follow this: from 0 they
// give 91 and 269. An angle far enough from them, such as 23, stays.
TEST(UnitDirectionTest, ViewAngleSnapping) {
    struct Case {
        float previous, current, result;  // degrees
    } cases[] = {
        {10, 5, 1},    {200, 5, 359},  {-5, 5, 359},   {100, 40, 46},  {300, 40, 44},  {0, 100, 91},
        {140, 130, 136}, {10, 130, 134}, {190, 180, 181}, {100, 180, 179}, {-5, 180, 181}, {100, 220, 224}, {300, 220, 226},
        {0, 270, 269}, {200, 300, 314}, {0, 300, 316},  {0, 23, 23},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SnapViewAngle(c.previous * kDeg, c.current * kDeg), c.result * kDeg, 1e-4)
            << c.previous << " " << c.current;
}

// The angle is in degrees relative to the view. In mode 7 the frame is 4 plus the number of eighth
// turns, wrapped at 8: 90 gives 6, 270 gives 10 and so 2, and 359 rounds to a whole turn and gives
// 4. Some other modes reuse one frame for two sides and set the mirror flag.
TEST(UnitDirectionTest, DirectionModeTable) {
    struct Case {
        int mode;
        float a;
        int frame;
        bool mirror;
    } cases[] = {
        {1, 100, 1, false}, {2, 100, 1, true},  {2, 200, 1, false}, {3, 190, 7, false}, {3, 10, 1, false},
        {4, 100, 1, true},  {4, 300, 3, false}, {5, 10, 5, false},  {5, 100, 7, false}, {5, 190, 1, false},
        {5, 280, 3, false}, {6, 45, 3, true},   {6, 180, 0, false}, {6, 1, 4, false},   {6, 225, 1, false},
        {7, 359, 4, false}, {7, 90, 6, false},  {7, 270, 2, false}, {0, 90, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a mode that forgot to write the flag
        // would fail, mode 0 included.
        bool mirror = !c.mirror;
        EXPECT_EQ(DirectionFrame(c.mode, c.a, &mirror), c.frame) << c.mode << " " << c.a;
        EXPECT_EQ(mirror, c.mirror) << c.mode << " " << c.a;
    }
}

// The name depends on the facing relative to the camera's yaw, so both are set to the same angle.
// The difference of 0 is snapped to 1 degree, and mode 7 then picks frame 4.
TEST_F(BaseUnitTest, MotionNamesByViewAndPatternsFromData) {
    CBaseUnit* u = Make(8);  // direction mode 7
    GlobalFieldMapInfo().camera.yaw = 1.0f;
    u->facing = 1.0f;  // facing the camera's yaw: relative angle 0
    u->SetMotion("STAND%d");
    bool mirror = true;
    size_t suffix = 0;
    EXPECT_EQ(u->ChooseMotionName(&mirror, &suffix), "STAND4");
    EXPECT_FALSE(mirror);
    EXPECT_EQ(suffix, 2u);
    EXPECT_NEAR(u->viewAngle, 1 * kDeg, 1e-5);

    u->SetMotion("%s%d");  // a pattern is filled with its one number, never read as more
    EXPECT_EQ(u->ChooseMotionName(&mirror, &suffix), "%s%d");

    // The action keeps its own copy of the name, cut to 15 characters plus the closing zero.
    u->PlayMotion("AVERYLONGMOTIONNAME", false, 0, 1);
    ASSERT_EQ(u->actions.size(), 1u);
    EXPECT_STREQ(u->actions[0].motion, "AVERYLONGMOTION");
    // Eight characters of two bytes each make 16 bytes. A cut at 15 would leave half a character
    // at the end, so the copy stops at 14.
    u->PlayMotion("\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0", false, 0, 1);
    EXPECT_EQ(std::strlen(u->actions[1].motion), 14u);  // seven whole characters
}

// The ground shadow's size: base = model scale x shadow size x scale x; half
// width = base x scale x, half depth = base x scale z (x 0.7 for sprites).
TEST_F(BaseUnitTest, ShadowQuadTakesTheXScaleInBothHalvesAndFailsOffScreen) {
    // The shadow's picture has to be in the fake files before the unit draws.
    platform::fake::Files().WriteFile(
        "\\game\\bmp\\shadow.png",
        imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF000000u))));
    CBaseUnit* u = Make(9);  // model scale 2, shadow size 1.5
    u->color = 0x80FFFFFFu;
    u->scale = D3DXVECTOR3(2, 1, 3);
    D3DXVECTOR3 eye(0, 50, -50), at(0, 0, 0), up(0, 1, 0);
    D3D_SetViewLookAt(&eye, &at, &up);
    D3D_SetPerspective(0.8f, 1024.0f / 576.0f, 1, 1000);
    // The corners are projected with the combined matrix, so it must be refreshed after both the
    // view and the perspective have changed.
    D3D_UpdateViewProjection();
    D3DXVECTOR4 c[4];
    float hx = 0, hz = 0;
    ASSERT_TRUE(u->ShadowCorners(c, &hx, &hz));
    EXPECT_FLOAT_EQ(hx, 12);  // (2 x 1.5 x 2) x 2
    EXPECT_FLOAT_EQ(hz, 18);  // (2 x 1.5 x 2) x 3 (no sprite: full depth)
    EXPECT_LT(c[0].x, c[1].x);  // left and right corners
    EXPECT_LT(c[0].y, c[2].y);  // the far edge is higher on the screen
    // Forgets the calls made so far, so that the draws counted below belong to the shadow.
    platform::fake::D3D9().ClearCalls();
    u->DrawShadow(false);
    std::vector<platform::fake::D3DCall> draws;
    bool pretransformed = false;
    for (auto& call : platform::fake::D3D9().calls()) {
        if (call.name == "DrawPrimitiveUP") draws.push_back(call);
        // 0x144 is a position already in screen space, a diffuse colour and one texture coordinate
        // pair: 16, 4 and 8 bytes. That gives the 28 bytes per vertex checked below and puts the
        // colour at offset 16.
        if (call.name == "SetFVF" && call.args == "0x144") pretransformed = true;
    }
    ASSERT_EQ(draws.size(), 1u) << Log();
    EXPECT_TRUE(pretransformed);
    ASSERT_EQ(draws[0].data.size(), 4u * 28u);
    for (int i = 0; i < 4; ++i) {
        uint32_t vertex_color;
        std::memcpy(&vertex_color, draws[0].data.data() + 28 * i + 16, 4);
        // The strength stands in all four bytes, colour channels included, and not in the alpha
        // byte alone.
        EXPECT_EQ(vertex_color, 0x80808080u);  // alpha 128 x visibility 1 x height fade 1
    }


    // ShadowCorners must fail here, since a point outside the depth range has no usable screen
    // position. The half sizes are optional and may be null.
    u->position = D3DXVECTOR3(0, 0, 3000);  // beyond the far plane
    EXPECT_FALSE(u->ShadowCorners(c, nullptr, nullptr));
    platform::fake::D3D9().ClearCalls();
    u->DrawShadow(false);  // draws nothing
    for (auto& call : platform::fake::D3D9().calls()) EXPECT_NE(call.name, "DrawPrimitiveUP");
}

// The unit builds the model's world matrix itself in Update, from the record and its own position.
TEST_F(BaseUnitTest, MeshUnitAdvancesItselfAndPlacesItsModel) {
    RecordSpec box{12};
    box.kind = kUnitMesh, box.modelScale = 2, box.height = 0.5f, box.angleOffset = 90;
    platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", Record(box));
    platform::fake::Files().WriteFile(
        "\\game\\mesh\\model.x",
        fieldtest::kFlatSquareX);
    CBaseUnit* u = Make(12);
    ASSERT_TRUE(u->LoadModel(nullptr, 1000, 0, 0, 0)) << Log();
    ASSERT_NE(u->mesh, nullptr);
    field::CModel* model = u->mesh->fieldModel;
    EXPECT_EQ(model->flags & field::CModel::kAnimated, 0);  // the unit advances it, not the model list
    u->position = D3DXVECTOR3(1, 0, 3);
    u->Update(0.1);
    // Scaled by 2, turned a quarter about y by the angle offset, moved to the position plus the height.
    EXPECT_NEAR(model->world._11, 0, 1e-5);
    EXPECT_NEAR(model->world._13, -2, 1e-5);
    EXPECT_NEAR(model->world._31, 2, 1e-5);
    EXPECT_NEAR(model->world._41, 1, 1e-5);
    EXPECT_NEAR(model->world._42, 0.5f, 1e-5);
    EXPECT_NEAR(model->world._43, 3, 1e-5);
    EXPECT_NE(model->flags & field::CModel::kDrawn, 0);
}

// No effect services are installed in this test, so the request for a named effect is recorded as
// a step and LoadModel returns false.
TEST_F(BaseUnitTest, NamedEffectWaitsForTheSpawnersAndAUnitWithoutModelStillRunsItsQueue) {
    RecordSpec light{11};
    light.kind = kUnitEffect;
    platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", Record(light));
    CBaseUnit* u = Make(11);
    foundation::set_trace_recording(true);
    EXPECT_FALSE(u->LoadModel(nullptr, 1000, 0, 0, 0));
    EXPECT_EQ(foundation::traced_steps(), std::vector<std::string>{"SpawnEffectByName"});
    // The recording is global, so it is switched off and emptied before other tests run.
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    u->MoveTo({1, 0, 0}, 1, nullptr);
    // Update leaves the queue alone, even without a model; RunActions is what moves the unit. If
    // both did, x would be 1 here and not 0.5.
    u->Update(0.5);
    u->RunActions(0.5);
    EXPECT_NEAR(u->position.x, 0.5f, 1e-6);
}

// The dungeon's named markers through the installed effect framework: the
// unit keeps the marker out of the effect table, steps it with its own clock,
// places it where the unit stands and deletes it with its model.
TEST_F(BaseUnitTest, NamedMarkersAreHeldSteppedAndDeletedByTheirUnit) {
    RecordSpec light{11};
    light.kind = kUnitEffect;
    light.modelScale = 2;
    light.height = 1;
    platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", Record(light));
    // The services are a global hook. They go in before the first LoadModel and must come out at
    // the end, because the test above counts on their absence.
    contracts::install_effects(&effect::services());
    CBaseUnit* u = Make(11);
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer and
        // each row can test for its own class.
        bool (*is)(CEffect*);
    };
    const Case cases[] = {
        {"Twinkle", [](CEffect* e) { return dynamic_cast<efEffect::CTwinkle*>(e) != nullptr; }},
        {"WarpPoint", [](CEffect* e) { return dynamic_cast<efEffect::CCircleTrap*>(e) != nullptr; }},
        {"MagicBarrier", [](CEffect* e) { return dynamic_cast<efEffect::CMagicBarrier*>(e) != nullptr; }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(u->LoadModel(c.name, 1000, 0, 0, 0)) << c.name;
        CEffect* marker = u->effect;
        ASSERT_NE(marker, nullptr) << c.name;
        EXPECT_TRUE(c.is(marker)) << c.name;
        EXPECT_FALSE(marker->registered()) << c.name;
        // A marker in the table as well would be stepped by two clocks and could be deleted by two
        // owners.
        for (int32_t i = 0; i < EffectTableSize(); ++i) EXPECT_NE(EffectAt(i), marker) << c.name;
        // Read after loading, since a marker need not start at time 0; what counts is the
        // difference of 0.25.
        const double before = marker->time;
        u->position = D3DXVECTOR3(4, 0, 5);
        u->Update(0.25);
        EXPECT_DOUBLE_EQ(marker->time, before + 0.25) << c.name;  // the unit's clock drives it
        u->ReleaseModel();  // deletes the marker (LeakSanitizer would see it otherwise)
        EXPECT_EQ(u->effect, nullptr);
    }
    // A unit can load again after ReleaseModel. This time the record's height of 1 and model scale
    // of 2 are checked on the marker itself.
    ASSERT_TRUE(u->LoadModel("Twinkle", 1000, 0, 0, 0));
    auto* twinkle = dynamic_cast<efEffect::CTwinkle*>(u->effect);
    ASSERT_NE(twinkle, nullptr);
    u->position = D3DXVECTOR3(4, 0, 5);
    u->Update(0.25);
    EXPECT_EQ(twinkle->position, D3DXVECTOR3(4, 1, 5));  // the unit's place raised by its height
    EXPECT_FLOAT_EQ(twinkle->size, 2);                   // and its model scale
    contracts::install_effects(nullptr);
    DeleteAllEffects();
}

}  // namespace
