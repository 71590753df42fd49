// Animated and skinned models: a strip on two bones bent by its animation set,
// fixed 1/30 s steps, cue keys in order at frame times that straddle them, the
// end hold of a play-once set, cross-fades, names, duplicates and cue sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "media/mesh/d3d_object.h"
#include "media/mesh/mesh_workers.h"
#include "media/sound/direct_sound.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "tests/media/mesh/mesh_model_fixture.h"

namespace {

// Frame Bone0 (at the origin) with child Bone1 (at x = 1) and a strip of six
// vertices along x (0, 1, 2 at y = 0 and y = 1) skinned to them: x = 0 on
// Bone0, x = 1 half and half, x = 2 on Bone1. Set "Bend" turns Bone1 from 0
// to 90 degrees about Z over one second (4800 ticks); set "Rest" holds it.
// `extra` goes at the top level.
std::string StripText(const std::string& extra = "") {
    return "xof 0303txt 0032\n"
           "Frame Bone0 {\n"
           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           " Frame Bone1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; } }\n"
           " Mesh Strip {\n"
           "  6; 0;0;0;, 0;1;0;, 1;0;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
           "  4; 3;0,1,2;, 3;2,1,3;, 3;2,3,4;, 3;4,3,5;;\n"
           "  MeshMaterialList { 1; 4; 0,0,0,0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } }\n"
           "  XSkinMeshHeader { 2; 2; 2; }\n"
           "  SkinWeights { \"Bone0\"; 4; 0,1,2,3; 1.0,1.0,0.5,0.5; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           "  SkinWeights { \"Bone1\"; 4; 2,3,4,5; 0.5,0.5,1.0,1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }\n"
           " }\n"
           "}\n"
           "AnimTicksPerSecond { 4800; }\n"
           "AnimationSet Rest {\n"
           " Animation { {Bone1} AnimationKey { 2; 2; 0;3;1,0,0;;, 4800;3;1,0,0;;; } }\n"
           "}\n"
           "AnimationSet Bend {\n"
           " Animation { {Bone1}\n"
           "  AnimationKey { 0; 2; 0;4;1,0,0,0;;, 4800;4;0.70710678,0,0,0.70710678;;; }\n"
           "  AnimationKey { 2; 2; 0;3;1,0,0;;, 4800;3;1,0,0;;; }\n"
           " }\n"
           "}\n" +
           extra;
}

// A mono 16-bit WAVE file of a few samples.
std::string TinyWave() {
    std::string pcm(64, '\0');
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + uint32_t(pcm.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(uint32_t(pcm.size())) + pcm;
}

struct Fired {
    std::string set;
    int kind = -2;  // -1 = end key, -3 = data 1
    int value = 0;
    double time = 0;
};

class MeshAnimationTest : public meshtest::MeshModelTest {
protected:
    void TearDown() override {
        ShutdownMeshWorkers();
        DirectSound::Destroy();
        MeshModelTest::TearDown();
    }
    static void Record(D3DObject* m, const char* set, const void* data, void* user) {
        Fired f;
        f.set = set;
        f.time = m->controller->GetTime();
        if (!data) {
            f.kind = -1;
        } else if (data == reinterpret_cast<const void*>(1)) {
            f.kind = -3;
        } else {
            f.kind = static_cast<const D3DAnimationCue*>(data)->kind;
            f.value = static_cast<const D3DAnimationCue*>(data)->value;
        }
        static_cast<std::vector<Fired>*>(user)->push_back(f);
    }
    D3DObject* Strip(const std::string& extra = "") {
        D3DObject* m = Load("strip.x", StripText(extra));
        if (m) {
            m->event_callback = &Record;
            m->event_user = &fired;
        }
        return m;
    }
    static D3DMesh* Skinned(D3DObject* m) { return static_cast<D3DMesh*>(m->root->pMeshContainer); }
    static std::vector<D3DXVECTOR3> Drawn(D3DMesh* c) {
        ID3DXMesh* mesh = c->MeshData.pMesh;
        std::vector<D3DXVECTOR3> out(mesh->GetNumVertices());
        uint8_t* v = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), D3D_OK);
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], v + i * mesh->GetNumBytesPerVertex(), 12);
        mesh->UnlockVertexBuffer();
        return out;
    }
    std::vector<Fired> fired;
};

