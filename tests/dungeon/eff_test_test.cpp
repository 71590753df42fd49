// The effect-test mode through its script functions: created below
// "Script", begun on top, walking over the field's walk-collision mesh (and
// through it with C), the 1/12 s step cap with Ctrl, the leave gesture
// (Escape, a right click within 2 pixels, not a drag), waiting for release
// after losing the top, the Shift + digit motion table, capture, release and
// the script errors and refusals of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "contracts/scenario.h"
#include "dungeon/bindings/dungeon_functions.h"
#include "dungeon/eff_test.h"
#include "effect/effect_contract.h"
#include "effect/classes/lightning_volt.h"
#include "effect/effect_table.h"
#include "field/bindings/field_functions.h"
#include "field/field_map.h"
#include "field/scene_director.h"
#include "field/walk_collision.h"
#include "media/input/di_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "script/lua_script.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "tests/support/fake_application.h"
#include "tests/support/script_fixture.h"

namespace efftest_mode_tests {

using namespace tovash;

// A floor 20 x 20 around the origin (faces wound to face up).
constexpr char kRoomX[] =
    "xof 0303txt 0032\nFrame Root {\n Mesh Room {\n  4;\n  -10;0;-10;, -10;0;10;, 10;0;10;, 10;0;-10;;\n  2;\n"
    "  3;0,1,2;, 3;0,2,3;;\n  MeshMaterialList { 1; 2; 0, 0;; Material { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; "
    "0.0;0.0;0.0;; } }\n }\n}\n";
constexpr char kHeroX[] =
    "xof 0303txt 0032\nFrame Root {\n Mesh Tri {\n  3;\n  0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;0.0;1.0;;\n"
    "  1;\n  3;0,1,2;;\n }\n}\n";

constexpr unsigned kEsc = 0x01, kRight = 0xCD, kLeftCtrl = 0x1D, kLeftShift = 0x2A, kKey5 = 0x06, kZ = 0x2C,
                   kC = 0x2E;

// The scenario's variables as the stand-in keeps them, with the layer
// captures recorded.
class RecordingScenario : public contracts::ScenarioStandIn {
public:
    int32_t CaptureLayer(const char* name, const char* source, int32_t priority, float scale) override {
        captures.push_back(std::string(name ? name : "") + "|" + (source ? source : "-") + "|" +
                           std::to_string(priority) + "|" + std::to_string(scale));
        return 0;
    }
    std::vector<std::string> captures;
};

class EffTestMode : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        g_DIApplication->deviceFlags |= kInputKeyboard | kInputMouse;
        platform::fake::Files().WriteFile("\\game\\mesh\\room.x", kRoomX);
        platform::fake::Files().WriteFile("\\game\\mesh\\roomwayB.x", kRoomX);
        platform::fake::Files().WriteFile("\\game\\mesh\\hero.x", kHeroX);
        contracts::reset_scenario_stand_in();
        contracts::install_scenario(&scenario);
        script = new CProcess("Script");
        dungeon::install_script_bindings();
        ASSERT_TRUE(host.Init());
    }
    void TearDown() override {
        Run("EFFTEST_Release()");
        script->Release();
        contracts::install_scenario(nullptr);
        contracts::reset_scenario_stand_in();
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }
    std::string Eval(const std::string& code) { return scripttest::EvalLua(host, code); }
    void Run(const std::string& code) {
        ScriptValueList results;
        ASSERT_TRUE(host.DoBuffer(code.data(), code.size(), "run", &results, 0)) << code;
    }
    // One frame of the mode with the given keys held (pressed this frame
    // when they were not held in the last one).
    void Frame(double elapsed, std::initializer_list<unsigned> held = {}) {
        std::memcpy(g_DIApplication->prevKeys, g_DIApplication->keys, sizeof g_DIApplication->keys);
        std::memset(g_DIApplication->keys, 0, sizeof g_DIApplication->keys);
        for (unsigned k : held) g_DIApplication->keys[k] = 0x80;
        EffTestGame()->Update(elapsed);
    }
    void Mouse(bool right, int x, int y) {
        g_DIApplication->prevMouseState = g_DIApplication->mouseState;
        g_DIApplication->mouseState.rgbButtons[1] = right ? 0x80 : 0;
        win::SetCursorPos(x, y);
    }
    D3DXVECTOR3 Hero() { return EffTestGame()->character->GetPos(); }
    void Begin() {
        ASSERT_EQ(Eval("EFFTEST_Create('room', 'hero')"), "true") << Log();
        ASSERT_EQ(Eval("EFFTEST_Begin()"), "true");
        ASSERT_TRUE(is_top_process("EffTest"));
    }

    RecordingScenario scenario;
    CProcess* script = nullptr;
    LuaScript host;
};

