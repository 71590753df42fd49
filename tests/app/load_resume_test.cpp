// The built program saves a game at a save point and loads it back: the
// script starts again at its save point with the variables it had there,
// replays the page it had shown, and goes on running. A slot that cannot be
// resumed is refused with a message and the running game goes on. Two game
// folders keep their saves apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/save_slots.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::ExpectInOrder;
using testsupport::kProgramLog;

const char* kGlobal = "function reload() end\nfunction init() end\nfunction initialized(full) end\n";

// "top" sets Count to 7, makes the party (so that the save holds one) and moves on to "chapter", which marks a save point
// (no label: a load comes back to "chapter" and replays the pages after it).
// On its first run the chapter then changes Count, shows a page, saves slot 1
// and loads it back at once. After the load ("load_init" ran) it logs what
// it sees on every step.
const char* kStart =
    "local step = 0\n"
    "function load_init() resumed = true print('load_init') end\n"
    "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  step = step + 1\n"
    "  if label == 'top' then SetVar('Count', 7) get_encounter_power() return 'j', '', 'chapter' end\n"
    "  if step == 1 then _save('Chapter one', '', false) return nil end\n"
    "  if step == 2 then\n"
    "    _text('The lantern by the gate.')\n"
    "    _page(1, 0.05, false)\n"
    "    print('page lantern Count ' .. GetVar('Count'))\n"
    "    if not resumed then\n"
    "      SetVar('Count', 99)\n"
    "      _SaveGameFile(1, -1)\n"
    "      _LoadGameFile(1, -1)\n"
    "    end\n"
    "    return nil\n"
    "  end\n"
    "  if resumed and step <= 6 then print('running step ' .. step .. ' Count ' .. GetVar('Count')) end\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' or label == 'chapter' end\n";

std::error_code& ignored_error() {
    static std::error_code e;
    return e;
}

// The frames a run of these games may take: their steps and the load come
// within a few dozen.
constexpr int kFrames = 600;

// Runs the game until the log holds `text` (or it has run its frames), then ends it.
std::string RunUntil(const testsupport::ScratchDir& scratch, const std::string& text) {
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    EXPECT_NE(pid, 0);
    if (pid == 0) return {};
    testsupport::WaitForLogText(scratch, kProgramLog, text, pid, testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    return scratch.Read(kProgramLog);
}

TEST(LoadResume, ALoadResumesTheScriptAtItsSavePointWithItsVariablesAndGoesOn) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb", kStart);
    const std::string log = RunUntil(scratch, "running step 5 ");
    ExpectInOrder(log, {"enter top\n", "enter chapter\n", "page lantern Count 7\n",
                        // The load: the chapter again, its page replayed with the saved Count.
                        "enter chapter\n", "load_init\n", "page lantern Count 7\n",
                        // And the script goes on with it.
                        "running step 3 Count 7\n", "running step 4 Count 7\n", "running step 5 Count 7\n"});
    EXPECT_EQ(log.find("start.scb is not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("LoadScriptData"), std::string::npos) << log;
    // The party's script event is not defined by this game: said once, as information.
    EXPECT_NE(log.find("battle\\btData: information: the scripts define no on_initialize_userdata"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("on_initialize_userdata is not defined"), std::string::npos) << log;
    EXPECT_EQ(log.find("no script is running"), std::string::npos) << log;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A script that loads a slot itself (_LoadGameData) in the middle of its
// step: the load comes once the step has returned, so the script that asked
// for it is not torn down under its own feet. The game goes on loaded, again
// and again (each load comes back to the save point, which saves and loads
// once more), with the variables of the save.
TEST(LoadResume, AScriptsOwnLoadComesAfterItsStepAndTheLoadedGameGoesOn) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function load_init() print('load_init Count ' .. GetVar('Count')) end\n"
                  "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then SetVar('Count', 7) _save(\"s\", \"top\", false) _SaveGameFile(0, -1)\n"
                  "  elseif step == 2 then SetVar('Count', 99)\n"
                  "  elseif step == 3 then _LoadGameData(0, false) print('asked for the load Count ' .. GetVar('Count')) end\n"
                  "  return nil\n"
                  "end\n"
                  "function _start_exist_(label) return label == \"top\" end\n");
    // Return closes each "saved" notice, which holds the script while it shows.
    std::string keys;
    for (int frame = 20; frame <= 1200; frame += 20) keys += std::to_string(frame) + " Return\n";
    scratch.Write("input.txt", keys);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    constexpr int kKeyFrames = 1300;  // the keys go on to frame 1200
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kKeyFrames);
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    // Three loads, one after the other.
    const bool loaded = testsupport::WaitUntil(
        [&] { return Count(scratch.Read(kProgramLog), "load_init Count 7\n") >= 3; }, pid,
        testsupport::HangGuardMs(kKeyFrames));
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(loaded) << "wait status " << status << "\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The step that asked for the load ran to its end before the load.
    ExpectInOrder(log, {"enter top\n", "asked for the load Count 99\n", "enter top\n", "load_init Count 7\n",
                        "asked for the load Count 99\n", "enter top\n", "load_init Count 7\n"});
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("LoadScriptData"), std::string::npos) << log;
    EXPECT_EQ(log.find("no script is running"), std::string::npos) << log;
}

