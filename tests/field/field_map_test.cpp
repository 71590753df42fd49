// Field maps on the fake device: the map list and its shared state, features
// and water plane of first loads, the scene settings put into the device,
// the camera limits and follow rule, fading materials, the effect binding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "effect/field_services.h"
#include "field/field_contract.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/model.h"
#include "rlib/field_services.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/field/field_angles.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using field::CFieldMap;
using field::FieldState;

using fieldtest::kPi;
using fieldtest::kDeg;

// A mesh of quads lying flat at the given heights (x from 10 k to 10 k + 2,
// z 0..2), quad k with material k, texture `texture`, diffuse alpha 0.5.
std::string FlatQuads(const std::vector<float>& heights, const std::string& texture) {
    // Each quad owns four vertices and makes two triangles, so n heights give 4n vertices and 2n
    // faces; the two heights of Sea.x give 8 and 4. All counts below follow from this and must
    // change together.
    size_t n = heights.size();
    std::string s = "xof 0303txt 0032\nFrame Root {\n Mesh Flat {\n  " + std::to_string(4 * n) + ";\n";
    for (size_t k = 0; k < n; ++k) {
        // Quads start 10 apart and are 2 wide, so they never touch, and the centre of quad k lies
        // at x = 10k + 1.
        float x = 10.0f * float(k), y = heights[k];
        auto p = [&](float px, float pz) {
            return std::to_string(px) + ";" + std::to_string(y) + ";" + std::to_string(pz) + ";";
        };
        // The .x text format puts a comma between array elements and a semicolon after the last,
        // which is why each loop here treats its final element differently.
        s += "  " + p(x, 0) + ", " + p(x, 2) + ", " + p(x + 2, 2) + ", " + p(x + 2, 0) + (k + 1 == n ? ";\n" : ",\n");
    }
    s += "  " + std::to_string(2 * n) + ";\n";
    for (size_t k = 0; k < n; ++k) {
        size_t b = 4 * k;
        // Quad k starts at vertex b = 4k; for k = 1 the faces are 4,5,6 and 4,6,7. This winding
        // makes both triangles face up, in agreement with the normal given below.
        s += "  3;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + ";, 3;" +
             std::to_string(b) + "," + std::to_string(b + 2) + "," + std::to_string(b + 3) + (k + 1 == n ? ";;\n" : ";,\n");
    }
    // One upward normal serves the whole mesh: every corner of every face refers to index 0.
    s += "  MeshNormals { 1; 0.0;1.0;0.0;; " + std::to_string(2 * n) + ";";
    for (size_t k = 0; k < 2 * n; ++k) s += std::string(" 3;0,0,0;") + (k + 1 == 2 * n ? ";" : ",");
    s += " }\n  MeshTextureCoords { " + std::to_string(4 * n) + ";";
    for (size_t k = 0; k < n; ++k)
        s += std::string(" 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;") + (k + 1 == n ? ";" : ",");
    s += " }\n  MeshMaterialList { " + std::to_string(n) + "; " + std::to_string(2 * n) + ";";
    // Two faces in a row share a material: faces 0 and 1 get k / 2 = 0, faces 2 and 3 get 1.
    for (size_t k = 0; k < 2 * n; ++k) s += " " + std::to_string(k / 2) + (k + 1 == 2 * n ? ";;" : ",");
    s += "\n";
    // The materials carry no name, so an extension text can reach them only through their texture.
    // The 0.5 is the alpha from which the fading test starts.
    for (size_t k = 0; k < n; ++k)
        s += "   Material { 1.0;1.0;1.0;0.5;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"" + texture +
             "\"; } }\n";
    s += "  }\n }\n}\n";
    return s;
}