TEST_F(EffTestMode, CreateWaitsBelowTheScriptUntilBegin) {
    ASSERT_EQ(Eval("EFFTEST_Create('room', 'hero')"), "true") << Log();
    ASSERT_NE(EffTestProcess(), nullptr);
    EXPECT_TRUE(is_top_process("Script"));
    EXPECT_EQ(find_process("EffTest"), EffTestProcess());
    CEffTest* game = EffTestGame();
    ASSERT_NE(game, nullptr);
    // The scene: field -1, character -10 (a model: no sprite file), camera -20 locked on it.
    ASSERT_NE(FindObject(kEffTestFieldId), nullptr);
    ASSERT_NE(FindObject(kEffTestCharacterId), nullptr);
    EXPECT_EQ(FindObject(kEffTestCharacterId)->kind, kObjectModel);
    EXPECT_EQ(FindObject(kEffTestCharacterId)->extent, 8.0f);
    EXPECT_EQ(FindObject(kEffTestCharacterId)->shadowSize, 1.0f);
    ASSERT_NE(game->camera, nullptr);
    EXPECT_EQ(game->camera->GetLock(), kEffTestCharacterId);
    // The collision mesh is loaded and the body (radius 0.1, height 4) stands at the origin.
    ASSERT_NE(game->mesh, nullptr);
    EXPECT_EQ(field::Collision_Current(), game->mesh);
    EXPECT_FLOAT_EQ(game->body.radius, 0.1f);
    EXPECT_FLOAT_EQ(game->body.height, 4.0f);
    EXPECT_GE(game->body.face, 0);
    // The 30 settling updates ran (1/60 s each), and input waited: nothing moved.
    EXPECT_NEAR(game->clock, 0.5, 1e-9);
    g_DIApplication->keys[kRight] = 0x80;
    EffTestProcess()->Update(0.05);
    g_DIApplication->keys[kRight] = 0;
    EXPECT_NEAR(Hero().x, 0, 1e-6);
    EXPECT_NEAR(Hero().z, 0, 1e-6);

    EXPECT_EQ(Eval("EFFTEST_Begin()"), "true");
    EXPECT_TRUE(is_top_process("EffTest"));
    Run("EFFTEST_SetEnable(false)");
    EXPECT_EQ(EffTestProcess()->update_enabled, 0);
    EXPECT_EQ(EffTestProcess()->draw_enabled, 0);
    Run("EFFTEST_SetEnable(true)");
    EXPECT_EQ(EffTestProcess()->update_enabled, 1);

    Run("EFFTEST_Capture()");
    ASSERT_EQ(scenario.captures.size(), 1u);
    EXPECT_EQ(scenario.captures[0], "EffTest|-|1|1.000000");

    // Release ends the mode: process, scene, director tracks and mesh go.
    Run("EFFTEST_Release()");
    EXPECT_EQ(EffTestProcess(), nullptr);
    EXPECT_EQ(find_process("EffTest"), nullptr);
    EXPECT_TRUE(SceneObjects().empty());
    EXPECT_EQ(SceneDirector::Get().TrackCount(), 0u);
    EXPECT_EQ(field::Collision_Current(), nullptr);
    EXPECT_TRUE(is_top_process("Script"));
}

TEST_F(EffTestMode, WithoutAProcessTheFunctionsDoNothing) {
    EXPECT_EQ(Eval("EFFTEST_Begin()"), "false");
    Run("EFFTEST_SetEnable(true) EFFTEST_Capture() EFFTEST_Release()");
    EXPECT_TRUE(scenario.captures.empty());
    EXPECT_EQ(EffTestProcess(), nullptr);
    EXPECT_EQ(Eval("select(2, pcall(EFFTEST_Create, 1)):match('^[^\\n]*')"),
              "error in function 'EFFTEST_Create'.");
    EXPECT_EQ(Eval("select(2, pcall(EFFTEST_SetEnable, 'x')):match('^[^\\n]*')"),
              "error in function 'EFFTEST_SetEnable'.");
}

