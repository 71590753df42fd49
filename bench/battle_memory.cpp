// Memory over battles in a row: the built program plays BATTLES battles one
// after the other on the sample game, headless, in a private HOME with the
// silent sound device, and the program's resident memory is read as each
// battle begins (after the one before it has ended) and once more a few
// seconds after the last. The game folder is the sample game's with its
// first script ("start") replaced: it makes the party and then, over and
// over, heals it and starts the battle of group 1 or 2 (in turn, each on its
// own field) and waits for its result. Input: every 20 frames Up, Return and
// Return, which on the orders choose the automatic battle and answer its
// question, and move the result balloon on.
//   bench_battle_memory [BATTLES [PROGRAM [GAME_DIR]]]
// BATTLES defaults to 40, PROGRAM to build/game/orven4 beside this
// benchmark's folder, GAME_DIR to the program's folder. The goal: from the
// fifth battle on, each battle ends with the program's resident memory
// within 2 MiB of where the fifth ended. Each line gives the battle, the
// seconds since the start, the resident memory (all and anonymous, MiB) and
// its distance from the fifth's end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReference = 5;            // the battle whose end the others are held against
constexpr double kGoalMiB = 2.0;
constexpr double kSecondsPerBattle = 240;  // the longest a battle and its page may take
// The input covers this much a battle on average (the program reads at most
// 1 MiB of input: 40 battles of 240 s would not fit).
constexpr double kInputSecondsPerBattle = 90;
constexpr double kHeldSeconds = 5;       // after the last battle

// The script "start" of the battle loop.
std::string LoopScript(int battles) {
    return benchruns::StartScript("bench_battle_memory: battles in a row", "local battles = 0", R"(  if step == 1 then
    _setbgcolor(24, 40, 72)
    make_party()
  elseif step == 2 then
    if battles >= )" + std::to_string(battles) + R"( then
      print("battles", "done", tostring(battles))
      step = 100
      return nil
    end
    user_data():all_repair()
    print("battles", "start", tostring(battles + 1),
          tostring(btl_initialize_(battles % 2 + 1, 1, false)), tostring(btl_run_()))
  elseif step == 3 then
    local result = btl_result_()
    if result < -1 then
      step = step - 1
      return nil
    end
    battles = battles + 1
    print("battles", "result", tostring(result))
    step = 1
  elseif step > 100 then
    step = 100
  end)");
}

std::string InputText(int battles) {
    std::string input;
    const int last = 200 + int(kInputSecondsPerBattle * 60) * battles;
    for (int f = 200; f < last; f += 20)
        input += std::to_string(f) + " Up\n" + std::to_string(f + 6) + " Return\n" + std::to_string(f + 12) +
                 " Return\n";
    return input;
}

