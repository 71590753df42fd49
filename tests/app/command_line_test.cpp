// The built program's command line: what it prints, where, and its exit codes.
// None of these cases starts the game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/pak_format.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_run.h"
#include "tests/support/run_command.h"

namespace {

struct CommandLineCase {
    const char* what;
    std::string args;  // "{scratch}" stands for the scratch folder
    int exit_code;
    std::vector<std::string> on_stdout;  // each must appear
    std::vector<std::string> on_stderr;
};

// The built program on the scratch folder's game until its first frame, its
// standard output into `out`; what it says on standard error goes beside the
// game folder, to be shown when it does not end cleanly. The exit code.
int RunToTheFirstFrame(const testsupport::ScratchDir& scratch, std::string* out) {
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    return testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 "
                                   "ORVEN4_FIRST_FRAME_EXIT=1 '" + binary + "' --game-dir '" + scratch.path() +
                                       "/game' 2>'" + scratch.path() + "/" + testsupport::kProgramErrors + "' )",
                                   out, false);
}

std::string Expand(std::string text, const std::string& scratch) {
    const std::string key = "{scratch}";
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), scratch);
    return text;
}

TEST(CommandLine, OptionsAnswerOnTheRightStreamWithTheRightExitCode) {
    testsupport::ScratchDir scratch;
    scratch.Write("a-file.txt", "not a folder\n");
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    const CommandLineCase cases[] = {
        {"version", "--version", 0, {"orven4 1."}, {}},
        {"version, short", "-V", 0, {"orven4 1."}, {}},
        {"help",
         "--help",
         0,
         {"--game-dir DIR", "--help", "--version", "ORVEN4_GAME_DIR", "ORVEN4_QUIET", "ORVEN4_CAPTURE", "ORVEN4_INPUT", "registry.reg",
          "Quellmoor/orven4", "orven4.log"},
         {}},
        {"help, short", "-h", 0, {"Usage:"}, {}},
        {"game folder without a value", "--game-dir", 2, {}, {"'--game-dir' needs a folder"}},
        {"game folder with an empty value", "--game-dir=", 2, {}, {"'--game-dir' needs a folder"}},
        {"game folder that does not exist", "--game-dir {scratch}/missing", 2, {},
         {"{scratch}/missing", "No such file or directory"}},
        {"game folder that is a file", "--game-dir={scratch}/a-file.txt", 2, {}, {"a-file.txt", "not a folder"}},
        {"unknown long option", "--fullscreen", 2, {}, {"unknown option '--fullscreen'", "--help"}},
        {"unknown short option", "-x", 2, {}, {"unknown option '-x'"}},
        {"option that takes no value", "--version=1", 2, {}, {"option '--version=1' takes no value"}},
        {"unknown option after a good one", "--game-dir={scratch} -x", 2, {}, {"unknown option '-x'"}},
        {"stray argument", "game", 2, {}, {"unexpected argument 'game'"}},
    };
    for (const CommandLineCase& c : cases) {
        const std::string args = Expand(c.args, scratch.path());
        std::string out, err;
        const int code = testsupport::RunCommand("'" + binary + "' " + args + " 2>/dev/null", &out, false);
        testsupport::RunCommand("( '" + binary + "' " + args + " 2>&1 >/dev/null )", &err, false);
        EXPECT_EQ(code, c.exit_code) << c.what << "\n" << out << err;
        for (const std::string& text : c.on_stdout)
            EXPECT_NE(out.find(Expand(text, scratch.path())), std::string::npos) << c.what << ": " << text << "\n" << out;
        for (const std::string& text : c.on_stderr)
            EXPECT_NE(err.find(Expand(text, scratch.path())), std::string::npos) << c.what << ": " << text << "\n" << err;
        // An answer goes to one stream only: help and version to stdout, errors to stderr.
        if (c.exit_code == 0) EXPECT_EQ(err, "") << c.what;
        else EXPECT_EQ(out, "") << c.what;
    }
}

TEST(CommandLine, TheStartUpMeasurementEndsAfterTheFirstFrame) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n"
                                           "function _start_exist_(label) return label == 'top' end\n");
    std::string out;
    const int code = RunToTheFirstFrame(scratch, &out);
    EXPECT_EQ(code, 0) << scratch.Read(testsupport::kProgramErrors);
    EXPECT_EQ(out, "first frame\n");
    EXPECT_NE(scratch.Read(testsupport::kProgramLog).find("[DirectInput]"), std::string::npos);
}