TEST_F(EffTestMode, MissingOrRefusedDataFailsTheCreate) {
    struct Case {
        const char* call;
    } const cases[] = {
        {"EFFTEST_Create('nothing', 'hero')"},       // no field
        {"EFFTEST_Create('room', 'nobody')"},        // no character
        {"EFFTEST_Create('..\\\\room', 'hero')"},    // not a bare name
        {"EFFTEST_Create('room', 'C:\\\\hero')"},   // nor this
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), "false") << c.call;
        EXPECT_NE(Log().find("error: is not 3d-data."), std::string::npos) << c.call;
        EXPECT_TRUE(is_top_process("Script")) << c.call;
    }
    // A field without its collision mesh still works: the character walks freely.
    platform::fake::Files().WriteFile("\\game\\mesh\\open.x", kRoomX);
    ASSERT_EQ(Eval("EFFTEST_Create('open', 'hero')"), "true");
    EXPECT_EQ(EffTestGame()->mesh, nullptr);
    EXPECT_TRUE(Logged("Collision: Collision_Load: : loading error. \\game\\mesh\\openwayB.x")) << Log();
}

// Walking: 24 units a second; Ctrl runs four times as fast, but one update
// never takes more than 1/12 s. The collision mesh keeps the body 0.1 inside
// the room's walls; with C held it walks through, and the next walk without
// C puts it back on the mesh first.
TEST_F(EffTestMode, WalkingSpeedCapAndCollision) {
    Begin();
    Frame(0.05, {kRight});
    const float moved = std::sqrt(Hero().x * Hero().x + Hero().z * Hero().z);
    EXPECT_NEAR(moved, 24 * 0.05, 1e-4);
    EXPECT_TRUE(EffTestGame()->moving);
    D3DXVECTOR3 before = Hero();
    Frame(0.5, {kRight, kLeftCtrl});
    D3DXVECTOR3 step = Hero() - before;
    EXPECT_NEAR(std::sqrt(step.x * step.x + step.z * step.z), 2.0, 1e-3);

    for (int i = 0; i < 20; ++i) Frame(0.05, {kRight});
    const D3DXVECTOR3 at_wall = Hero();
    EXPECT_LE(std::fabs(at_wall.x), 9.9f + 1e-4);
    EXPECT_LE(std::fabs(at_wall.z), 9.9f + 1e-4);
    EXPECT_GT(std::fmax(std::fabs(at_wall.x), std::fabs(at_wall.z)), 9.9f - 1e-3);

    for (int i = 0; i < 5; ++i) Frame(0.05, {kRight, kC});
    EXPECT_GT(std::fmax(std::fabs(Hero().x), std::fabs(Hero().z)), 10.5f);
    EXPECT_TRUE(EffTestGame()->replace);
    Frame(0.05, {kRight});
    EXPECT_FALSE(EffTestGame()->replace);
    EXPECT_LE(std::fabs(Hero().x), 9.9f + 1e-4);
    EXPECT_LE(std::fabs(Hero().z), 9.9f + 1e-4);
}

TEST_F(EffTestMode, LeaveGesture) {
    Begin();
    // A right click that drags 3 pixels does not leave.
    Mouse(true, 100, 100);
    Frame(0.02);
    Mouse(false, 103, 100);
    Frame(0.02);
    EXPECT_TRUE(is_top_process("EffTest"));
    EXPECT_EQ(scenario.GetScriptVariable("Result"), 0);
    // Within 2 pixels it does.
    Mouse(true, 100, 100);
    Frame(0.02);
    Mouse(false, 102, 98);
    Frame(0.02);
    EXPECT_TRUE(is_top_process("Script"));
    EXPECT_EQ(scenario.GetScriptVariable("Result"), 1);

    // Escape leaves at once.
    Mouse(false, 0, 0);
    scenario.SetScriptVariable("Result", 0);
    ASSERT_EQ(Eval("EFFTEST_Begin()"), "true");
    Frame(0.02);  // the return waits for every key to be up: they are
    Frame(0.02, {kEsc});
    EXPECT_TRUE(is_top_process("Script"));
    EXPECT_EQ(scenario.GetScriptVariable("Result"), 1);
}

