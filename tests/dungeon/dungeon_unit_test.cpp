// Dungeon units on the fake device: map-object classes, the stand-or-run
// motion choice, map units' numbers and events, placement on numbered cells
// (arrival markers), steps and their times, footprints and passable cells,
// units from the script, and the player's arrival by a drop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "contracts/effects.h"
#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_unit.h"
#include "field/base_unit.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/field/field_fixtures.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

struct UnitSpec {
    uint32_t id;
    int32_t kind = 0;
    int32_t mode = 0;
    double walk = 5;
    const char* model = "";
    const char* motion = "";
};
// Builds one zero-filled record of the unit table, with each field at its fixed byte offset. The
// names are copied without a terminator and rely on the zeros behind them, so a model name must
// stay under 64 bytes (40 to 103) and a motion name under 32 (104 to 135).
std::string UnitRecord(const UnitSpec& r) {
    std::string b(field::kUnitDefinitionSize, '\0');
    std::memcpy(&b[0], &r.id, 4);
    std::memcpy(&b[36], &r.kind, 4);
    std::memcpy(&b[40], r.model, std::strlen(r.model));
    std::memcpy(&b[104], r.motion, std::strlen(r.motion));
    std::memcpy(&b[136], &r.mode, 4);
    // The double starts at 140, which is no multiple of 8, so it is copied bytewise and not stored
    // through a pointer.
    std::memcpy(&b[140], &r.walk, 8);
    float one = 1;
    std::memcpy(&b[148], &one, 4);
    return b;
}

constexpr uint32_t kSpriteUnit = 1, kFreeSprite = 2, kMeshUnit = 3, kLocked = 4, kMeshPlayer = 5;
// Map objects have an id range of their own: MapObjectId(101) is an exit, while the bare number
// 101 is not.
const uint32_t kExit = uint32_t(MapObjectId(101));
const uint32_t kDoor = uint32_t(MapObjectId(201));

class DungeonUnitTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        // The table is plain records end to end. It must be on the fake disk before a test builds
        // its first unit. Only kMeshPlayer names a model, so it is the one unit here whose mesh
        // can load.
        std::string table;
        table += UnitRecord({kSpriteUnit, field::kUnitSprite, 0});
        table += UnitRecord({kFreeSprite, field::kUnitSprite, 2});
        table += UnitRecord({kMeshUnit, field::kUnitMesh});
        table += UnitRecord({kLocked, field::kUnitMesh, 0, 5, "", "IDLE"});
        table += UnitRecord({kMeshPlayer, field::kUnitMesh, 0, 10, "model"});
        table += UnitRecord({kExit, field::kUnitMesh});
        table += UnitRecord({kDoor, field::kUnitMesh});
        platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", table);
        platform::fake::Files().WriteFile(
            "\\game\\mesh\\model.x",
            fieldtest::kFlatSquareX);
    }
    void TearDown() override {
        // Units that tests create with new and never delete are freed here through the unit list.
        // The grid is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture goes.
        DeleteAllUnits();
        CurrentCellGrid() = nullptr;
        FakeApplicationTest::TearDown();
    }
    // A grid of floor cells with the numbers given (-1 none), row by row.
    void MakeGrid(int32_t w, int32_t h, const std::vector<int32_t>& values) {
        // Each cell starts without a number, so values may be shorter than the grid, or empty. It
        // must not be longer than w * h, as the loop below writes by its length.
        std::vector<DungeonCell> cells(size_t(w * h), DungeonCell{kCellFloor, kCellWalkable, -1});
        for (size_t i = 0; i < values.size(); ++i) cells[i].value = values[i];
        ASSERT_TRUE(grid.Init(w, h, cells));
        CurrentCellGrid() = &grid;
    }
    DungeonCellGrid grid;
};

TEST_F(DungeonUnitTest, MapObjectClasses) {
    EXPECT_TRUE(IsExit(kExit));
    EXPECT_TRUE(IsArrivalMarker(kExit));
    EXPECT_TRUE(IsPitExit(uint32_t(MapObjectId(121))));
    EXPECT_FALSE(IsPitExit(uint32_t(MapObjectId(131))));
    EXPECT_TRUE(IsLiftExit(uint32_t(MapObjectId(117))));
    EXPECT_TRUE(IsDoor(kDoor));
    EXPECT_TRUE(IsBox(uint32_t(MapObjectId(400))));
    EXPECT_FALSE(IsExit(101));  // no map object
    // Both ends of the monster range, 100 to 999, and then the first number past it.
    EXPECT_TRUE(IsMonster(100));
    EXPECT_TRUE(IsMonster(999));
    EXPECT_FALSE(IsMonster(1000));
    EXPECT_FALSE(IsMonster(kExit));
}