TEST(CommandLine, AGameFolderPathTooLongForTheEngineIsRefusedNamingTheLimit) {
    testsupport::ScratchDir scratch;
    std::string game = "game";
    while (scratch.path().size() + game.size() < 240) game += "/" + std::string(40, 'd');
    scratch.Write(game + "/script/start.scb", "function _start_jump_(label) end\n");
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    std::string err;
    const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 '" +
                                                 binary + "' --game-dir '" + scratch.path() + "/" + game +
                                                 "' 2>&1 >/dev/null )",
                                             &err, false);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("at most 200 are supported"), std::string::npos) << err;
}

TEST(CommandLine, AGameFolderThatCannotBeReadIsReportedAndEndsTheStart) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder";
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n");
    const std::string game = scratch.path() + "/game";
    ASSERT_EQ(::chmod(game.c_str(), 0), 0);
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    const std::string env = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 ";
    for (const std::string& how : {"'" + binary + "' --game-dir '" + game + "'",
                                  "ORVEN4_GAME_DIR='" + game + "' '" + binary + "'"}) {
        std::string err;
        const int code = testsupport::RunCommand("( " + env + how + " 2>&1 >/dev/null )", &err, false);
        EXPECT_EQ(code, 1) << how << "\n" << err;
        EXPECT_NE(err.find("The game folder " + game + " cannot be read"), std::string::npos) << how << "\n" << err;
        const std::string log = scratch.Read(testsupport::kProgramLog);
        const std::string line = "start-up failed: the game folder \"" + game + "\" cannot be read";
        EXPECT_NE(log.find(line), std::string::npos) << how << "\n" << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << "one line: " << log;
    }
    ::chmod(game.c_str(), 0700);
}

// The game's own folder of settings and saves, under the player's data
// folder, that is a link to another place: the start ends with the reason,
// and nothing is written through the link.
TEST(CommandLine, AGamesOwnFolderThatIsALinkElsewhereEndsTheStart) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n");
    const std::string elsewhere = scratch.path() + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string link = scratch.path() + "/" + testsupport::GameUserFolder(scratch, "game");
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    std::filesystem::create_directory_symlink(elsewhere, link);
    std::string err;
    // A start that went on would end after its first frame.
    const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 "
                                             "ORVEN4_FIRST_FRAME_EXIT=1 '" +
                                                 testsupport::ProgramBinary(ORVEN4_BINARY_DIR) + "' --game-dir '" +
                                                 scratch.path() + "/game' 2>&1 >/dev/null )",
                                             &err, false);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("The game's folder \"" + link + "\" is a link to another place"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing written through the link";
}

TEST(CommandLine, AGameFolderFromTheEnvironmentIsCheckedLikeTheOption) {
    testsupport::ScratchDir scratch;
    scratch.Write("a-file.txt", "not a folder\n");
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {{scratch.path() + "/missing", "No such file or directory"},
                 {scratch.path() + "/a-file.txt", "not a folder"}};
    for (const auto& c : cases) {
        std::string err;
        const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_GAME_DIR='" +
                                                     c.folder + "' '" + binary + "' 2>&1 >/dev/null )",
                                                 &err, false);
        // A failed start (1), not a wrong command line (2).
        EXPECT_EQ(code, 1) << c.folder;
        EXPECT_EQ(err, "orven4: ORVEN4_GAME_DIR '" + c.folder + "': " + c.reason + "\n");
    }
}

