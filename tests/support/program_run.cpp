/*
 * Spawns the built program on a game folder, waits for a log text, a condition or its exit, and
 * reads back the log, frames and settings it left in the scratch folder. Options travel as
 * environment variables, set in the test's own process just before the spawn, so two starts must
 * not overlap. A pid from StartProgram stays unreaped until WaitForExit, which also prints the
 * error output of a run that ended badly. The remaining helpers pick captured pixels and log lines
 * apart for the tests' checks.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/files/path_keys.h"

extern char** environ;

namespace testsupport {

namespace {

// The error output file of each program StartProgram started and no wait has
// seen end yet.
std::mutex g_errors_lock;
// An entry is erased when its program is reaped, because the system may then give the same pid to
// a later one.
std::map<pid_t, std::string> g_error_files;

// A program that did not end with status 0: what it said on its error output
// goes to the test's own, so that a failing run shows it (a sanitizer's report
// among it) whatever the test prints.
void TellErrorsOfAFailedRun(pid_t pid, int status) {
    std::string file;
    {
        std::lock_guard<std::mutex> g(g_errors_lock);
        auto it = g_error_files.find(pid);
        if (it == g_error_files.end()) return;
        file = it->second;
        g_error_files.erase(it);
    }
    // An end by a signal is not WIFEXITED, so it is told as well, whatever the signal.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    std::ifstream in(file, std::ios::binary);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kAtMost = 64 * 1024;
    // Keeps the end of a long output: of 70000 bytes the first 4464 are dropped.
    if (said.size() > kAtMost) said = "[...]\n" + said.substr(said.size() - kAtMost);
    std::cerr << "the program (" << pid << ") ended with status " << status << "; its error output:\n"
              << said << (said.empty() || said.back() == '\n' ? "" : "\n");
}

}  // namespace

bool ReadCapturedFrame(const ScratchDir& scratch, const std::string& name, CapturedFrame* frame) {
    const std::string bytes = scratch.Read(name);
    return !bytes.empty() && win::dximage::DecodeImage(bytes.data(), bytes.size(), &frame->image);
}

std::vector<std::pair<int, int>> LightColumnRuns(const CapturedFrame& f, int x0, int y0, int x1, int y1,
                                                 uint32_t level) {
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1; ++x) {
        bool light = false;
        for (int y = y0; y < y1 && !light; ++y) {
            const uint32_t c = f.At(x, y);
            // All three channels must exceed the level: at level 180, 0xC8C8C8 (200 each) is light
            // and pure red is not.
            light = (c >> 16 & 0xFF) > level && (c >> 8 & 0xFF) > level && (c & 0xFF) > level;
        }
        if (!light) continue;
        // A column next to the last run extends it, so light columns 3, 4, 5 and 9 give {3,5} and
        // {9,9}.
        if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
        else runs.push_back({x, x});
    }
    return runs;
}

std::string DescribeRuns(const std::vector<std::pair<int, int>>& runs) {
    std::string s;
    for (const auto& [a, b] : runs) s += "[" + std::to_string(a) + "," + std::to_string(b) + "] ";
    return s;
}

std::string ProgramBinary(const char* build_dir) {
    const char* dir = std::getenv("ORVEN4_TEST_BINARY_DIR");
    return std::string(dir ? dir : build_dir) + "/game/orven4";
}

std::string CopyBuiltSample(const ScratchDir& scratch, const char* build_dir) {
    namespace fs = std::filesystem;
    const fs::path sample = fs::path(ProgramBinary(build_dir)).parent_path();
    const fs::path game = fs::path(scratch.path()) / "game";
    fs::create_directories(game);
    // Loose files at the top are passed over; the archive is copied by name below. Either copy
    // throws when a target file exists, so a scratch folder takes the sample once.
    for (const fs::directory_entry& e : fs::directory_iterator(sample))
        if (e.is_directory()) fs::copy(e.path(), game / e.path().filename(), fs::copy_options::recursive);
    fs::copy_file(sample / "game01.pak", game / "game01.pak");
    return sample.string();
}

// 120 frames give 300000 + 120000 = 420000 ms. The clamp treats a negative count as 0 and holds
// the largest result to 1000300000, which still fits an int.
int HangGuardMs(int frames) { return kStartGuardMs + int(std::min(std::max(frames, 0), 1000000)) * 1000; }

pid_t StartProgram(const std::string& binary, const std::string& game_dir, const char* sound_drivers,
                   int frame_limit) {
    // These three stay set in the test process after the start; the step and the frame limit are
    // taken back below.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", sound_drivers, 1);
    setenv("ORVEN4_QUIET", "1", 1);
    // The fixed step, frames as fast as they are drawn (a test may set its
    // own); for the program only, not for what else the test runs.
    const bool stepped = !std::getenv("ORVEN4_FIXED_STEP");
    if (stepped) setenv("ORVEN4_FIXED_STEP", "60,unpaced", 1);
    // A capture the caller has set wins, and the frame limit is then left out.
    const bool limited = frame_limit > 0 && !std::getenv("ORVEN4_CAPTURE");
    if (limited) {
        // For 600 frames on "/tmp/s/game" this is "600:/tmp/s/game/../frame-limit.png", a file
        // beside the game folder.
        const std::string limit = std::to_string(frame_limit) + ":" + game_dir + "/../" + kFrameLimitFile;
        setenv("ORVEN4_CAPTURE", limit.c_str(), 1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The program's error output goes beside the game folder (in the test's
    // scratch folder), so a failing run can show what the program said.
    const std::string errors = game_dir + "/../" + kProgramErrors;
    // O_TRUNC drops the errors of an earlier run in the same scratch folder.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable strings, so both are copied into locals that last until the spawn
    // returns.
    std::string bin = binary, dir = game_dir;
    char* argv[] = {bin.data(), const_cast<char*>("--game-dir"), dir.data(), nullptr};
    pid_t pid = 0;
    const int r = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the environment by now. Only what was set here is removed, so
    // a test's own values survive.
    if (limited) unsetenv("ORVEN4_CAPTURE");
    if (stepped) unsetenv("ORVEN4_FIXED_STEP");
    if (r != 0) return 0;
    std::lock_guard<std::mutex> g(g_errors_lock);
    g_error_files[pid] = errors;
    return pid;
}

// StartProgram writes the file one level above the game folder, so the game folder must lie
// directly in the scratch folder for it to be found here.
bool ReachedFrameLimit(const ScratchDir& scratch) { return !scratch.Read(kFrameLimitFile).empty(); }

namespace {
// The program has ended (it is left for waitpid to reap).
bool Ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the status for WaitForExit. While the program still runs, WNOHANG makes the
    // call succeed with si_pid 0, hence the comparison with pid.
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}
}  // namespace

bool WaitUntil(const std::function<bool()>& done, pid_t pid, int guard_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Ended: what it did is all there is (looked at once more after the end).
        const bool ended = pid > 0 && Ended(pid);
        // The end is sampled before this look: a program that writes its text and ends between the
        // two is still seen to have written it. In the other order that text could be missed.
        if (done()) return true;
        if (ended || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(guard_ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WaitForLogText(const ScratchDir& scratch, const std::string& log_rel, const std::string& text, pid_t pid,
                    int guard_ms) {
    return WaitUntil([&] { return scratch.Read(log_rel).find(text) != std::string::npos; }, pid, guard_ms);
}

void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        // Each search starts after the previous match, so a text listed twice must occur twice.
        size_t found = log.find(text, at);
        // The assertion leaves only this function; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_NE(found, std::string::npos) << "'" << text << "' after position " << at << " in\n" << log;
        at = found + text.size();
    }
}

std::vector<std::string> UncleanLogLines(const std::string& log) {
    std::vector<std::string> out;
    std::set<std::string> told;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Information lines are set apart first, so one that says "not found" is no fault; only
        // its exact repeat is listed.
        if (line.find(": information: ") != std::string::npos) {
            if (!told.insert(line).second) out.push_back("said twice: " + line);
            continue;
        }
        // "rror" and "arning" lack their first letter to match it in either case. The break lists
        // a line once even if it holds several of these words.
        for (const char* fault : {"not found", "E_FAIL", "rror", "arning", "is not defined", "failed", "refused"})
            if (line.find(fault) != std::string::npos) {
                out.push_back(line);
                break;
            }
    }
    return out;
}

bool WaitForExit(pid_t pid, int* status, int guard_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // This reaps the program and frees its pid, so the pid must not be used after a return.
        if (waitpid(pid, status, WNOHANG) == pid) {
            TellErrorsOfAFailedRun(pid, *status);
            return true;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(guard_ms)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL cannot be caught or ignored, so the wait without a time limit that follows is for a
    // program already being ended.
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    TellErrorsOfAFailedRun(pid, *status);
    return false;
}

std::string RunUntilLogged(const ScratchDir& scratch, const std::string& game, const std::string& text, bool* seen,
                           int frames) {
    *seen = false;
    // A log of an earlier run would answer at once.
    std::remove((scratch.path() + "/" + kProgramLog).c_str());
    const pid_t pid = StartProgram(ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/" + game, "null", frames);
    EXPECT_NE(pid, 0);
    if (!pid) return {};
    *seen = WaitForLogText(scratch, kProgramLog, text, pid, HangGuardMs(frames));
    // A program that has already ended by itself is still unreaped here, so its pid cannot belong
    // to another process.
    kill(pid, SIGTERM);
    int status = 0;
    // The log is read only after the program has ended, so what it writes while shutting down is
    // included.
    EXPECT_TRUE(WaitForExit(pid, &status)) << "the program did not end";
    return scratch.Read(kProgramLog);
}

bool RunUntilCaptured(const ScratchDir& scratch, const std::string& captures, int* status,
                      const char* sound_drivers) {
    // StartProgram leaves a caller's capture setting in place, so it is taken back here once the
    // program is started.
    setenv("ORVEN4_CAPTURE", captures.c_str(), 1);
    const pid_t pid = StartProgram(ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game", sound_drivers);
    unsetenv("ORVEN4_CAPTURE");
    // The captures end the run; the wait only guards against a hang.
    long last = 0;
    // Takes the largest frame number, in whatever order they are listed: "10:a.png,250:b.png"
    // gives 250 and a guard of 550000 ms. strtol stops at the colon, and the search then moves
    // past the next comma.
    for (size_t at = 0; at < captures.size();) {
        last = std::max(last, std::strtol(captures.c_str() + at, nullptr, 10));
        const size_t next = captures.find(',', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    // The cap is applied while the number is still a long, so the cast to int cannot cut it.
    // *status is left as it was when the program did not start.
    return pid != 0 && WaitForExit(pid, status, HangGuardMs(int(std::min(last, 1000000L))));
}

bool RunWithInputUntilCaptured(const ScratchDir& scratch, const std::string& input, const std::string& captures,
                               int* status) {
    scratch.Write("input.txt", input);
    // The file is written before the variable names it and is kept after the run; the variable is
    // removed so that a later run gets no keys.
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    const bool ended = RunUntilCaptured(scratch, captures, status);
    unsetenv("ORVEN4_INPUT");
    return ended;
}

bool RunCapturingTwoFrames(const ScratchDir& scratch, bool every_frame, const std::string& input, int first,
                           int second, CapturedFrame* first_frame, CapturedFrame* second_frame, std::string* log) {
    if (every_frame) setenv("ORVEN4_DRAW_EVERY_FRAME", "1", 1);
    int status = 0;
    const bool ended = RunWithInputUntilCaptured(scratch, input,
                                                 std::to_string(first) + ":" + scratch.path() + "/first.png," +
                                                     std::to_string(second) + ":" + scratch.path() + "/second.png",
                                                 &status);
    unsetenv("ORVEN4_DRAW_EVERY_FRAME");
    *log = scratch.Read(kProgramLog);
    // Checked from left to right: the images are read only after a normal end with status 0, and
    // the second only when the first was decoded.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           ReadCapturedFrame(scratch, "first.png", first_frame) && ReadCapturedFrame(scratch, "second.png", second_frame);
}

void WriteScreenSize(const ScratchDir& scratch, int width, int height) {
    char text[200];
    // The sizes are written as eight hex digits: 1280 becomes dword:00000500.
    std::snprintf(text, sizeof text,
                  "REGEDIT4\n\n[Software\\Quellmoor\\orven4\\main]\n\"ScreenWidth\"=dword:%08x\n"
                  "\"ScreenHeight\"=dword:%08x\n",
                  unsigned(width), unsigned(height));
    scratch.Write("config/Quellmoor/registry.reg", text);
}

std::string GameUserFolder(const ScratchDir& scratch, const std::string& game) {
    // Named by the game folder as the program sees it: its path with backslashes.
    std::string program_folder = scratch.path() + "/" + game;
    std::replace(program_folder.begin(), program_folder.end(), '/', '\\');
    // The identity is made from the same path that RunUntilLogged gives the program, apart from
    // the separators.
    return std::string("data/Quellmoor/orven4/") + game_folder_identity(program_folder);
}

std::string GameSettingsFile(const ScratchDir& scratch, const std::string& game) {
    const std::string user = "data/Quellmoor/orven4";
    std::error_code error;
    // With the error code, a missing folder gives an empty walk instead of an exception, and the
    // result is "".
    for (const auto& e : std::filesystem::directory_iterator(scratch.path() + "/" + user, error)) {
        // For "game" a match has 4 + 9 = 13 characters, as in "game-0012abcd"; the folder of a
        // game called "game2" is passed over. The first match with a settings file is returned,
        // and the walk has no set order.
        const std::string name = e.path().filename().string();
        // The folder's name, '-' and eight hex digits.
        if (name.size() != game.size() + 9 || name.compare(0, game.size() + 1, game + "-") != 0 ||
            name.find_first_not_of("0123456789abcdef", game.size() + 1) != std::string::npos)
            continue;
        if (std::filesystem::exists(e.path() / "registry.reg")) return user + "/" + name + "/registry.reg";
    }
    return {};
}

std::set<std::string> ListedStandIns() {
    std::ifstream in(std::string(ORVEN4_SOURCE_DIR) + "/contracts/stand_ins.txt", std::ios::binary);
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t arrow = line.find(" => ");
        if (arrow != std::string::npos) names.insert(line.substr(0, arrow));
    }
    return names;
}

std::set<std::string> StandInsCalled(const std::string& log) {
    // Counts only at the end of a line and with a name before it: "Foo: not built yet" gives
    // "Foo".
    static const std::string kSuffix = ": not built yet";
    std::set<std::string> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > kSuffix.size() && line.compare(line.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            out.insert(line.substr(0, line.size() - kSuffix.size()));
    return out;
}

std::vector<std::string> UnlistedStandIns(const std::string& log) {
    const std::set<std::string> listed = ListedStandIns();
    std::vector<std::string> out;
    // The names come from a set, so each is reported once and in sorted order, however often it
    // was called.
    for (const std::string& name : StandInsCalled(log))
        if (!listed.count(name)) out.push_back(name);
    return out;
}

}  // namespace testsupport