TEST_F(DungeonUnitTest, StandOrRunMotionChoice) {
    struct Case {
        uint32_t id;
        const char* asked;
        const char* played;  // null: kept what it had
    };
    // Units with mode 0 accept only standing and running, and null or an empty name means
    // standing. The mode 2 sprite plays whatever is asked, without the %d. The locked unit answers
    // RUN with IDLE, the motion of its own record.
    const Case cases[] = {
        {kSpriteUnit, nullptr, "STAND%d"}, {kSpriteUnit, "RUN", "RUN%d"}, {kSpriteUnit, "JUMP", nullptr},
        {kFreeSprite, "RUN", "RUN"},      {kFreeSprite, "JUMP", "JUMP"}, {kMeshUnit, "", "STAND"},
        {kMeshUnit, "RUN", "RUN"},        {kMeshUnit, "JUMP", nullptr},  {kLocked, "RUN", "IDLE"},
    };
    for (const Case& c : cases) {
        auto* u = new CDunUnit(c.id);
        // A marker that no motion uses, so a refused request shows as an unchanged pattern.
        u->motionPattern = "before";
        u->SetMotion(c.asked);
        EXPECT_EQ(u->motionPattern, c.played ? c.played : "before") << c.id << " " << (c.asked ? c.asked : "-");
        if (c.played) {
            EXPECT_TRUE(u->loop) << c.id;
        }
        EXPECT_EQ(u->motionLocked, c.id == kLocked) << c.id;
        delete u;
    }
}

TEST_F(DungeonUnitTest, MapUnitNumbersAndEvents) {
    MakeGrid(3, 3, {});
    // An exit stores its number negated (7 becomes -7). Given 0 it has no events, and given a
    // negative number it has events but stores 0. A door keeps 12 as it is.
    const struct {
        uint32_t id;
        int32_t given, number;
        bool events;
    } cases[] = {{kExit, 7, -7, true}, {kExit, 0, 0, false}, {kExit, -3, 0, true}, {kDoor, 12, 12, true}};
    for (auto c : cases) {
        MapUnitSpec s;
        s.definitionId = int32_t(c.id);
        // The two flags are set opposite ways, so mixing them up would show in the checks below.
        s.x = 1, s.y = 2, s.facing = 2, s.number = c.given, s.visible = false, s.miniMap = true;
        CDunUnit* u = CreateMapUnit(s);
        EXPECT_EQ(u->number, c.number) << c.given;
        EXPECT_EQ(u->eventEnabled != 0, c.events) << c.given;
        EXPECT_EQ(u->x, 1);
        EXPECT_EQ(u->previousY, 2);
        EXPECT_EQ(u->GetDirectionId(), 2);
        EXPECT_FALSE(u->shown);
        EXPECT_TRUE(u->onMiniMap);
        // A cell is 5 units wide and z falls as y grows: cell (1, 2) lies at x 5, z -10.
        EXPECT_NEAR(u->position.x, 5, 1e-5);
        EXPECT_NEAR(u->position.z, -10, 1e-5);
        delete u;
    }
}

TEST_F(DungeonUnitTest, PlacementOnNumberedCellsAndArrivalMarkers) {
    // Cells numbered 01 at (0, 1) and (2, 2).
    MakeGrid(3, 3, {-1, -1, -1, 1, -1, -1, -1, -1, 1});
    EXPECT_EQ(CountNumberedCells(1), 2);
    MapUnitSpec marker;
    marker.definitionId = int32_t(kExit);
    marker.x = 0, marker.y = 1, marker.facing = 2;  // faces east
    CreateMapUnit(marker);
    CDunUnit* player = new CDunUnit(kMeshUnit);
    // Index 0 picks the first cell numbered 1, at (0, 1). An arrival marker stands there, so its
    // facing 2 wins over the 4 asked for and the player steps off it to (1, 1).
    ASSERT_TRUE(PlaceOnNumberedCell(*player, 1, 0, 4));
    EXPECT_EQ(player->x, 1);  // one cell east of the marker
    EXPECT_EQ(player->y, 1);
    EXPECT_EQ(player->GetDirectionId(), 2);
    // The second such cell, (2, 2), has no marker: the player stands on the cell itself with the
    // facing asked for.
    ASSERT_TRUE(PlaceOnNumberedCell(*player, 1, 1, 6));
    EXPECT_EQ(player->x, 2);
    EXPECT_EQ(player->y, 2);
    EXPECT_EQ(player->GetDirectionId(), 6);
    EXPECT_FALSE(PlaceOnNumberedCell(*player, 1, 2, 6));  // only two such cells
    // A refused placement leaves the unit where it was.
    EXPECT_EQ(player->x, 2);
}