void ExpectNear(const D3DXVECTOR3& a, float x, float y, const char* what) {
    EXPECT_NEAR(a.x, x, 1e-4) << what;
    EXPECT_NEAR(a.y, y, 1e-4) << what;
}

TEST_F(MeshAnimationTest, TwoBoneStripBendsInlineAndOnTheWorkers) {
    D3DObject* m = Strip();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->controller, nullptr);
    EXPECT_TRUE(m->flags & D3DObject::kSetsConverted);
    EXPECT_EQ(m->set_count, 2);
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    m->Update(0.5);  // Bone1 turned by 45 degrees
    D3DMesh* c = Skinned(m);
    ASSERT_EQ(m->Render(-1), D3D_OK);  // skins inline
    const float h = std::sqrt(0.5f);
    auto check = [&](const char* how) {
        std::vector<D3DXVECTOR3> v = Drawn(c);
        ExpectNear(v[0], 0, 0, how);                      // on Bone0 only
        ExpectNear(v[2], 1, 0, how);                      // the joint does not move
        ExpectNear(v[4], 1 + h, h, how);                  // (1, 0) from the joint, turned
        ExpectNear(v[5], 1 + h - h, h + h, how);          // (1, 1) from the joint, turned
        ExpectNear(v[3], (1 + (1 - h)) / 2, (1 + h) / 2, how);  // half (1, 1), half (0, 1) turned plus the joint
    };
    check("inline");
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    m->Update(0.5);
    BeginParallelMeshUpdate();
    EXPECT_EQ(m->QueueUpdate(c), 0);
    EXPECT_EQ(EndParallelMeshUpdate(), 0);
    check("workers");
    m->Release();
}

TEST_F(MeshAnimationTest, SkinUsesTheFourHeaviestBonesAndKeepsTheTotalWeight) {
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(2, D3DFVF_XYZ, 5, &skin), D3D_OK);
    // Vertex 0: five bones, the lightest (bone 4, 0.04) is dropped and the
    // rest scaled back to the total 1.0. Vertex 1: no bone at all (copied).
    for (DWORD b = 0; b < 5; ++b) {
        DWORD v = 0;
        float w = b == 4 ? 0.04f : 0.24f;
        ASSERT_EQ(skin->SetBoneInfluence(b, 1, &v, &w), D3D_OK);
    }
    D3DXMATRIX bones[5];
    for (DWORD b = 0; b < 5; ++b) D3DXMatrixTranslation(&bones[b], float(b), 0, 0);
    float src[6] = {0, 0, 0, 7, 8, 9}, dst[6] = {};
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, src, dst), D3D_OK);
    EXPECT_NEAR(dst[0], (0 + 1 + 2 + 3) / 4.0f, 1e-5);
    EXPECT_EQ(dst[3], 7.0f);
    EXPECT_EQ(dst[5], 9.0f);
    DWORD bad = 2;
    float w = 1;
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, &bad, &w), D3DERR_INVALIDCALL);
    skin->Release();
}

TEST_F(MeshAnimationTest, StepsOfAThirtiethFireKeysInTheStepThatCrossesThem) {
    // Cues of kind 3 (for the event callback) at 200, 240 and 280 ticks
    // (0.0417, 0.05, 0.0583 s), and the set plays once (playback 1).
    D3DObject* m = Strip("AnimationCues { \"Bend\"; 1; 3; 280,3,3, 200,3,1, 240,3,2;; }\n");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->SetAnimation("bend", 0), D3D_OK);
    m->Update(0.1);
    // Three steps of 1/30 s, then a rest of (nearly) nothing: all three keys
    // lie in the second step, in time order.
    ASSERT_EQ(fired.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fired[i].value, i + 1);
        EXPECT_EQ(fired[i].set, "Bend");
        EXPECT_NEAR(fired[i].time, 2.0 / 30, 1e-9);
    }
    EXPECT_NEAR(m->controller->GetTime(), 0.1, 1e-12);
    EXPECT_NEAR(m->elapsed, 0.1, 1e-12);

    // Frames of 0.05 s straddle the keys: each fires once, in order, in the
    // 1/30 s step that crosses it.
    fired.clear();
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    double start = m->controller->GetTime();
    for (int frame = 0; frame < 3; ++frame) m->Update(0.05);
    ASSERT_EQ(fired.size(), 3u);
    // Frame 1: a step to 1/30 s, then its rest to 0.05 meets the first two;
    // frame 2: its step to 0.0833 meets the third.
    const double expected[3] = {0.05, 0.05, 0.05 + 1.0 / 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fired[i].value, i + 1);
        EXPECT_NEAR(fired[i].time - start, expected[i], 1e-9) << i;
    }
    m->Release();
}

