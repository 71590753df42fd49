// The scene list without a device: action queues, easing, blocking and
// parallel actions, looping and removal, the sort, shaking and scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "effect/effect_contract.h"
#include "effect/effect_table.h"
#include "foundation/system/random.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/utility_commands.h"
#include "shell/shell_state.h"

namespace {

using namespace scenario;

// Builds scene entries by hand, without a device, and steps their action queues directly or
// through UpdateScene. The scene list, the scenario state and the shell state are global, so SetUp
// and TearDown bring the parts used here back to known values between tests.
class SceneListTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::shell_state().view_scale = 1.0;
        shell::shell_state().view_rect = {0, 0, 1024, 576};
        scenario_state().skipActive = false;
        scenario_state().systemFlags[21] = false;
    }
    void TearDown() override {
        RemoveSceneEntries(nullptr);
        scenario_state().skipActive = false;
        shell::shell_state().view_scale = 0;
    }
    // An entry holding a bare layer (no vertex buffer) at x.
    CLayer* AddLayer(const char* name, int priority, float x = 0) {
        auto e = std::make_unique<SceneEntry>();
        e->name = name;
        e->priority = priority;
        e->layer = new CLayer;
        // Both positions are set because they are separate: x is where the layer is drawn, base_x
        // the place a shake swings about and returns to.
        e->layer->x = e->layer->base_x = x;
        // The plain pointer is taken before the entry moves into the list. It stays good only
        // while the entry is there; once a removal has run it must not be used.
        CLayer* layer = e->layer;
        scene_list().push_back(std::move(e));
        return layer;
    }
    // An entry named like a sprite entry but with neither object.
    void AddOther(const char* name, int priority) {
        auto e = std::make_unique<SceneEntry>();
        e->name = name;
        e->priority = priority;
        e->kind = 2;
        scene_list().push_back(std::move(e));
    }
    std::string Order() {
        std::string out;
        for (auto& e : scene_list()) out += e->name;
        return out;
    }
    // Takes the actions by value because AddLayerActions empties the vector it is given. The
    // default mode 2 appends to the queue.
    static void Queue(CLayer* layer, std::vector<SceneAction> actions, int mode = 2) {
        AddLayerActions(layer, actions, mode);
    }
};

// Kind 3 asks for a layer and kind 4 for a sprite. "B" fails although FindSceneEntry would accept
// it as the beginning of "BG": this query compares whole names.
TEST_F(SceneListTest, IsExistFindsLayersAndSpritesByTheirExactName) {
    AddLayer("BG", 0);
    AddOther("Bird", 1);  // a sprite entry without its sprite
    EXPECT_TRUE(ScriptIsExist("BG", 3));
    EXPECT_FALSE(ScriptIsExist("B", 3));
    EXPECT_FALSE(ScriptIsExist("BG", 4));
    EXPECT_FALSE(ScriptIsExist("Bird", 4));
    EXPECT_FALSE(ScriptIsExist("BG", 5));
    EXPECT_FALSE(ScriptIsExist(nullptr, 3));
}

TEST_F(SceneListTest, ProgressFollowsTheEasing) {
    struct Case {
        int easing;
        float half;  // progress at half the duration
    };
    // Positive easing starts slowly, negative easing ends slowly.
    const Case cases[] = {{0, 0.5f}, {1, 1.0f / 3}, {-1, 2.0f / 3}};
    for (const Case& c : cases) {
        SceneAction a = MakeAction(kActAlpha, 0, 0, 2.0, c.easing);
        // The time passed to the starting call is dropped. The next call adds 1.0 of 2.0 seconds,
        // which is exactly half; had the 0.7 counted, linear easing would give 0.85 instead of
        // 0.5.
        EXPECT_EQ(ActionProgress(a, 0.7), 0.0f) << "the first step only starts it";
        EXPECT_NEAR(ActionProgress(a, 1.0), c.half, 1e-5) << c.easing;
        EXPECT_EQ(ActionProgress(a, 5.0), 1.0f) << "elapsed stops at the duration";
        EXPECT_EQ(ActionProgress(a, -1.0), 0.0f) << "a negative time resets";
        EXPECT_FALSE(a.started);
    }
    // With no duration the action is complete on its very first call, without a separate starting
    // step. Skipping has the same effect on an action of any length, as the nine-second one shows.
    SceneAction instant = MakeAction(kActAlpha, 0, 0, 0, 0);
    EXPECT_EQ(ActionProgress(instant, 0), 1.0f);
    SceneAction slow = MakeAction(kActAlpha, 0, 0, 9, 0);
    scenario_state().skipActive = true;
    EXPECT_EQ(ActionProgress(slow, 0), 1.0f);
}