TEST_F(DungeonUnitTest, StepsTakeFiveOverTheWalkSpeed) {
    MakeGrid(4, 4, {});
    CDunUnit* u = new CDunUnit(kMeshUnit);  // walk speed 5: one second a cell
    u->PlaceAt(1, 1);
    EXPECT_DOUBLE_EQ(u->StepTime(2, 1), 1.0);
    // Odd directions are diagonals and take the square root of 2 times as long. The second
    // argument scales the speed, so 0.5 below doubles the time.
    EXPECT_DOUBLE_EQ(u->StepTime(3, 1), 1.41421356);
    EXPECT_DOUBLE_EQ(u->StepTime(0, 0.5), 2.0);
    // Steps queue up. The cell changes at once, from 1 to 3 over the two calls, while the drawn
    // position follows during Update. That is why previousX is 2 and two seconds of movement
    // remain.
    u->StepUnit(2, 1);
    u->StepUnit(2, 1);
    EXPECT_EQ(u->x, 3);
    EXPECT_EQ(u->previousX, 2);
    EXPECT_DOUBLE_EQ(u->RemainingActionTime(field::kUnitMove), 2.0);
    u->Update(1.5);
    // The first second ends at x 10, and half of the next 5 units gives 12.5.
    EXPECT_NEAR(u->position.x, 12.5, 1e-4);  // half way through the second step
    u->Update(0.5);
    EXPECT_NEAR(u->position.x, 15, 1e-4);
    EXPECT_DOUBLE_EQ(u->RemainingActionTime(field::kUnitMove), 0.0);
}

TEST_F(DungeonUnitTest, FootprintsAndPassableCells) {
    MakeGrid(10, 10, {});
    CDunUnit* u = new CDunUnit(kMeshUnit);
    u->PlaceAt(5, 5);
    u->footprintWidth = 2, u->footprintDepth = 3;
    // The depth runs backwards from the facing. Facing east (2), the three cells reach west over x
    // 3 to 5, and the width of 2 gives y 4 to 5. Diagonal 1 also runs along y, like facing 0, but
    // has its second column at x 6 instead of 4.
    const struct {
        int facing, x0, x1, y0, y1;
    } cases[] = {{0, 4, 5, 5, 7}, {2, 3, 5, 4, 5}, {4, 5, 6, 3, 5}, {6, 5, 7, 5, 6}, {1, 5, 6, 5, 7}};
    for (auto c : cases) {
        u->FaceDirection(c.facing, 0);
        // The boxes above stay within 3 to 7, so scanning 2 to 8 leaves a ring of cells that must
        // be uncovered.
        for (int y = 2; y <= 8; ++y)
            for (int x = 2; x <= 8; ++x)
                EXPECT_EQ(UnitCoversCell(*u, x, y), x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1)
                    << c.facing << " " << x << "," << y;
    }
    // The loop ended on facing 1, which does not cover (4, 6). Facing 0 does, so the unit alone
    // blocks that floor cell until it is marked as passing.
    u->FaceDirection(0, 0);
    EXPECT_FALSE(IsCellPassable(4, 6));
    u->passing = 1;
    EXPECT_TRUE(IsCellPassable(4, 6));
    EXPECT_FALSE(IsCellPassable(-1, 0));
    // 10 is the first column past a grid ten cells wide.
    EXPECT_FALSE(IsCellPassable(10, 0));
}

TEST_F(DungeonUnitTest, ScriptUnitsOnEveryNumberedCell) {
    MakeGrid(3, 1, {3, -1, 3});
    ScriptUnitSpec s;
    s.definitionId = int32_t(kMeshUnit);  // no model file: kept without a model
    // With y at -1, x is a cell number and not a column: 3 matches the cells at columns 0 and 2,
    // and each gets a unit.
    s.x = 3, s.y = -1, s.facing = 4, s.number = 9;
    auto made = SetScriptUnits(s);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->x, 0);
    EXPECT_EQ(made[1]->x, 2);
    EXPECT_EQ(made[1]->number, 9);
    EXPECT_TRUE(made[1]->eventEnabled);
    EXPECT_EQ(field::UnitList().size(), 2u);
    s.y = 0;  // one unit on a cell: deleted when its model does not load
    EXPECT_TRUE(SetScriptUnits(s).empty());
    EXPECT_EQ(field::UnitList().size(), 2u);
}

