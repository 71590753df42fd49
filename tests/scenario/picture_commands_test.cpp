// The picture commands on bare layers of the scene: the values _effect
// queues, stand pictures moving between their positions and replacing one
// another, and what _priority, _rename and _clear change.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "media/d3d/d3d_texture.h"
#include "scenario/picture_commands.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "foundation/files/path_keys.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace scenario;

class PictureCommands : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // A view at (10, 20), 512 x 288, scale 0.5.
        shell::shell_state().view_scale = 0.5;
        shell::shell_state().view_rect = {10, 20, 522, 308};
        scenario_state().systemFlags[9] = true;  // effects on
    }
    void TearDown() override {
        RemoveSceneEntries(nullptr);
        pending_actions().clear();
        shell::shell_state().view_scale = 0;
        FakePlatformTest::TearDown();
    }
    CLayer* AddLayer(const char* name, int kind, int stand_code) {
        auto e = std::make_unique<SceneEntry>();
        e->name = name;
        e->kind = kind;
        e->layer = new CLayer;
        e->layer->stand_position = stand_code;
        CLayer* layer = e->layer;
        scene_list().push_back(std::move(e));
        return layer;
    }
};

TEST_F(PictureCommands, EffectKindsScaleTheirValuesToTheView) {
    QueueEffect(2, 0.5, 0.25, 0, 0, 0, 0, "", 2, 0);             // 0.5*1024*0.5+10, 0.25*576*0.5+20
    QueueEffect(4, 0.5, 0, 0, 0, 0, 0, "", -1, 0);               // int(127.5)
    QueueEffect(6, 0.25, 0, 0, 0, 0, 0, "", 1000, 1000);         // a quarter turn, immediate
    QueueEffect(8, 2, 4, 0, 0, 0, 0, "", 0, 0);                  // shake scaled by the view
    QueueEffect(16, 0, 0, 0x80, 1, 2, 3, "", 0, 0);              // ARGB from c..f
    QueueEffect(3, 1, 1, 0, 0, 0, 0, "", 0, 0);                  // relative: no view offset
    const std::vector<SceneAction>& a = pending_actions();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_FLOAT_EQ(a[0].value1.f, 266.0f);
    EXPECT_FLOAT_EQ(a[0].value2.f, 92.0f);
    EXPECT_EQ(a[0].duration, 2.0);
    EXPECT_TRUE(a[0].flags & kActionBlocking);
    EXPECT_EQ(a[1].value1.i, 127);
    EXPECT_EQ(a[1].duration, 1.0);
    EXPECT_FALSE(a[1].flags & kActionBlocking);  // a negative time runs alongside
    EXPECT_FLOAT_EQ(a[2].value1.f, 90.0f);
    EXPECT_EQ(a[2].duration, 0.0);
    EXPECT_EQ(a[2].easing, 0);
    EXPECT_FLOAT_EQ(a[3].value1.f, 1.0f);
    EXPECT_FLOAT_EQ(a[3].value2.f, 2.0f);
    EXPECT_EQ(uint32_t(a[4].value1.i), 0x80010203u);
    EXPECT_FLOAT_EQ(a[5].value1.f, 512.0f);
    EXPECT_FLOAT_EQ(a[5].value2.f, 288.0f);
}

TEST_F(PictureCommands, EffectsOffMakeEveryActionImmediate) {
    scenario_state().systemFlags[9] = false;
    QueueEffect(4, 1, 0, 0, 0, 0, 0, "", 3, 0);
    ASSERT_EQ(pending_actions().size(), 1u);
    EXPECT_EQ(pending_actions()[0].duration, 0.0);
}