// The sign of the duration chooses the mode: negative means parallel, and the length is stored
// without its sign. Both lengths are added to replaySkippedTime, 1.5 + 0.5 = 2.0, so merely making
// an action changes the scenario state.
TEST_F(SceneListTest, MakeActionSplitsBlockingFromParallel) {
    const double before = scenario_state().replaySkippedTime;
    SceneAction blocking = MakeAction(kActMoveTo, 1, 2, 1.5, 0);
    SceneAction parallel = MakeAction(kActMoveTo, 1, 2, -0.5, 0);
    EXPECT_EQ(blocking.flags, kActionRunning | kActionBlocking);
    EXPECT_EQ(parallel.flags, kActionRunning);
    EXPECT_EQ(parallel.duration, 0.5);
    EXPECT_DOUBLE_EQ(scenario_state().replaySkippedTime - before, 2.0);
    // A colour travels as a double and must come back bit for bit. This one spans 28 significant
    // bits, more than the 24 a float holds, so a float on the way would change it.
    EXPECT_EQ(uint32_t(MakeAction(kActColour, double(0xC0302010u), 0, 0, 0).value1.i), 0xC0302010u);
    EXPECT_EQ(MakeAction().kind, 0);
}

// Seven actions without duration finish in a single step of zero seconds. Alpha 64 replaces just
// the top byte of the colour (0x40), 90 degrees become 1.5707964 radians, and the priority lands
// on the scene entry that holds the layer, not on the layer.
TEST_F(SceneListTest, LayerKindsReachTheirTargets) {
    CLayer* L = AddLayer("A", 0, 100);
    L->y = L->base_y = 50;
    L->color = 0xFF102030u;
    Queue(L, {MakeAction(kActMoveTo, 300, 60, 0, 0), MakeAction(kActAlpha, 64, 0, 0, 0),
              MakeAction(kActRotate, 90, 0, 0, 0), MakeAction(kActScale, 2, 3, 0, 0),
              MakeAction(kActBlend, 2, 0, 0, 0), MakeAction(kActPriority, 7, 0, 0, 0),
              MakeAction(kActScroll, 0.5f, 0.25f, 0, 0)});
    EXPECT_EQ(RunLayerActions(L, 0), 1);
    EXPECT_EQ(L->x, 300);
    EXPECT_EQ(L->base_y, 60);
    EXPECT_EQ(L->color, 0x40102030u);
    EXPECT_NEAR(L->rotation, 1.5707964f, 1e-6);
    EXPECT_EQ(L->scale_x, 2);
    EXPECT_EQ(L->scale_y, 3);
    EXPECT_EQ(L->src_blend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(L->dest_blend, D3DBLEND_ONE);
    EXPECT_EQ(scene_list()[0]->priority, 7);
    EXPECT_EQ(L->scroll_u, 0.5f);
    EXPECT_TRUE(L->actions.empty()) << "a queue whose actions ended is emptied";
    EXPECT_EQ(L->filter, D3DTEXF_LINEAR);

    // A colour over two seconds, halfway.
    Queue(L, {MakeAction(kActColour, double(0x00FF0000u), 0, 2, 0)});
    // Set after queueing on purpose: the fade takes its starting colour when it first runs, not
    // when it is queued.
    L->color = 0xFF0000FFu;
    RunLayerActions(L, 0);
    RunLayerActions(L, 1);
    // Each channel is halfway and cut to a whole number: alpha and blue fall from 255 and red
    // rises from 0, all to 127.5 and so 0x7F, while green stays 0.
    EXPECT_EQ(L->color, 0x7F7F007Fu);
}

// The origin changes by (10, -10) and the unit scale is 2, so the position moves by (20, -20): x
// from 200 to 220, y from 0 to -20. The base position moves along, or a later shake would pull the
// layer back to its old place.
TEST_F(SceneListTest, MovingTheOriginAtOnceKeepsThePictureInPlace) {
    CLayer* L = AddLayer("A", 0, 200);
    L->origin_x = 50, L->origin_y = 40;
    L->unit_scale = 2;
    Queue(L, {MakeAction(kActOrigin, 60, 30, 0, 0)});
    RunLayerActions(L, 0);
    EXPECT_EQ(L->origin_x, 60);
    EXPECT_EQ(L->x, 220) << "shifted by the origin change times the unit scale";
    EXPECT_EQ(L->y, -20);
    EXPECT_EQ(L->base_x, 220);
    // With a duration the origin moves and the position stays.
    Queue(L, {MakeAction(kActOrigin, 0, 0, 1, 0)});
    RunLayerActions(L, 0);
    RunLayerActions(L, 1);
    EXPECT_EQ(L->origin_x, 0);
    EXPECT_EQ(L->x, 220);
}

TEST_F(SceneListTest, ABlockingFadeHoldsTheRemovalAParallelOneDoesNot) {
    CLayer* a = AddLayer("A", 0);
    Queue(a, {MakeAction(kActAlpha, 0, 0, 1.0, 0), MakeAction(kActRemove, 0, 0, 0, 0)});
    CLayer* b = AddLayer("B", 0);
    Queue(b, {MakeAction(kActAlpha, 0, 0, -1.0, 0), MakeAction(kActRemove, 0, 0, 0, 0)});
    // This step of zero seconds starts both fades. B's parallel fade lets the removal behind it
    // run at once, so B is gone and `b` must not be used from here on.
    UpdateScene(0);
    EXPECT_EQ(Order(), "A");
    UpdateScene(0.6);
    EXPECT_EQ(Order(), "A");
    EXPECT_EQ(a->color >> 24, 102u) << "255 - 255 x 0.6, truncated";
    // Elapsed time would be 1.2 and stops at 1.0. The fade ends and the removal behind it runs
    // within the same step, which also ends the life of `a`.
    UpdateScene(0.6);
    EXPECT_EQ(Order(), "") << "the fade ended, then the removal ran";
}

TEST_F(SceneListTest, SkipCompletesEveryActionInOneStep) {
    CLayer* a = AddLayer("A", 0, 0);
    Queue(a, {MakeAction(kActMoveTo, 10, 20, 5, 0), MakeAction(kActAlpha, 0, 0, 5, 0)});
    scenario_state().skipActive = true;
    // Even a step of zero seconds is enough while skipping. The move is blocking, yet the fade
    // behind it completes in the same step.
    UpdateScene(0);
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->color >> 24, 0u);
    EXPECT_TRUE(a->actions.empty());
}

