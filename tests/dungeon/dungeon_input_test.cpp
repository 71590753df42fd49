// The dungeon's input step frame by frame on the fake input object: the first
// press waits 0.05 s, a held arrow walks cell after cell, walking into a wall
// turns the player and sets blocked, a slippery floor carries the player on
// until a wall, forced-move floors carry it their way, a pushed block moves
// ahead of a player at half speed, and a menu button waits for the step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/bindings/dungeon_functions.h"
#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_main.h"
#include "dungeon/dungeon_progress.h"
#include "script/bindings/script_constants.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "tests/field/field_fixtures.h"
#include "field/field_map.h"
#include "field/model.h"
#include "media/input/di_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/text.h"
#include "shell/cursor.h"
#include "shell/shell_state.h"
#include "shell/window_services.h"
#include "ui/list_menu.h"
#include "media/d3d/d3d_application.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

constexpr uint32_t kWalker = 7;  // walk speed 5: one second a cell
constexpr uint32_t kOther = 8, kThird = 9;
constexpr unsigned kRight = 0xCD;

// A mesh unit of walk speed 5 (the walker and two more definitions).
std::string WalkerRecord(uint32_t id = kWalker) {
    std::string b(field::kUnitDefinitionSize, '\0');
    std::memcpy(&b[0], &id, 4);
    const int32_t mesh = field::kUnitMesh;
    std::memcpy(&b[36], &mesh, 4);
    const double walk = 5;
    std::memcpy(&b[140], &walk, 8);
    const float one = 1;
    std::memcpy(&b[148], &one, 4);
    return b;
}

class DungeonInputTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), win::S_OK);
        g_DIApplication->deviceFlags |= kInputKeyboard;
        // The camera looks north: the right arrow points east.
        camera = field::GlobalFieldMapInfo().camera;
        field::GlobalFieldMapInfo().camera = SFieldCamera{0, 0, 0, 0.0f, 0.5f, 100.0f};
        platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat",
                                          WalkerRecord() + WalkerRecord(kOther) + WalkerRecord(kThird));
        main = new CDunMain;
    }
    void TearDown() override {
        main->Release();
        CurrentCellGrid() = nullptr;
        field::GlobalFieldMapInfo().camera = camera;
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }
    // '#' wall, '.' floor, '~' slippery floor, '^' 'v' '<' '>' forced-move
    // floors toward north, south, west and east.
    void MakeGrid(const std::vector<std::string>& rows) {
        std::vector<DungeonCell> cells;
        for (const std::string& r : rows)
            for (char c : r) {
                int32_t kind = kCellFloor;
                switch (c) {
                    case '#': kind = kCellWall; break;
                    case '~': kind = kCellSlippery; break;
                    case '^': kind = kCellForceNorth; break;
                    case 'v': kind = kCellForceSouth; break;
                    case '<': kind = kCellForceWest; break;
                    case '>': kind = kCellForceEast; break;
                }
                cells.push_back({kind, kind == kCellWall ? 0 : kCellWalkable, -1});
            }
        ASSERT_TRUE(grid.Init(int32_t(rows[0].size()), int32_t(rows.size()), cells));
        CurrentCellGrid() = &grid;
    }
    CDunUnit* MakePlayer(int32_t x, int32_t y) {
        auto* p = new CDunUnit(kWalker);
        p->PlaceAt(x, y);
        p->FaceDirection(4, 0);
        p->RunActions(1);
        field::PlayerUnit() = p;
        return p;
    }
    // A visible window of a plain class whose client area is the 1024 x 576 screen.
    static win::HWND MakeWindow(const char* class_name) {
        win::WNDCLASSEXA wc{};
        wc.lpfnWndProc = [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
            return win::DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = class_name;
        win::RegisterClassExA(&wc);
        return win::CreateWindowExA(0, class_name, "", WS_VISIBLE, 0, 0, 1024, 576, nullptr, nullptr, nullptr, nullptr);
    }
    // One update's worth of the dungeon's input with the right arrow held or not.
    void Frame(bool right, double dt = 0.1) {
        g_DIApplication->keys[kRight] = right ? 0x80 : 0;
        main->holdTime += dt, main->releaseX += dt, main->releaseY += dt;
        main->InputStep(dt);
        for (CDunUnit* u : DungeonUnits()) u->Update(dt);
    }
    CDunMain* main = nullptr;
    DungeonCellGrid grid;
    SFieldCamera camera;
};

