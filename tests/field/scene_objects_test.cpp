// Scene objects: the object list (ids, the lookup cache, removal), the
// parameter list's growth and its guard, object creation and resource names,
// the camera object's eye and its link with the field camera, and the field
// object's pass callback that draws every object twice around an alpha
// reference of 96.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/field_map.h"
#include "field/scene_director.h"
#include "field/scene_objects.h"
#include "foundation/system/state_reset.h"
#include "field/model.h"
#include "media/d3d/d3d_application.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_application.h"

namespace {

using namespace tovash;

constexpr float kQuarterTurn = 0.78539816f;

void ExpectSpeeds(const D3DXVECTOR4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

class SceneObjectsTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        field::GlobalFieldMapInfo() = SFieldMapInfo();
    }
    // Model and field objects hold meshes of the device: they go before it.
    void TearDown() override {
        ClearSceneObjects();
        FakeApplicationTest::TearDown();
    }
};

TEST_F(SceneObjectsTest, LookupsFindTheFirstOfAnIdAndTheNextOnceItIsRemoved) {
    ObjectPtr first = CreateSceneObject(kObjectEvent, nullptr, false);
    ObjectPtr second = CreateSceneObject(kObjectEvent, nullptr, false);
    ASSERT_TRUE(first && second);
    first->id = second->id = 5;
    EXPECT_EQ(FindObject(5), first);
    EXPECT_EQ(FindObjectCached(5), first);
    first->SetFlag(kObjectRemove, true);
    EXPECT_EQ(SweepRemovedObjects(), 1);
    first.reset();  // the list held the last reference: the cache forgets it
    EXPECT_EQ(FindObjectCached(5), second);
    EXPECT_EQ(FindObjectCached(6), nullptr);
    EXPECT_EQ(SceneObjects().size(), 1u);
}

TEST_F(SceneObjectsTest, CreationByTypeAndAFailedLoadAddsNothing) {
    EXPECT_EQ(CreateSceneObject(4, "x", false), nullptr);
    EXPECT_EQ(CreateSceneObject(kObjectModel, "no_such_mesh", false), nullptr);
    EXPECT_EQ(CreateSceneObject(kObjectSprite, "no_such_sprite", false), nullptr);
    EXPECT_TRUE(SceneObjects().empty());
    ObjectPtr camera = CreateCameraObject();
    EXPECT_EQ(camera->kind, kObjectCamera);
    EXPECT_EQ(camera->flags, kObjectActive | kObjectVisible);
    auto field = std::make_shared<CEffFieldObj>();
    AddSceneObject(field);
    EXPECT_EQ(SceneObjects().size(), 2u);
    EXPECT_EQ(SceneObjects()[1]->kind, kObjectField);
}

TEST_F(SceneObjectsTest, ParametersGrowWithZerosAndRefuseIndicesOutsideTheLimit) {
    CEventObj o;
    o.params = {1, 2};
    EXPECT_EQ(o.GetParam(5), 0);
    EXPECT_TRUE(o.SetParam(5, 9));
    EXPECT_EQ(o.params, (std::vector<int32_t>{1, 2, 0, 0, 0, 9}));
    const int32_t refused[] = {-1, -2147483647 - 1, kMaxObjectParams, 2147483647};
    for (int32_t index : refused) {
        EXPECT_FALSE(o.SetParam(index, 3)) << index;
        EXPECT_EQ(o.GetParam(index), 0) << index;
    }
    EXPECT_EQ(o.params.size(), 6u);
    EXPECT_TRUE(o.SetParam(kMaxObjectParams - 1, 4));
    EXPECT_EQ(o.params.size(), size_t(kMaxObjectParams));
}

TEST_F(SceneObjectsTest, DirectionIdsAndExtent) {
    CEventObj o;
    o.SetDirId(10);  // 10 mod 8 = 2: east
    EXPECT_NEAR(o.GetYaw(), 2 * kQuarterTurn, 1e-6f);
    EXPECT_EQ(o.GetDirId(), 2);
    o.SetDirId(-1);
    EXPECT_EQ(o.GetDirId(), 7);
    o.shadowSize = 2, o.extent = 3, o.height = 1, o.overallScale = 2;
    D3DXVECTOR3 e;
    o.GetExtent(&e);
    EXPECT_EQ(e.x, 4);
    EXPECT_EQ(e.y, 7);
    EXPECT_EQ(e.z, 0);
}