// Fixture with a fake device and three meshes in memory files. Maps in `maps` are owned through
// the one reference they are born with; a test that releases a map itself must not put it there,
// or TearDown would release it twice.
class FieldMapTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        auto png = imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFF808080u)));
        for (const char* name : {"\\game\\sea.png", "\\game\\lake.png", "\\game\\wall.png"})
            platform::fake::Files().WriteFile(name, png);
        platform::fake::Files().WriteFile("\\game\\Sea.x", FlatQuads({5, 5}, "sea.png"));
        // The text has the base name of its mesh and picks the material by its texture, marking it
        // as a mirror. Sea and Lake feed the water plane this way, while Wall below gets a fading
        // material.
        platform::fake::Files().WriteFile("\\game\\Sea.txt", "@texture sea.png @reflect\n");
        platform::fake::Files().WriteFile("\\game\\Lake.x", FlatQuads({1}, "lake.png"));
        platform::fake::Files().WriteFile("\\game\\Lake.txt", "@texture lake.png @reflect\n");
        platform::fake::Files().WriteFile("\\game\\Wall.x", FlatQuads({0}, "wall.png"));
        platform::fake::Files().WriteFile("\\game\\Wall.txt", "@texture wall.png @trans\n");
        dev = D3DApplication::Get()->device;
    }
    void TearDown() override {
        // Maps go first, then the remaining D3D objects, and the base class ends last, so
        // everything is released while the application still exists.
        for (CFieldMap* m : maps) m->Release();
        maps.clear();
        D3DObject_ReleaseAll();
        FakeApplicationTest::TearDown();
    }
    // The map enters the list before Create, so TearDown releases it even when loading fails. The
    // check inside does not stop the test, so callers that need the model assert on fieldModel.
    CFieldMap* Map(const char* path) {
        auto* m = new CFieldMap;
        maps.push_back(m);
        EXPECT_TRUE(m->Create(path, "*", nullptr, false)) << Log();
        return m;
    }
    DWORD State(D3DRENDERSTATETYPE s) {
        // The start value is a marker: if the device does not answer, the comparison fails on it
        // instead of on a random or plausible zero.
        DWORD v = 0xDEADBEEF;
        dev->GetRenderState(s, &v);
        return v;
    }
    float FloatState(D3DRENDERSTATETYPE s) {
        // Direct3D keeps float states as raw bits in a DWORD. Copying the bytes gives the float
        // back; a numeric cast would turn the bit pattern of 30.0f into a huge number.
        DWORD bits = State(s);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Borrowed from the application and never released here.
    IDirect3DDevice9* dev = nullptr;
    std::vector<CFieldMap*> maps;
};

using fieldtest::ExpectVec;

// The first load of a mesh adds its features and water to the shared state. A second map on the
// same file, spelled in another case, shares the mesh object and must leave that state alone, or
// the water average would count the mesh twice.
TEST_F(FieldMapTest, FirstLoadSetsFeaturesAndWaterPlaneAndSecondLoadOfTheMeshChangesNothing) {
    CFieldMap* sea = Map("\\game\\Sea.x");
    ASSERT_NE(sea->fieldModel, nullptr);
    EXPECT_EQ(field::GetFieldMapCount(), 1);
    EXPECT_EQ(FieldState().features, 0x3B000000u | MF_REFLECT);
    // Two mirror materials at height 5, centres x 1 and 11.
    ExpectVec(FieldState().waterTop, 6, 5, 1);
    ExpectVec(FieldState().waterBottom, 6, 5, 1);
    ExpectVec(FieldState().waterNormal, 0, 1, 0);
    // The plane goes through (6, 5, 1) with normal (0, 1, 0), so b = 1 and d = -(1 x 5) = -5.
    EXPECT_NEAR(FieldState().waterPlane.b, 1.0f, 1e-6);
    EXPECT_NEAR(FieldState().waterPlane.d, -5.0f, 1e-5);

    // Cleared by hand, so that any bit written by the second load would show.
    FieldState().features = 0;
    CFieldMap* again = Map("\\game\\sea.X");
    ASSERT_NE(again->fieldModel, nullptr);
    EXPECT_EQ(again->fieldModel->mesh, sea->fieldModel->mesh);
    EXPECT_EQ(FieldState().features, 0u);
    ExpectVec(FieldState().waterTop, 6, 5, 1);
    // The search ignores case, and of the two maps that hold this mesh it returns the earlier one.
    EXPECT_EQ(field::FindFieldMapByMesh("\\GAME\\SEA.X"), sea);
    EXPECT_EQ(field::FindFieldMapByMesh("\\game\\Lake.x"), nullptr);
}