// Each move spends a step on starting and ignores that step's time. The second move starts in the
// step that ends the first, but after the restart the first move waits for the next step, which is
// why 0 appears twice in a row. One round therefore takes five steps of 0.5, or 2.5 seconds, for
// two seconds of movement.
TEST_F(SceneListTest, ARestartMakesTheQueueLoop) {
    CLayer* L = AddLayer("A", 0, 0);
    Queue(L, {MakeAction(kActMoveTo, 100, 0, 1, 0), MakeAction(kActMoveTo, 0, 0, 1, 0),
              MakeAction(kActRestart, 0, 0, 0, 0)});
    std::vector<float> xs;
    for (int i = 0; i < 9; ++i) {
        RunLayerActions(L, 0.5);
        xs.push_back(L->x);
    }
    // Start, half, end of the first move (the second starts in the same
    // step); half, end of the second and the restart; the first again.
    EXPECT_EQ(xs, (std::vector<float>{0, 50, 100, 50, 0, 0, 50, 100, 50}));
    EXPECT_EQ(L->actions.size(), 3u) << "a looping queue never empties";
}

// Among equal priorities the layer with the larger x comes first, but a sprite has no order
// against any layer. In "rls" r at x 10 must still pass l at x 0 with the sprite s between them.
// Being equal does not carry over here (l equals s, s equals r, yet r precedes l), so the rule
// cannot serve as the comparison of std::sort or std::stable_sort.
TEST_F(SceneListTest, SortKeepsOrderAndPutsTheRightLayerFirst) {
    struct Case {
        const char* what;
        std::vector<std::tuple<char, int, float, bool>> entries;  // name, priority, x, layer?
        std::string order;
    };
    const Case cases[] = {
        {"ascending priority", {{'a', 3, 0, true}, {'b', 1, 0, true}, {'c', 2, 0, false}}, "bca"},
        {"two layers: the one further right first", {{'l', 0, 10, true}, {'r', 0, 90, true}}, "rl"},
        {"sprite and layer keep their order", {{'s', 0, 0, false}, {'l', 0, 50, true}}, "sl"},
        {"sprite between two layers", {{'l', 0, 0, true}, {'s', 0, 0, false}, {'r', 0, 10, true}}, "rls"},
        {"equal layers keep their order", {{'a', 5, 1, true}, {'b', 5, 1, true}, {'c', 5, 1, true}}, "abc"},
    };
    for (const Case& c : cases) {
        RemoveSceneEntries(nullptr);
        for (auto& [name, priority, x, layer] : c.entries) {
            const char text[2] = {name, 0};
            if (layer) AddLayer(text, priority, x);
            else AddOther(text, priority);
        }
        SortScene();
        EXPECT_EQ(Order(), c.order) << c.what;
        // The second sort guards against an order that flips back and forth between frames.
        SortScene();
        EXPECT_EQ(Order(), c.order) << c.what << " (sorting again changes nothing)";
    }
}