// The start script decides whether the game can start at all; the reason a
// start failed reaches standard error even with the quiet log.
TEST(CommandLine, AStartScriptThatIsMissingOrDoesNotCompileEndsTheStart) {
    testsupport::ScratchDir scratch;
    scratch.Write("none/script/other.scb", "function _other_jump_(label) end\n");
    scratch.Write("broken/script/start.scb", "function _start_jump_(label)\n  x = = 1\nend\n");
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    const struct {
        const char* game;
        std::string line;
    } cases[] = {
        {"none", "there is no start script " + scratch.path() + "/none/script/start.scb"},
        {"broken", "the start script cannot be loaded: " + scratch.path() +
                       "/broken/script/start.scb:2: unexpected symbol near '='"},
    };
    for (const auto& c : cases) {
        std::string err;
        const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 '" +
                                                     binary + "' --game-dir '" + scratch.path() + "/" + c.game +
                                                     "' 2>&1 >/dev/null )",
                                                 &err, false);
        EXPECT_EQ(code, 1) << c.game << "\n" << err;
        EXPECT_EQ(err.find("orven4: " + c.line + " (see "), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const std::string log = scratch.Read(testsupport::kProgramLog);
        EXPECT_NE(log.find("start-up failed: " + c.line + "\n"), std::string::npos) << log;
        if (std::string(c.game) == "broken") {
            EXPECT_EQ(log.find("is not found.", log.find("ExecScript")), std::string::npos) << log;
        }
        // A missing start script is found before a window or a device is made;
        // the optional "_global" script missing is no error: at most one
        // line of information names it.
        EXPECT_EQ(log.find("[Direct3D]") == std::string::npos, std::string(c.game) == "none") << log;
        const std::string told = "script: information: the game has no _global.scb";
        const size_t global = log.find("_global");
        const size_t line = global == std::string::npos ? 0 : log.rfind('\n', global);
        EXPECT_TRUE(global == std::string::npos ||
                    (log.rfind("_global") == global &&
                     log.compare(line == std::string::npos ? 0 : line + 1, told.size(), told) == 0))
            << log;
    }
}

// Without the quiet log the reason still ends standard error, and a start
// script without read access is named as such.
TEST(CommandLine, AStartFailureEndsStandardErrorAndNamesAnUnreadableScript) {
    testsupport::ScratchDir scratch;
    scratch.Write("none/script/other.scb", "function _other_jump_(label) end\n");
    scratch.Write("locked/script/start.scb", "function _start_jump_(label) end\n");
    const bool can_lock = ::geteuid() != 0;
    if (can_lock) {
        ASSERT_EQ(::chmod((scratch.path() + "/locked/script/start.scb").c_str(), 0), 0);
    }
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    const struct {
        const char* game;
        std::string line;
    } cases[] = {
        {"none", "there is no start script " + scratch.path() + "/none/script/start.scb"},
        {"locked", "the start script " + scratch.path() + "/locked/script/start.scb cannot be read: permission denied"},
    };
    for (const auto& c : cases) {
        if (!can_lock && std::string(c.game) == "locked") {
            continue;
        }
        std::string err;
        const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null '" + binary +
                                                     "' --game-dir '" + scratch.path() + "/" + c.game +
                                                     "' 2>&1 >/dev/null )",
                                                 &err, false);
        EXPECT_EQ(code, 1) << c.game << "\n" << err;
        ASSERT_FALSE(err.empty());
        const size_t last = err.rfind('\n', err.size() - 2);
        const std::string last_line = err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(last_line.find("orven4: " + c.line + " (see "), 0u) << err;
    }
    if (can_lock) ::chmod((scratch.path() + "/locked/script/start.scb").c_str(), 0600);
}

// A game folder whose path leaves no room within the path limit is reported
// as such, not as a game without a start script.
TEST(CommandLine, AGameFolderPastThePathLimitNamesTheLimit) {
    testsupport::ScratchDir scratch;
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    for (const size_t length : {size_t(530), size_t(1000), size_t(2000), size_t(3000), size_t(3900)}) {
        // Folders of at most 200 characters each, down to `length` characters below the scratch folder.
        std::string game;
        while (game.size() < length) {
            const size_t part = std::min<size_t>(200, length - game.size() - 1);
            game += "/" + std::string(std::max<size_t>(part, 1), 'd');
        }
        scratch.Write(game.substr(1) + "/script/start.scb", "function _start_jump_(label) end\n");
        std::string err;
        const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 '" +
                                                     binary + "' --game-dir '" + scratch.path() + game +
                                                     "' 2>&1 >/dev/null )",
                                                 &err, false);
        EXPECT_EQ(code, 1) << length << "\n" << err;
        EXPECT_EQ(err.find("orven4: the game folder's path is too long: the paths of its files must fit in the path "
                           "limit of 519 characters (see "),
                  0u)
            << length << "\n" << err;
        EXPECT_EQ(err.find("there is no start script"), std::string::npos) << err;
    }
}

