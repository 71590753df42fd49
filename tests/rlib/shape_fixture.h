// Shape drawer tests: the fake device with a 1024 x 576 virtual screen at
// window scale 1, a root draw context at the origin, and the user-pointer
// draws the device recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/fake/fake_d3d9.h"
#include "rlib/families.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"

namespace shapetest {

class ShapeTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::detail::ResetShellState();
        shell::reset_game_settings();
        shell::shell_state().view_rect = win::RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
        MakeDevice();
    }
    void TearDown() override {
        shell::detail::ResetShellState();
        FakeApplicationTest::TearDown();
    }

    // A context whose resolved record is `record` (no parent).
    static ronsel::drawer::draw_context_t Context(const ronsel::drawer::attributes_t& record = {}) {
        ronsel::drawer::draw_context_t c;
        c.frame = std::make_unique<ronsel::drawer::attribute_frame_t>();
        c.frame->own_copy = record;
        c.frame->effective = &c.frame->own_copy;
        return c;
    }

    // The recorded calls of one name.
    static std::vector<platform::fake::D3DCall> Calls(const std::string& name) {
        std::vector<platform::fake::D3DCall> out;
        for (auto& c : platform::fake::D3D9().calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    // The vertices of a recorded user-pointer draw.
    template <class V>
    static std::vector<V> Vertices(const platform::fake::D3DCall& call) {
        std::vector<V> v(call.data.size() / sizeof(V));
        if (!v.empty()) std::memcpy(v.data(), call.data.data(), v.size() * sizeof(V));
        return v;
    }
    // Whether a render state was set to value at some point.
    static bool StateSet(int state, unsigned value) {
        const std::string prefix = std::to_string(state) + ", " + std::to_string(value);
        for (auto& c : Calls("SetRenderState"))
            if (c.args == prefix) return true;
        return false;
    }
};

}  // namespace shapetest
