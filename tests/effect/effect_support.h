// A test effect that records what the table does with it, a fixture that
// leaves the global effect table empty and its masks at their start values,
// and one that does so on the fake device.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "effect/effect_table.h"
#include "effect/effect_view.h"
#include "media/d3d/image_cache.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "shell/game_settings.h"
#include "tests/support/fake_application.h"

namespace effecttest {

struct Journal {
    std::vector<std::string> events;  // "update <name> <dt>", "draw <name>", "delete <name>"
};

class ProbeEffect : public CEffect {
public:
    ProbeEffect(Journal* journal, std::string name, int32_t kind, double start = 0, int32_t mode = kRegisterByKind,
                int32_t group = 1, int32_t mask = 1)
        : CEffect(kind, group, mask, start, mode), journal_(journal), name_(std::move(name)) {}
    ~ProbeEffect() override { journal_->events.push_back("delete " + name_); }

    bool Update(double dt) override {
        dts.push_back(dt);
        times.push_back(time);
        journal_->events.push_back("update " + name_);
        if (on_update) on_update();
        return updates_left < 0 || --updates_left > 0;
    }
    bool Draw() override {
        journal_->events.push_back("draw " + name_);
        return true;
    }

    std::vector<double> dts, times;
    int updates_left = -1;               // -1: never finishes; n: finishes on the n-th update
    std::function<void()> on_update;

private:
    Journal* journal_;
    std::string name_;
};

class EffectTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        DeleteAllEffects();
        SetEffectPauseMask(0xFFFFFFFFu);
    }
    Journal journal;
};

// The fake device with the application made, the effect table emptied and
// the image cache cleared afterwards.
class EffectDeviceTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::reset_game_settings();
        presentation_parameters().BackBufferFormat = D3DFMT_X8R8G8B8;
        MakeDevice();
        device = D3DApplication::Get()->device;
    }
    void TearDown() override {
        DeleteAllEffects();
        EffectView().EndFrame();
        SetEffectPauseMask(0xFFFFFFFFu);
        ImageCache::Instance().Clear();
        FakeApplicationTest::TearDown();
    }
    DWORD State(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    DWORD Stage0(D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0;
        device->GetTextureStageState(0, s, &v);
        return v;
    }
    int Calls(const std::string& name, const std::string& args = "") {
        int n = 0;
        for (auto& c : platform::fake::D3D9().calls()) n += c.name == name && (args.empty() || c.args == args);
        return n;
    }
    std::string SurfaceKey(IDirect3DSurface9* s) {
        char text[64];
        std::snprintf(text, sizeof text, "Surface::GetDC(%p)", static_cast<void*>(s));
        return text;
    }
    IDirect3DDevice9* device = nullptr;
};

}  // namespace effecttest