TEST_F(FieldMapTest, WaterOfTwoMeshesIsAveraged) {
    Map("\\game\\Sea.x");
    Map("\\game\\Lake.x");  // one mirror quad at height 1, centre (1, 1, 1)
    // Each mesh counts once, however many mirror quads it has. Sea averages to (6, 5, 1) and Lake
    // to (1, 1, 1), hence x = 7 / 2 = 3.5 and y = 6 / 2 = 3. An average over quads would give x =
    // 13 / 3.
    ExpectVec(FieldState().waterTop, 3.5f, 3, 1);
    ExpectVec(FieldState().waterBottom, 3.5f, 3, 1);
    ExpectVec(FieldState().waterNormal, 0, 1, 0);
    EXPECT_NEAR(FieldState().waterPlane.d, -3.0f, 1e-5);
}

// This test drives the reference counts itself, so its maps stay out of `maps`. Creating a map
// while none exists resets the shared state; later maps join the list behind it, and releasing the
// last one resets nothing.
TEST_F(FieldMapTest, ListAndSharedStateLiveFromTheFirstMapToTheLast) {
    auto* a = new CFieldMap;
    // Written after the first map exists, since its creation would have wiped these values.
    FieldState().features = 0x40;
    FieldState().fadeFocus = D3DXVECTOR3(1, 2, 3);
    auto* b = new CFieldMap;  // not the first: nothing reset
    EXPECT_EQ(FieldState().features, 0x40u);
    EXPECT_EQ(field::FirstFieldMap(), a);
    EXPECT_EQ(b->AddRef(), 2);
    EXPECT_EQ(b->Release(), 1);
    // The head of the list goes away while b lives, so b must move up to first place.
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(field::FirstFieldMap(), b);
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(field::GetFieldMapCount(), 0);
    EXPECT_EQ(FieldState().features, 0x40u);  // kept until the next first map
    auto* c = new CFieldMap;
    EXPECT_EQ(FieldState().features, 0u);
    // A reset puts the largest float into fadeFocus, which replaces the (1, 2, 3) set above.
    EXPECT_EQ(FieldState().fadeFocus.x, 3.4028235e38f);
    c->Release();
}

// Create reports the failure by its result and leaves the map object alive without a model, so the
// caller still has to release it. Load called directly answers with null for the same file.
TEST_F(FieldMapTest, MissingMeshMakesNoModel) {
    auto* m = new CFieldMap;
    maps.push_back(m);
    EXPECT_FALSE(m->Create("\\game\\None.x", "*", nullptr, false));
    EXPECT_EQ(m->fieldModel, nullptr);
    EXPECT_EQ(m->Load("\\game\\None.x", nullptr, 0, nullptr, false), nullptr);
}

TEST_F(FieldMapTest, EffectCodeReachesFieldMapsAndModelAnimation) {
    // The contract table is global to the process; the null install at the end keeps later tests
    // from calling through this one.
    contracts::install_field(&field::services());
    ::CFieldMap* out = nullptr;
    ASSERT_TRUE(contracts::field().CreateFieldMap("\\game\\Lake.x", &out));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->model(), nullptr);
    EXPECT_EQ(field::GetFieldMapCount(), 1);
    // The model clock is shared and other tests advance it too, so only the difference is
    // meaningful.
    double before = field::GetModelClock();
    contracts::field().UpdateModelAnimation(0.25, nullptr);
    EXPECT_NEAR(field::GetModelClock() - before, 0.25, 1e-12);
    EXPECT_FALSE(contracts::field().CreateFieldMap("\\game\\None.x", &out) && out == nullptr);
    EXPECT_EQ(field::GetFieldMapCount(), 1);  // the failed one is gone
    // The created map belongs to the caller and is not in `maps`. It is the only one in the list,
    // so the first map is the one to release.
    field::FirstFieldMap()->Release();
    contracts::install_field(nullptr);
}

