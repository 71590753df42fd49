// The built program walks a dungeon from a scenario script: the script puts a
// party member in the party, loads a small floor and begins the dungeon; the
// frame taken while "Dungeon" is on top shows the leader where the camera
// looks and the mini-map in the bottom-right corner with the leader's square;
// the player holds the right arrow key, the leader walks two cells east and
// touches the event unit in front of it, and the dungeon hands the event back
// to the script, under whose scene the floor is drawn without the mini-map.
// The effect-test mode opened by a script lights its field by the field's
// environment text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "battle/data/master_tables.h"
#include "platform/win32/text.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/field/field_fixtures.h"
#include "tests/media/d3d/image_fixtures.h"
#include "tests/support/program_run.h"

namespace {

constexpr int32_t kLeader = 1;
constexpr uint32_t kGuard = 150;

// A record of the dungeon-unit table: id, name, model kind 3 (mesh), model
// file name, walking speed.
std::string DunUnitRecord(uint32_t id, const char* name, const char* model, double walk) {
    std::string b(180, '\0');
    std::memcpy(&b[0], &id, 4);
    std::memcpy(&b[4], name, std::strlen(name));
    const int32_t mesh = 3;
    std::memcpy(&b[36], &mesh, 4);
    std::memcpy(&b[40], model, std::strlen(model));
    std::memcpy(&b[140], &walk, 8);
    const float one = 1;
    std::memcpy(&b[148], &one, 4);
    return b;
}

// The leader: a 4 x 4 square centred on its origin, half a unit above the
// floor, facing up, with the red picture "leader.png" (written beside it).
constexpr const char* kRedSquareX =
    "xof 0303txt 0032\nFrame Root {\n Mesh Leader {\n  4;\n  -2;0.5;-2;, -2;0.5;2;, 2;0.5;2;, 2;0.5;-2;;\n  2;\n"
    "  3;0,1,2;, 3;0,2,3;;\n  MeshNormals { 1; 0.0;1.0;0.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
    "  MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"leader.png\"; } } }\n"
    " }\n}\n";
std::string RedPicture() {
    return imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4, imagetest::Solid(4, 4, 0xFFFF0000u), true));
}
constexpr uint32_t kLeaderSquare = 0xFFE000u;

