// Articulated puppets on the fake device: a part-animation project written
// into the fake program folder, played, advanced and drawn by a puppet.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/d3d/graphic_objects.h"
#include "rlib/core.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet2d.h"
#include "rlib/puppet_timing.h"
#include "tests/sprite/articulated/articulated_fixture.h"

// The project writer of the part-animation tests, built into this program.
#include "tests/sprite/articulated/articulated_fixture.cpp"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using namespace ronsel::puppet;
using articulatedtest::AnimDef;
using articulatedtest::Shown;
using platform::fake::D3D9;

using rlibtest::bare_core_t;

// Adds to the part-animation fixture a three-animation project, an emptied timing table and the
// core that puppets are made on. The static helpers drive one frame or one draw and read the
// results back from the call log of the fake device.
class ArticulatedPuppet : public articulatedtest::ArticulatedTest {
protected:
    // The base set-up comes first, and the table is emptied before a puppet exists, so that no
    // record from an earlier test is found under the same name. The two numbers of an AnimDef are
    // frames per second and frame count: 15 frames at 30 give ATTACK its 0.5 s.
    void SetUp() override {
        ArticulatedTest::SetUp();
        reset_timing_table_for_tests();
        // STAND 1 s, ATTACK 0.5 s, POSE one frame.
        WriteProject({{"root", -1, "null"}, {"body", 0}},
                     {AnimDef{"STAND", 30, 30, {{"body", Shown("c")}}}, AnimDef{"ATTACK", 30, 15, {{"body", Shown("c")}}},
                      AnimDef{"POSE", 30, 1, {{"body", Shown("c")}}}});
        mode_ = pre_shared_make<bare_core_t>("Puppets");
    }
    // Runs in the reverse order of SetUp: the core goes while the base fixture still stands, and
    // the base is taken down last.
    void TearDown() override {
        mode_.reset();
        reset_timing_table_for_tests();
        ArticulatedTest::TearDown();
    }
    std::shared_ptr<puppet2d_t> Knight() {
        return make_articulated_puppet(*mode_, "t\\t", string_t("STAND"), false, 1, 0, 1.0f);
    }
    // The cast to a reference throws std::bad_cast if the puppet is of another kind. Keep the
    // puppet alive while the returned reference is in use.
    static articulated::CArticulated& AnimationOf(const std::shared_ptr<puppet2d_t>& p) {
        return *dynamic_cast<articulated_puppet2d_t&>(*p).animation;
    }
    // Both elapsed fields get the same value and time is marked as running. Passing 0.0 is useful
    // too: the puppet then picks up a pending passive motion without any time going by.
    static void Frame(puppet_t& p, double seconds) {
        inputter::state_t s;
        s.frame_elapsed = s.elapsed = seconds;
        s.running = s.on_top = true;
        p.advance(s);
    }
    // The draw method is reached through the node interface, hence the cast, which throws if the
    // puppet is not a node.
    static void Draw(const std::shared_ptr<puppet2d_t>& p) {
        drawer::draw_context_t context;
        dynamic_cast<drawer::node_t&>(*p).draw(context);
    }
    // Looks at the whole log since the last ClearCalls, so clear it before the draw that is to be
    // measured.
    static int Count(const std::string& name, const std::string& args_prefix = "") {
        int n = 0;
        // A search that may start only at position 0 is a starts-with test; the empty default
        // prefix therefore matches any arguments.
        for (const auto& c : D3D9().calls()) n += c.name == name && c.args.rfind(args_prefix, 0) == 0;
        return n;
    }

    // Colour writes off, parts drawn, colour writes on, parts drawn.
    static bool DepthPassThenColour() {
        // The state counts how much of the sequence has been seen, in order. Calls that do not fit
        // the awaited step are passed over, so other device calls may stand in between.
        int state = 0;
        for (const auto& c : D3D9().calls()) {
            // Both searches are needed: "DrawIndexedPrimitive" does not contain "DrawPrimitive".
            // Matching a part of the name also lets longer variants of the two calls count as
            // draws.
            const bool draw = c.name.find("DrawPrimitive") != std::string::npos ||
                              c.name.find("DrawIndexedPrimitive") != std::string::npos;
            if (state == 0 && c.name == "SetRenderState" && c.args == "168, 0") state = 1;
            else if (state == 1 && draw) state = 2;
            else if (state == 2 && c.name == "SetRenderState" && c.args == "168, 15") state = 3;
            else if (state == 3 && draw) return true;
        }
        return false;
    }

    std::shared_ptr<bare_core_t> mode_;
};

TEST_F(ArticulatedPuppet, MadeByNameWithItsKindLetter) {
    auto p = Knight();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 'A');
    EXPECT_EQ(p->name.view(), "T\\T");
    // The table hands out one record per kind and name, so the look-up with the upper-case name
    // must give the very pointer the puppet holds.
    EXPECT_EQ(p->motion.record, timing_record_for('A', string_t("T\\T")));
    motion_query_t q = p->query("ATTACK", -1);
    EXPECT_TRUE(q.valid);
    EXPECT_DOUBLE_EQ(q.length, 0.5);
    EXPECT_FALSE(q.still);
    // A single frame makes a motion still, whereas the 15 frames of ATTACK do not.
    EXPECT_TRUE(p->query("POSE", -1).still);
    EXPECT_FALSE(p->query("NOPE", -1).valid);
    EXPECT_TRUE(p->has(std::string("STAND")));
    EXPECT_FALSE(p->has(string_t("NOPE")));
    EXPECT_EQ(p->find(string_t("NOPE")).first, nullptr);
}