TEST_F(SceneObjectsTest, ResourceNamesAreBareAndTheEnvironmentTextLiesBesideTheField) {
    EXPECT_TRUE(ResolveResourcePath(kSceneMeshKey, "/etc/passwd").empty());
    EXPECT_TRUE(ResolveResourcePath(kSceneMeshKey, "C:\\field\\cave01.x").empty());
    EXPECT_TRUE(ResolveResourcePath(kSceneMeshKey, "..\\cave01").empty());
    EXPECT_FALSE(ResolveResourcePath(kSceneMeshKey, "field\\cave01").empty());
    EXPECT_EQ(FieldEnvironmentPath("mesh\\field\\cave01.x"), "mesh\\field\\cave01_env.txt");
    EXPECT_EQ(FieldEnvironmentPath("mesh\\field.v2\\cave01"), "mesh\\field.v2\\cave01_env.txt");
    field::GlobalFieldMapInfo().camera.distance = 99;
    EXPECT_FALSE(LoadFieldEnvironment("/abs/cave01.x"));
    EXPECT_EQ(field::GlobalFieldMapInfo().camera.distance, SFieldMapInfo().camera.distance);
}

TEST_F(SceneObjectsTest, CameraEyeFromLookAtAngleAndDistance) {
    CCameraObj camera;
    camera.SetEyeVec(D3DXVECTOR3(0, 10, -10));
    EXPECT_NEAR(camera.GetZoom(), 14.142136f, 1e-5f);
    EXPECT_NEAR(camera.angles.x, kQuarterTurn, 1e-6f);
    EXPECT_NEAR(camera.angles.y, 0, 1e-6f);
    D3DXVECTOR3 eye = camera.GetPos();
    EXPECT_NEAR(eye.x, 0, 1e-5f);
    EXPECT_NEAR(eye.y, 10, 1e-5f);
    EXPECT_NEAR(eye.z, -10, 1e-5f);
    // From the side: the eye at +x looks toward -x, a yaw of -pi/2.
    camera.SetAt(1, 0, 0);
    camera.SetPos(5, 0, 0);
    EXPECT_NEAR(camera.angles.y, -2 * kQuarterTurn, 1e-6f);
    EXPECT_NEAR(camera.GetZoom(), 4, 1e-6f);
    // An eye at the look-at point keeps the angles (no number would come out).
    camera.SetPos(1, 0, 0);
    EXPECT_NEAR(camera.angles.y, -2 * kQuarterTurn, 1e-6f);
    EXPECT_FALSE(std::isnan(camera.angles.x));
    EXPECT_EQ(camera.GetZoom(), 0);
}

TEST_F(SceneObjectsTest, CameraLockIsParameterZero) {
    CCameraObj camera;
    EXPECT_EQ(camera.GetLock(), 0);
    camera.SetLock(-10);
    EXPECT_EQ(camera.params, (std::vector<int32_t>{-10}));
    EXPECT_EQ(camera.GetLock(), -10);
}