// The scene framework's field container reaches the field's own settings and maps.
TEST_F(FieldMapTest, FieldContainerServicesAreTheFieldsOwn) {
    contracts::install_field(&field::services());
    contracts::Field& services = contracts::field();
    std::unique_ptr<ronsel::field::settings_t> settings = services.MakeSceneSettings();
    ASSERT_NE(settings->info(), nullptr);
    ronsel::field::view_t view;
    view.offset[1] = 2.0f;
    // The six camera values are x, y, z, yaw, pitch and distance in this order, as the checks on
    // 0.5, -0.25 and 40 show; the speeds use the same order.
    view.camera = {1, 2, 3, 0.5f, -0.25f, 40};
    view.fov = 0.75f;
    view.speed = {8, 8, 8, 4, 4, 1};
    settings->set_view(view);
    const SFieldMapInfo& info = *settings->info();
    EXPECT_EQ(info.cameraOffset[1], 2.0f);
    EXPECT_EQ(info.camera.yaw, 0.5f);
    EXPECT_EQ(info.camera.distance, 40.0f);
    EXPECT_EQ(info.cameraSpeed.yaw, 4.0f);
    EXPECT_EQ(info.fov, 0.75f);
    // The copy is taken before the reset, so a pitch of -0.25 read from it afterwards proves that
    // the two do not share a record. Assigning it back then restores the fov of 0.75.
    std::unique_ptr<ronsel::field::settings_t> copy = settings->clone();
    settings->reset();
    EXPECT_EQ(settings->view().camera[ronsel::field::kDistance], 80.0f);  // a new record's distance
    EXPECT_EQ(copy->view().camera[ronsel::field::kPitch], -0.25f);
    settings->assign(*copy);
    EXPECT_EQ(settings->view().fov, 0.75f);

    ::CFieldMap* map = services.MakeFieldMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(services.LoadFieldMap(map, resource_path_t::program_built("\\game\\Lake.x"), "*", *settings));
    EXPECT_EQ(field::GetFieldMapCount(), 1);
    EXPECT_FALSE(services.FieldMapHasAnimations(map));
    const double before = field::GetModelClock();
    services.AdvanceFieldMapAnimation(0.5, map);
    EXPECT_NEAR(field::GetModelClock() - before, 0.5, 1e-12);

    // The frame render calls the container's callback with its user value,
    // and puts back the callback in force before.
    static std::vector<std::pair<int, void*>> calls;
    // The vector is static because a lambda used as a plain function pointer cannot capture a
    // local. It therefore keeps its content when the test is repeated and has to be emptied first.
    calls.clear();
    // Only the addresses of these two matter: they tell which user value reached a callback.
    int marker = 0, other = 0;
    field::SetFieldRenderCallback([](int, uint32_t, void*) { return 1; }, &other);
    services.RenderFieldFrame(*settings, map,
                              [](int phase, int, void* user) { calls.emplace_back(phase, user); return 1; }, &marker);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(15, static_cast<void*>(&marker)));
    // The render installed its own callback and context for the frame; afterwards the outer
    // context must be in force again.
    EXPECT_EQ(FieldState().drawHookContext, &other);
    // `other` is a local of this test, so the shared state must not go on pointing at it.
    field::SetFieldRenderCallback(nullptr, nullptr);

    static_cast<CFieldMap*>(map)->Release();
    contracts::install_field(nullptr);
}

// The model list hands the first field map to material updates when no map is given.
void* g_seen_argument = nullptr;
// Prepare callback for the model test. It gives each material an update function that only records
// its argument, and returns 0 so that the load goes on. The update lambda captures nothing, which
// is why the value travels through a global.
int PrepareRecorder(field::CModel*, D3DFrame*, D3DMesh*, field::SModelMaterial* r, void*) {
    r->flags = MF_OPAQUE;
    r->update = [](field::CModel*, D3DFrame*, D3DMesh*, field::SModelMaterial*, void* argument, double) {
        g_seen_argument = argument;
    };
    return 0;
}