// After losing the top (here by the leave gesture), a key still held when
// the mode is back is ignored until everything is released.
TEST_F(EffTestMode, WaitsForReleaseAfterLosingTheTop) {
    Begin();
    Frame(0.02, {kEsc});
    ASSERT_TRUE(is_top_process("Script"));
    EXPECT_TRUE(EffTestGame()->waitForRelease);
    EXPECT_EQ(EffTestGame()->leavePoint.x, -1);
    EXPECT_EQ(EffTestGame()->leavePoint.y, -1);
    ASSERT_EQ(Eval("EFFTEST_Begin()"), "true");
    Frame(0.05, {kEsc, kRight});
    Frame(0.05, {kRight});
    EXPECT_NEAR(Hero().x, 0, 1e-6);
    EXPECT_NEAR(Hero().z, 0, 1e-6);
    EXPECT_TRUE(is_top_process("EffTest"));
    Frame(0.05);
    EXPECT_FALSE(EffTestGame()->waitForRelease);
    Frame(0.05, {kRight});
    EXPECT_GT(std::fabs(Hero().x) + std::fabs(Hero().z), 1.0f);
}

// Shift + 5 selects "DAMAGE_%d"; with Z it loops until the character walks,
// without Z it plays once and the selection is cleared.
TEST_F(EffTestMode, MotionTable) {
    Begin();
    auto* model = static_cast<CModelObj*>(EffTestGame()->character.get());
    Frame(0.02, {kLeftShift, kZ, kKey5});
    EXPECT_EQ(EffTestSelectedMotion(), 5);
    EXPECT_TRUE(EffTestMotionLoops());
    EXPECT_EQ(model->animePattern, "DAMAGE_%d");
    Frame(0.02, {kLeftShift, kZ});
    EXPECT_EQ(model->animePattern, "DAMAGE_%d");
    Frame(0.02, {kRight});
    EXPECT_EQ(EffTestSelectedMotion(), 0);
    EXPECT_EQ(model->animePattern, "RUN");
    Frame(0.02);
    EXPECT_EQ(model->animePattern, "STAND");

    Frame(0.02, {kLeftShift, kKey5});
    EXPECT_FALSE(EffTestMotionLoops());
    EXPECT_EQ(model->animePattern, "DAMAGE_%d");
    EXPECT_EQ(EffTestSelectedMotion(), 0);
    EXPECT_STREQ(EffTestMotionPattern(1), "ATTACK0_%d");
    EXPECT_STREQ(EffTestMotionPattern(10), "BASIC_%d");
    EXPECT_EQ(EffTestMotionPattern(11), nullptr);
}

