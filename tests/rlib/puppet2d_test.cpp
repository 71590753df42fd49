// The 2-D puppets on the fake device: made by name through the makers,
// playing, querying and advancing their sprite, drawing with the depth pass,
// and the grey-scale object's stage fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media/d3d/graphic_objects.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet2d.h"
#include "rlib/puppet_timing.h"
#include "shell/shell_state.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_object.h"
#include "tools/common/sprite_file_writer.h"
#include "tests/media/d3d/texture_support.h"

// The sprite file writer of the sprite tests, built into this program.
#include "tools/common/sprite_file_writer.cpp"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using namespace ronsel::puppet;
using platform::fake::D3D9;

using rlibtest::bare_core_t;

// Each test gets a fake device, one small sprite file and a bare mode that puppets register with.
// Puppets are made by name, then advanced or drawn directly, and the results are read from the
// sprite behind them or from the device's call log.
class Puppet2D : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        // The timing table outlives a test, and cached records from an earlier one would answer
        // queries about this sprite. It is therefore reset both here and in TearDown.
        reset_timing_table_for_tests();
        PutPng("sprite\\tex.png", 64, 64, true);
        spritefile::SpriteFileDesc d;
        d.textures = {{"tex.png", 0}};
        for (uint16_t f = 0; f < 10; ++f) d.cells.push_back({0, f, 0, 0, 16, 16, -8, -16});
        // STAND uses cells 1 to 3, ATTACK 4 and 5, POSE only 6. The frame numbers checked below
        // are these cell numbers, so a frame also tells which animation is showing. Each lasts
        // 0.02 seconds.
        d.animations = {{"STAND", "p1,2,3"}, {"ATTACK", "p4,5"}, {"POSE", "p6"}};
        platform::fake::Files().WriteFile("\\game\\sprite\\HERO.spr", spritefile::WriteSpriteFile(d));
        mode_ = pre_shared_make<bare_core_t>("Puppets");
    }
    void TearDown() override {
        // The mode goes while the timing table and the fake device are still in place, the reverse
        // of the order in SetUp.
        mode_.reset();
        reset_timing_table_for_tests();
        FakeDeviceTest::TearDown();
    }

    std::shared_ptr<puppet2d_t> Hero(int32_t drawing_priority = 0) {
        return make_sprite_puppet(*mode_, "hero", string_t("STAND"), false, 1, drawing_priority, 1.0f);
    }
    static ISprite& SpriteOf(const std::shared_ptr<puppet2d_t>& p) {
        // The sprite belongs to the puppet, so the reference is good only as long as p is. A
        // puppet of another type makes the cast throw and fails the test.
        return *dynamic_cast<sprite_puppet2d_t&>(*p).sprite;
    }
    static void Draw(const std::shared_ptr<puppet2d_t>& p, drawer::draw_context_t& context) {
        dynamic_cast<drawer::node_t&>(*p).draw(context);
    }
    static void Frame(puppet_t& p, double seconds, bool running = true) {
        inputter::state_t s;
        s.frame_elapsed = seconds;
        // Wall time passes either way, but running time is zero when the mode is stopped, which
        // lets a test tell which of the two moves the sprite.
        s.elapsed = running ? seconds : 0.0;
        s.running = s.on_top = running;
        p.advance(s);
    }
    // The depth, colour-write and draw calls of the device log, in order.
    static std::vector<std::string> DepthTrace() {
        std::vector<std::string> out;
        for (const platform::fake::D3DCall& c : D3D9().calls()) {
            if (c.name == "SetRenderState") {
                // In Direct3D 9 these numbers are the states for depth test, depth write and
                // colour write. The comma in each prefix keeps 7 from also matching states such as
                // 70.
                for (const char* s : {"7, ", "14, ", "168, "})
                    if (c.args.rfind(s, 0) == 0) out.push_back(c.args);
            } else if (c.name.find("DrawPrimitive") != std::string::npos) {
                out.push_back("draw");
            }
        }
        return out;
    }

    std::shared_ptr<bare_core_t> mode_;
};