TEST_F(PictureCommands, EffectKindZeroHandsTheQueueToItsTargetAndEmptiesIt) {
    CLayer* layer = AddLayer("L", 0, 0);
    layer->actions.push_back(MakeAction(kActPause, 0, 0, 5, 0));
    QueueEffect(0, 0, 0, 0, 0, 0, 0, "L", 0, 0);  // nothing pending, mode 0: the queue is replaced by none
    ASSERT_EQ(FindLayer("L"), layer);
    EXPECT_TRUE(layer->actions.empty());
    QueueEffect(7, 0, 0, 0, 0, 0, 0, "", 4, 0);
    QueueEffect(0, 0, 0, 0, 0, 0, 0, "NOPE", 0, 0);  // no target: the pending actions are dropped
    EXPECT_TRUE(pending_actions().empty());
    EXPECT_TRUE(layer->actions.empty());
}

TEST_F(PictureCommands, StandAtAnotherCodeSlidesTheSameLayer) {
    CLayer* layer = AddLayer("s_ann", 1, 3);
    ShowStand("s_ann", 3, 0.5, 0);  // already there: nothing
    EXPECT_TRUE(layer->actions.empty());
    ShowStand("s_ann", 4, 0.5, 0);
    ASSERT_EQ(FindLayer("s_ann"), layer);  // not reloaded
    ASSERT_GE(layer->actions.size(), 2u);
    EXPECT_EQ(layer->actions[0].kind, kActMoveTo);
    EXPECT_FLOAT_EQ(layer->actions[0].value1.f, 512 * 0.25f + 10);  // row 4: x 0.25, y 0.45
    EXPECT_FLOAT_EQ(layer->actions[0].value2.f, 288 * 0.45f + 20);
    EXPECT_EQ(layer->actions[1].kind, kActScale);
    EXPECT_FLOAT_EQ(layer->actions[1].value1.f, 0.8f);
    EXPECT_EQ(layer->stand_position, 4);
    EXPECT_EQ(FindSceneEntry("s_ann")->priority, 108);
}

// At code 1 a new stand replaces the one of the same character: the names
// first differ at a character that is not a letter, or right after a digit.
// Another character's stand elsewhere stays (code 1 becomes 3, empty here).
TEST_F(PictureCommands, AStandAtCodeOneReplacesTheSameCharactersStand) {
    struct Case {
        const char *shown, *next;
        bool replaced;
    } cases[] = {
        {"s_ann01", "s_ann02", true},   // differ at a digit
        {"s_ann1a", "s_ann1b", true},   // a letter right after a digit
        {"s_ann_a", "s_ann-b", true},   // differ at a mark
        {"s_ann", "s_bob", false},      // differ at a letter after a mark
        {"s_anna", "s_annb", false},    // differ at a letter after a letter
    };
    for (const Case& c : cases) {
        AddLayer(c.shown, 1, 4);
        ShowStand(c.next, 1, 0, 0);
        EXPECT_EQ(FindSceneEntry(c.shown) == nullptr, c.replaced) << c.shown << " then " << c.next;
        RemoveSceneEntries(nullptr);
    }
}

TEST_F(PictureCommands, StandCodesOutsideTheTableAreIgnored) {
    CLayer* layer = AddLayer("s_ann", 1, 3);
    ShowStand("s_ann", 12, 0.5, 0);
    ShowStand("s_ann", -1, 0.5, 0);
    ShowStand("", 99, 0, 0);
    EXPECT_TRUE(layer->actions.empty());
    EXPECT_EQ(layer->stand_position, 3);
    EXPECT_EQ(scene_list().size(), 1u);
}

TEST_F(PictureCommands, StandPlacementTable) {
    StandPlacement row;
    ASSERT_TRUE(StandPlacementOf(10, &row));
    EXPECT_EQ(row.x, 0.8);
    EXPECT_EQ(row.y, 0.45);
    EXPECT_EQ(row.priority, 107);
    EXPECT_FALSE(StandPlacementOf(12, &row));
}

TEST_F(PictureCommands, AnEmptyNameWithAPositionTakesTheStandThereAway) {
    AddLayer("s_bob", 1, 5);
    AddLayer("s_ann", 1, 3);
    ShowStand("", 5, 0, 0);  // no time: removed at once
    EXPECT_EQ(FindSceneEntry("s_bob"), nullptr);
    EXPECT_NE(FindSceneEntry("s_ann"), nullptr);
}

