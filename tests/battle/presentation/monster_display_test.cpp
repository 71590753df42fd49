// The summoned monster's picture: the record's fields at their bytes, the
// figure maker, the show step, and the display's timeline (rise and fade in,
// slide, entrance and follow motions, the exit fade once the kept object is
// gone, also when it is gone from the start).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "battle/data/master_tables.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/presentation/monster_display.h"
#include "battle/presentation/motion_script.h"
#include "rlib/renderer.h"
#include "rlib/sprite_drawer.h"
#include "shell/shell_state.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace unitsteptest {
namespace {

using battle::unit::detail::monster_t;

template <class T>
void PutAt(bt_monster_t& r, size_t at, const T& value) {
    std::memcpy(reinterpret_cast<char*>(&r) + at, &value, sizeof value);
}
void PutText(bt_monster_t& r, size_t at, const char* text) {
    std::memcpy(reinterpret_cast<char*>(&r) + at, text, std::strlen(text));
}

// Picture 7 at base point (10, 20), idle "IDLE", entrance "ENTER", follow
// "FOLLOW" 0.3 s after the slide begins.
bt_monster_t Record(int32_t picture = 7, uint32_t flags = 0) {
    bt_monster_t r{};
    r.id = 5;
    r.presentation = picture;
    r.flags = flags;
    PutAt(r, 44, 1.5f);
    PutText(r, 56, "IDLE");
    PutText(r, 88, "ENTER");
    PutText(r, 120, "FOLLOW");
    PutAt(r, 152, 0.3f);
    PutAt(r, 156, 10.0f);
    PutAt(r, 160, 20.0f);
    return r;
}

class MonsterDisplay : public UnitStepTest {
protected:
    std::shared_ptr<monster_t> Only() const {
        std::shared_ptr<monster_t> found;
        for (const auto& owned : battle->owned)
            if (auto m = std::dynamic_pointer_cast<monster_t>(owned)) {
                EXPECT_FALSE(found) << "one display";
                found = m;
            }
        return found;
    }
    void ExpectAt(const monster_t& m, float x, float y, const char* what) {
        EXPECT_NEAR(m.position[0], x, 1e-3f) << what;
        EXPECT_NEAR(m.position[1], y, 1e-3f) << what;
        ASSERT_TRUE(m.figure) << what;
        EXPECT_NEAR(m.figure->attributes.x, x, 1e-3) << what;
        EXPECT_NEAR(m.figure->attributes.y, y, 1e-3) << what;
    }
};

TEST_F(MonsterDisplay, TheRecordsFieldsAreReadAtTheirBytes) {
    bt_monster_t r = Record(-12, 0x0Bu);
    PutAt(r, 48, int32_t(31));
    PutAt(r, 52, 2.5f);
    const battle::presentation::monster_display_t d = battle::presentation::monster_display(r);
    EXPECT_EQ(d.picture, -12);
    EXPECT_EQ(d.figure_scale, 1.5f);
    EXPECT_EQ(d.effect_id, 31);
    EXPECT_EQ(d.effect_height, 2.5f);
    EXPECT_EQ(d.idle, "IDLE");
    EXPECT_EQ(d.entrance, "ENTER");
    EXPECT_EQ(d.follow, "FOLLOW");
    EXPECT_EQ(d.follow_delay, 0.3f);
    EXPECT_EQ(d.base_x, 10.0f);
    EXPECT_EQ(d.base_y, 20.0f);
    EXPECT_EQ(d.flags, 0x0Bu);
}

TEST_F(MonsterDisplay, MotionNamesAreBoundedBareNames) {
    bt_monster_t r = Record();
    // A full 32-byte field without a zero ends at the field; a path is refused.
    std::memset(reinterpret_cast<char*>(&r) + 56, 'A', 32);
    PutText(r, 88, "..\\x");
    const battle::presentation::monster_display_t d = battle::presentation::monster_display(r);
    EXPECT_EQ(d.idle, "");  // 32 characters: longer than a bare name may be
    EXPECT_EQ(d.entrance, "");
    EXPECT_EQ(d.follow, "FOLLOW");
    const std::string text = Log();
    size_t refusals = 0;
    for (size_t at = text.find("no bare name"); at != std::string::npos; at = text.find("no bare name", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << text;
}

TEST_F(MonsterDisplay, TheFigureIsASpriteOrAPartAnimationStartingInvisible) {
    auto sprite = battle::make_unit_figure(Record(7));
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(std::dynamic_pointer_cast<shape::sprite_drawer_t>(sprite));
    EXPECT_EQ(sprite->attributes.alpha, 0.0);
    EXPECT_EQ(std::dynamic_pointer_cast<shape::sprite_drawer_t>(sprite)->scale, 1.5f);
    auto parts = battle::make_unit_figure(Record(-7));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(std::dynamic_pointer_cast<shape::articulated_drawer_t>(parts));
    EXPECT_EQ(parts->attributes.alpha, 0.0);
    EXPECT_FALSE(battle::make_unit_figure(Record(0)));
}

TEST_F(MonsterDisplay, TheStepLeavesTheDisplayAndFinishesAtOnce) {
    auto keep = std::make_shared<int>(0);
    auto step = battle::make_show_monster(*battle, Record(), keep);
    EXPECT_FALSE(Only());
    driver::drivables_t runner;
    runner.push(step);
    EXPECT_TRUE(step->is_finished());
    std::shared_ptr<monster_t> m = Only();
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->figure);
    EXPECT_EQ(m->figure->drawer::node_t::priority(), monster_t::kFigureOrder);
    EXPECT_EQ(m->figure->attributes.alpha, 0.0);
    // Entry start, rest and final points from the base point (10, 20).
    EXPECT_EQ(m->a[0], 210.0f);
    EXPECT_EQ(m->a[1], 320.0f);
    EXPECT_EQ(m->b[1], 220.0f);
    EXPECT_EQ(m->c[0], 460.0f);
    EXPECT_EQ(m->c[1], 220.0f);
}

TEST_F(MonsterDisplay, TheActionsStepsKeepTheDisplayForTheFigureTheyMake) {
    battle::presentation::action_steps_port steps;  // what the action builder uses
    std::shared_ptr<void> figure = steps.make_monster_picture(*battle, Record());
    ASSERT_TRUE(figure);
    driver::drivables_t runner;
    runner.push(steps.show_monster(*battle, Record(), figure));
    std::shared_ptr<monster_t> m = Only();
    ASSERT_TRUE(m);
    EXPECT_NE(m->figure, figure) << "the display draws a figure of its own";
    advance(0.1);
    EXPECT_EQ(m->exit, 0.0);
    figure.reset();  // the relinquish step at the motion end
    advance(0.1);
    EXPECT_EQ(m->exit, 1.0);
}

TEST_F(MonsterDisplay, RisesSlidesPlaysItsMotionsAndFadesOutAfterTheKeptObject) {
    auto keep = std::make_shared<int>(0);
    auto made = pre_shared_make<monster_t>(*battle, Record(), keep);
    std::weak_ptr<monster_t> weak = made;
    made.reset();
    monster_t& m = *weak.lock();

    advance(0.125);  // entry 0.25: fade 0.25, half way up (sqrt)
    EXPECT_DOUBLE_EQ(m.fade, 0.25);
    EXPECT_DOUBLE_EQ(m.figure->attributes.alpha, 0.25);
    ExpectAt(m, 210.0f, 270.0f, "entry at 0.25");
    advance(0.0, false);  // paused frames change nothing
    EXPECT_DOUBLE_EQ(m.elapsed, 0.125);
    advance(0.125);  // entry 0.5
    ExpectAt(m, 210.0f, 320.0f - 100.0f * std::sqrt(0.5f), "entry at 0.5");
    advance(0.25);  // entry done at 0.5 s
    EXPECT_EQ(m.entry, 0.0);
    EXPECT_DOUBLE_EQ(m.fade, 1.0);
    ExpectAt(m, 210.0f, 220.0f, "at rest");
    EXPECT_TRUE(m.motion.empty());

    advance(0.2);  // 0.7 s: the slide begins, the entrance loops; the follow timer runs
    EXPECT_EQ(m.slide, monster_t::kRunning);
    EXPECT_EQ(m.motion, "ENTER");
    EXPECT_TRUE(m.motion_loops);
    EXPECT_TRUE(m.motion_played);
    EXPECT_NEAR(m.follow, 0.2, 1e-12);
    ExpectAt(m, 210.0f, 220.0f, "the slide moves from the next frame on");

    advance(0.125);  // slide 0.25: half way right; follow 0.325 past its delay
    ExpectAt(m, 335.0f, 220.0f, "slide at 0.25");
    EXPECT_TRUE(std::isnan(m.follow));
    EXPECT_EQ(m.motion, "FOLLOW");
    EXPECT_FALSE(m.motion_loops);

    advance(0.5);  // slide done
    EXPECT_TRUE(std::isnan(m.slide));
    ExpectAt(m, 460.0f, 220.0f, "at the end of the slide");
    advance(5.0);  // waits while the kept object lives
    EXPECT_EQ(m.exit, 0.0);
    EXPECT_DOUBLE_EQ(m.fade, 1.0);

    keep.reset();
    advance(0.1);  // the exit begins: idle again, fading from the next frame
    EXPECT_EQ(m.exit, 1.0);
    EXPECT_EQ(m.motion, "IDLE");
    EXPECT_TRUE(m.motion_loops);
    EXPECT_DOUBLE_EQ(m.fade, 1.0);
    advance(0.25);
    EXPECT_DOUBLE_EQ(m.fade, 0.5);
    EXPECT_DOUBLE_EQ(m.figure->attributes.alpha, 0.5);
    std::shared_ptr<shape::sprite_like_drawer_t> figure = m.figure;
    advance(0.25);  // gone, its figure at alpha 0
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(figure->attributes.alpha, 0.0);
}

TEST_F(MonsterDisplay, AKeptObjectGoneFromTheStartFadesFromTheSecondFrame) {
    auto made = pre_shared_make<monster_t>(*battle, Record(), std::weak_ptr<void>());
    std::weak_ptr<monster_t> weak = made;
    made.reset();
    monster_t& m = *weak.lock();
    advance(0.125);
    EXPECT_EQ(m.exit, 1.0);
    EXPECT_TRUE(m.motion.empty()) << "no motion was played: no idle either";
    EXPECT_DOUBLE_EQ(m.fade, 0.25);
    advance(0.125);  // the exit writes after the entry
    EXPECT_DOUBLE_EQ(m.fade, 0.75);
    ExpectAt(m, 210.0f, 320.0f - 100.0f * std::sqrt(0.5f), "the position still follows the entry");
    advance(0.375);  // exit 0: gone
    EXPECT_TRUE(weak.expired());
}

TEST_F(MonsterDisplay, FlagEightPlaysTheEntranceOnceAndNoFollowWithoutItsName) {
    bt_monster_t r = Record(7, 8);
    std::memset(reinterpret_cast<char*>(&r) + 120, 0, 32);
    auto keep = std::make_shared<int>(0);
    auto made = pre_shared_make<monster_t>(*battle, r, keep);
    std::weak_ptr<monster_t> weak = made;
    made.reset();
    advance(0.7);
    monster_t& m = *weak.lock();
    EXPECT_EQ(m.motion, "ENTER");
    EXPECT_FALSE(m.motion_loops);
    EXPECT_TRUE(std::isnan(m.follow));
    advance(1.0);
    EXPECT_EQ(m.motion, "ENTER");
}

win::D3DXVECTOR3 g_effect_source{0, 0, 0};
int g_effect_runs = 0;
void RecordEffectSource(battle::effect::command_context_t& c) {
    ++g_effect_runs;
    g_effect_source = c.source->position;
}

// The appearance effect plays on the ground under the rest point B, raised by
// its height. The camera here maps world (x, y, z) to (x, z, y) on a 1024 x
// 576 window at scale 1: B = (210, 220) is the window point (722, 508), whose
// sight line meets the ground at (722/512 - 1, 0, 1 - 508/288).
TEST_F(MonsterDisplay, TheAppearanceEffectPlaysOnTheGroundUnderTheRestPoint) {
    articulated::CCapturedTransforms& t = renderer::captured_transforms();
    const articulated::CCapturedTransforms saved_transforms = t;
    shell::ShellState& shell = shell::shell_state();
    const double saved_scale = shell.view_scale;
    const win::RECT saved_rect = shell.view_rect;
    t.viewport = {0, 0, 1024, 576, 0.0f, 1.0f};
    t.product = win::D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    shell.view_scale = 1.0;
    shell.view_rect = {0, 0, 1024, 576};
    battle::effect::reset_effect_table();
    battletest::WriteData("btEffect", battletest::Tree("[[31, 12]]"));
    const battle::effect::command_handler saved_handler = battle::effect::handler_for(12);
    battle::effect::set_handler(12, RecordEffectSource);
    g_effect_runs = 0;

    bt_monster_t r = Record();
    PutAt(r, 48, int32_t(31));
    PutAt(r, 52, 2.5f);
    (void)pre_shared_make<monster_t>(*battle, r, std::weak_ptr<void>());
    PutAt(r, 48, int32_t(0));
    (void)pre_shared_make<monster_t>(*battle, r, std::weak_ptr<void>());  // none without an effect id

    battle::effect::set_handler(12, saved_handler);
    battle::effect::reset_effect_table();
    t = saved_transforms;
    shell.view_scale = saved_scale;
    shell.view_rect = saved_rect;
    EXPECT_EQ(g_effect_runs, 1);
    EXPECT_NEAR(g_effect_source.x, 0.41015625f, 1e-5f);
    EXPECT_NEAR(g_effect_source.y, 2.5f, 1e-5f);
    EXPECT_NEAR(g_effect_source.z, 1.0f - 508.0f / 288.0f, 1e-5f);
}

}  // namespace
}  // namespace unitsteptest