// Two maps exist, so the check tells the first map from merely some map. The model is loaded on
// its own and belongs to neither.
TEST_F(FieldMapTest, ModelAnimationWithoutMapUsesTheFirstFieldMap) {
    auto* first = new CFieldMap;
    maps.push_back(first);
    maps.push_back(new CFieldMap);
    auto* model = new field::CModel;
    ASSERT_EQ(model->Load("\\game\\Wall.x", PrepareRecorder, nullptr, nullptr, false), D3D_OK);
    // Cleared after the load, so only the clock step below can fill it.
    g_seen_argument = nullptr;
    field::UpdateModelAnimation(0.1, nullptr);
    EXPECT_EQ(g_seen_argument, first);
    int other = 0;
    field::UpdateModelAnimation(0.1, &other);
    EXPECT_EQ(g_seen_argument, &other);
    model->Release();
}

// ---------------------------------------------------------------- scene settings

TEST_F(FieldMapTest, FogWithBaseDistanceShiftsAndClampsTheRange) {
    SFieldMapInfo info;
    info.fogEnable = 1;
    info.fogColor = 0xFF336699u;
    info.fogStart = 10;
    info.fogEnd = 50;
    // Both ends move by camera distance minus base distance, 80 - 100 = -20. The start becomes 10
    // - 20 = -10 and is limited to 0, the end becomes 50 - 20 = 30.
    info.fogBaseDistance = 100;
    info.camera.distance = 80;
    info.ApplyFog();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_LINEAR));
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFF336699u);
    EXPECT_EQ(State(D3DRS_RANGEFOGENABLE), 1u);
    EXPECT_EQ(FloatState(D3DRS_FOGSTART), 0.0f);
    EXPECT_EQ(FloatState(D3DRS_FOGEND), 30.0f);
    // A base distance of 0 turns the shift off, and the range goes in as it stands.
    info.fogBaseDistance = 0;
    info.ApplyFog();
    EXPECT_EQ(FloatState(D3DRS_FOGSTART), 10.0f);
    EXPECT_EQ(FloatState(D3DRS_FOGEND), 50.0f);
    info.fogEnable = 0;
    info.ApplyFog();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

TEST_F(FieldMapTest, FogFallsBackToTableFogWhenVertexFogIsRefused) {
    SFieldMapInfo info;
    info.fogEnable = 1;
    info.fogStart = 10;
    info.fogEnd = 50;
    // The enable and the vertex mode are refused.
    platform::fake::D3D9().FailNext("SetRenderState", D3DERR_INVALIDCALL, 2);
    // This relies on the enable and the vertex mode being the first two state calls of ApplyFog. A
    // state set before them would use up one of the refusals, and the fallback would no longer be
    // what is tested.
    info.ApplyFog();
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_LINEAR));
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_NONE));
    EXPECT_EQ(FloatState(D3DRS_FOGEND), 50.0f);
}

TEST_F(FieldMapTest, LightsAmbientAndSpecularWithBrightness) {
    SFieldMapInfo info;
    // With light 0 off no light is left, as the others are off in a new record, and lighting as a
    // whole is switched off.
    info.lightEnable[0] = 0;
    info.ApplyLights();
    EXPECT_EQ(State(D3DRS_LIGHTING), 0u);

    info.lightEnable[0] = 1;
    info.lightEnable[3] = 1;
    info.lights[3].Type = D3DLIGHT_POINT;
    info.lights[3].Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    info.lights[3].Ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    info.lights[3].Specular = {1, 1, 1, 1};
    // Brightness multiplies all four channels of diffuse and ambient, so the ambient alpha 0.4
    // becomes 0.8. Light colours are not limited to 1: diffuse blue reaches 2.0. The packed
    // ambient colour below has to saturate instead.
    info.brightness = 2.0f;
    info.ambient = 0xFF402010u;
    info.specularEnable = 1;
    info.ApplyLights();
    info.ApplyAmbient();
    info.ApplySpecular();
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    D3DLIGHT9 light{};
    ASSERT_EQ(dev->GetLight(3, &light), D3D_OK);
    EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(light.Diffuse.b, 2.0f);
    EXPECT_FLOAT_EQ(light.Ambient.a, 0.8f);
    EXPECT_FLOAT_EQ(light.Specular.r, 1.0f);  // specular untouched
    ASSERT_EQ(dev->GetLight(0, &light), D3D_OK);
    // Light 0 keeps the diffuse red of a new record, 0.7, doubled by the brightness.
    EXPECT_FLOAT_EQ(light.Diffuse.r, 1.4f);
    for (DWORD i = 0; i < 8; ++i) {
        // Starting from -1 makes an unanswered query read as switched on, which fails for the six
        // lights that must be off.
        BOOL on = -1;
        dev->GetLightEnable(i, &on);
        EXPECT_EQ(on != FALSE, i == 0 || i == 3) << i;
    }
    // 0x40 x 2 = 0x80, 0x20 x 2 = 0x40, 0x10 x 2 = 0x20, alpha saturates.
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFF804020u);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 1u);
    // Each channel is scaled, gets 0.5 added and loses its fraction: 255 x 0.5 + 0.5 = 128 = 0x80.
    EXPECT_EQ(::ScaleFieldColor(0x80FF0001u, 0.5f), 0x40800001u);  // 64.5 cut, 128, 0, 1.0 cut
}