TEST_F(ArticulatedPuppet, PlaysAdvancesAndReturnsToItsPassive) {
    auto p = Knight();
    auto& puppet = dynamic_cast<articulated_puppet2d_t&>(*p);
    articulated::CArticulated& a = AnimationOf(p);
    // Without notification: posed, not advanced.
    EXPECT_FALSE(p->play(p->find(string_t("ATTACK")), false, false));
    EXPECT_EQ(a.current_animation()->name, "ATTACK");
    Frame(*p, 0.0);  // the passive motion starts
    EXPECT_EQ(a.current_animation()->name, "STAND");
    EXPECT_EQ(puppet.speed, 1.0f);
    EXPECT_TRUE(p->notify);
    Frame(*p, 0.25);
    EXPECT_DOUBLE_EQ(p->current_time(), 0.25);
    p->play_motion(string_t("ATTACK"));
    EXPECT_EQ(a.current_animation()->name, "ATTACK");
    // Starting ATTACK set the time back to zero; the 0.25 s spent in STAND are not added.
    Frame(*p, 0.3);
    EXPECT_DOUBLE_EQ(p->current_time(), 0.3);
    Frame(*p, 0.3);  // ends at 0.5: back to the passive motion
    EXPECT_EQ(a.current_animation()->name, "STAND");
    EXPECT_EQ(p->motion.mode, 1);
    // Randomized playback runs at 0.8 to 1.2 times the speed.
    EXPECT_TRUE(p->play(p->find(string_t("STAND")), true, true));
    EXPECT_GE(puppet.speed, 0.8f);
    EXPECT_LE(puppet.speed, 1.2f);
    // The factor is drawn anew when the motion starts, so the test reads it once and scales its
    // expectation by it.
    const float speed = puppet.speed;
    inputter::state_t s;
    s.elapsed = s.frame_elapsed = 0.1;
    s.running = true;
    // Calls step directly instead of advance. The tolerance below covers the speed being a float
    // while the time is a double.
    p->step(s);
    EXPECT_NEAR(p->current_time(), 0.1 * speed, 1e-6);
    // Letting go clears the puppet's flag and also empties the end callback of the animation, so a
    // later end can no longer reach the puppet.
    p->unhook();
    EXPECT_FALSE(p->notify);
    EXPECT_FALSE(bool(a.onEnd));
}

TEST_F(ArticulatedPuppet, DrawsWithTheDepthPassAndGreyThroughTheShader) {
    auto p = Knight();
    Frame(*p, 0.0);
    D3D9().ClearCalls();
    Draw(p);
    EXPECT_TRUE(p->drawn);
    EXPECT_TRUE(DepthPassThenColour());
    // The suppression is tied to the token, which has to stay held across the draw below.
    auto token = p->suppress_depth_pass();
    D3D9().ClearCalls();
    Draw(p);
    EXPECT_EQ(Count("SetRenderState", "168, 0"), 0);
    token.reset();
    EXPECT_EQ(Count("SetPixelShader"), 0);

    // Saturation 0 is full grey. The token must be kept in a variable, since the puppet does not
    // keep it alive.
    auto grey = p->add_saturation(0.0f);
    D3D9().ClearCalls();
    Draw(p);
    ASSERT_NE(p->monochrome, nullptr);
    EXPECT_NE(p->monochrome->shader, nullptr);
    EXPECT_EQ(Count("SetPixelShader"), 2);  // on, then back
    // The colour of the animation stays plain white: the grey comes from the shader alone.
    EXPECT_EQ(AnimationOf(p).color(), 0xFFFFFFFFu);
}

TEST_F(ArticulatedPuppet, GreyWithoutAPixelShaderFollowsTheBlendChanges) {
    D3DApplication::Delete();
    // The profile is set after the old device is gone and before MakeDevice, so that the new
    // device is created with it.
    D3D9().SetCapsProfile(platform::fake::kCapsNoPixelShader2);
    MakeDevice();
    auto p = Knight();
    Frame(*p, 0.0);
    auto grey = p->add_saturation(0.25f);
    auto fade = p->add_factor(1.5, false);
    D3D9().ClearCalls();
    Draw(p);
    ASSERT_NE(p->monochrome, nullptr);
    EXPECT_EQ(p->monochrome->shader, nullptr);
    // Strength is one minus saturation: 0.75 * 255 = 191.25, cut to 191.
    EXPECT_EQ(p->monochrome->strength_byte, 191);
    EXPECT_EQ(Count("SetPixelShader"), 0);
    // Without a shader the grey is made with texture stage states instead.
    EXPECT_GT(Count("SetTextureStageState"), 0);
    EXPECT_FALSE(bool(AnimationOf(p).onBlendChange));  // removed after the draw
    EXPECT_EQ(AnimationOf(p).alpha(), 1.0f);           // opacity 1.5 clamped
}

}  // namespace
