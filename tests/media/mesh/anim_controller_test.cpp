// The animation controller and its sets without a device: callback keys in
// order across loop ends, playback rules, packed sets keeping their period
// and keys, cross-fades by KeyTrack events, priorities, cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9anim.h"

namespace {

using namespace win;

constexpr double kTicks = 4800;

// A set that moves output "F" from x = x0 at 0 to x = x1 at 1 s (linear),
// turning it from no rotation to `degrees` about Z.
ID3DXKeyframedAnimationSet* MakeSet(const char* name, D3DXPLAYBACK_TYPE playback, float x0, float x1,
                                    std::vector<D3DXKEY_CALLBACK> keys = {}, float degrees = 0) {
    ID3DXKeyframedAnimationSet* s = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, kTicks, playback, 1, UINT(keys.size()), keys.data(), &s), D3D_OK);
    D3DXKEY_VECTOR3 t[2] = {{0, D3DXVECTOR3(x0, 0, 0)}, {float(kTicks), D3DXVECTOR3(x1, 0, 0)}};
    D3DXKEY_QUATERNION r[2];
    r[0].Time = 0;
    r[1].Time = float(kTicks);
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&r[1].Value, &z, degrees * 3.14159265f / 180);
    EXPECT_EQ(s->RegisterAnimationSRTKeys("F", 0, 2, 2, nullptr, r, t, nullptr), D3D_OK);
    return s;
}

struct Recorder final : ID3DXAnimationCallbackHandler {
    std::vector<std::string> seen;
    HRESULT HandleCallback(UINT track, void* data) override {
        seen.push_back(std::to_string(track) + ":" + (data ? static_cast<const char*>(data) : "end"));
        return S_OK;
    }
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(D3DXCreateAnimationController(4, 4, 2, 8, &c), D3D_OK);
        ASSERT_EQ(c->RegisterAnimationOutput("F", &frame, nullptr, nullptr, nullptr), D3D_OK);
    }
    void TearDown() override {
        for (auto* s : sets) s->Release();
        c->Release();
    }
    ID3DXKeyframedAnimationSet* Add(ID3DXKeyframedAnimationSet* s) {
        sets.push_back(s);
        EXPECT_EQ(c->RegisterAnimationSet(s), D3D_OK);
        return s;
    }
    float X() const { return frame._41; }

    ID3DXAnimationController* c = nullptr;
    std::vector<ID3DXKeyframedAnimationSet*> sets;
    D3DXMATRIX frame;
};

char A[] = "A", B[] = "B", C[] = "C";

TEST_F(ControllerTest, CallbackKeysFireInOrderOnceEachAcrossTheLoopEnd) {
    // C and A at 3600 share their time: both fire, in the order given.
    Add(MakeSet("walk", D3DXPLAY_LOOP, 0, 4, {{3600, C}, {1200, A}, {2400, B}, {3600, A}}));
    c->SetTrackAnimationSet(0, sets[0]);
    c->SetTrackEnable(0, TRUE);
    Recorder r;
    struct Step {
        double dt;
        std::vector<std::string> fired;
    } steps[] = {
        {0.25, {"0:A"}},          // (0, 0.25]: a key met exactly fires in the step that reaches it
        {0.5, {"0:B", "0:C", "0:A"}},  // (0.25, 0.75]
        {0.5, {"0:A"}},           // (0.75, 1.25]: over the loop end
        {0.0, {}},                // no time, no key
        {2.0, {"0:B", "0:C", "0:A", "0:A", "0:B", "0:C", "0:A", "0:A"}},
    };
    for (const Step& s : steps) {
        r.seen.clear();
        c->AdvanceTime(s.dt, &r);
        EXPECT_EQ(r.seen, s.fired) << "after dt " << s.dt;
    }
    EXPECT_DOUBLE_EQ(c->GetTime(), 3.25);
    EXPECT_NEAR(X(), 1.0f, 1e-5);  // position 3.25 is a quarter into the loop
}

