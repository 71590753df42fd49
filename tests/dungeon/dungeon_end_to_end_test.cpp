// The built program walks a dungeon from a scenario script: the script puts a
// party member in the party, loads a small floor and begins the dungeon; the
// player holds the right arrow key, the leader walks two cells east and
// touches the event unit in front of it, and the dungeon hands the event back
// to the script. The frame shows the floor drawn over the background.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "battle/data/master_tables.h"
#include "platform/win32/text.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/field/field_fixtures.h"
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
    scratch.Write("game/mesh/leader.x", fieldtest::kFlatSquareX);
    // Right is held from frame 40 on (pressed again every frame).
    std::string input;
    for (int f = 40; f < 200; ++f) input += std::to_string(f) + " Right\n";
    scratch.Write("input.txt", input);

    const std::string frame = scratch.path() + "/walk.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "240:" + frame, &status);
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

    testsupport::CapturedFrame shot;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "walk.png", &shot)) << log;
    ASSERT_EQ(shot.image.width, 1024u);
    // The dungeon's field is drawn under the script's scene: not all of the
    // screen keeps the background colour.
    EXPECT_GT(shot.Differing(0, 0, 1024, 576, 0x004000u), 0) << log;
}

}  // namespace