// The order sorted once is kept while nothing it depends on changes; a
// layer that moves, a priority that changes or an entry added sorts anew.
TEST_F(SceneListTest, ASortAfterAMoveAPriorityOrANewEntryOrdersAnew) {
    CLayer* a = AddLayer("a", 0, 10);
    AddLayer("b", 0, 20);
    SortScene();
    EXPECT_EQ(Order(), "ba");
    // The fields are written directly, with no call that reports the change, so SortScene has to
    // notice by itself that a position, a priority or the set of entries differs from last time.
    a->x = 30;
    SortScene();
    EXPECT_EQ(Order(), "ab");
    FindSceneEntry("b")->priority = -1;
    SortScene();
    EXPECT_EQ(Order(), "ba");
    AddLayer("c", -2, 0);
    SortScene();
    EXPECT_EQ(Order(), "cba");
}

// FindSceneEntry matches the beginning of a name and returns the first hit in list order, so
// "STAND" gives Stand1 and not stand2, and the empty text, which begins every name, gives the
// first entry.
TEST_F(SceneListTest, NamesAreFoundAndRemovedWithoutRegardToCase) {
    AddLayer("BG", 0);
    AddLayer("Stand1", 0);
    AddOther("stand2", 0);
    EXPECT_EQ(FindSceneEntry("STAND")->name, "Stand1");
    EXPECT_EQ(FindSceneEntry("")->name, "BG");
    EXPECT_EQ(FindLayer("stand2"), nullptr) << "that entry holds no layer";
    EXPECT_NE(FindLayer("bg"), nullptr);
    EXPECT_EQ(FindEntryOfLayer(FindLayer("STAND1"))->name, "Stand1");
    // A leading '*' turns the choice round: everything except the named entry is removed, so the
    // two stand entries go and BG stays.
    RemoveSceneEntries("*bg");
    EXPECT_EQ(Order(), "BG");
    RemoveSceneEntries("Bg");
    EXPECT_EQ(Order(), "");
}