TEST_F(FieldMapTest, ApplySetsViewFromTheCameraAndProjection) {
    SFieldMapInfo info;
    info.camera = {1, 2, 3, kPi / 2, 0, 10};
    // The offset raises only the point looked at: the target goes from y 2 to 3, while the eye
    // stays at 2.
    info.cameraOffset[1] = 1;
    info.fov = 0.5f;
    info.aspect = 2.0f;
    info.nearZ = 2;
    info.farZ = 500;
    info.Apply();
    D3DApplication* app = D3DApplication::Get();
    // (0, 0, -10) turned a quarter about y: (-10, 0, 0), then moved by the target.
    ExpectVec(app->eye, -9, 2, 3);
    ExpectVec(app->target, 1, 3, 3);
    EXPECT_FLOAT_EQ(app->fov, 0.5f);
    EXPECT_FLOAT_EQ(app->zfar, 500.0f);
    D3DXVECTOR3 eye;
    // With a pitch of 30 degrees and distance 10 the eye is at y = 10 sin 30 = 5 and z = -10 cos
    // 30, about -8.66.
    SFieldCamera{0, 0, 0, 0, 30 * kDeg, 10}.GetEye(&eye);
    ExpectVec(eye, 0, 5, -10 * std::cos(30 * kDeg));  // pitched up: the eye rises
}

// ---------------------------------------------------------------- camera limits and follow

TEST(FieldCameraClamp, YawAndComponentTable) {
    struct Case { float min, max, yaw, expected; };
    // A yaw is first moved by whole turns towards the range and limited only when no turn fits.
    // 400 - 360 = 40 lies within 30..60, but 200 and 200 - 360 = -160 both miss it, so 200 ends at
    // 60. A range of a full turn or more leaves every yaw as it is, and NaN ends at the minimum.
    const Case cases[] = {
        {0, 2 * kPi, 400 * kDeg, 400 * kDeg},              // a full turn: never changed
        {-10, 10, 1e9f, 1e9f},                             // more than a turn
        {30 * kDeg, 60 * kDeg, 400 * kDeg, 40 * kDeg},     // wrapped down
        {30 * kDeg, 60 * kDeg, -320 * kDeg, 40 * kDeg},    // wrapped up
        {30 * kDeg, 60 * kDeg, 200 * kDeg, 60 * kDeg},     // no turn lands inside: limited
        {30 * kDeg, 60 * kDeg, 45 * kDeg, 45 * kDeg},
        {350 * kDeg, 370 * kDeg, 5 * kDeg, 365 * kDeg},
        {30 * kDeg, 60 * kDeg, 1e9f, -1},                  // huge: one remainder, lands in range
        {30 * kDeg, 60 * kDeg, -1e12f, -1},
        {30 * kDeg, 60 * kDeg, std::numeric_limits<float>::infinity(), 60 * kDeg},
        {30 * kDeg, 60 * kDeg, -std::numeric_limits<float>::infinity(), 30 * kDeg},
        {30 * kDeg, 60 * kDeg, std::numeric_limits<float>::quiet_NaN(), 30 * kDeg},
    };
    for (const Case& c : cases) {
        SFieldMapInfo info;
        info.cameraMin.yaw = c.min;
        info.cameraMax.yaw = c.max;
        SFieldCamera cam = info.camera;
        cam.yaw = c.yaw;
        info.ClampCamera(&cam);
        // An expected value of -1 means anywhere in range. Near 1e9 neighbouring floats are 64
        // radians apart, so the exact angle after the remainder carries no meaning.
        if (c.expected == -1) {
            EXPECT_GE(cam.yaw, c.min) << c.yaw;
            EXPECT_LE(cam.yaw, c.max) << c.yaw;
        } else {
            EXPECT_NEAR(cam.yaw, c.expected, 1e-4) << c.yaw / kDeg;
        }
    }
    SFieldMapInfo info;
    info.cameraMin = {0, 0, 0, 0, 0.1f, 50};
    info.cameraMax = {10, -5, 10, 7, 0.5f, 100};  // y limits cross: the minimum wins
    SFieldCamera cam{-3, 7, 12, 1, 0.9f, 10};
    // The maximum is applied before the minimum. For y that gives min(7, -5) = -5 and then max(-5,
    // 0) = 0; the other order would end at -5.
    info.ClampCamera(&cam);
    EXPECT_EQ(cam.x, 0.0f);
    EXPECT_EQ(cam.y, 0.0f);
    EXPECT_EQ(cam.z, 10.0f);
    EXPECT_EQ(cam.pitch, 0.5f);
    EXPECT_EQ(cam.distance, 50.0f);
    D3DXVECTOR3 p(20, -1, 5);
    info.ClampTarget(&p);
    ExpectVec(p, 10, 0, 5);
}