TEST(DungeonEndToEnd, TheLeaderWalksEastAndTouchesTheEventUnit) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "local told = false\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                  "  if step == 10 then\n"
                  "    print('member ' .. tostring(user_data():set_exist(1, true)))\n"
                  "    print('loaded ' .. tostring(DUN_Load('cave1', 1, false)))\n"
                  "    print('valid ' .. tostring(DUN_IsValid()) .. ' ' .. DUN_GetFullName())\n"
                  "    DUN_Begin()\n"
                  "  elseif step > 10 and not told and DUN_GetResult() ~= 0 then\n"
                  "    told = true\n"
                  "    print('dungeon result ' .. DUN_GetResult() .. ' ' .. DUN_GetParam(2))\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    ronsel::bt_race_t race{};
    race.id = kLeader;
    race.flags = 1;
    for (float& b : race.base) b = 10;
    scratch.Write("game/data/btRace.dat", battletest::Table<ronsel::bt_race_t>({race}));
    scratch.Write("game/data/dunUnit.dat", DunUnitRecord(kLeader, "Leader", "leader", 20) +
                                               DunUnitRecord(kGuard, "Guard", "", 20));
    // Walls around one row: the entry cell 01, two floor cells, the guard's cell 02.
    scratch.Write("game/data/cave1.dat",
                  win::text::Utf8ToCp932("[map]\r\n■■■■■■\r\n■01□□02■\r\n■■■■■■\r\n[unit]\r\n02=Guard 6\r\n"
                                         "[data]\r\nfname=cave\r\ntitle=Cave\r\n"));
    for (const char* tile : {"cave_05a", "cave_05b", "cave_01a", "cave_02a", "cave_03a", "cave_04a"})
        scratch.Write(std::string("game/mesh/map/") + tile + ".x", fieldtest::kFlatSquareX);
    // A white light from straight above.
    scratch.Write("game/mesh/map/cave_env.txt", "@light 255 255 255 0 -90\r\n");
    scratch.Write("game/mesh/leader.x", kRedSquareX);
    scratch.Write("game/mesh/leader.png", RedPicture());
    // Right is held from frame 40 on (pressed again every frame).
    std::string input;
    for (int f = 40; f < 200; ++f) input += std::to_string(f) + " Right\n";
    scratch.Write("input.txt", input);

    const std::string standing = scratch.path() + "/standing.png";
    const std::string frame = scratch.path() + "/walk.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "30:" + standing + ",240:" + frame, &status);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(log.find("member true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("loaded true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("valid true Cave\n"), std::string::npos) << log;
    // An event (1) from the unit numbered 6.
    EXPECT_NE(log.find("dungeon result 1 6\n"), std::string::npos) << log;

    // While "Dungeon" is on top. The camera looks at the leader (cell (1, 1),
    // world (5, 0, -5)), so the leader's red square, lit from above, covers
    // the middle.
    testsupport::CapturedFrame top;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "standing.png", &top)) << log;
    ASSERT_EQ(top.image.width, 1024u);
    const uint32_t middle = top.At(512, 288);
    EXPECT_GE(middle >> 16, 0xC0u) << std::hex << middle;
    EXPECT_LE((middle >> 8) & 0xFF, 0x30u) << std::hex << middle;
    EXPECT_LE(middle & 0xFF, 0x30u) << std::hex << middle;
    // The mini-map of the 6 x 3 floor at window scale 1: 36 x 18 pixels in
    // the bottom-right corner, from (988, 558). Each cell is 6 pixels; the
    // leader's square (cell (1, 1), size 1) covers (994, 564)-(1000, 570) in
    // 0xFFFFE000, drawn without blending.
    EXPECT_EQ(top.At(997, 567), kLeaderSquare);
    // An open cell (2, 1): 0xFF0000FF at 0x80 over the picture, then added
    // once more: blue saturates, red and green keep at most half of what was there.
    const uint32_t open = top.At(1003, 567);
    EXPECT_EQ(open & 0xFF, 0xFFu) << std::hex << open;
    EXPECT_LE(open >> 16, 0x80u) << std::hex << open;
    EXPECT_LE((open >> 8) & 0xFF, 0x80u) << std::hex << open;

    // After the dungeon has left: its field is drawn under the script's
    // scene (not all of the screen keeps the background colour), without
    // the mini-map (the leader stands on cell (3, 1) by now).
    testsupport::CapturedFrame shot;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "walk.png", &shot)) << log;
    ASSERT_EQ(shot.image.width, 1024u);
    EXPECT_GT(shot.Differing(0, 0, 1024, 576, 0x004000u), 0) << log;
    for (int x : {997, 1003, 1009}) EXPECT_NE(shot.At(x, 567), kLeaderSquare) << x;
}

// A floor 40 x 40 around the origin, facing up, white.
constexpr const char* kWhiteFloorX =
    "xof 0303txt 0032\nFrame Root {\n Mesh Floor {\n  4;\n  -20;0;-20;, -20;0;20;, 20;0;20;, 20;0;-20;;\n  2;\n"
    "  3;0,1,2;, 3;0,2,3;;\n  MeshNormals { 1; 0.0;1.0;0.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    "  MeshMaterialList { 1; 2; 0, 0;; Material { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n"
    " }\n}\n";

// EFFTEST_Create finds the environment text beside the field's file
// ("room_env.txt" beside "room.x") and lights the scene by it: a red light
// from straight above on a white floor shows red, where the floor without
// its environment (no light: drawn unlit) would show white.
TEST(EffTestEndToEnd, TheFieldIsLitByItsEnvironmentText) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 10 then\n"
                  "    print('created ' .. tostring(EFFTEST_Create('room', 'hero')))\n"
                  "    print('begun ' .. tostring(EFFTEST_Begin()))\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    scratch.Write("game/mesh/room.x", kWhiteFloorX);
    scratch.Write("game/mesh/room_env.txt", "@camera 0 0 0 0 60 40\r\n@light 255 0 0 0 -90\r\n");
    scratch.Write("game/mesh/hero.x", kRedSquareX);
    scratch.Write("game/mesh/leader.png", RedPicture());
    int status = 0;
    const std::string frame = scratch.path() + "/efftest.png";
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "40:" + frame, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_NE(log.find("created true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("begun true\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused name"), std::string::npos) << log;
    testsupport::CapturedFrame shot;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "efftest.png", &shot)) << log;
    // The floor in the lower part of the picture, away from the character in the middle.
    for (int y : {420, 500}) {
        const uint32_t floor = shot.At(512, y);
        EXPECT_GE(floor >> 16, 0xC0u) << std::hex << floor << " at " << std::dec << y;
        EXPECT_LE((floor >> 8) & 0xFF, 0x30u) << std::hex << floor << " at " << std::dec << y;
        EXPECT_LE(floor & 0xFF, 0x30u) << std::hex << floor << " at " << std::dec << y;
    }
}

}  // namespace