// A shake has no end of its own: it goes on for all 40 steps until a shake of amplitude 0 replaces
// it and puts the layer back at its base position, (100, 50).
TEST_F(SceneListTest, ShakingStaysWithinTheAmplitudeAndComesBackToRest) {
    global_xorshift128().seed_from_word(1234);
    CLayer* L = AddLayer("A", 0, 100);
    L->y = L->base_y = 50;
    L->origin_x = 1;  // whole
    Queue(L, {MakeAction(kActShake, 3, 2, 0, 0)});
    std::set<float> seen;
    for (int i = 0; i < 40; ++i) {
        RunLayerActions(L, 1.0 / 60);
        EXPECT_LE(std::fabs(L->x - 100), 3.0f);
        EXPECT_LE(std::fabs(L->y - 50), 2.0f);
        // Offsets are whole hundredths of a pixel. The tolerance covers the rounding of a float
        // near 100.
        const float hundredths = (L->x - 100) * 100;
        EXPECT_NEAR(hundredths, std::round(hundredths), 1e-2);
        seen.insert(L->x);
        EXPECT_EQ(L->filter, D3DTEXF_POINT) << "shaking alone keeps point filtering";
    }
    // Guards against a generator that is stuck, since one constant offset would pass all the
    // checks in the loop.
    EXPECT_GT(seen.size(), 5u);
    Queue(L, {MakeAction(kActShake, 0, 0, 0, 0)});
    RunLayerActions(L, 0);
    EXPECT_EQ(L->x, 100);
    EXPECT_EQ(L->y, 50);
    // The same seed gives the same offsets.
    global_xorshift128().seed_from_word(1234);
    CLayer* M = AddLayer("B", 0, 100);
    M->y = M->base_y = 50;
    Queue(M, {MakeAction(kActShake, 3, 2, 0, 0)});
    RunLayerActions(M, 1.0 / 60);
    // Seeded again so that N draws the same numbers as M. RunLayerActions steps only the layer it
    // is given, so the other layers take no numbers in between.
    global_xorshift128().seed_from_word(1234);
    CLayer* N = AddLayer("C", 0, 100);
    N->y = N->base_y = 50;
    Queue(N, {MakeAction(kActShake, 3, 2, 0, 0)});
    RunLayerActions(N, 1.0 / 60);
    EXPECT_EQ(M->x, N->x);
    EXPECT_EQ(M->y, N->y);
}

// The generator at (0, 0, 0, 1001) gives 1001, 1001, 1001, then
// (1001 << 11) ^ ((1001 ^ (1001 << 11)) >> 8) = 0x1F574B. random(n) = (next >> 1) mod n:
// x = 500 mod 300 = 200 hundredths, y = 500 mod 200 = 100 hundredths, the sign of y
// 500 mod 2 = 0 (negative), the sign of x 0xFABA5 mod 2 = 1 (kept).
TEST_F(SceneListTest, AShakeStepDrawsItsOffsetsFromTheGlobalGenerator) {
    CLayer* L = AddLayer("A", 0, 100);
    L->y = L->base_y = 50;
    Queue(L, {MakeAction(kActShake, 3, 2, 0, 0)});
    global_xorshift128() = xorshift128_t(0, 0, 0, 1001);
    RunLayerActions(L, 1.0 / 60);
    // The sign of y is drawn before the sign of x. With the two swapped the layer would land on
    // (98, 51) instead of (102, 49), so this test fixes the order of the draws.
    EXPECT_EQ(L->x, 102.0f);
    EXPECT_EQ(L->y, 49.0f);
}

// A sprite without a name is its own entry: it neither takes nor removes "BG".
TEST_F(SceneListTest, ANamelessSceneSpriteLeavesTheBackgroundAlone) {
    AddLayer("BG", 0);
    auto e = std::make_unique<SceneEntry>();
    e->name = "Face";
    e->kind = 2;
    e->sprite = new CSprite;
    scene_list().push_back(std::move(e));
    // The empty name needs care because, as the beginning of every name, it would find "BG" when
    // looked up. "#Face" takes the existing sprite entry as the source of the picture.
    ASSERT_NE(CreateSceneSprite(nullptr, "#Face", 3), nullptr);
    // The list now holds three entries; the new one adds nothing to the text because its name is
    // empty.
    EXPECT_EQ(Order(), "BGFace");
    EXPECT_NE(FindLayer("BG"), nullptr);
    EXPECT_EQ(scene_list().back()->priority, 3);
    EXPECT_EQ(scene_list().back()->name, "");
}

