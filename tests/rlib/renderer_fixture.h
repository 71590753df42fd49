// 3-D renderer tests: the fake device with a 1024 x 576 viewport, a camera at
// (0, 0, -10) looking at the origin with a 90-degree vertical field of view
// (near 1, far 100), a mode whose drawing container is a renderer, and the
// effect table replaced by a recorder.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "rlib/core.h"
#include "rlib/renderer.h"
#include "rlib/renderer_effects.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace renderertest {

inline std::vector<std::string>* g_events = nullptr;

inline void Event(const std::string& e) {
    if (g_events) g_events->push_back(e);
}

// A mode whose drawing container is made by `Make` with the core.
template <class Container>
class mode_t : public ronsel::core::core_t {
public:
    template <class... Args>
    mode_t(const std::shared_ptr<mode_t>& self, Args&&... args)
        : core_t(self, nullptr, "Battle", &input, &container), container(*this, std::forward<Args>(args)...) {}
    ronsel::inputter::container_t input;
    Container container;
};

// A 2-D node that notes its draws.
class mark_t : public ronsel::drawer::node_t {
public:
    mark_t(int32_t priority, std::string name) : ronsel::drawer::node_t(priority), name_(std::move(name)) {}
    void draw(ronsel::drawer::draw_context_t&) override { Event(name_); }

private:
    std::string name_;
};

class RendererTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        foundation::reset_state("shell.shell_state");
        shell::reset_game_settings();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
        MakeDevice();
        ronsel::renderer::detail::reset_globals();
        g_events = &events;
        ronsel::renderer::install_effect_services(&effects_);
        SetCamera({0, 0, -10}, {0, 0, 0});
    }
    void TearDown() override {
        ronsel::renderer::install_effect_services(nullptr);
        ronsel::renderer::detail::reset_globals();
        g_events = nullptr;
        foundation::reset_state("shell.shell_state");
        FakeApplicationTest::TearDown();
    }

    static void SetCamera(const win::D3DXVECTOR3& eye, const win::D3DXVECTOR3& at, float znear = 1.0f,
                          float zfar = 100.0f) {
        const win::D3DXVECTOR3 up{0, 1, 0};
        D3D_SetViewLookAt(&eye, &at, &up);
        D3D_SetPerspective(1.5707964f, 1024.0f / 576.0f, znear, zfar);
        win::D3DVIEWPORT9 vp{0, 0, 1024, 576, 0.0f, 1.0f};
        D3D_SetViewport(&vp);
        win::D3DXMATRIX identity;
        win::D3DXMatrixIdentity(&identity);
        D3D_SetTransform(win::D3DTS_WORLD, &identity);
    }
    static std::vector<platform::fake::D3DCall> Calls(const std::string& name) {
        std::vector<platform::fake::D3DCall> out;
        for (auto& c : platform::fake::D3D9().calls())
            if (c.name == name) out.push_back(c);
        return out;
    }

    std::vector<std::string> events;
    static inline uint32_t g_pause_mask = 5;

    // The effect table's calls, recorded; the pause mask is the test's.
    struct recorded_effects_t : ronsel::renderer::effect_services_t {
        uint32_t get_pause_mask() override { return g_pause_mask; }
        uint32_t set_pause_mask(uint32_t m) override {
            uint32_t old = g_pause_mask;
            g_pause_mask = m;
            return old;
        }
        void update_all(double dt) override {
            Event("update " + std::to_string(dt) + " mask " + std::to_string(g_pause_mask));
        }
        void begin_frame() override { Event("begin"); }
        void end_frame() override { Event("end"); }
        void draw_kind(int32_t kind, uint32_t) override {
            Event("fx" + std::to_string(kind));
            if (warm_up_) ++warm_draws;
        }
        bool warming() const { return warm_up_; }
        int warm_draws = 0;  // kinds drawn with warm-ups on
        void delete_all() override { Event("delete all"); }
    } effects_;
};

}  // namespace renderertest