// FollowCamera moves the camera towards the wanted one and returns true while it has not arrived.
// Components with a speed of 1 or less jump at once; the others cover a share of the gap that
// depends on the time passed.
TEST(FieldCameraFollow, EasingTable) {
    SFieldMapInfo info;
    SFieldCamera wanted{10, 20, 30, 1, 0.5f, 100};
    info.camera = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(info.FollowCamera(wanted, 1.0 / 60, 1.0 / 60));  // every speed 1: a snap
    EXPECT_EQ(info.camera.z, 30.0f);
    EXPECT_EQ(info.camera.distance, 100.0f);

    info.camera = {0, 0, 0, 0, 0, 0};
    // Mixed speeds in one record: x and z are eased, while the distance with 0.5 jumps just like y
    // with 1.
    info.cameraSpeed = {3, 1, 7, 1, 1, 0.5f};
    // Two frames of time: x moves (10 - 0) / (3 / 2 + 1) = 4, z 30 / (7 / 2 + 1).
    EXPECT_TRUE(info.FollowCamera(wanted, 2.0 / 60, 1.0 / 60));
    EXPECT_NEAR(info.camera.x, 4.0f, 1e-5);
    EXPECT_NEAR(info.camera.z, 30.0f / 4.5f, 1e-5);
    EXPECT_EQ(info.camera.y, 20.0f);
    EXPECT_EQ(info.camera.distance, 100.0f);
    float x = info.camera.x;
    EXPECT_TRUE(info.FollowCamera(wanted, 0, 1.0 / 60));  // no time: the eased ones stay
    EXPECT_EQ(info.camera.x, x);

    info.camera = wanted;
    info.camera.x = 10.005f;
    EXPECT_FALSE(info.FollowCamera(wanted, 1.0 / 60, 1.0 / 60));  // within 0.01: settled
    info.camera = {0, 0, 0, 0, 0, 0};
    // A frame length of 0 gives no number of frames to divide by, so even the eased x and z jump
    // to the wanted place.
    EXPECT_FALSE(info.FollowCamera(wanted, 1.0 / 60, 0));  // no frame length: a snap
    EXPECT_EQ(info.camera.x, 10.0f);
}

// ---------------------------------------------------------------- fading materials