TEST_F(Puppet2D, MakersBuildRegisterAndRefuse) {
    auto p = Hero(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, 'S');
    EXPECT_EQ(p->name.view(), "HERO");
    EXPECT_EQ(p->motion.record, timing_record_for('S', string_t("HERO")));
    EXPECT_NE(SpriteOf(p).flags & kSpriteOwnDepth, 0u);
    EXPECT_EQ(SpriteOf(p).filter, 2);
    EXPECT_EQ(p->scale_x, 1.0f);
    EXPECT_TRUE(p->placement_dirty);
    int advancers = 0, drawers = 0;
    // Counted by identity, so exactly 1 proves that the maker registered this very puppet and did
    // so once.
    mode_->advancers.for_each([&](advancer::node_t& n) { advancers += &n == dynamic_cast<advancer::node_t*>(p.get()); });
    mode_->drawing().main_tree.for_each([&](drawer::node_t& n) { drawers += &n == dynamic_cast<drawer::node_t*>(p.get()); });
    EXPECT_EQ(advancers, 1);
    EXPECT_EQ(drawers, 1);

    // A name whose animation object cannot be made: nothing is handed out or registered.
    EXPECT_EQ(make_sprite_puppet(*mode_, "nobody", string_t("STAND"), false, 1, 0, 1.0f), nullptr);
    EXPECT_EQ(make_articulated_puppet(*mode_, "nobody", string_t("STAND"), false, 1, 0, 1.0f), nullptr);
    int live = 0;
    mode_->advancers.for_each([&](advancer::node_t&) { ++live; });
    // Only the hero is left: neither failed maker added an entry.
    EXPECT_EQ(live, 1);
}

TEST_F(Puppet2D, QueriesAndInformation) {
    auto p = Hero();
    motion_query_t q = p->query("ATTACK", -1);
    EXPECT_TRUE(q.valid);
    EXPECT_FALSE(q.still);
    // Two frames of 0.02 seconds each.
    EXPECT_DOUBLE_EQ(q.length, 0.04);
    // The second argument limits the name to its first 4 characters, while -1 takes the whole of
    // it.
    EXPECT_TRUE(p->query("POSEXYZ", 4).still);  // "POSE": one frame
    q = p->query("NOPE", -1);
    EXPECT_FALSE(q.valid);
    EXPECT_TRUE(q.still);
    EXPECT_EQ(q.length, 0.0);
    EXPECT_TRUE(p->has(std::string("STAND")));
    EXPECT_TRUE(p->contains(string_t("attack")));  // names compare upper-cased
    EXPECT_FALSE(p->has(string_t("NOPE")));
    const motion_info_t i = p->info(string_t("NOPE"));
    EXPECT_FALSE(i.valid);
    EXPECT_EQ(i.marker, -1);
    // A failed lookup is cached as well, under the name that was asked for.
    EXPECT_EQ(p->motion.record->info_cache.count(string_t("NOPE")), 1u);
}

TEST_F(Puppet2D, PlayingAndAdvancingTheSprite) {
    auto p = Hero();
    ISprite& s = SpriteOf(p);
    // Without notification: posed at the first frame, not advanced, false.
    EXPECT_FALSE(p->play(p->find(string_t("ATTACK")), false, false));
    EXPECT_EQ(s.frame, 4u);
    EXPECT_EQ(s.flags & kSpritePlaying, 0u);
    EXPECT_NE(s.flags & kSpriteFeetDepth, 0u);
    EXPECT_EQ(s.speed, 1.0f);
    {
        inputter::state_t run;
        // 0.1 seconds is more than the whole of ATTACK, so an unchanged frame shows that the
        // sprite is only posed and not playing.
        run.elapsed = run.frame_elapsed = 0.1;
        run.running = true;
        p->step(run);
    }
    EXPECT_EQ(s.frame, 4u);
    EXPECT_FALSE(p->play(motion_ref_t{}, false, true));  // a motion that is not there

    // With notification and randomize: a speed in [0.8, 1.2].
    EXPECT_TRUE(p->play(p->find(string_t("ATTACK")), true, true));
    EXPECT_TRUE(p->notify);
    EXPECT_GE(s.speed, 0.8f);
    EXPECT_LE(s.speed, 1.2f);
    // Takes the end notification off the sprite, so the puppet is no longer told when the motion
    // ends.
    p->unhook();
    EXPECT_FALSE(p->notify);
    EXPECT_EQ(s.on_end.function, nullptr);

    // The passive motion loops through the end notifications.
    Frame(*p, 0.0);
    EXPECT_EQ(s.name, "STAND");
    EXPECT_EQ(s.frame, 1u);
    EXPECT_EQ(s.speed, 1.0f);
    Frame(*p, 0.025);
    EXPECT_EQ(s.frame, 2u);
    EXPECT_EQ(s.flags & kSpritePlaying, 0u);  // only while the puppet updates it
    // 0.025 + 0.04 = 0.065, which is beyond the three frames' 0.06, so the end notification fires
    // and STAND begins again at cell 1.
    Frame(*p, 0.04);  // past the end at 0.06: started again
    EXPECT_EQ(s.frame, 1u);
    EXPECT_TRUE(p->notify);
    // Time that does not run leaves the frame.
    Frame(*p, 0.05, false);
    EXPECT_EQ(s.frame, 1u);

    // An explicit motion runs once, then the passive motion again.
    p->play_motion(string_t("ATTACK"));
    EXPECT_EQ(s.frame, 4u);
    // 0.03 falls in ATTACK's second frame, cell 5. The next 0.02 makes 0.05, past its 0.04, and
    // the passive motion takes over.
    Frame(*p, 0.03);
    EXPECT_EQ(s.frame, 5u);
    Frame(*p, 0.02);
    EXPECT_EQ(s.name, "STAND");
    EXPECT_EQ(p->motion.mode, 1);
}