// A start script failing when it runs is the game's own trouble: logged with
// the file's own path and line, and the game goes on.
TEST(CommandLine, AStartScriptFailingAtRunTimeIsLoggedAndTheGameGoesOn) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) error('boom') end\n"
                                           "function _start_loop_(label) return nil end\n");
    std::string out;
    const int code = RunToTheFirstFrame(scratch, &out);
    EXPECT_EQ(code, 0) << scratch.Read(testsupport::kProgramErrors);
    EXPECT_EQ(out, "first frame\n");
    const std::string log = scratch.Read(testsupport::kProgramLog);
    // Lua keeps the last 60 characters of a long path.
    EXPECT_NE(log.find("/game/script/start.scb:1: boom"), std::string::npos) << log;
    EXPECT_EQ(log.find("\\game\\script"), std::string::npos) << log;
    EXPECT_EQ(log.find("start.scb is not found"), std::string::npos) << log;
}

// Probing for sound hardware that is not there (the ALSA back end of OpenAL)
// writes nothing on standard error: the quiet program says nothing at all.
TEST(CommandLine, SoundDeviceProbingLeavesStandardErrorToTheProgram) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n");
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    std::string err;
    const int code = testsupport::RunCommand("( SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa ORVEN4_QUIET=1 "
                                             "ORVEN4_FIRST_FRAME_EXIT=1 '" + binary + "' --game-dir '" +
                                                 scratch.path() + "/game' 2>&1 >/dev/null )",
                                             &err, false);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
}

// A game whose files are all in its archive (here only its start script)
// starts every time: the archive's files are found however soon the program
// looks for them after mounting it. Fifty starts, five at a time, each with
// folders of its own for its settings and log.
TEST(CommandLine, AGameWhoseFilesAreOnlyInItsArchiveStartsEveryTime) {
    testsupport::ScratchDir scratch;
    pak::input_t start;
    start.path = "script\\start.scb";
    const std::string script = "function _start_jump_(label) end\nfunction _start_loop_(label) return nil end\n";
    start.data.assign(script.begin(), script.end());
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(pak::build({start}, &archive, &error)) << error;
    scratch.Write("game/game01.pak", std::string(archive.begin(), archive.end()));
    const std::string binary = testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    constexpr int kStarts = 50, kAtOnce = 5;
    std::string starts;
    for (int i = 0; i < kStarts; ++i) {
        const std::string run = scratch.path() + "/run" + std::to_string(i);
        for (const char* sub : {"/home", "/tmp", "/data", "/config", "/run"})
            std::filesystem::create_directories(run + sub);
        starts += "( HOME='" + run + "/home' TMPDIR='" + run + "/tmp' XDG_DATA_HOME='" + run + "/data' XDG_CONFIG_HOME='" +
                  run + "/config' XDG_RUNTIME_DIR='" + run + "/run' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " +
                  "ORVEN4_QUIET=1 ORVEN4_FIRST_FRAME_EXIT=1 '" + binary + "' --game-dir '" + scratch.path() +
                  "/game' >'" + run + "/out' 2>'" + run + "/err'; echo $? >'" + run + "/status' ) &\n";
        if ((i + 1) % kAtOnce == 0) starts += "wait\n";
    }
    testsupport::RunCommand(starts);
    int started = 0;
    std::string failures;
    for (int i = 0; i < kStarts; ++i) {
        const std::string run = "run" + std::to_string(i);
        if (scratch.Read(run + "/status") == "0\n" && scratch.Read(run + "/out") == "first frame\n") ++started;
        else failures += run + ": " + scratch.Read(run + "/err");
    }
    EXPECT_EQ(started, kStarts) << failures;
}

// A link planted in place of the log file is not written through: the
// program says so on standard error and still starts.
TEST(CommandLine, ALinkInPlaceOfTheLogFileIsToldOnStandardError) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n");
    scratch.Write("elsewhere.txt", "");
    const std::string log = scratch.path() + "/" + testsupport::kProgramLog;
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    std::filesystem::create_symlink(scratch.path() + "/elsewhere.txt", log);
    std::string out;
    EXPECT_EQ(RunToTheFirstFrame(scratch, &out), 0) << scratch.Read(testsupport::kProgramErrors);
    EXPECT_EQ(out, "first frame\n");
    const std::string err = scratch.Read(testsupport::kProgramErrors);
    EXPECT_NE(err.find("orven4: the log file " + log + " is a link to another place; the log is not written there\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(scratch.Read("elsewhere.txt"), "") << "nothing written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(log));
}

}  // namespace
