// The idle program: the built program on the sample game's first text page
// (Down and Return on the title, at frames 60 and 70), in turn with the bare
// loops it is compared with (bench_baseline_idle_loop beside this benchmark:
// the minimal loop, a clear of the window and a swap, which is the main
// baseline, since the program too leaves a frame that changes nothing
// undrawn; the bare loop, which draws a picture again every frame; the
// plain-GL page, the page's own driver work every frame), each run in a
// private HOME with the silent sound device. Each run's CPU (user and
// system, all threads, to the nanosecond) is counted from 5 s to 25 s after
// its start and its resident memory read at 25 s; the medians over the rounds and the ratios
// are printed, then where the program's resident memory lies beyond the
// bare loop's (the last round's, by mapping: heap, other anonymous maps, the
// program's own file, each shared library) and its anonymous memory by owner
// (heap, other arenas, thread stacks by thread, other maps). Pin the benchmark to cores with taskset: the runs inherit it.
//   bench_idle_page [--display] [ROUNDS [PROGRAM [GAME_DIR]]]
// ROUNDS defaults to 3, PROGRAM to build/game/orven4 beside this
// benchmark's folder, GAME_DIR to the program's folder. With --display every
// run shows its window on the caller's display (DISPLAY) instead of SDL's
// offscreen windows, as a player's does: the program's launcher is answered
// with its start button, and the X server's CPU in each run's span is
// counted beside the run's own, since a window's presents are partly the
// server's work.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using benchruns::LoadAverage;
using benchruns::Median;

constexpr double kFrom = 5.0, kTo = 25.0;

// CPU seconds (user and system, every thread, ended ones too) of a running
// process, read from its CPU-time clock to the nanosecond. (The counters in
// its stat file are kept in clock ticks of 10 ms; the minimal loop takes
// only 6 to 16 of them in a span, so their rounding alone moved its figure
// by up to a sixth.)
double CpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

using benchruns::Resident;
using benchruns::ResidentOf;

// Resident MiB by mapping ("[heap]", "[anonymous]", or the file's path).
std::map<std::string, double> ResidentByMapping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, double> by;
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode [path]": the path is the sixth field.
            std::istringstream fields(line);
            std::string f;
            for (int i = 0; i < 5; ++i) fields >> f;
            name.clear();  // an anonymous map has no path, and the read below then fails
            std::getline(fields >> std::ws, name);
            if (name.empty()) name = "[anonymous]";
        } else if (line.rfind("Rss:", 0) == 0) {
            by[name] += std::strtod(line.c_str() + 4, nullptr) / 1024.0;
        }
    }
    return by;
}

// The X server of DISPLAY (":N" or ":N.S"): the Xvfb, Xorg, X or Xwayland
// process with ":N" among its arguments, or 0 when none is found.
pid_t DisplayServer() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') return 0;
    std::string want(display);
    want = want.substr(0, want.find('.'));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command != "Xvfb" && command != "Xorg" && command != "X" && command != "Xwayland") continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            if (arg == want) return pid_t(std::atoi(name.c_str()));
    }
    return 0;
}

struct Run {
    double cores = -1;
    double server_cores = 0;  // the display server's, with --display
    Resident resident;
    std::map<std::string, double> mappings;
    benchruns::AnonymousOwners owners;
};