TEST_F(FieldMapTest, FadingMaterialFadesWhileItHidesTheTargetAndComesBack) {
    CFieldMap* wall = Map("\\game\\Wall.x");
    ASSERT_NE(wall->fieldModel, nullptr);
    EXPECT_EQ(FieldState().features & MF_TRANS, DWORD(MF_TRANS));
    // The loader may hang the mesh on the root frame or on its first child, so both places are
    // tried.
    D3DMesh* c = static_cast<D3DMesh*>(wall->fieldModel->mesh->root->pMeshContainer);
    if (!c) c = static_cast<D3DMesh*>(wall->fieldModel->mesh->root->pFrameFirstChild->pMeshContainer);
    ASSERT_NE(c, nullptr);
    field::SModelMaterial& r = field::ModelMaterials(c)->records[0];
    auto* ext = dynamic_cast<SFieldMaterialExtend*>(r.extension.get());
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(r.update, &field::FieldFadeUpdate);
    EXPECT_EQ(ext->transKind, 2);
    EXPECT_FLOAT_EQ(ext->transAlpha, 0.5f);
    EXPECT_EQ(ext->transBoxMax[0], 2.0f);
    EXPECT_EQ(ext->baseBlend, kBlendCopy);

    auto look = [](D3DXVECTOR3 eye, D3DXVECTOR3 at) {
        // The view looks straight down the y axis. An up vector along y would be parallel to it
        // and give no valid view matrix, hence z.
        D3DXVECTOR3 up(0, 0, 1);
        D3D_SetViewLookAt(&eye, &at, &up);
    };
    auto alpha = [&] {
        ID3DXMesh* mesh = c->MeshData.pMesh;
        int at = D3D_FindDeclElement(mesh, D3DDECLUSAGE_COLOR, 0);
        EXPECT_GE(at, 0);
        BYTE* data = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&data));
        // A vertex colour is a little-endian ARGB DWORD, so alpha is its fourth byte, at offset +
        // 3. One vertex stands for the whole material.
        int a = data[size_t(r.vertices[0]) * mesh->GetNumBytesPerVertex() + at + 3];
        mesh->UnlockVertexBuffer();
        return a;
    };
    look({1, 10, 1}, {1, -1, 1});  // the wall (y = 0) lies between target and eye
    struct Step { bool hidden; float fade; int layer; int alpha; };
    // Every step of 0.1 moves the fade by 0.2, down to 0.4 while the wall hides the target and up
    // to 1 when it does not. The alpha written is 0.5 x fade x 255 with the fraction cut, so a
    // full fade value gives 127. Each row goes on from the state left by the row before, so their
    // order matters.
    const Step steps[] = {
        {true, 0.8f, kBlendAlpha, 102},  // 0.5 x 0.8 x 255 = 102
        {true, 0.6f, kBlendAlpha, 76},   // 76.5 cut
        {true, 0.4f, kBlendAlpha, 51},
        {true, 0.4f, kBlendAlpha, 51},   // the floor transMinAlpha
        {false, 0.6f, kBlendAlpha, 76},
        {false, 0.8f, kBlendAlpha, 102},
        {false, 1.0f, kBlendCopy, 127},  // back at exactly 1: its own layer
    };
    for (const Step& s : steps) {
        // Eye and target move to x = z = 5, outside the wall's box of 0..2, and the line between
        // them no longer meets it.
        if (!s.hidden) look({5, 10, 5}, {5, -1, 5});
        wall->fieldModel->Advance(0.1, 0xFFFFFFFFu, nullptr);
        EXPECT_NEAR(ext->transFade, s.fade, 1e-5);
        EXPECT_EQ(r.layer, s.layer);
        EXPECT_EQ(alpha(), s.alpha);
    }
    // A focus point below the wall hides it again, whatever the target.
    FieldState().fadeFocus = D3DXVECTOR3(1, -3, 1);
    // The line from the eye to this target stays at height 10 and misses the wall. Only the line
    // to the focus at (1, -3, 1) crosses y = 0 inside the box, so the drop from 1.0 to 0.8 comes
    // from the focus.
    look({1, 10, 1}, {7, 10, 7});
    wall->fieldModel->Advance(0.1, 0xFFFFFFFFu, nullptr);
    EXPECT_NEAR(ext->transFade, 0.8f, 1e-5);
}

}  // namespace