TEST_F(DungeonUnitTest, ThePlayerDropsInAfterAOneSecondWait) {
    MakeGrid(3, 3, {-1, -1, -1, -1, 1});
    PlayerArrival arrival;
    arrival.drop = true;
    arrival.savedFacing = 6;
    double wait = 0;
    CDunUnit* p = CreatePlayerUnit(kMeshPlayer, 1, arrival, &wait);
    ASSERT_NE(p, nullptr) << Log();
    EXPECT_EQ(field::PlayerUnit(), p);
    EXPECT_EQ(field::CameraTargetUnit(), p);
    EXPECT_EQ(p->x, 1);
    EXPECT_EQ(p->y, 1);
    EXPECT_EQ(p->GetDirectionId(), 6);
    // One second of waiting and half a second of falling. The fall is linear: 50 until 1.0 s, 25
    // at 1.25 s, 0 at 1.5 s.
    EXPECT_DOUBLE_EQ(wait, 1.5);
    EXPECT_NEAR(p->offset.y, 50, 1e-4);
    p->Update(1.0);
    EXPECT_NEAR(p->offset.y, 50, 1e-4);
    p->Update(0.25);
    EXPECT_NEAR(p->offset.y, 25, 1e-3);
    p->Update(0.25);
    EXPECT_NEAR(p->offset.y, 0, 1e-4);
    // Kept: the saved cell and facing, no arrival.
    arrival.keep = true, arrival.savedX = 2, arrival.savedY = 0, arrival.savedFacing = 4;
    // drop is still true from above, but keep overrides it: the player goes to the saved cell (2,
    // 0) instead of the one numbered 1, with no wait.
    CDunUnit* kept = CreatePlayerUnit(kMeshPlayer, 1, arrival, &wait);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->x, 2);
    EXPECT_EQ(kept->GetDirectionId(), 4);
    EXPECT_DOUBLE_EQ(wait, 0);
    // A player whose model does not load leaves nothing behind.
    const size_t before = field::UnitList().size();
    EXPECT_EQ(CreatePlayerUnit(kMeshUnit, 1, PlayerArrival{}, &wait), nullptr);
    EXPECT_EQ(field::UnitList().size(), before);
}

}  // namespace

namespace {

class RecordingEffects : public contracts::EffectsStandIn {
public:
    // Copies the x coordinate out during the call and does not hold on to the caller's array.
    void SpawnElementBalls(const float position[3], float spread, float size, uint32_t element) override {
        calls.push_back({position[0], spread, size, element});
    }
    struct Call {
        float x, spread, size;
        uint32_t element;
    };
    std::vector<Call> calls;
};

TEST_F(DungeonUnitTest, ElementUnitsSparkleEveryTenthOfASecond) {
    // This table takes the place of the one from SetUp, so only these two units are defined in
    // this test.
    std::string table = UnitRecord({1370, field::kUnitMesh}) + UnitRecord({1390, field::kUnitMesh});
    platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", table);
    RecordingEffects effects;
    contracts::install_effects(&effects);
    // Declared after effects and therefore destroyed before it, so the global never points at a
    // dead object, even when an ASSERT leaves the test early.
    struct Uninstall {
        ~Uninstall() { contracts::install_effects(nullptr); }
    } uninstall;
    CDunUnit* fire = new CDunUnit(1370);
    fire->PlaceAt(2, 0);
    FieldClock& clock = DungeonFieldClock();
    // time is the moment at the end of the frame and frame is its length. This one spans 0 to
    // 0.05; the next spans 0.05 to 0.15 and crosses 0.1 once, which gives exactly one call.
    clock.time = 0.05, clock.frame = 0.05;  // no boundary crossed
    fire->Update(0.05);
    EXPECT_TRUE(effects.calls.empty());
    clock.time = 0.15, clock.frame = 0.1;  // 0.1 crossed
    fire->Update(0.1);
    ASSERT_EQ(effects.calls.size(), 1u);
    EXPECT_EQ(effects.calls[0].element, 6u);
    // Cell 2 times 5 units a cell.
    EXPECT_FLOAT_EQ(effects.calls[0].x, 10);
    EXPECT_FLOAT_EQ(effects.calls[0].spread, 1.5f);  // model scale 1
    EXPECT_FLOAT_EQ(effects.calls[0].size, 0.5f);
    EXPECT_EQ(ElementOfUnit(1390), 1);
    // Neighbouring ids need not share an element: 1390 gives 1, 1391 gives 4, and 1392 gives 0.
    EXPECT_EQ(ElementOfUnit(1391), 4);
    EXPECT_EQ(ElementOfUnit(1380), 3);
    EXPECT_EQ(ElementOfUnit(1360), 2);
    EXPECT_EQ(ElementOfUnit(1392), 0);
}

}  // namespace