// A game without battles, dungeons or "_global.scb", which makes its party,
// saves and loads: what it goes without is said once in the whole run, as
// information, and nothing about it is an error, neither at the start nor
// when the load reads the party and the battle data again.
TEST(LoadResume, WhatAGameGoesWithoutIsSaidOnceAsInformation) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kStart);
    const std::string log = RunUntil(scratch, "running step 5 ");
    ExpectInOrder(log, {"enter chapter\n", "load_init\n", "running step 5 Count 7\n"});
    struct Once {
        const char* text;
    } once[] = {
        {"script: information: the game has no _global.scb (it is optional)"},
        {"battle\\btConfig: information: the game has no battle configuration \"btConfig\""},
        {"battle\\btData: information: the game has no battle table \"btRace\""},
        {"battle\\btData: information: the game has no battle table \"btDifficulty\""},
        {"battle\\btData: information: the scripts define no on_initialize_userdata"},
    };
    for (const Once& o : once) EXPECT_EQ(Count(log, o.text), 1u) << o.text << "\n" << log;
    // The dungeons' table, looked for by more than one part as the load reads
    // the game's progress: at most once.
    EXPECT_LE(Count(log, "data: information: the game has no table \"dunUnit\" (only dungeons need it)"), 1u) << log;
    for (const char* gone : {"the function not found", "mismatch config id", "deserialize.", "btConfig.dat is not found",
                             "btRace.dat is not found", "btDifficulty.dat is not found", "dunUnit.dat is not found",
                             "is not defined", "): error:"})
        EXPECT_EQ(log.find(gone), std::string::npos) << gone << "\n" << log;
}

// A slot that names no script (the program writes none: a save before the
// first save point is refused; an older or foreign file may hold one): loading
// it is refused before anything is reset (a message box says so), so the
// script that runs stays where it is and the program goes on.
TEST(LoadResume, ASlotWithoutAScriptIsRefusedAndTheGameGoesOn) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    const std::string save_dir = scratch.path() + "/" + testsupport::GameUserFolder(scratch, "game") + "/save";
    std::filesystem::create_directories(save_dir);
    // Slot 2 ("save003.dat"): a whole game-data file whose header names no script.
    game_data_t slot;
    ASSERT_TRUE(write_game_data_file((save_dir + "/save003.dat").c_str(), slot));

    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) print('enter ' .. label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _LoadGameFile(2, -1) end\n"
                  "  return nil\n"
                  "end\n"
                  "function _start_exist_(label) return label == 'top' end\n");
    // The refusal comes with the first steps; the program then runs on to
    // its frame limit.
    constexpr int kRunFrames = 120;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kRunFrames);
    ASSERT_NE(pid, 0);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status, testsupport::HangGuardMs(kRunFrames)))
        << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_NE(log.find("the saved game names no script"), std::string::npos) << log;
    EXPECT_TRUE(testsupport::ReachedFrameLimit(scratch)) << "the program ended before its frames\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectInOrder(log, {"enter top\n", "saveload:LoadGameData: the saved game names no script; nothing was loaded.\n"});
    // Nothing was reset: the script was not entered again, and it still runs.
    EXPECT_EQ(log.find("enter top\n", log.find("enter top\n") + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("no script is running"), std::string::npos) << log;
}

// Two game folders run by one player: each keeps its saves in a folder of its
// own under the player's data folder, so neither sees the other's.
TEST(LoadResume, TwoGameFoldersKeepTheirSavesApart) {
    testsupport::ScratchDir scratch;
    const std::string user = scratch.path() + "/data/Quellmoor/orven4";
    for (const char* game : {"lantern", "harbour"}) {
        const std::string folder = std::string(game);
        scratch.Write(folder + "/script/_global.scb", kGlobal);
        scratch.Write(folder + "/script/start.scb",
                      "local step = 0\n"
                      "function _start_jump_(label) end\n"
                      "function _start_loop_(label)\n"
                      "  step = step + 1\n"
                      "  if step == 1 then _save('" + folder + "', '', false) end\n"
                      "  if step == 2 then _SaveGameFile(1, -1) print('saving " + folder + "') end\n"
                      "  return nil\n"
                      "end\n"
                      "function _start_exist_(label) return label == 'top' end\n");
        pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR),
                                              scratch.path() + "/" + folder, "null", kFrames);
        ASSERT_NE(pid, 0);
        // The save is written once its command came through the window.
        const bool saved = testsupport::WaitUntil(
            [&] {
                for (const auto& e : std::filesystem::directory_iterator(
                         user, std::filesystem::directory_options::none, ignored_error()))
                    if (e.path().filename().string().rfind(folder + "-", 0) == 0 &&
                        std::filesystem::exists(e.path() / "save" / "save002.dat"))  // slot 1
                        return true;
                return false;
            },
            pid, testsupport::HangGuardMs(kFrames));
        kill(pid, SIGTERM);
        int status = 0;
        EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
        ASSERT_TRUE(saved) << folder << "\n" << scratch.Read(kProgramLog);
    }
    // Two folders of saves, one per game, and none in the shared folder itself.
    std::vector<std::string> save_folders;
    for (const auto& e : std::filesystem::directory_iterator(user))
        if (std::filesystem::exists(e.path() / "save")) save_folders.push_back(e.path().filename().string());
    std::sort(save_folders.begin(), save_folders.end());
    ASSERT_EQ(save_folders.size(), 2u);
    EXPECT_EQ(save_folders[0].rfind("harbour-", 0), 0u);
    EXPECT_EQ(save_folders[1].rfind("lantern-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(user + "/save"));
}

}  // namespace