TEST_F(PictureCommands, PriorityRenameAndClear) {
    AddLayer("BACK", 0, 0);
    SetEntryPriority("BA", 7);
    EXPECT_EQ(FindSceneEntry("BACK")->priority, 7);
    EXPECT_EQ(last_layer_name(), "BA");
    SetEntryPriority("BACK", -1);  // a negative priority keeps the old one
    EXPECT_EQ(FindSceneEntry("BACK")->priority, 7);
    RenameEntry("BACK", "FRONT");
    EXPECT_NE(FindSceneEntry("FRONT"), nullptr);
    EXPECT_EQ(last_layer_name(), "FRONT");
    scenario_state().backgroundColour = 0xFF123456u;
    ClearScene("");
    EXPECT_TRUE(scene_list().empty());
    EXPECT_EQ(scenario_state().backgroundColour, 0xFF000000u);
}

TEST_F(PictureCommands, PatchRefusesLowerHalvesWhenDifferencesAreLimitedAndLeavesNoMarker) {
    testsupport::MakeUserFolder();
    AddLayer("L", 0, 0);
    shell::game_settings().LimitDifferenceCG = 1;
    EXPECT_FALSE(PatchLayer("diff", "L", 0, 512));
    EXPECT_FALSE(PatchLayer("diff", "L", 512, 0));
    shell::game_settings().LimitDifferenceCG = 0;
    EXPECT_FALSE(PatchLayer("diff", "NOPE", 0, 0));  // no such layer
    EXPECT_FALSE(PatchLayer("diff", "L", 0, 0));     // a layer without a texture
    EXPECT_FALSE(platform::fake::Files().Exists(make_path(5, "LimitDifferenceCGCheck.dat")));
}

TEST_F(PictureCommands, TransWithoutARuleRemovesTheRuleFromItsTarget) {
    AddLayer("L", 0, 0);
    SceneEntry* e = FindSceneEntry("L");
    e->rule = new D3DTexture;
    e->smoothness = 0.5f;
    e->layer->rule_state = 1;
    last_layer_name() = "L";
    SetTransition("", "", -1);  // the last layer named
    EXPECT_EQ(e->rule, nullptr);
    EXPECT_EQ(e->transition, nullptr);
    EXPECT_EQ(e->smoothness, 0.0f);
    SetTransition("NOPE", "rule", 1);  // no target: nothing
}

TEST_F(PictureCommands, PatchesAreClippedToTheTexture) {
    struct Case {
        int x, y;
        uint32_t w, h;
        win::RECT dest, source;
        bool inside;
    } cases[] = {
        {10, 20, 8, 8, {10, 20, 18, 28}, {0, 0, 8, 8}, true},       // wholly inside a 64 x 32 texture
        {60, 30, 8, 8, {60, 30, 64, 32}, {0, 0, 4, 2}, true},       // right and bottom cut
        {-3, -5, 8, 8, {0, 0, 5, 3}, {3, 5, 8, 8}, true},           // left and top cut
        {64, 0, 8, 8, {}, {}, false},                                // beside the texture
        {0x7FFFFFF0, 0, 0xFFFFFFFFu, 8, {}, {}, false},              // no overflow
    };
    for (const Case& c : cases) {
        win::RECT dest{}, source{};
        ASSERT_EQ(ClipPatch(c.x, c.y, c.w, c.h, 64, 32, &dest, &source), c.inside) << c.x;
        if (!c.inside) continue;
        EXPECT_EQ(std::make_tuple(dest.left, dest.top, dest.right, dest.bottom),
                  std::make_tuple(c.dest.left, c.dest.top, c.dest.right, c.dest.bottom));
        EXPECT_EQ(std::make_tuple(source.left, source.top, source.right, source.bottom),
                  std::make_tuple(c.source.left, c.source.top, c.source.right, c.source.bottom));
    }
}

}  // namespace