// The field's environment text lies beside its file ("room_env.txt" beside
// "room.x") and sets the scene that the mode draws with: here a red ambient
// light. A field without one leaves the defaults.
TEST_F(EffTestMode, TheEnvironmentTextBesideTheFieldSetsTheScene) {
    platform::fake::Files().WriteFile("\\game\\mesh\\room_env.txt", "@ambient 255 0 0\r\n@camera 0 0 0 0 60 40\r\n");
    ASSERT_EQ(Eval("EFFTEST_Create('room', 'hero')"), "true") << Log();
    EXPECT_EQ(field::GlobalFieldMapInfo().ambient, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(field::GlobalFieldMapInfo().camera.distance, 40.0f);
    EXPECT_EQ(Log().find("refused name"), std::string::npos) << Log();
    Run("EFFTEST_Release()");
    platform::fake::Files().WriteFile("\\game\\mesh\\open.x", kRoomX);
    ASSERT_EQ(Eval("EFFTEST_Create('open', 'hero')"), "true") << Log();
    EXPECT_EQ(field::GlobalFieldMapInfo().ambient, ::SFieldMapInfo().ambient);
}

// A director key that marks an object for removal takes it off the scene in
// the update in which the track passes the key's time.
TEST_F(EffTestMode, ARemovalKeyTakesTheObjectOffTheScene) {
    field::install_script_bindings();
    ASSERT_TRUE(host.Init());
    Begin();
    const size_t objects = SceneObjects().size();
    Run("SCD_Begin(-10) SCD_SetRemove(0.1, true) SCD_End(1)");
    Frame(0.05);
    EXPECT_NE(FindObject(kEffTestCharacterId), nullptr);
    Frame(0.1);
    EXPECT_EQ(FindObject(kEffTestCharacterId), nullptr);
    EXPECT_EQ(SceneObjects().size(), objects - 1);
    EXPECT_EQ(Eval("OBJ_GetDirID(-10)"), "-1");
    EXPECT_NE(FindObject(kEffTestFieldId), nullptr);
}

// The mode installs its overlay for its field's pass 13 while it lives; the
// overlay outlines in red (0xFFFF0000, one pixel wide) each rectangle that
// the effects shown report, taken as screen pixels, only while the setting
// "EffTestOverlay" is 1. A flare burst (efEffect::CFlareBurst, which only
// marks the rectangle of its tracker) at (300, 200, 0) reports its tracker's
// rectangle in the x-y plane of its position, its top above its bottom
// (y grows upward): it is outlined with its edges sorted. One still waiting
// for its start is not shown and not outlined; the scene objects (the
// character among them) are not boxed.
TEST_F(EffTestMode, TheOverlayOutlinesTheShownEffectsRectangles) {
    contracts::install_effects(&effect::services());
    struct Uninstall {
        ~Uninstall() { contracts::install_effects(nullptr); }
    } uninstall;
    Begin();
    auto& d3d = platform::fake::D3D9();
    // The red quads one frame of the mode draws, as (left, top, right,
    // bottom) of their vertices (DrawRect puts them half a pixel up and left).
    struct Quad {
        float left, top, right, bottom;
    };
    auto red_quads = [&] {
        d3d.ClearCalls();
        EffTestGame()->Draw();
        std::vector<Quad> quads;
        for (const auto& c : d3d.calls()) {
            if (c.name != "DrawPrimitiveUP" || c.data.size() != 4 * 28) continue;
            float v[4][7];
            std::memcpy(v, c.data.data(), sizeof v);
            uint32_t colour;
            std::memcpy(&colour, &v[0][4], 4);
            if (colour != 0xFFFF0000u) continue;
            quads.push_back({v[0][0] + 0.5f, v[0][1] + 0.5f, v[3][0] + 0.5f, v[3][1] + 0.5f});
        }
        return quads;
    };
    shell::game_settings().EffTestOverlay = 1;
    EXPECT_TRUE(red_quads().empty()) << "no effect: nothing is boxed, not the character either";
    const D3DXVECTOR3 at(300, 200, 0);
    auto* flare = new efEffect::CFlareBurst(2.0, at, 0.0f, 4.0f, 0);
    new efEffect::CFlareBurst(2.0, at + D3DXVECTOR3(3, 0, 0), 0.0f, 4.0f, -5);  // waits five seconds for its start
    Frame(0.02);  // the field's update runs the effects
    const std::vector<Quad> quads = red_quads();
    // The flare's rectangle around (300, 200), its top the greater y.
    std::vector<EffectRect> rects;
    flare->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_GT(rects[0].right, rects[0].left + 2);
    ASSERT_GT(rects[0].top, rects[0].bottom + 2) << "y grows upward";
    EXPECT_LT(rects[0].left, 300.0f);
    EXPECT_GT(rects[0].right, 300.0f);
    EXPECT_LE(rects[0].bottom, 200.0f);
    const EffectRect r{rects[0].left, rects[0].bottom, rects[0].right, rects[0].top};  // edges sorted
    ASSERT_EQ(quads.size(), 4u) << "one outline";
    const Quad want[4] = {{r.left, r.top, r.right, r.top + 1},
                          {r.left, r.bottom - 1, r.right, r.bottom},
                          {r.left, r.top, r.left + 1, r.bottom},
                          {r.right - 1, r.top, r.right, r.bottom}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(quads[i].left, want[i].left, 1e-3f) << i;
        EXPECT_NEAR(quads[i].top, want[i].top, 1e-3f) << i;
        EXPECT_NEAR(quads[i].right, want[i].right, 1e-3f) << i;
        EXPECT_NEAR(quads[i].bottom, want[i].bottom, 1e-3f) << i;
    }
    shell::game_settings().EffTestOverlay = 0;
    EXPECT_TRUE(red_quads().empty()) << "switched off";
    shell::game_settings().EffTestOverlay = 1;
    Run("EFFTEST_Release()");
    EXPECT_EQ(EffectTableSize(), 0) << "the mode deleted its effects as it ended";
    new efEffect::CFlareBurst(2.0, at, 0.0f, 4.0f, 0);
    UpdateEffects(0);
    CEffFieldObj other;
    d3d.ClearCalls();
    other.DrawPass(13, 0, nullptr);
    int after = 0;
    for (const auto& c : d3d.calls()) after += c.name == "DrawPrimitiveUP";
    EXPECT_EQ(after, 0) << "the mode took its overlay with it";
    DeleteAllEffects();
    shell::game_settings().EffTestOverlay = 0;
}

}  // namespace efftest_mode_tests