Run OneRun(const std::vector<std::string>& argv, const std::string& home, const std::string& input,
           const std::string& answers, pid_t server) {
    pid_t pid = fork();
    if (pid == 0) {
        benchruns::SilencedInPrivateHome(home, server < 0);  // an empty driver shader cache too
        if (!input.empty()) setenv("ORVEN4_INPUT", input.c_str(), 1);
        if (!answers.empty()) setenv("ORVEN4_DIALOG_ANSWERS", answers.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Run run;
    if (pid < 0) return run;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(kFrom));
    const double c0 = CpuSeconds(pid), s0 = server > 0 ? CpuSeconds(server) : 0;
    std::this_thread::sleep_until(start + std::chrono::duration<double>(kTo));
    const double c1 = CpuSeconds(pid), s1 = server > 0 ? CpuSeconds(server) : 0;
    run.resident = ResidentOf(pid);
    run.mappings = ResidentByMapping(pid);
    run.owners = benchruns::AnonymousOwnersOf(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (c0 >= 0 && c1 >= c0) run.cores = (c1 - c0) / (kTo - kFrom);
    if (server > 0 && s0 >= 0 && s1 >= s0) run.server_cores = (s1 - s0) / (kTo - kFrom);
    return run;
}



}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [--display] [ROUNDS [PROGRAM [GAME_DIR]]]\n"
                    "CPU and resident memory of the program idle on the sample's first text page, in turn with\n"
                    "the bare loops; medians and ratios.\n"
                    "  --display  show the windows on DISPLAY (the launcher answered) and count the X server's\n"
                    "             CPU too, instead of SDL's offscreen windows\n",
                    argv[0]);
        return 0;
    }
    // -1: headless; 0: on the display, its server not found; else the server.
    pid_t server = -1;
    if (argc > 1 && std::string(argv[1]) == "--display") {
        if (!std::getenv("DISPLAY")) {
            std::fprintf(stderr, "bench_idle_page: --display needs DISPLAY set (an X server, Xvfb for one)\n");
            return 2;
        }
        server = DisplayServer();
        if (!server)
            std::fprintf(stderr, "bench_idle_page: the X server of DISPLAY=%s was not found; its CPU is not counted\n",
                         std::getenv("DISPLAY"));
        --argc;
        ++argv;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string program = benchruns::ProgramToRun(argc, argv, 2);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string game_dir = argc > 3 ? argv[3] : fs::path(program).parent_path().string();
    const std::string loop = (self.parent_path() / "bench_baseline_idle_loop").string();
    if (!fs::exists(program) || !fs::exists(loop)) {
        std::fprintf(stderr, "bench_idle_page: %s or %s is missing\n", program.c_str(), loop.c_str());
        return 1;
    }
    const std::string home = benchruns::MakeScratchFolder("idle", "bench_idle_page");
    if (home.empty()) return 1;
    const std::string input = home + "/input.txt";
    std::ofstream(input) << "60 Down\n70 Return\n";
    // On a display the launcher comes first; its start button starts the game.
    const std::string answers = server >= 0 ? benchruns::WriteLauncherAnswers(home) : std::string();
    const std::string seconds = std::to_string(int(kTo) + 5);
    struct Kind {
        const char* name;
        std::vector<std::string> argv;
        bool program;
    };
    const std::vector<Kind> kinds = {
        {"program", {program, "--game-dir", game_dir}, true},
        {"minimal loop", {loop, seconds, "minimal"}, false},
        {"bare loop", {loop, seconds}, false},
        {"plain-GL page", {loop, seconds, "page"}, false},
    };
    std::map<std::string, std::vector<Run>> runs;
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d (load %.1f):", r + 1, LoadAverage());
        for (const Kind& k : kinds) {
            // Each run starts from an empty private HOME.
            for (const char* sub : {"data", "config", "run", "tmp", "cache"}) {
                fs::remove_all(fs::path(home) / sub, ec);
                fs::create_directories(fs::path(home) / sub, ec);
            }
            fs::permissions(fs::path(home) / "run", fs::perms::owner_all, ec);
            const Run run = OneRun(k.argv, home, k.program ? input : std::string(),
                                   k.program ? answers : std::string(), server);
            if (run.cores < 0) {
                std::fprintf(stderr, "\nbench_idle_page: the %s did not run\n", k.name);
                fs::remove_all(home, ec);
                return 1;
            }
            runs[k.name].push_back(run);
            std::printf(" %s %.4f cores %.0f MiB", k.name, run.cores, run.resident.all);
            if (server > 0) std::printf(" (X server %.4f)", run.server_cores);
            std::printf(";");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    fs::remove_all(home, ec);
    auto cores = [&](const char* name) {
        std::vector<double> v;
        for (const Run& r : runs[name]) v.push_back(r.cores);
        return Median(v);
    };
    const double bare = cores("bare loop"), minimal = cores("minimal loop");
    // With the display server's CPU added to each run's.
    auto with_server = [&](const char* name) {
        std::vector<double> v;
        for (const Run& r : runs[name]) v.push_back(r.cores + r.server_cores);
        return Median(v);
    };
    for (const Kind& k : kinds) {
        std::vector<double> all, anon, file;
        for (const Run& r : runs[k.name]) {
            all.push_back(r.resident.all);
            anon.push_back(r.resident.anon);
            file.push_back(r.resident.file);
        }
        const double c = cores(k.name);
        std::printf("%-14s median %.4f cores: %.2f x the minimal loop, %.2f x the bare loop; resident %.1f MiB "
                    "(anonymous %.1f, file-backed %.1f)\n",
                    k.name, c, minimal > 0 ? c / minimal : 0, bare > 0 ? c / bare : 0, Median(all), Median(anon),
                    Median(file));
        if (server > 0) {
            const double cs = with_server(k.name), ms = with_server("minimal loop");
            std::printf("%-14s with the X server: median %.4f cores, %.2f x the minimal loop's\n", "", cs,
                        ms > 0 ? cs / ms : 0);
        }
    }
    // Where the program's resident memory lies beyond the bare loop's.
    const std::map<std::string, double>& ours = runs["program"].back().mappings;
    const std::map<std::string, double>& theirs = runs["bare loop"].back().mappings;
    std::vector<std::pair<double, std::string>> beyond;
    double total = 0, own_libraries = 0;
    // The maps name the program's file by its full path, links followed,
    // whatever path it was started by.
    const std::string program_file = fs::weakly_canonical(program, ec).string();
    for (const auto& [name, mib] : ours) {
        auto it = theirs.find(name);
        const double extra = mib - (it == theirs.end() ? 0.0 : it->second);
        total += extra;
        if (it == theirs.end() && name != "[heap]" && name != "[anonymous]" && name != program_file && name[0] == '/')
            own_libraries += mib;
        beyond.emplace_back(extra, name);
    }
    for (const auto& [name, mib] : theirs)
        if (!ours.count(name)) total -= mib;
    std::sort(beyond.rbegin(), beyond.rend());
    std::printf("program beyond the bare loop: %.1f MiB resident; libraries only the program loads %.1f MiB\n", total,
                own_libraries);
    for (size_t i = 0; i < beyond.size() && i < 15; ++i)
        std::printf("  %+7.1f MiB  %s\n", beyond[i].first, beyond[i].second.c_str());
    // The anonymous memory by owner, the program's and the bare loop's.
    for (const char* kind : {"program", "bare loop"}) {
        const benchruns::AnonymousOwners& o = runs[kind].back().owners;
        std::printf("%s anonymous: heap %.1f MiB, %d other allocator arenas %.1f MiB, thread stacks %.1f MiB, other "
                    "maps %.1f MiB (largest:",
                    kind, o.heap, o.arena_count, o.arenas, o.stacks, o.other);
        for (size_t i = 0; i < o.other_blocks.size() && i < 6; ++i) std::printf(" %.1f", o.other_blocks[i]);
        std::printf("); threads:");
        for (const auto& [name, count] : o.threads) std::printf(" %s %d", name.c_str(), count);
        std::printf("\n");
    }
    return 0;
}