// The log's lines from `*seen` bytes on (moved past them).
std::vector<std::string> NewLogLines(const fs::path& home, fs::path* log, size_t* seen) {
    std::error_code ec;
    if (log->empty())
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(home, ec))
            if (e.path().filename() == "orven4.log") *log = e.path();
    std::vector<std::string> lines;
    std::ifstream in(*log, std::ios::binary);
    if (!in) return lines;
    in.seekg(std::streamoff(*seen));
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a line not yet ended
        *seen += line.size() + 1;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf("Usage: %s [BATTLES [PROGRAM [GAME_DIR]]]\n"
                        "The program's resident memory as each of BATTLES battles in a row begins (40 by\n"
                        "default), against the end of the fifth.\n",
                        argv[0]);
            return 0;
        }
    const int battles = argc > 1 ? std::max(kReference + 1, std::atoi(argv[1])) : 40;
    const std::string program = benchruns::ProgramToRun(argc, argv, 2);
    const std::string game = argc > 3 ? argv[3] : fs::path(program).parent_path().string();
    if (!fs::exists(program) || !fs::exists(fs::path(game) / "script" / "start.scb")) {
        std::fprintf(stderr, "bench_battle_memory: no program at %s or no sample game in %s\n", program.c_str(),
                     game.c_str());
        return 1;
    }
    const std::string root = benchruns::MakeScratchFolder("battles", "bench_battle_memory");
    if (root.empty()) return 1;
    std::error_code ec;
    const fs::path home = fs::path(root) / "home", loop_game = fs::path(root) / "game";
    benchruns::MakePrivateHome(home);
    if (!benchruns::MakeGameWithStart(game, loop_game, LoopScript(battles))) {
        std::fprintf(stderr, "bench_battle_memory: the game folder could not be made in %s\n", root.c_str());
        return 1;
    }
    const fs::path input = fs::path(root) / "input.txt";
    std::ofstream(input) << InputText(battles);

    std::printf("%d battles in a row (load %.1f)\n", battles, benchruns::LoadAverage());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        benchruns::SilencedInPrivateHome(home.string());
        setenv("ORVEN4_INPUT", input.c_str(), 1);
        execl(program.c_str(), program.c_str(), "--game-dir", loop_game.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return 1;
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    std::vector<benchruns::Resident> at_end;  // [n]: after n battles
    benchruns::AnonymousOwners fifth, last;
    fs::path log;
    size_t seen = 0;
    bool done = false;
    double done_at = 0;
    int status = 0;
    while (true) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_battle_memory: the program ended after %zu battles\n",
                         at_end.empty() ? 0 : at_end.size() - 1);
            fs::remove_all(root, ec);
            return 1;
        }
        for (const std::string& line : NewLogLines(home, &log, &seen)) {
            const bool begins = line.find("battles\tstart") != std::string::npos;
            const bool ends = line.find("battles\tdone") != std::string::npos;
            if (!begins && !ends) continue;
            const benchruns::Resident r = benchruns::ResidentOf(pid);
            at_end.push_back(r);
            const int n = int(at_end.size()) - 1;
            if (n == kReference) fifth = benchruns::AnonymousOwnersOf(pid);
            if (n > 0) {
                const double off = n >= kReference ? r.all - at_end[kReference].all : 0;
                std::printf("battle %3d ended at %7.1f s: %7.1f MiB resident, %7.1f anonymous", n, seconds(), r.all,
                            r.anon);
                if (n >= kReference) std::printf(", %+5.1f MiB from the fifth's end", off);
                std::printf("\n");
                std::fflush(stdout);
            }
            if (ends) done = true, done_at = seconds();
        }
        if (done && seconds() - done_at >= kHeldSeconds) break;
        if (seconds() > kSecondsPerBattle * (double(at_end.size()) + 1) + 60) {
            std::fprintf(stderr, "bench_battle_memory: no battle ended in %.0f s\n", kSecondsPerBattle);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            fs::remove_all(root, ec);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const benchruns::Resident held = benchruns::ResidentOf(pid);
    last = benchruns::AnonymousOwnersOf(pid);
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    fs::remove_all(root, ec);

    // Where the anonymous memory lies, at the fifth battle's end and after the last.
    for (const auto& [when, o] : {std::pair<const char*, const benchruns::AnonymousOwners&>{"the fifth's end", fifth},
                                  {"after the last", last}})
        std::printf("anonymous at %s: heap %.1f MiB, %d other allocator arenas %.1f MiB, thread stacks %.1f MiB, "
                    "other maps %.1f MiB\n",
                    when, o.heap, o.arena_count, o.arenas, o.stacks, o.other);
    double worst = 0;
    for (size_t n = kReference; n < at_end.size(); ++n) worst = std::max(worst, std::fabs(at_end[n].all - at_end[kReference].all));
    std::printf("held %.0f s after the last: %.1f MiB resident, %.1f anonymous (load %.1f)\n", kHeldSeconds, held.all,
                held.anon, benchruns::LoadAverage());
    std::printf("from the fifth battle's end (%.1f MiB) on, the farthest end %.1f MiB away (the goal: %.1f or less): "
                "%s\n",
                at_end[kReference].all, worst, kGoalMiB, worst <= kGoalMiB ? "met" : "not met");
    return 0;
}