// No action is queued: scrolling runs by itself from scroll_u and scroll_v, in texture widths and
// heights per second. One whole number is taken from all four corners together. Wrapped one by
// one, u values of 1.5 and 2.5 would both become 0.5 and the picture would shrink to a line.
TEST_F(SceneListTest, ScrollingWrapsTheTextureCoordinates) {
    CLayer* L = AddLayer("A", 0);
    L->stride = 28;
    L->vertex_count = 4;
    // Four vertices of 28 bytes, the size of a PlaneVertex, so the copies below fill the buffer
    // exactly.
    L->vertices.resize(4 * 28);
    PlaneVertex q[4] = {{0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 0, 1, 1}};
    std::memcpy(L->vertices.data(), q, sizeof q);
    L->scroll_u = 1.5f;
    L->scroll_v = -2.25f;
    RunLayerActions(L, 1.0);
    std::memcpy(q, L->vertices.data(), sizeof q);
    // u: 1.5..2.5, all above 1: less the whole part of the smallest (1).
    EXPECT_FLOAT_EQ(q[0].u, 0.5f);
    EXPECT_FLOAT_EQ(q[1].u, 1.5f);
    // v: -2.25..-1.25, all below -1: less the whole part of the largest (-1).
    EXPECT_FLOAT_EQ(q[0].v, -1.25f);
    EXPECT_FLOAT_EQ(q[3].v, -0.25f);
    EXPECT_EQ(L->filter, D3DTEXF_LINEAR);
}

// Point filtering keeps a picture sharp when its texels fall on whole pixels. The move counts as
// movement from its starting step on, before the layer has gone anywhere, and an origin of 0.5 is
// enough to need linear filtering.
TEST_F(SceneListTest, PointFilteringOnlyWhenStillAndWhole) {
    struct Case {
        const char* what;
        SceneAction action;
        D3DTEXTUREFILTERTYPE filter;
    };
    const Case cases[] = {
        {"still", MakeAction(kActPause, 0, 0, 0, 0), D3DTEXF_POINT},
        {"moving", MakeAction(kActMoveTo, 5, 5, 1, 0), D3DTEXF_LINEAR},
        {"scaled", MakeAction(kActScale, 2, 2, 0, 0), D3DTEXF_LINEAR},
        {"rotated", MakeAction(kActRotate, 10, 0, 0, 0), D3DTEXF_LINEAR},
        {"half origin", MakeAction(kActOrigin, 0.5f, 0, 0, 0), D3DTEXF_LINEAR},
    };
    for (const Case& c : cases) {
        RemoveSceneEntries(nullptr);
        CLayer* L = AddLayer("A", 0);
        Queue(L, {c.action});
        RunLayerActions(L, 0);
        EXPECT_EQ(L->filter, c.filter) << c.what;
    }
}

// Mode 0 replaces the queue, 1 inserts at the front and 2 appends. The queue goes from {1} to {1,
// 2} to {3, 1, 2}, and the last call leaves {4}.
TEST_F(SceneListTest, QueueModesReplaceInsertOrAppend) {
    CLayer* L = AddLayer("A", 0);
    std::vector<SceneAction> one{MakeAction(1, 0, 0, 0, 0)}, two{MakeAction(2, 0, 0, 0, 0)},
        three{MakeAction(3, 0, 0, 0, 0)}, four{MakeAction(4, 0, 0, 0, 0)};
    AddLayerActions(L, one, 0);
    AddLayerActions(L, two, 2);
    AddLayerActions(L, three, 1);
    EXPECT_TRUE(two.empty());
    ASSERT_EQ(L->actions.size(), 3u);
    EXPECT_EQ(L->actions[0].kind, 3);
    EXPECT_EQ(L->actions[2].kind, 2);
    EXPECT_EQ(L->stand_position, 1) << "a move was queued";
    AddLayerActions(L, four, 0);
    ASSERT_EQ(L->actions.size(), 1u);
    EXPECT_EQ(L->actions[0].kind, 4);
}

