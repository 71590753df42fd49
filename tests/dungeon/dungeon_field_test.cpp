// The dungeon field on the fake device: the floor build from tile meshes in
// the game folder (which positions get which model, the map's seeds leaving
// the global generator as it was), the camera that follows its unit, the
// units' update, and the title bar that advances only while the dungeon is
// the top process.
#include <gtest/gtest.h>

#include <string>

#include "dungeon/dungeon_field.h"
#include "dungeon/dungeon_unit.h"
#include "field/field_map.h"
#include "foundation/system/random.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/process.h"
#include "tests/field/field_fixtures.h"
#include "tests/media/d3d/image_fixtures.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

class DungeonFieldTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        for (const char* name : {"cave_05a", "cave_05b"})
            platform::fake::Files().WriteFile(std::string("\\game\\mesh\\map\\") + name + ".x", fieldtest::kFlatSquareX);
    }
    void TearDown() override {
        DeleteAllUnits();
        floor.ReleaseField();
        FakeApplicationTest::TearDown();
    }
    bool MakeFloor(uint32_t seed) {
        DungeonFloorSettings s;
        s.modelName = "cave";
        s.seeds[0] = seed;
        return floor.CreateFieldAndGrid(s, 1, 1, {DungeonCell{kCellFloor, kCellWalkable, 1}});
    }
    DungeonFloorState floor;
};

TEST_F(DungeonFieldTest, TheFloorBuildPlacesTheTilesThatHaveFiles) {
    ASSERT_TRUE(MakeFloor(7));
    ASSERT_NE(CurrentCellGrid(), nullptr);
    EXPECT_EQ(floor.modelName, "cave");
    xorshift128_t& random = global_xorshift128();
    random = xorshift128_t(11, 12, 13, 14);
    ASSERT_TRUE(floor.BuildFloor()) << Log();
    // A 1 x 1 floor: its cell, 10 positions above and below it and 14 beside
    // it take floor tile 5; the other 140 positions want tile 14, which has no file.
    EXPECT_EQ(floor.field->fieldModels.size(), 25u) << Log();
    // The seeded build leaves the generator as it was.
    EXPECT_EQ(random.x, 11u);
    EXPECT_EQ(random.w, 14u);
    ASSERT_NE(CurrentCellGrid()->miniMap(), nullptr);
    // Without seeds the build draws once (for the one passable floor cell).
    ASSERT_TRUE(MakeFloor(0));
    xorshift128_t expected(11, 12, 13, 14);
    expected.next();
    ASSERT_TRUE(floor.BuildFloor());
    EXPECT_EQ(random.w, expected.w);
}

TEST_F(DungeonFieldTest, AFloorCellUnderADoorKeepsVariantA) {
    ASSERT_TRUE(MakeFloor(0));
    MapUnitSpec door;
    door.definitionId = MapObjectId(201);
    CreateMapUnit(door);  // lets nothing pass
    xorshift128_t& random = global_xorshift128();
    random = xorshift128_t(11, 12, 13, 14);
    ASSERT_TRUE(floor.BuildFloor());
    EXPECT_EQ(random.w, 14u);  // no draw: every floor tile is fixed
    EXPECT_EQ(floor.field->fieldModels.size(), 25u);
}

