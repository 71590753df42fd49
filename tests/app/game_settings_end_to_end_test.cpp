// Two game folders run by one player: each keeps its settings in its own
// file beside its saves, started from what the settings file all games
// shared held, so that neither sees what the other stores.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

// A game whose start script prints two script settings, then stores its own
// mark and says so.
void WriteGame(const testsupport::ScratchDir& scratch, const std::string& folder, int mark) {
    scratch.Write(folder + "/script/start.scb",
                  "function _start_jump_(label)\n"
                  "  print('read', _getregistry('Shared'), _getregistry('Mark'), _getregistry('TextSpeed'))\n"
                  "  _setregistry('Mark', " + std::to_string(mark) + ")\n"
                  "  print('stored')\n"
                  "end\n"
                  "function _start_loop_(label) return nil end\n"
                  "function _start_exist_(label) return label == 'top' end\n");
}

// Runs the game until it stored its mark; returns what it read.
std::string RunGame(const testsupport::ScratchDir& scratch, const std::string& folder) {
    bool stored = false;
    // Stored by the first step.
    const std::string log = testsupport::RunUntilLogged(scratch, folder, "stored\n", &stored, 300);
    EXPECT_TRUE(stored) << log;
    const size_t at = log.find("read\t");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

TEST(GameSettingsEndToEnd, EachGameFolderKeepsItsOwnSettingsBesideItsSaves) {
    testsupport::ScratchDir scratch;
    const std::string shared =
        "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"Shared\"=dword:00000007\n\"TextSpeed\"=dword:00000005\n";
    scratch.Write(testsupport::kSharedSettings, shared);
    WriteGame(scratch, "lantern", 11);
    WriteGame(scratch, "harbour", 22);

    // The first start of each game reads what all games shared, not the other's mark.
    EXPECT_EQ(RunGame(scratch, "lantern"), "read\t7\t0\t5");
    EXPECT_EQ(RunGame(scratch, "harbour"), "read\t7\t0\t5");
    // Each game finds its own mark again.
    EXPECT_EQ(RunGame(scratch, "lantern"), "read\t7\t11\t5");
    EXPECT_EQ(RunGame(scratch, "harbour"), "read\t7\t22\t5");

    const std::string lantern = testsupport::GameSettingsFile(scratch, "lantern");
    const std::string harbour = testsupport::GameSettingsFile(scratch, "harbour");
    ASSERT_FALSE(lantern.empty());
    ASSERT_FALSE(harbour.empty());
    EXPECT_NE(lantern, harbour);
    // Beside the game's saves, in its own folder of the user's data folder.
    EXPECT_EQ(lantern.rfind("data/Quellmoor/orven4/lantern-", 0), 0u) << lantern;
    EXPECT_NE(scratch.Read(lantern).find("\"Mark\"=dword:0000000b"), std::string::npos) << scratch.Read(lantern);
    EXPECT_NE(scratch.Read(harbour).find("\"Mark\"=dword:00000016"), std::string::npos) << scratch.Read(harbour);
    // The shared file is left as it was.
    EXPECT_EQ(scratch.Read(testsupport::kSharedSettings), shared);
}

}  // namespace