TEST_F(DungeonInputTest, AHeldArrowWalksAfterTheFirstPressWaits) {
    MakeGrid({"######", "#....#", "######"});
    CDunUnit* p = MakePlayer(1, 1);
    main->holdTime = 0;
    Frame(true, 0.03);  // the first press waits 0.05 s
    Frame(true, 0.03);
    EXPECT_EQ(p->x, 1);
    Frame(true, 0.03);
    EXPECT_EQ(p->x, 2);
    EXPECT_FALSE(main->blocked);
    for (int i = 0; i < 10; ++i) Frame(true);  // one second: the next step starts when this one ends
    EXPECT_EQ(p->x, 3);
    for (int i = 0; i < 30; ++i) Frame(true);
    EXPECT_EQ(p->x, 4);  // the wall stops it
    EXPECT_TRUE(main->blocked);
    EXPECT_EQ(p->GetDirectionId(), 2);  // it turned east
}

// A tap (the arrow down for one frame, let go before the 0.05 s wait ran
// out) is one step; a tap while a step is under way is the next step, taken
// when that one ends; frames without a key after it walk no further.
TEST_F(DungeonInputTest, ATapIsOneStep) {
    MakeGrid({"#######", "#.....#", "#######"});
    CDunUnit* p = MakePlayer(1, 1);
    main->holdTime = 0;
    Frame(true, 0.016);
    Frame(false, 0.016);
    EXPECT_EQ(p->x, 2);
    Frame(true, 0.016);  // the first step is under way (a cell takes a second at speed 5)
    Frame(false, 0.016);
    EXPECT_EQ(p->x, 2);
    for (int i = 0; i < 70; ++i) Frame(false, 0.016);
    EXPECT_EQ(p->x, 3);
    for (int i = 0; i < 150; ++i) Frame(false, 0.016);
    EXPECT_EQ(p->x, 3);
    EXPECT_FALSE(main->blocked);
}

TEST_F(DungeonInputTest, ASlipperyFloorCarriesThePlayerToTheWall) {
    MakeGrid({"#######", "#.~~~.#", "#######"});
    CDunUnit* p = MakePlayer(1, 1);
    Frame(true);
    Frame(true);
    ASSERT_EQ(p->x, 2);
    for (int i = 0; i < 60; ++i) Frame(false);  // no key: the floor moves it on
    EXPECT_EQ(p->x, 5);  // it leaves the ice onto the floor cell and stops
}

TEST_F(DungeonInputTest, APushedBlockMovesAheadAtHalfSpeed) {
    MakeGrid({"######", "#....#", "######"});
    CDunUnit* p = MakePlayer(1, 1);
    auto* block = new CDunUnit(kWalker);
    block->PlaceAt(2, 1);
    block->pushable = 1;
    block->number = 4;
    Frame(true);
    Frame(true);
    EXPECT_EQ(p->x, 2);
    EXPECT_EQ(block->x, 3);
    EXPECT_NEAR(p->RemainingActionTime(field::kUnitMove), 1.9, 1e-9);  // half speed: two seconds a cell
    for (int i = 0; i < 20; ++i) Frame(true);
    // The block's far cell is a wall: the block stays and the player does not move.
    for (int i = 0; i < 20; ++i) Frame(true);
    EXPECT_EQ(block->x, 4);
    EXPECT_EQ(p->x, 3);
}

// Tab with Shift held keeps encounters away only while the dungeon's test
// words are switched on by the setting; off by default, a step onto an
// encounter floor past the threshold meets the group.
TEST_F(DungeonInputTest, TabShiftHoldsOffEncountersOnlyWithTheTestWordsSetting) {
    constexpr unsigned kTab = 0x0F, kLeftShift = 0x2A;
    struct Case {
        const char* what;
        int32_t setting;
        bool tab_shift, encounter;
    } const cases[] = {
        {"setting off, keys held", 0, true, true},
        {"setting on, keys held", 1, true, false},
        {"setting on, keys not held", 1, false, true},
    };
    for (const Case& c : cases) {
        MakeGrid({"#####", "#...#", "#####"});
        CDunUnit* p = MakePlayer(1, 1);
        shell::game_settings().DungeonTestWords = c.setting;
        main->result = 0;
        main->encounter = EncounterState{};
        main->encounter.enabled = true;
        main->encounter.minimum = main->encounter.maximum = 1;
        main->encounter.groups = {3};
        main->encounter.weights = {1};
        main->encounter.totalWeight = 1;
        main->encounter.rate = 1.0;
        main->encounter.threshold = 1;
        g_DIApplication->keys[kTab] = g_DIApplication->keys[kLeftShift] = c.tab_shift ? 0x80 : 0;
        Frame(true);
        Frame(true);
        EXPECT_EQ(p->x, 2) << c.what;
        EXPECT_EQ(main->result == script_constants::DUNRSL_ENCOUNT, c.encounter) << c.what;
        if (c.encounter) {
            EXPECT_EQ(main->params[0], 3) << c.what;
        }
        g_DIApplication->keys[kTab] = g_DIApplication->keys[kLeftShift] = 0;
        Frame(false);
        field::PlayerUnit() = nullptr;
        delete p;
    }
    shell::game_settings().DungeonTestWords = 0;
}

