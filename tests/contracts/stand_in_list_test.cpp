// The list of the stand-ins the program may still call (contracts/
// stand_ins.txt): each line names a stand-in that still exists in the source
// tree and the issue that builds it, and the built program, run through the
// sample game, calls no stand-in that is not on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct StandInLine {
    int number = 0;
    std::string name, issue;
};

// The lines of the list; malformed ones are reported by the caller.
std::vector<StandInLine> ReadStandInList(std::vector<std::string>* malformed) {
    std::vector<StandInLine> out;
    std::istringstream lines(ReadWhole(fs::path(ORVEN4_SOURCE_DIR) / "contracts" / "stand_ins.txt"));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const size_t arrow = line.find(" => ");
        if (arrow == std::string::npos || arrow == 0 || arrow + 4 >= line.size()) {
            malformed->push_back(std::to_string(number) + ": " + line);
            continue;
        }
        out.push_back({number, line.substr(0, arrow), line.substr(arrow + 4)});
    }
    return out;
}

// Every stand-in name of the program's sources: the seam log's callers with a
// name in the code (the seam itself, the battle's stand-in steps and the
// effect builders).
std::set<std::string> StandInNamesOfTheTree() {
    static const std::regex kCall(
        R"((?:seam_called|stand_in_step|\bCalled)\(\s*"([^"]+)\")");
    std::set<std::string> names;
    for (const char* module : {"app", "battle", "camp", "contracts", "dungeon", "effect", "field", "foundation", "media",
                               "menus", "platform", "rlib", "scenario", "script", "shell", "sprite", "ui"}) {
        const fs::path root = fs::path(ORVEN4_SOURCE_DIR) / module;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string text = ReadWhole(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), kCall), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
    }
    return names;
}

TEST(StandInList, EveryLineNamesAStandInOfTheTreeOnceWithItsIssue) {
    std::vector<std::string> malformed;
    const std::vector<StandInLine> list = ReadStandInList(&malformed);
    EXPECT_TRUE(malformed.empty()) << "lines that are no \"NAME => ISSUE TITLE\": " << ::testing::PrintToString(malformed);
    const std::set<std::string> tree = StandInNamesOfTheTree();
    ASSERT_FALSE(tree.empty()) << "the source tree was not found under " << ORVEN4_SOURCE_DIR;
    std::map<std::string, int> seen;
    for (const StandInLine& line : list) {
        EXPECT_TRUE(tree.count(line.name)) << "line " << line.number << ": \"" << line.name
                                           << "\" is no stand-in of the tree any more: take the line off";
        EXPECT_TRUE(seen.emplace(line.name, line.number).second)
            << "line " << line.number << ": \"" << line.name << "\" is listed already on line " << seen[line.name];
    }
}

// The sample game read through by the keys a player presses: the title's
// start button, the gate's page, the choice's first row, the battle fought
// with Return (each member's first command on the first target) up to its
// result, then the shut-down a signal asks for.
// Every stand-in the run calls must be on the list.
TEST(StandInList, TheSampleGameCallsOnlyListedStandIns) {
    testsupport::ScratchDir scratch;
    std::string keys =
        "# The title's start button, then the gate's page, the choice's first row and the page after it.\n"
        "190 Down\n200 Return\n450 Return\n750 Return\n900 Return\n"
        "# A Return every 50 frames for the battle's orders and its result balloon.\n";
    for (int frame = 1000; frame <= 6000; frame += 50) keys += std::to_string(frame) + " Return\n";
    scratch.Write("input.txt", keys);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    // The built sample game: its pictures and records are made by the build.
    const std::string game =
        std::filesystem::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path().string();
    // The keys go on to frame 6000; the run ends itself after frame 6100 (its
    // capture goes to the scratch folder, not beside the built game).
    constexpr int kFrames = 6100;
    setenv("ORVEN4_CAPTURE", (std::to_string(kFrames) + ":" + scratch.path() + "/last.png").c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), game);
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    const bool answered = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "gate\tresult\t1", pid,
                                                      testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(answered) << log;
    testsupport::ExpectInOrder(log, {"gate\tchoice\t0\n", "gate\tbattle\ttrue\ttrue\n", "gate\tresult\t1\n"});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    // How the log's lines are read is pinned by the test below: a run that
    // calls no stand-in at all passes.
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{})
        << "called but not on contracts/stand_ins.txt: bind what is built, or list it with the issue that builds it";
}

// The seam log's lines are found whole, once each, and only those not on the
// list are reported.
TEST(StandInList, TheRunsLogGivesTheStandInsCalledAndThoseNotListed) {
    const std::string log = "start\tbattle\ttrue\ttrue\n"
                            "a new service: not built yet\n"
                            "a line that says not built yet in its middle, no more\n"
                            "a new service: not built yet\n"
                            ": not built yet\n";
    EXPECT_EQ(testsupport::StandInsCalled(log), (std::set<std::string>{"a new service"}));
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{"a new service"});
    EXPECT_TRUE(testsupport::StandInsCalled("start\tdungeon\ttrue\n").empty());
    // A listed stand-in called is not reported; the list is empty now, so
    // every stand-in the log names is one too many.
    for (const std::string& listed : testsupport::ListedStandIns())
        EXPECT_TRUE(testsupport::UnlistedStandIns(listed + ": not built yet\n").empty()) << listed;
}

}  // namespace