TEST_F(SceneListTest, SpriteKindsAndRemoval) {
    // A scale other than 1 shows which values depend on it: the scale action's 1.5 and 0.5 become
    // 3.0 and 1.0, while the position 40, 30 is taken as it is.
    shell::shell_state().view_scale = 2.0;
    auto e = std::make_unique<SceneEntry>();
    e->name = "Face";
    e->kind = 2;
    e->sprite = new CSprite;
    e->sprite->entry_name = "Face";
    CSprite* S = e->sprite;
    scene_list().push_back(std::move(e));
    S->color = 0xFFFFFFFFu;
    S->scale[0] = S->scale[1] = 2.0f;
    std::vector<SceneAction> actions{MakeAction(kActMoveTo, 40, 30, 0, 0), MakeAction(kActAlpha, 0, 0, 0, 0),
                                     MakeAction(kActScale, 1.5f, 0.5f, 0, 0), MakeAction(kActBlend, 2, 0, 0, 0),
                                     MakeAction(kActPriority, 9, 0, 0, 0)};
    AddSpriteActions(S, actions, 0);
    EXPECT_EQ(RunSpriteActions(S, 0), 1);
    EXPECT_EQ(S->position[0], 40);
    EXPECT_EQ(S->base_y, 30);
    EXPECT_EQ(S->color, 0x00FFFFFFu);
    EXPECT_EQ(S->scale[0], 3.0f) << "sprite scales are given before the view scale";
    EXPECT_EQ(S->scale[1], 1.0f);
    EXPECT_EQ(S->blend_kind, 2);
    EXPECT_EQ(scene_list()[0]->priority, 9);
    EXPECT_EQ(S->filter, 2);
    // Whole-pixel shaking about the position the shake started from.
    global_xorshift128().seed_from_word(7);
    actions = {MakeAction(kActShake, 4, 4, 0, 0)};
    AddSpriteActions(S, actions, 0);
    for (int i = 0; i < 10; ++i) {
        RunSpriteActions(S, 1.0 / 60);
        // A sprite shakes by whole pixels, where a layer shakes by hundredths of one.
        EXPECT_EQ(S->position[0], std::round(S->position[0]));
        EXPECT_LE(std::fabs(S->position[0] - 40), 4.0f);
    }
    actions = {MakeAction(kActShake, 0, 0, 0, 0), MakeAction(kActRemove, 0, 0, 0, 0)};
    AddSpriteActions(S, actions, 0);
    // The removal destroys the sprite along with its entry, so `S` must not be used after this
    // line.
    UpdateScene(0);
    EXPECT_TRUE(scene_list().empty()) << "kind 10 removes the entry";
}

// An effect that only counts its time.
class StillEffect : public CEffect {
public:
    explicit StillEffect(int32_t group) : CEffect(0, group, -1, 0.0, 1) {}
    bool Update(double) override { return true; }
};

// Groups are single bits: 0x80000000 is bit 31 and 0x00000008 is bit 3. The mask 0x12345678 has
// bit 3 set and bit 31 clear, the opposite of what a scenario step needs, so the step must put its
// own mask in force and then restore this one.
TEST_F(SceneListTest, ScenarioEffectsStepOnlyGroup31AndKeepThePauseMask) {
    effect::EffectServices live;
    const uint32_t before = SetEffectPauseMask(0x12345678u);
    // Group 31 and a group that the mask in force would step.
    auto* scenario_group = new StillEffect(int32_t(0x80000000u));
    auto* other_group = new StillEffect(0x00000008);
    live.StepScenarioEffects(0.25);  // the first update starts them
    live.StepScenarioEffects(0.25);
    // The first step only started the effect, so the time is 0.25 and not 0.5.
    EXPECT_EQ(scenario_group->time, 0.25);
    EXPECT_EQ(other_group->time, 0.0);
    delete scenario_group;
    delete other_group;
    EXPECT_EQ(GetEffectPauseMask(), 0x12345678u);
    live.DrawScenarioEffects();
    EXPECT_EQ(GetEffectPauseMask(), 0x12345678u);
    // The mask is global, so the value found at the start is put back for later tests. The checks
    // above are EXPECT and not ASSERT, so a failing one does not skip this line or the deletes.
    SetEffectPauseMask(before);
}

// The reference falls as alpha rises, so more of the ramp passes: at alpha 128 texels from 127 up
// are shown, at 255 all of them. The -1 lies outside the range 0 to 255 of an alpha reference, so
// a caller must test for it before using the result.
TEST_F(SceneListTest, RuleWipeReferenceStaysInRange) {
    EXPECT_EQ(RuleWipeReference(0), -1) << "nothing is drawn at alpha 0";
    EXPECT_EQ(RuleWipeReference(1), 255);
    EXPECT_EQ(RuleWipeReference(128), 127);
    EXPECT_EQ(RuleWipeReference(255), 0);
}

}  // namespace