TEST_F(DungeonFieldTest, TheOverlayPassDrawsTheMiniMapAndItsUnits) {
    ASSERT_TRUE(MakeFloor(1));
    ASSERT_TRUE(floor.BuildFloor());
    MapUnitSpec spec;
    spec.miniMap = true;
    spec.definitionId = MapObjectId(201);  // a door: drawn while it has events
    spec.number = 3;
    CreateMapUnit(spec);
    spec.number = 0;
    CreateMapUnit(spec);
    spec.definitionId = MapObjectId(301);  // a box, hidden
    spec.visible = false;
    CreateMapUnit(spec);
    auto* player = new CDunUnit(0);
    player->onMiniMap = 1;
    field::PlayerUnit() = player;
    platform::fake::D3D9().ClearCalls();
    floor.field->DrawPass(15, 0);
    // The image twice, the door with events, the player.
    EXPECT_EQ(testsupport::D3DCallCount("DrawPrimitiveUP"), 4);
    platform::fake::D3D9().ClearCalls();
    floor.field->miniMapShown = false;
    floor.field->DrawPass(15, 0);
    EXPECT_EQ(testsupport::D3DCallCount("DrawPrimitiveUP"), 0);
    floor.field->miniMapShown = true;
    floor.field->DrawPass(15, 0x10000000u);  // the shadow passes draw nothing
    EXPECT_EQ(testsupport::D3DCallCount("DrawPrimitiveUP"), 0);
}

TEST_F(DungeonFieldTest, TheFieldFollowsItsCameraTargetAndUpdatesTheUnits) {
    ASSERT_TRUE(MakeFloor(1));
    ASSERT_TRUE(floor.BuildFloor());
    auto* unit = new CDunUnit(0);
    unit->PlaceAt(2, 3);
    field::CameraTargetUnit() = unit;
    unit->StepUnit(2, 1);  // no definition: the step lands at once
    floor.field->Update(0.25);
    EXPECT_FLOAT_EQ(floor.field->followCamera.x, 15);
    EXPECT_FLOAT_EQ(floor.field->followCamera.z, -15);
    EXPECT_FLOAT_EQ(floor.field->followCamera.y, 0);  // y - 8 held to 0..12
    EXPECT_NEAR(unit->position.x, 15, 1e-5);
    EXPECT_DOUBLE_EQ(DungeonFieldClock().time, 0.25);
    EXPECT_DOUBLE_EQ(DungeonFieldClock().frame, 0.25);
    SFieldCamera record = floor.field->GetCameraRecord();
    record.distance = 40;
    floor.field->SetCameraRecord(record);
    EXPECT_FLOAT_EQ(floor.field->followCamera.distance, 40);
}

class DungeonProcess : public CProcess {
public:
    DungeonProcess() : CProcess("Dungeon") {}
};

TEST_F(DungeonFieldTest, WithoutItsImageTheTitleBarHidesForGood) {
    ASSERT_TRUE(MakeFloor(1));
    CDunField& f = *floor.field;
    f.ShowTitleBar("B1");
    EXPECT_TRUE(f.TitleBarShown());
    EXPECT_FALSE(f.DrawTitleBar());  // no "dungeon\titlebar.png"
    EXPECT_FALSE(f.TitleBarShown());
}

TEST_F(DungeonFieldTest, TheTitleBarAdvancesOnlyWhileTheDungeonIsOnTop) {
    platform::fake::Files().WriteFile("\\game\\bmp\\dungeon\\titlebar.png", imagetest::Str(imagetest::Png(8, 4)));
    ASSERT_TRUE(MakeFloor(1));
    CDunField& f = *floor.field;
    f.ShowTitleBar("B1");
    f.Update(0.5);
    EXPECT_DOUBLE_EQ(f.titleTimer, 0);  // the image is not loaded yet
    EXPECT_TRUE(f.DrawTitleBar()) << Log();  // loads it, draws nothing
    ASSERT_NE(f.titleImage, nullptr);
    f.Update(0.5);
    EXPECT_DOUBLE_EQ(f.titleTimer, 0);  // "Dungeon" is not the top process
    auto* dungeon = new DungeonProcess;
    f.Update(0.25);
    EXPECT_DOUBLE_EQ(f.titleTimer, 0.25);
    f.Update(4.0);
    EXPECT_FALSE(f.DrawTitleBar());  // past 4 s: hidden, image and font released
    EXPECT_FALSE(f.TitleBarShown());
    EXPECT_EQ(f.titleImage, nullptr);
    dungeon->Release();
}

}  // namespace