// A left-button press captures the mouse to the window the dungeon gets it
// in, the release lets it go, and a dungeon that ends lets it go too.
TEST_F(DungeonInputTest, TheLeftButtonHoldsTheMouseCaptureWhileTheDungeonLives) {
    const win::HWND window = MakeWindow("dungeon-capture");
    ASSERT_NE(window, nullptr);
    main->WndProc(window, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(win::GetCapture(), window);
    main->WndProc(window, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(win::GetCapture(), nullptr);
    main->WndProc(window, WM_LBUTTONDOWN, 0, 0);
    main->Release();
    main = new CDunMain;  // TearDown releases it
    EXPECT_EQ(win::GetCapture(), nullptr);
    win::DestroyWindow(window);
}

// Forced-move floors carry a running player the way they point until it
// leaves them; one pointing into a wall holds it there and sets blocked.
// With the models' clock stopped they do nothing.
TEST_F(DungeonInputTest, ForcedFloorsCarryTheRunningPlayerTheirWay) {
    MakeGrid({"#######", "#.>>v.#", "#..<<.#", "#######"});
    CDunUnit* p = MakePlayer(1, 1);
    Frame(true);
    Frame(true);
    ASSERT_EQ(p->x, 2);
    for (int i = 0; i < 80; ++i) Frame(false);
    // East, east, south onto the west-pointing row, west, west: the plain floor at (2, 2).
    EXPECT_EQ(p->x, 2);
    EXPECT_EQ(p->y, 2);
    EXPECT_FALSE(main->blocked);

    MakeGrid({"####", "#.>#", "####"});
    p->PlaceAt(2, 1);
    Frame(false);
    EXPECT_EQ(p->x, 2);
    EXPECT_TRUE(main->blocked);

    MakeGrid({"#####", "#.>.#", "#####"});
    p->PlaceAt(2, 1);
    main->blocked = false;
    const double scale = field::GetModelTimeScale();
    field::SetModelTimeScale(0);
    Frame(false);
    field::SetModelTimeScale(scale);
    EXPECT_EQ(p->x, 2);
    EXPECT_FALSE(main->blocked);
}

// A menu button asks for the menu once the step under way ends: the delay is
// the step's remaining time less this frame, and at least 0.01 s.
TEST_F(DungeonInputTest, TheMenuRequestWaitsForTheStepUnderWay) {
    constexpr unsigned kEsc = 0x01;
    MakeGrid({"######", "#....#", "######"});
    CDunUnit* p = MakePlayer(1, 1);
    Frame(true);
    Frame(true);
    ASSERT_EQ(p->x, 2);  // one second a cell, 0.9 s of it left
    const double left = p->RemainingActionTime(field::kUnitMove);
    g_DIApplication->prevKeys[kEsc] = 0;
    g_DIApplication->keys[kEsc] = 0x80;
    main->InputStep(0.1);
    EXPECT_TRUE(main->menuRequest);
    EXPECT_NEAR(main->menuDelay, left - 0.1, 1e-9);

    for (int i = 0; i < 20; ++i) p->Update(0.1);  // the step ends
    main->menuRequest = false;
    main->InputStep(0.1);
    EXPECT_TRUE(main->menuRequest);
    EXPECT_DOUBLE_EQ(main->menuDelay, 0.01);
    g_DIApplication->keys[kEsc] = 0;
}

// A dungeon on top of "Script" with a 3 x 3 floor built and the player on (1, 2).
class DungeonOnFloorTest : public DungeonInputTest {
protected:
    void SetUp() override {
        DungeonInputTest::SetUp();
        main->Release();
        MakeDevice();
        platform::fake::Files().WriteFile("\\game\\mesh\\map\\cave_05a.x", fieldtest::kFlatSquareX);
        script = new CProcess("Script");
        main = new CDunMain;
        DungeonFloorSettings settings;
        settings.modelName = "cave";
        std::vector<DungeonCell> cells(9, DungeonCell{kCellFloor, kCellWalkable, -1});
        ASSERT_TRUE(main->floorState.CreateFieldAndGrid(settings, 3, 3, cells));
        ASSERT_TRUE(main->floorState.BuildFloor()) << Log();
        player = MakePlayer(1, 2);
        Progress() = DungeonProgress{};
    }
    void TearDown() override {
        main->Release();
        main = new CDunMain;  // DungeonInputTest::TearDown releases it
        script->Release();
        Progress() = DungeonProgress{};
        DungeonInputTest::TearDown();
    }
    CProcess* script = nullptr;
    CDunUnit* player = nullptr;
};

// Every field render draws the one model list, a battle's too: the dungeon
// switched off by its script (DUN_SetEnable(false), as a script does before a
// battle) takes its floor's models and its units' meshes out of the drawing,
// so a frame rendered then draws none of them; switched on again (DUN_Begin)
// the next frame draws them all again, a unit that is hidden staying hidden.
TEST_F(DungeonOnFloorTest, SwitchedOffTheFloorAndItsUnitsLeaveEveryFieldDrawing) {
    platform::fake::Files().WriteFile("\\game\\mesh\\post.x", fieldtest::kFlatSquareX);
    auto* post = new CDunUnit(kOther);
    ASSERT_TRUE(post->LoadModel("post", 1000, 0, 0, 0));
    auto* hidden = new CDunUnit(kThird);
    ASSERT_TRUE(hidden->LoadModel("post", 1000, 0, 0, 0));
    hidden->StartFade(false, 0);
    hidden->Update(0.1);
    ASSERT_FALSE(main->field()->fieldModels.empty());
    CurrentDungeon() = main;  // as DUN_Load leaves it
    // The meshes one frame of the field draws (one draw call each: a flat
    // square), the tiles in view and the post.
    auto frame_draws = [this] {
        platform::fake::D3D9().ClearCalls();
        main->field()->Draw(nullptr);
        return testsupport::D3DCallCount("DrawIndexedPrimitive");
    };
    const int shown = frame_draws();
    EXPECT_GT(shown, 1);

    ScriptDunSetEnable(false);
    EXPECT_EQ(main->update_enabled, 0);
    EXPECT_EQ(main->draw_enabled, 0);
    EXPECT_EQ(frame_draws(), 0) << "a frame while the dungeon is off draws none of its meshes";

    ScriptDunBegin();
    EXPECT_EQ(main->update_enabled, 1);
    EXPECT_EQ(main->draw_enabled, 1);
    EXPECT_EQ(frame_draws(), shown) << "the same meshes again, the hidden unit still not among them";
    // Shown again, the hidden unit's mesh is drawn too.
    hidden->StartFade(true, 0);
    hidden->Update(0.1);
    EXPECT_EQ(frame_draws(), shown + 1);
    CurrentDungeon() = nullptr;
    delete post;
    delete hidden;
}

// Leaving through a pit or the lift exit: the dungeon stores the player's
// cell, sets the matching arrival flag, queues the 0.5 s fall or shrink and
// gives the top back to "Script".
TEST_F(DungeonOnFloorTest, LeavingThroughAPitOrTheLiftQueuesItsArrivalAndGivesTheTopToTheScript) {
    struct Case {
        const char* what;
        int32_t exit;
        bool drop, lift;
        int kind;  // the action kind of the 0.5 s leaving move
    } const cases[] = {
        {"pit", 121, true, false, field::kUnitOffset},
        {"last pit", 130, true, false, field::kUnitOffset},
        {"lift", 117, false, true, field::kUnitScale},
        {"other exit", 118, false, false, -1},
    };
    for (const Case& c : cases) {
        if (!is_top_process(kDungeonProcessName)) bring_process_to_top(kDungeonProcessName);
        Progress() = DungeonProgress{};
        player->actions.clear();
        main->waitTime = 0;
        main->skipUpdates = 0;
        main->inputWait = false;
        main->result = script_constants::DUNRSL_EVENT;
        main->params[1] = MapObjectId(c.exit);
        main->Update(0.1);
        EXPECT_TRUE(is_top_process("Script")) << c.what;
        EXPECT_EQ(Progress().dropArrival, c.drop) << c.what;
        EXPECT_EQ(Progress().liftArrival, c.lift) << c.what;
        EXPECT_EQ(Progress().savedX, 1) << c.what;
        EXPECT_EQ(Progress().savedY, 2) << c.what;
        if (c.kind >= 0) EXPECT_DOUBLE_EQ(player->RemainingActionTime(c.kind), 0.5) << c.what;
        else EXPECT_LE(player->RemainingActionTime(field::kUnitAllKinds), 0.0) << c.what;
        EXPECT_EQ(main->skipUpdates, 2) << c.what;
        EXPECT_TRUE(main->inputWait) << c.what;
    }
}

// The menu request becomes the menu result when its delay has run out, with
// the sound "se002"; a request whose delay is already 0 is dropped.
TEST_F(DungeonOnFloorTest, TheMenuRequestBecomesTheMenuResultWhenItsDelayRunsOut) {
    ASSERT_TRUE(is_top_process(kDungeonProcessName));
    main->menuRequest = true;
    main->menuDelay = 0.15;
    main->Update(0.1);
    EXPECT_EQ(main->result, 0);
    EXPECT_NEAR(main->menuDelay, 0.05, 1e-12);
    main->Update(0.1);
    EXPECT_EQ(main->result, script_constants::DUNRSL_MENU);
    EXPECT_DOUBLE_EQ(main->menuDelay, 0.0);

    main->result = 0;
    main->menuRequest = true;
    main->menuDelay = 0;
    main->Update(0.1);
    EXPECT_FALSE(main->menuRequest);
    EXPECT_EQ(main->result, 0);
}

// The cursor shape starts from the one shown now: a step without mouse or
// direction input keeps it; the mouse moving on both axes makes it 1; a key
// direction makes it 0.
TEST_F(DungeonInputTest, TheCursorShapeStartsFromTheOneShown) {
    struct Case {
        const char* what;
        int before;
        int mouse_x, mouse_y;
        bool key;
        int after;
    } const cases[] = {
        {"no input keeps shape 2", 2, 0, 0, false, 2},
        {"no input keeps shape 0", 0, 0, 0, false, 0},
        {"a move on one axis only", 2, 4, 0, false, 2},
        {"a move on both axes", 0, 4, -3, false, 1},
        {"a key direction", 2, 0, 0, true, 0},
    };
    MakeGrid({"#######", "#.....#", "#######"});
    for (const Case& c : cases) {
        CDunUnit* p = MakePlayer(1, 1);
        main->held = false;
        shell::set_cursor_shape(c.before);
        g_DIApplication->mouseState.lX = c.mouse_x;
        g_DIApplication->mouseState.lY = c.mouse_y;
        Frame(c.key);
        if (c.key) Frame(true);  // a first press waits 0.05 s
        EXPECT_EQ(shell::get_cursor_shape(), c.after) << c.what;
        g_DIApplication->mouseState.lX = g_DIApplication->mouseState.lY = 0;
        Frame(false);
        field::PlayerUnit() = nullptr;
        delete p;
    }
}

// The dungeon's typed words through its update: with the application key
// just pressed, the last letters typed name the word.
class DungeonWordsTest : public DungeonOnFloorTest {
protected:
    void SetUp() override {
        DungeonOnFloorTest::SetUp();
        shell::game_settings().DungeonTestWords = 1;
    }
    void TearDown() override {
        shell::game_settings().DungeonTestWords = 0;
        CListMenu::CloseAll();
        DungeonOnFloorTest::TearDown();
    }
    void Type(const char* word) {
        for (const char* c = word; *c; ++c) shell::typed_word_append(*c);
        g_DIApplication->prevKeys[kApps] = 0;
        g_DIApplication->keys[kApps] = 0x80;
        main->Update(0.01);
        g_DIApplication->keys[kApps] = 0;
    }
    static constexpr unsigned kApps = 0xDD;
};

// "quy" releases the number it finds the way UNIT_Release does: a number
// of 0 or more is every unit of that number, a number below 0 the units
// whose definition id is its opposite. The player at (1, 2) faces north,
// so the unit at (1, 1) that does not let others pass decides.
TEST_F(DungeonWordsTest, QuyReleasesByTheKeyRuleOfUnitRelease) {
    struct Case {
        const char* what;
        int32_t number;                   // of the unit in front
        std::vector<int32_t> remaining;   // the numbers of the units left, in list order
    } const cases[] = {
        // Units: in front (definition 8), then (0, 0) definition 9 number 5,
        // (2, 0) definition 8 number 6.
        {"number 6: both units numbered 6", 6, {5}},
        {"number -9: the unit of definition 9", -9, {-9, 6}},
        {"number -8: both units of definition 8", -8, {5}},
    };
    player->FaceDirection(0, 0);
    player->RunActions(1);
    for (const Case& c : cases) {
        auto* front = new CDunUnit(kOther);
        front->PlaceAt(1, 1);
        front->number = c.number;
        auto* far = new CDunUnit(kThird);
        far->PlaceAt(0, 0);
        far->number = 5;
        auto* side = new CDunUnit(kOther);
        side->PlaceAt(2, 0);
        side->number = 6;
        Type("quy");
        std::vector<int32_t> left;
        for (CDunUnit* u : DungeonUnits())
            if (u != player) left.push_back(u->number);
        EXPECT_EQ(left, c.remaining) << c.what;
        for (CDunUnit* u : DungeonUnits())
            if (u != player) delete u;
    }
    EXPECT_EQ(field::PlayerUnit(), player) << "the player stays";
}

// "brimzet" switches encounters off and says so in a centred pop-up, in the
// CP932 text the menus draw.
TEST_F(DungeonWordsTest, BrimzetSaysInAPopupThatEncountersAreOff) {
    Type("brimzet");
    EXPECT_TRUE(Progress().encountersDisabled);
    ASSERT_EQ(CListMenu::List().size(), 1u);
    const CFrameWindow* w = CListMenu::List()[0]->column_windows.at(0);
    ASSERT_EQ(w->item_count(), 1);
    EXPECT_EQ(w->items[0]->text, win::text::Utf8ToCp932("敵と遭遇しなくなった"));
    EXPECT_TRUE(main->inputWait);
}

// The mouse moving on both axes turns a standing player toward the cursor:
// the screen angle from the player to the cursor plus a quarter turn, the
// short way round, in 0.2 s. The view puts the player (world (5, 0, -10))
// in the middle of the 1024 x 576 virtual screen.
TEST_F(DungeonOnFloorTest, AStandingPlayerTurnsTowardTheCursorAsTheMouseMoves) {
    const win::HWND window = MakeWindow("dungeon-turn");
    ASSERT_NE(window, nullptr);
    const win::HWND main_window = shell::shell_state().main_window;
    shell::shell_state().main_window = window;
    D3DApplication* app = D3DApplication::Get();
    D3DXMatrixTranslation(&app->view, -5, 0, 10);
    D3DXMatrixIdentity(&app->projection);
    g_DIApplication->deviceFlags |= kInputMouse;
    constexpr float kQuarter = 1.5707963f;
    struct Case {
        const char* what;
        int cursor_x, cursor_y;
        float facing;  // after 0.2 s
    } const cases[] = {
        {"right of the player: east", 612, 288, kQuarter},
        {"above the player: north", 512, 188, 0},
        {"down and left: south-west", 412, 388, 5 * kQuarter / 2},
    };
    for (const Case& c : cases) {
        player->FaceDirection(4, 0);  // south
        player->RunActions(1);
        win::POINT at{c.cursor_x, c.cursor_y};
        win::ClientToScreen(window, &at);
        win::SetCursorPos(at.x, at.y);
        g_DIApplication->mouseState.lX = 3;
        g_DIApplication->mouseState.lY = 2;
        main->InputStep(0.01);
        g_DIApplication->mouseState.lX = g_DIApplication->mouseState.lY = 0;
        player->Update(0.1);
        const float start = 2 * kQuarter;
        float target = c.facing;
        if (target - start > 2 * kQuarter) target -= 4 * kQuarter;
        EXPECT_NEAR(player->facing, (start + target) / 2, 1e-4) << c.what << ": half way after 0.1 s";
        player->Update(0.1);
        EXPECT_NEAR(player->facing, c.facing, 1e-4) << c.what;
    }
    // A move on one axis does not turn it.
    player->FaceDirection(4, 0);
    player->RunActions(1);
    g_DIApplication->mouseState.lX = 3;
    main->InputStep(0.01);
    player->Update(0.2);
    EXPECT_NEAR(player->facing, 2 * kQuarter, 1e-6);
    g_DIApplication->mouseState.lX = 0;
    shell::shell_state().main_window = main_window;
    win::DestroyWindow(window);
}

}  // namespace
