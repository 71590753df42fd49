// The player's command input through the built program: a small game folder
// whose start script opens a battle of one party member against a foe that
// neither side can fell, and keys (or a click on the member's cell) that
// choose the member, move to the command menu's last entry, the escape (Up),
// and choose it (Return). The battle then ends by the escape; without the
// input it would wait for an order for ever, as nothing gives the party's
// orders by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "battle/data/master_tables.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/system/group_fixture.h"
#include "tests/battle/data/party_fixture.h"
#include "tests/support/program_run.h"

namespace cmdinput_e2e {

using namespace ronsel;

constexpr int32_t kMember = 1;
constexpr int32_t kFoe = 50;
constexpr int32_t kAttack = 0x1000001;
constexpr int32_t kEscape = 0x1000052;

bt_race_t E2eRace(int32_t id, uint32_t flags, float agility) {
    bt_race_t r = partytest::Race(id, flags, 100000);
    r.base[6] = agility;
    return r;
}

// The game folder: its data and the start script that opens the battle and
// prints its result.
void WriteEscapeGame(testsupport::ScratchDir& scratch) {
    using battletest::Table;
    using battletest::Tree;
    auto data = [&](const std::string& name, const std::string& bytes) {
        scratch.Write("game/data/" + name + ".dat", bytes);
    };
    data("btRace", Table<bt_race_t>({E2eRace(kMember, 1, 20), E2eRace(kFoe, 0, 4)}));
    // The member in the party's front column, well inside the picture.
    std::vector<bt_unit_t> units = {grouptest::UnitRecord(kMember, 2, 0), grouptest::UnitRecord(kFoe, 0, 0)};
    for (bt_unit_t& u : units) u.skills[0] = {kAttack, 0, 1.0f};
    data("btUnit", Table<bt_unit_t>(units));
    data("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, -1, 0}}));
    bt_skill_t attack{};
    attack.id = kAttack;
    attack.point_type = 1;
    attack.flags = 0x8000;
    bt_skill_t escape{};
    escape.id = kEscape;
    escape.flags = 0x400 | 0x4000000;  // on the user's own cell, ordered without a target choice
    escape.flags2 = 0x4;
    data("btSkill", Table<bt_skill_t>({attack, escape}));
    data("btActive", Tree("[[16777217, [], [1]], [16777298, [], [8]]]"));
    // Five rows on the party's side; the hit values at their defaults, so
    // that the quicker side's escape succeeds.
    data("btConfig", grouptest::ConfigTree({{8, "5"}, {26, "0.95"}, {28, "2.0"}, {30, "1.0"}, {31, "0.5"},
                                            {33, "0.95"}, {35, "2.0"}, {37, "1.0"}}));
    data("btG00001", Tree("[[2, 0], [3, 50, 0, 0, 2, 1]]"));  // no field picture; the party; the foe
    scratch.Write("game/script/start.scb",
                  "local state = 0\n"
                  "function _start_jump_(label) state = 0 end\n"
                  "function _start_exist_(label) return label == 'top' end\n"
                  "function _start_loop_(label)\n"
                  "  if state == 0 then\n"
                  "    user_data():set_exist(1, true)\n"
                  "    user_data():all_repair()\n"

                  "    print('battle', 'start', tostring(btl_initialize_(1, 1, false)), tostring(btl_run_()))\n"
                  "    state = 1\n"
                  "  elseif state == 1 and btl_result_() ~= -3 then\n"

                  "    print('battle', 'result', tostring(btl_result_()))\n"
                  "    state = 2\n"
                  "  end\n"
                  "  return nil\n"
                  "end\n");
}

// Runs the program with the input script until the battle reports its
// result; the log when it did, none when it did not.
void ExpectEscape(testsupport::ScratchDir& scratch) {
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    const bool ended = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "battle\tresult\t0\n", 60000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << log;
    EXPECT_NE(log.find("battle\tstart\ttrue\ttrue\n"), std::string::npos) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;
}

TEST(CommandInputEndToEnd, KeysGiveTheEscapeOrderAndTheBattleEnds) {
    testsupport::ScratchDir scratch;
    WriteEscapeGame(scratch);
    // Return, Up, Return over and over: a Return before the input waits is
    // lost, one on the foe's cell orders an attack, and the next round of
    // keys orders the escape.
    std::string keys;
    for (int frame = 100; frame < 30000; frame += 90)
        keys += std::to_string(frame) + " Return\n" + std::to_string(frame + 30) + " Up\n" +
                std::to_string(frame + 60) + " Return\n";
    scratch.Write("input.txt", keys);
    ExpectEscape(scratch);
}

TEST(CommandInputEndToEnd, AClickChoosesThePartyMemberAndKeysGiveTheEscape) {
    testsupport::ScratchDir scratch;
    WriteEscapeGame(scratch);
    // Clicks sweep the part of the picture where the party's front column
    // lies; one on the member's cell chooses it. Then one Up and one
    // Return only: in the command menu they order the escape, whereas in the
    // unit choice they would merely open the command menu, and the battle
    // would not end.
    std::string input;
    int frame = 100;
    for (int y = 320; y <= 560; y += 8)
        for (int x = 240; x <= 400; x += 32, frame += 3)
            input += std::to_string(frame) + " click " + std::to_string(x) + " " + std::to_string(y + 22) + "\n";
    input += std::to_string(frame + 30) + " Up\n" + std::to_string(frame + 60) + " Return\n";
    scratch.Write("input.txt", input);
    ExpectEscape(scratch);
}

}  // namespace cmdinput_e2e