TEST_F(MeshAnimationTest, PlayOnceSetsHoldTheirEndAndCrossFadesStartFromIt) {
    // Played once; its only cue lies past the end and never fires.
    D3DObject* m = Strip("AnimationCues { \"Bend\"; 1; 1; 9000,3,9;; }\n");
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->GetAnimationPeriod("BEND"), 1.0);
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    for (int i = 0; i < 40; ++i) m->Update(1.0 / 30);
    // The end key at 1 - 1/30 s went to the callback and stopped the set.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].kind, -1);
    EXPECT_NEAR(fired[0].time, 29.0 / 30, 1e-9);
    UINT track = UINT(m->current_track);
    D3DXTRACK_DESC d;
    m->controller->GetTrackDesc(track, &d);
    EXPECT_FALSE(d.Enable);
    EXPECT_EQ(m->armed[track], 0);
    D3DXMATRIX held = m->root->pFrameFirstChild->TransformationMatrix;
    EXPECT_LT(held._11, 0.15f);  // turned (nearly) all the way
    m->Update(0.5);
    EXPECT_EQ(m->root->pFrameFirstChild->TransformationMatrix, held);
    // Cross-fading to Rest starts from the end pose of Bend (not from its first pose).
    ASSERT_EQ(m->SetAnimation("rest", 10.0), D3D_OK);  // longer than Rest's period: the period is used
    m->Update(1.0 / 30);
    const D3DXMATRIX& f = m->root->pFrameFirstChild->TransformationMatrix;
    EXPECT_LT(f._11, 0.2f);
    for (int i = 0; i < 30; ++i) m->Update(1.0 / 30);
    EXPECT_NEAR(f._11, 1.0f, 1e-4);  // Rest alone after its one-second fade
    m->controller->GetTrackDesc(track, &d);
    EXPECT_FALSE(d.Enable);
    m->Release();
}

// A looping set that has run past its period fades out from its last pose,
// not from where its loop stands.
TEST_F(MeshAnimationTest, ALoopPastItsPeriodCrossFadesFromItsLastPose) {
    D3DObject* m = Strip("");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    for (int i = 0; i < 45; ++i) m->Update(1.0 / 30);
    UINT track = UINT(m->current_track);
    D3DXTRACK_DESC d;
    m->controller->GetTrackDesc(track, &d);
    ASSERT_TRUE(d.Enable);
    ASSERT_GT(d.Position, 1.0);
    ASSERT_EQ(m->SetAnimation("rest", 0.5), D3D_OK);
    m->controller->GetTrackDesc(track, &d);
    EXPECT_EQ(d.Position, std::nextafter(1.0, 0.0));
    m->Release();
}

TEST_F(MeshAnimationTest, TheEndHoldsByTheCueRecordOrElseByThePlayRuleOfTheFlags) {
    struct Case {
        std::string cues;
        uint32_t rule;
        bool holds;
    } cases[] = {
        {"", 0, false},
        {"", 1, true},
        {"AnimationCues { \"Bend\"; 0; 1; 9000,3,9;; }\n", 1, false},  // the record says loop
        {"AnimationCues { \"Rest\"; 1; 1; 9000,3,9;; }\n", 0, false},  // a record, but not for this set
    };
    for (const Case& c : cases) {
        D3DObject* m = Strip(c.cues);
        ASSERT_NE(m, nullptr);
        m->flags |= c.rule << D3DObject::kPlayRuleShift;
        fired.clear();
        ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
        m->Update(1.0);
        D3DXTRACK_DESC d;
        m->controller->GetTrackDesc(UINT(m->current_track), &d);
        EXPECT_EQ(!d.Enable, c.holds) << c.cues << c.rule;
        ASSERT_EQ(fired.size(), 1u);  // the end key reaches the callback either way
        EXPECT_EQ(fired[0].kind, -1);
        m->Release();
    }
}