TEST_F(Puppet2D, DrawParameters) {
    auto p = Hero();
    drawer::draw_context_t context;
    draw_parameters_t out;
    const double view_scale = shell::shell_state().view_scale;
    // At scale 1 a virtual unit is one pixel, so 10.25 lies between pixels and 10 does not. The
    // setting is global, hence the saved value put back at the end.
    shell::shell_state().view_scale = 1.0;  // the window shows the virtual screen unscaled
    p->x = 10.25f, p->y = 20.0f, p->depth = 0.5f;
    // The result is 0 when there is nothing to draw, 2 when linear filtering is needed and 1 when
    // it is not.
    EXPECT_EQ(p->compute_draw_parameters(context, out), 2);  // linear: not on whole pixels
    EXPECT_FALSE(p->placement_dirty);
    EXPECT_EQ(out.x, 10.25f);
    EXPECT_EQ(out.depth, 0.5f);
    // The call before cleared the flag, so writing x directly has to set it again for the new
    // place to be taken up. The rotation below takes effect without it.
    p->x = 10.0f, p->placement_dirty = true;
    p->rotation = 1.0f / 2048;  // rounds to no rotation
    EXPECT_EQ(p->compute_draw_parameters(context, out), 1);
    EXPECT_EQ(out.rotation, 0.0f);
    p->rotation = 0.01f;
    EXPECT_EQ(p->compute_draw_parameters(context, out), 2);
    EXPECT_EQ(out.rotation, 0.01f);
    p->rotation = 0.0f;
    p->scale_x = 2.0f, p->placement_dirty = true;
    EXPECT_EQ(p->compute_draw_parameters(context, out), 2);
    EXPECT_EQ(out.scale_x, 2.0f);
    // The puppet is still scaled by 2, but this setting alone brings the answer down to 1. It is
    // global too and is put back right after.
    shell::game_settings().TextureFilterMin = 0;
    EXPECT_EQ(p->compute_draw_parameters(context, out), 1);
    shell::game_settings().TextureFilterMin = 1;

    auto half = p->add_factor(0.5, false);
    EXPECT_NE(p->compute_draw_parameters(context, out), 0);
    EXPECT_EQ(out.alpha, 0.5);
    // Factors multiply and count as long as their handle is held. With 0.5 still in force, a
    // factor of 0 leaves nothing to draw, and resetting the handle takes it out again.
    auto gone = p->add_factor(0.0, false);
    EXPECT_EQ(p->compute_draw_parameters(context, out), 0);
    gone.reset();
    p->attributes.alpha = 0.0;
    // The puppet's own alpha reaches the result through the context that make_frame() builds, so
    // the framed context is passed on here.
    drawer::draw_context_t framed = p->make_frame(context);
    EXPECT_EQ(p->compute_draw_parameters(framed, out), 0);

    // Opacity is held to the range 0 to 1 before it is scaled: 1.5 gives 255 and -0.2 gives 0. 0.5
    // gives 127.5, which rounds up to 128.
    for (auto [opacity, byte] : {std::pair{1.5, 255u}, {-0.2, 0u}, {0.5, 128u}, {1.0, 255u}})
        EXPECT_EQ(sprite_alpha_byte(opacity), byte) << opacity;
    shell::shell_state().view_scale = view_scale;
}