TEST_F(ControllerTest, PlaybackRulesMapPositionsAndKeys) {
    auto* loop = Add(MakeSet("l", D3DXPLAY_LOOP, 0, 1));
    auto* once = Add(MakeSet("o", D3DXPLAY_ONCE, 0, 1, {{1200, A}}));
    auto* ping = Add(MakeSet("p", D3DXPLAY_PINGPONG, 0, 1, {{1200, A}, {3600, B}}));
    EXPECT_DOUBLE_EQ(loop->GetPeriodicPosition(1.25), 0.25);
    EXPECT_DOUBLE_EQ(once->GetPeriodicPosition(1.25), 1.0);
    EXPECT_DOUBLE_EQ(once->GetPeriodicPosition(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(ping->GetPeriodicPosition(1.25), 0.75);
    EXPECT_DOUBLE_EQ(ping->GetPeriodicPosition(2.25), 0.25);
    // A play-once set meets its keys once; a ping-pong set meets them backwards on the way back.
    Recorder r;
    c->SetTrackAnimationSet(0, once);
    c->SetTrackEnable(0, TRUE);
    c->AdvanceTime(3.0, &r);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"0:A"}));
    EXPECT_NEAR(X(), 1.0f, 1e-6);  // held at its end
    r.seen.clear();
    c->SetTrackAnimationSet(0, ping);
    c->SetTrackPosition(0, 0);
    c->AdvanceTime(2.0, &r);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"0:A", "0:B", "0:B", "0:A"}));
    double at = 0;
    void* data = nullptr;
    ASSERT_EQ(ping->GetCallback(1.0, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, &at, &data), D3D_OK);
    EXPECT_DOUBLE_EQ(at, 1.25);  // B mirrored: 1 + (1 - 0.75)
    EXPECT_EQ(data, B);
}