TEST_F(MeshAnimationTest, NamesIgnoreCaseAndUnknownNamesAreLogged) {
    D3DObject* m = Strip();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->name_map.size(), 2u);
    int bend = m->name_map.at("bend");
    ASSERT_EQ(m->SetAnimation("Walk", 0), E_FAIL);
    EXPECT_TRUE(Logged("D3DObject::SetAnimation: E_FAIL \"strip.x:Walk\"")) << Log();
    ASSERT_EQ(m->SetAnimation("BEND", 0), D3D_OK);
    EXPECT_EQ(m->current_set, bend);
    ASSERT_EQ(m->SetAnimation("bend", 0), D3D_OK);
    EXPECT_EQ(m->current_set, bend);
    EXPECT_EQ(m->SetAnimation(7, 0), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Logged("D3DObject::SetAnimation: D3DERR_INVALIDCALL \"strip.x:7\"")) << Log();
    EXPECT_DOUBLE_EQ(m->GetAnimationPeriod(-1), 1.0);
    EXPECT_DOUBLE_EQ(m->GetAnimationPeriod(9), -1.0);
    m->Release();
}

TEST_F(MeshAnimationTest, DuplicatesPlayNothingUntilToldAndThenOnTheirOwn) {
    D3DObject* m = Strip();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    m->Update(0.25);
    D3DObject* copy = m->Duplicate(false);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->controller, nullptr);
    EXPECT_NE(copy->controller, m->controller);
    EXPECT_EQ(copy->name_map, m->name_map);
    D3DXMATRIX before = copy->root->pFrameFirstChild->TransformationMatrix;
    copy->Update(0.25);
    EXPECT_EQ(copy->root->pFrameFirstChild->TransformationMatrix, before);
    ASSERT_EQ(copy->SetAnimation("Rest", 0), D3D_OK);
    copy->Update(0.25);
    EXPECT_NEAR(copy->root->pFrameFirstChild->TransformationMatrix._11, 1.0f, 1e-5);
    m->Update(0.25);
    EXPECT_NEAR(m->root->pFrameFirstChild->TransformationMatrix._11, std::cos(3.14159265f / 4), 1e-4);
    copy->Release();
    m->Release();
}

TEST_F(MeshAnimationTest, SoundCuesPlayTheirNumberedSoundOfTheSoundFolder) {
    static char window;
    ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&window), nullptr), S_OK);
    platform::fake::Files().WriteFile(make_path(15, "se007"), TinyWave());
    // A sound cue at 0.25 s of number 7, one of number 8 (no such file: silent),
    // one of kind 2, and a key whose data is 1 is never a cue.
    D3DObject* m = Strip("AnimationCues { \"Bend\"; 0; 3; 1200,0,7, 1440,0,8, 1680,2,5;; }\n");
    ASSERT_NE(m, nullptr);
    const D3DCueRecord& r = *m->cues->at("Bend");
    ASSERT_EQ(r.sounds.size(), 3u);
    ASSERT_NE(r.sounds[0], nullptr);
    EXPECT_EQ(r.sounds[1], nullptr);
    EXPECT_EQ(r.sounds[2], nullptr);
    int se007 = platform::fake::DSound().buffer_count();
    EXPECT_EQ(platform::fake::DSound().buffer(se007).plays, 0);
    ASSERT_EQ(m->SetAnimation("Bend", 0), D3D_OK);
    m->Update(0.4);
    EXPECT_EQ(platform::fake::DSound().buffer(se007).plays, 1);
    // The silent cue and the other kind reach the callback; the played one does not.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].value, 8);
    EXPECT_EQ(fired[1].kind, 2);
    m->OnAnimationEvent(UINT(m->current_track), reinterpret_cast<void*>(1));
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].kind, -3);
    m->Release();
}

}  // namespace