TEST_F(SceneObjectsTest, CameraMirrorsTheFieldCameraAndDrivesItWithoutTurningIt) {
    SFieldMapInfo& info = field::GlobalFieldMapInfo();
    info.camera.x = 1, info.camera.y = 2, info.camera.z = 3;
    info.camera.yaw = 0.7f, info.camera.pitch = 0.3f, info.camera.distance = 20;
    info.cameraSpeed.x = 10, info.cameraSpeed.y = 11, info.cameraSpeed.z = 12;
    info.cameraSpeed.yaw = 13, info.cameraSpeed.pitch = 14, info.cameraSpeed.distance = 15;
    CCameraObj camera;
    camera.SyncFromField();
    EXPECT_EQ(camera.GetAt(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(camera.angles, D3DXVECTOR3(0.3f, 0.7f, 0));
    EXPECT_EQ(camera.GetZoom(), 20);
    ExpectSpeeds(camera.GetSpeed(), 10, 13, 14, 15);
    camera.Update(1.0 / 60.0);
    EXPECT_FLOAT_EQ(info.camera.yaw, 0.7f);
    EXPECT_FLOAT_EQ(info.camera.pitch, 0.3f);
    EXPECT_FLOAT_EQ(info.camera.distance, 20);
    // The x speed now serves x, y and z.
    EXPECT_EQ(info.cameraSpeed.y, 10);
    EXPECT_EQ(info.cameraSpeed.z, 10);
    // Backup keeps the field camera; Restore brings it back into the object.
    camera.Backup();
    camera.SetAt(0, 0, 0);
    camera.SetZoom(1);
    camera.Restore();
    EXPECT_EQ(camera.GetAt(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(camera.GetZoom(), 20);
    ExpectSpeeds(camera.GetSpeed(), 10, 13, 14, 15);
}

TEST_F(SceneObjectsTest, ACameraTrackMovesTheFieldCameraToItsLookAtPlusOffset) {
    SFieldMapInfo& info = field::GlobalFieldMapInfo();
    auto camera = std::make_shared<CCameraObj>();
    camera->SetSpeed(0, 0, 0, 0);  // speeds at or below 1 follow at once
    camera->SetAtOffset(0, 2.6666667f, 0);
    SceneDirector& d = SceneDirector::Get();
    d.Begin(camera);
    SSceneKey at;
    at.kind = kKeyCenter;
    at.values[0] = 4, at.values[1] = 0, at.values[2] = 0;
    d.AddKey(at);
    d.End(10);
    camera->Update(0.5);
    EXPECT_FLOAT_EQ(info.camera.x, 4);
    EXPECT_FLOAT_EQ(info.camera.y, 2.6666667f);
}

TEST_F(SceneObjectsTest, SpriteDirectionModesReadAsTheUnitModes) {
    // The field camera looks north; the object's yaw gives the view angle.
    struct Case {
        int mode;
        float yaw;
        const char* name;
        bool mirror;
    } cases[] = {
        {8, 2 * kQuarterTurn, "walk2", true},   // as unit mode 6, seen from the left: mirrored
        {8, 6 * kQuarterTurn, "walk2", false},  // from the right
        {8, 4 * kQuarterTurn, "walk0", false},  // from the front
        {8, 0, "walk4", false},                 // from the back
        {-8, 2 * kQuarterTurn, "walk6", false}, // as unit mode 7
        {2, 2 * kQuarterTurn, "walk1", true},   // as unit mode 2
        {-2, 6 * kQuarterTurn, "walk7", false}, // as unit mode 3
        {5, 2 * kQuarterTurn, "walk0", false},  // no such mode: frame 0, no mirror
    };
    for (const Case& c : cases) {
        CSpriteObj o;
        o.motionPattern = "walk%d";
        o.directionMode = c.mode;
        o.angles.y = c.yaw;
        bool mirror = !c.mirror;
        size_t suffix = 0;
        EXPECT_EQ(o.ChooseMotion(&mirror, &suffix), c.name) << c.mode << " " << c.yaw;
        EXPECT_EQ(mirror, c.mirror) << c.mode << " " << c.yaw;
        EXPECT_EQ(suffix, 2u);
    }
}

// One triangle in the x-z plane, without materials.
constexpr char kTriangleMesh[] =
    "xof 0303txt 0032\nFrame Root {\n Mesh Tri {\n  3;\n  0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;0.0;1.0;;\n"
    "  1;\n  3;0,1,2;;\n }\n}\n";

TEST_F(SceneObjectsTest, AModelObjectPlacesItsModelScaledTurnedAboutItsCentreAndMoved) {
    MakeDevice();
    platform::fake::Files().WriteFile("\\game\\mesh\\tri.x", kTriangleMesh);
    ObjectPtr object = CreateSceneObject(kObjectModel, "tri", true);
    ASSERT_NE(object, nullptr) << Log();
    auto* model = static_cast<CModelObj*>(object.get());
    ASSERT_TRUE(model->model && model->model->fieldModel);
    field::CModel* m = model->model->fieldModel;
    EXPECT_TRUE(m->flags & field::CModel::kGlobalClock);
    EXPECT_FALSE(m->flags & field::CModel::kAnimated);  // the object advances it
    object->SetScale(2, 2, 2);
    object->SetCenter(1, 0, 0);
    object->SetAngle(0, 2 * kQuarterTurn, 0);
    object->SetPos(0, 3, 0);
    object->SetOffset(0, 0, 1);
    object->height = 1;
    object->Update(0.1);
    // (1, 0, 0) scaled to (2, 0, 0), a quarter yaw about (1, 0, 0) gives
    // (1, 0, -1), moved by (0, 3, 0) + (0, 0, 1) + (0, 1, 0): (1, 4, 0).
    D3DXVECTOR3 p(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, &m->world);
    EXPECT_NEAR(out.x, 1, 1e-5f);
    EXPECT_NEAR(out.y, 4, 1e-5f);
    EXPECT_NEAR(out.z, 0, 1e-5f);
    EXPECT_EQ(object->GetAnimeTime(nullptr), 0);  // no animation sets
    // A field object loads the same mesh as its field map and draws a frame.
    auto fieldObject = std::make_shared<CEffFieldObj>();
    ASSERT_TRUE(fieldObject->Load("tri"));
    EXPECT_EQ(fieldObject->maps.size(), 1u);
    AddSceneObject(fieldObject);
    // The field object's update is what advances the scene's models: at
    // time rate 0 they stand still.
    double clock = field::GetModelClock();
    fieldObject->SetTimeRate(0);
    fieldObject->Update(0.5);
    EXPECT_EQ(field::GetModelClock(), clock);
    fieldObject->SetTimeRate(2);
    fieldObject->Update(0.25);
    EXPECT_DOUBLE_EQ(field::GetModelClock(), clock + 0.5);
    fieldObject->DrawField(nullptr, nullptr);
    EXPECT_FALSE(fieldObject->Load("/tmp/tri"));
    EXPECT_TRUE(fieldObject->maps.empty());
}

// Frame Arm holds the triangle; set "Slide" moves it from x = 0 to x = 10
// over one second, set "Hold" keeps it at x = 2.
constexpr char kSlidingMesh[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    " Frame Arm { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    "  Mesh Tri { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;0.0;1.0;; 1; 3;0,1,2;; }\n }\n}\n"
    "AnimTicksPerSecond { 4800; }\n"
    "AnimationSet Slide { Animation { {Arm} AnimationKey { 2; 2; 0;3;0,0,0;;, 4800;3;10,0,0;;; } } }\n"
    "AnimationSet Hold { Animation { {Arm} AnimationKey { 2; 2; 0;3;2,0,0;;, 4800;3;2,0,0;;; } } }\n";

TEST_F(SceneObjectsTest, AModelObjectStartsAnAnimationAtTheTimeItIsGiven) {
    MakeDevice();
    platform::fake::Files().WriteFile("\\game\\mesh\\slide.x", kSlidingMesh);
    ObjectPtr object = CreateSceneObject(kObjectModel, "slide", false);
    ASSERT_NE(object, nullptr) << Log();
    D3DObject* mesh = static_cast<CModelObj*>(object.get())->model->fieldModel->mesh;
    ASSERT_EQ(mesh->set_count, 2);
    EXPECT_NEAR(object->GetAnimeTime("Slide"), 1.0, 1e-6);
    object->ClearAnime();
    object->SetAnime("Slide", false, 0.5);
    D3DXFRAME* arm = mesh->root->pFrameFirstChild;
    ASSERT_NE(arm, nullptr);
    EXPECT_NEAR(arm->TransformationMatrix._41, 5, 1e-3f);
    EXPECT_EQ(static_cast<CModelObj*>(object.get())->animeName, "Slide");
    // Played once, it does not start over (a loop would be back at 5 at 2.5 s).
    object->Update(2.0);
    EXPECT_GT(arm->TransformationMatrix._41, 9);
}

// Records each draw with the alpha test it saw.
struct DrawSeen {
    int pass;
    DWORD alphaTest, alphaFunc, alphaRef, zWrite;
};
class RecordingObject : public CEventObj {
public:
    void Draw(int pass, int layer) override {
        IDirect3DDevice9* dev = D3D_CurrentDevice();
        DrawSeen s{pass, 0, 0, 0, 0};
        dev->GetRenderState(D3DRS_ALPHATESTENABLE, &s.alphaTest);
        dev->GetRenderState(D3DRS_ALPHAFUNC, &s.alphaFunc);
        dev->GetRenderState(D3DRS_ALPHAREF, &s.alphaRef);
        dev->GetRenderState(D3DRS_ZWRITEENABLE, &s.zWrite);
        if (layer == 1) seen.push_back(s);
    }
    std::vector<DrawSeen> seen;
};

TEST_F(SceneObjectsTest, TheSceneObjectPassDrawsOpaqueThenTranslucentAroundAlphaReference96) {
    MakeDevice();
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    ASSERT_NE(dev, nullptr);
    auto recorder = std::make_shared<RecordingObject>();
    AddSceneObject(recorder);
    CFieldObj fieldObject;
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_ALPHAREF, 7);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    fieldObject.DrawPass(9, 0, nullptr);
    ASSERT_EQ(recorder->seen.size(), 2u);
    EXPECT_EQ(recorder->seen[0].pass, 0);
    EXPECT_EQ(recorder->seen[0].alphaTest, DWORD(TRUE));
    EXPECT_EQ(recorder->seen[0].alphaFunc, DWORD(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(recorder->seen[0].alphaRef, 96u);
    EXPECT_EQ(recorder->seen[0].zWrite, DWORD(TRUE));
    EXPECT_EQ(recorder->seen[1].pass, 1);
    EXPECT_EQ(recorder->seen[1].alphaFunc, DWORD(D3DCMP_LESS));
    EXPECT_EQ(recorder->seen[1].alphaRef, 96u);
    EXPECT_EQ(recorder->seen[1].zWrite, DWORD(FALSE));
    DWORD v = 0;
    dev->GetRenderState(D3DRS_ALPHAREF, &v);
    EXPECT_EQ(v, 7u);
    dev->GetRenderState(D3DRS_ALPHAFUNC, &v);
    EXPECT_EQ(v, DWORD(D3DCMP_ALWAYS));
    dev->GetRenderState(D3DRS_FOGENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    // Shadow-map passes draw nothing; pass 13 draws pass 2 and pass 14 pass 3.
    fieldObject.DrawPass(9, 0x10000000u, nullptr);
    EXPECT_EQ(recorder->seen.size(), 2u);
    fieldObject.DrawPass(13, 0, nullptr);
    fieldObject.DrawPass(14, 0, nullptr);
    ASSERT_EQ(recorder->seen.size(), 4u);
    EXPECT_EQ(recorder->seen[2].pass, 2);
    EXPECT_EQ(recorder->seen[3].pass, 3);
}

DWORD g_overlay_fog = 99;
int g_overlay_calls = 0;

TEST_F(SceneObjectsTest, TheEffectTestFieldDrawsItsOverlayInPass13WithFogOff) {
    MakeDevice();
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    g_overlay_calls = 0;
    SetEffectTestOverlay([] {
        ++g_overlay_calls;
        D3D_CurrentDevice()->GetRenderState(D3DRS_FOGENABLE, &g_overlay_fog);
    });
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    CEffFieldObj effectField;
    CFieldObj plainField;
    plainField.DrawPass(13, 0, nullptr);
    EXPECT_EQ(g_overlay_calls, 0);
    effectField.DrawPass(12, 0, nullptr);
    EXPECT_EQ(g_overlay_calls, 0);
    effectField.DrawPass(13, 0, nullptr);
    EXPECT_EQ(g_overlay_calls, 1);
    EXPECT_EQ(g_overlay_fog, DWORD(FALSE));
    DWORD fog = 0;
    dev->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, DWORD(TRUE));
}

}  // namespace