TEST_F(ControllerTest, PackedSetsKeepPeriodKeysAndCallbackKeys) {
    auto* k = Add(MakeSet("run", D3DXPLAY_PINGPONG, 2, 6, {{100, A}}, 90));
    ID3DXBuffer* packed = nullptr;
    ASSERT_EQ(k->Compress(D3DXCOMPRESS_DEFAULT, 0, nullptr, &packed), D3D_OK);
    D3DXKEY_CALLBACK keys[2] = {{300, B}, {200, A}};
    ID3DXCompressedAnimationSet* s = nullptr;
    ASSERT_EQ(D3DXCreateCompressedAnimationSet("run", kTicks, D3DXPLAY_ONCE, packed, 2, keys, &s), D3D_OK);
    EXPECT_STREQ(s->GetName(), "run");
    EXPECT_DOUBLE_EQ(s->GetPeriod(), k->GetPeriod());
    EXPECT_EQ(s->GetPlaybackType(), D3DXPLAY_ONCE);
    EXPECT_DOUBLE_EQ(s->GetSourceTicksPerSecond(), kTicks);
    for (double p : {0.0, 0.3, 0.5, 1.0}) {
        D3DXVECTOR3 s1, t1, s2, t2;
        D3DXQUATERNION r1, r2;
        ASSERT_EQ(k->GetSRT(p, 0, &s1, &r1, &t1), D3D_OK);
        ASSERT_EQ(s->GetSRT(p, 0, &s2, &r2, &t2), D3D_OK);
        EXPECT_EQ(t1.x, t2.x);
        EXPECT_EQ(r1.z, r2.z);
        EXPECT_EQ(s2.x, 1.0f);  // no scale keys: unit scale
    }
    ASSERT_EQ(s->GetNumCallbackKeys(), 2u);
    D3DXKEY_CALLBACK back[2];
    s->GetCallbackKeys(back);
    EXPECT_EQ(back[0].pCallbackData, A);  // in time order
    EXPECT_EQ(back[1].Time, 300.0f);
    // Its packed data makes the same set again; other bytes are refused.
    ID3DXBuffer* again = nullptr;
    ASSERT_EQ(s->GetCompressedData(&again), D3D_OK);
    EXPECT_EQ(again->GetBufferSize(), packed->GetBufferSize());
    static_cast<char*>(again->GetBufferPointer())[5] = 0x7F;  // an animation count far past the data
    ID3DXCompressedAnimationSet* bad = reinterpret_cast<ID3DXCompressedAnimationSet*>(1);
    EXPECT_EQ(D3DXCreateCompressedAnimationSet("x", kTicks, D3DXPLAY_LOOP, again, 0, nullptr, &bad),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(bad, nullptr);
    again->Release();
    packed->Release();
    s->Release();
}

TEST_F(ControllerTest, KeyedWeightsCrossFadeAndTheOldTrackStops) {
    Add(MakeSet("a", D3DXPLAY_LOOP, 0, 0, {}, 0));
    Add(MakeSet("b", D3DXPLAY_LOOP, 10, 10, {}, 90));
    c->SetTrackAnimationSet(0, sets[0]);
    c->SetTrackAnimationSet(1, sets[1]);
    c->SetTrackEnable(0, TRUE);
    c->SetTrackEnable(1, TRUE);
    c->SetTrackWeight(1, 0);
    double now = c->GetTime();
    EXPECT_NE(c->KeyTrackWeight(0, 0, now, 1.0, D3DXTRANSITION_LINEAR), D3DXEVENTHANDLE_NONE);
    EXPECT_NE(c->KeyTrackWeight(1, 1, now, 1.0, D3DXTRANSITION_LINEAR), D3DXEVENTHANDLE_NONE);
    EXPECT_NE(c->KeyTrackEnable(0, FALSE, now + 1.0), D3DXEVENTHANDLE_NONE);
    c->AdvanceTime(0.25, nullptr);
    EXPECT_NEAR(X(), 2.5f, 1e-4);
    c->AdvanceTime(0.25, nullptr);  // half way: b stands at 45 degrees, the blend at half of that
    EXPECT_NEAR(X(), 5.0f, 1e-4);
    EXPECT_NEAR(frame._11, std::cos(3.14159265f / 8), 1e-4);
    c->AdvanceTime(0.5, nullptr);
    EXPECT_NEAR(X(), 10.0f, 1e-4);
    D3DXTRACK_DESC d;
    c->GetTrackDesc(0, &d);
    EXPECT_FALSE(d.Enable);
    EXPECT_EQ(d.Weight, 0.0f);
    // A full event table refuses more keys; unkeying frees it.
    for (int i = 0; i < 8; ++i) c->KeyTrackSpeed(1, 1, 100 + i, 0, D3DXTRANSITION_LINEAR);
    EXPECT_EQ(c->KeyTrackPosition(1, 0, 200), D3DXEVENTHANDLE_NONE);
    c->UnkeyAllTrackEvents(1);
    EXPECT_NE(c->KeyTrackPosition(1, 0, 200), D3DXEVENTHANDLE_NONE);
}

TEST_F(ControllerTest, HighPriorityTracksBlendOverLowOnes) {
    Add(MakeSet("a", D3DXPLAY_LOOP, 0, 0));
    Add(MakeSet("b", D3DXPLAY_LOOP, 8, 8));
    c->SetTrackAnimationSet(0, sets[0]);
    c->SetTrackAnimationSet(1, sets[1]);
    c->SetTrackEnable(0, TRUE);
    c->SetTrackEnable(1, TRUE);
    c->SetTrackPriority(1, D3DXPRIORITY_HIGH);
    struct Case {
        float blend, x;
    } cases[] = {{0, 0}, {0.25f, 2}, {1, 8}};
    for (const Case& k : cases) {
        c->SetPriorityBlend(k.blend);
        c->AdvanceTime(0, nullptr);
        EXPECT_NEAR(X(), k.x, 1e-5) << k.blend;
    }
    // With no track enabled the outputs keep what they hold.
    c->SetTrackEnable(0, FALSE);
    c->SetTrackEnable(1, FALSE);
    frame._41 = 42;
    c->AdvanceTime(0.5, nullptr);
    EXPECT_EQ(X(), 42.0f);
}

TEST_F(ControllerTest, ClonesShareSetsAndStateButNotOutputs) {
    Add(MakeSet("a", D3DXPLAY_LOOP, 0, 4, {{2400, A}}));
    c->SetTrackAnimationSet(0, sets[0]);
    c->SetTrackEnable(0, TRUE);
    c->AdvanceTime(0.25, nullptr);
    c->KeyTrackSpeed(0, 2, 5.0, 0, D3DXTRANSITION_LINEAR);
    ID3DXAnimationController* copy = nullptr;
    ASSERT_EQ(c->CloneAnimationController(4, 4, 2, 8, &copy), D3D_OK);
    EXPECT_EQ(copy->GetNumAnimationSets(), 1u);
    EXPECT_DOUBLE_EQ(copy->GetTime(), 0.25);
    D3DXTRACK_DESC d;
    copy->GetTrackDesc(0, &d);
    EXPECT_TRUE(d.Enable);
    EXPECT_DOUBLE_EQ(d.Position, 0.25);
    D3DXMATRIX other;
    ASSERT_EQ(copy->RegisterAnimationOutput("F", &other, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(copy->RegisterAnimationOutput("F", &other, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    Recorder r;
    float before = X();
    copy->AdvanceTime(0.25, &r);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"0:A"}));
    EXPECT_NEAR(other._41, 2.0f, 1e-5);
    EXPECT_EQ(X(), before);  // the original's outputs are not the clone's
    copy->Release();
}

}  // namespace