TEST_F(Puppet2D, DrawsWithTheDepthPassUnlessATokenIsHeld) {
    auto p = Hero();
    Frame(*p, 0.0);
    drawer::draw_context_t context;
    // Drops what setting up and posing sent to the device, so that the trace starts with the draw
    // itself.
    D3D9().ClearCalls();
    Draw(p, context);
    EXPECT_TRUE(p->drawn);
    // The first pass writes depth with all colour channels off. The second turns depth test and
    // write off and draws with all four channels on.
    const std::vector<std::string> two_pass = {"7, 1", "14, 1", "168, 0", "draw", "7, 0", "14, 0", "168, 15", "draw"};
    std::vector<std::string> trace = DepthTrace();
    ASSERT_GE(trace.size(), two_pass.size());
    // Only the start is compared, because the draw may set some of these states again when it puts
    // them back.
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + long(two_pass.size())), two_pass);
    EXPECT_EQ(SpriteOf(p).flags & kSpriteVisible, 0u);  // shown only inside the draw

    // While the token is held there is one pass that writes depth and colour together. Asking
    // again returns the same token and not a second one.
    auto token = p->suppress_depth_pass();
    EXPECT_EQ(p->suppress_depth_pass(), token);
    D3D9().ClearCalls();
    Draw(p, context);
    trace = DepthTrace();
    const std::vector<std::string> one_pass = {"7, 1", "14, 1", "168, 15", "draw"};
    ASSERT_GE(trace.size(), one_pass.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + long(one_pass.size())), one_pass);

    // Flip, colour and opacity reach the sprite.
    p->flip_x = true;
    p->rotation = 0.5f;
    auto fade = p->add_factor(0.5, false);
    auto dim = p->add_brightness(0.5f);
    Draw(p, context);
    // A single mirror reverses the sense of rotation, so 0.5 becomes -0.5. With both flips, as
    // below, the two reversals cancel out.
    EXPECT_EQ(SpriteOf(p).angle, -0.5f);
    // An opacity of 0.5 and a brightness of 0.5 each round to 128, or 0x80, in the alpha byte and
    // in the three colour bytes.
    EXPECT_EQ(SpriteOf(p).color, 0x80808080u);
    EXPECT_NE(SpriteOf(p).flags & kSpriteMirrorX, 0u);
    p->flip_y = true;
    Draw(p, context);
    EXPECT_EQ(SpriteOf(p).angle, 0.5f);

    auto gone = p->add_factor(0.0, false);
    Draw(p, context);
    // The flag was true after the earlier draws, so a draw that is skipped has to clear it.
    EXPECT_FALSE(p->drawn);
}

TEST_F(Puppet2D, TheDrawPutsBackTheStatesItChanged) {
    auto p = Hero();
    IDirect3DDevice9* d = device();
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ALPHAREF, 7);
    // 7 differs from both values the draw sets for this state, 0 and 15, so finding 7 afterwards
    // means it was really restored.
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    drawer::draw_context_t context;
    Draw(p, context);
    DWORD v = 0;
    d->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, DWORD(D3DCMP_ALWAYS));
    d->GetRenderState(D3DRS_ALPHAREF, &v);
    EXPECT_EQ(v, 7u);
    d->GetRenderState(D3DRS_COLORWRITEENABLE, &v);
    EXPECT_EQ(v, 7u);
    d->GetRenderState(D3DRS_STENCILENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
}

TEST_F(Puppet2D, GreyWithoutAPixelShaderUsesTheStagesWhenThereAreEnough) {
    D3DApplication::Delete();
    // The profile is changed between deleting one device and making the next, so that the new
    // device is created with these limits.
    D3D9().SetCapsProfile(platform::fake::kCapsNoPixelShader2);
    MakeDevice();
    auto p = Hero();
    // The handle has to stay alive through the draw, since the saturation counts only while it is
    // held.
    auto grey = p->add_saturation(0.0f);
    drawer::draw_context_t context;
    D3D9().ClearCalls();
    Draw(p, context);
    ASSERT_NE(p->monochrome, nullptr);
    EXPECT_TRUE(p->monochrome->three_stage);
    int stage_sets = 0;
    for (const auto& c : D3D9().calls()) stage_sets += c.name == "SetTextureStageState";
    EXPECT_GT(stage_sets, 0);

    // Fewer than 3 stages: the puppet stays in colour, drawn all the same.
    p.reset();
    grey.reset();
    D3DApplication::Delete();
    D3D9().SetCapsProfile(platform::fake::kCapsNoPixelShader2 | platform::fake::kCapsTwoStages);
    MakeDevice();
    p = Hero();
    grey = p->add_saturation(0.0f);
    D3D9().ClearCalls();
    Draw(p, context);
    EXPECT_FALSE(p->monochrome->three_stage);
    EXPECT_TRUE(p->drawn);
    stage_sets = 0;
    for (const auto& c : D3D9().calls()) stage_sets += c.name == "SetTextureStageState";
    // The grey-scale object exists here too, but with three_stage false it leaves the texture
    // stages untouched.
    EXPECT_EQ(stage_sets, 0);
}

}  // namespace
