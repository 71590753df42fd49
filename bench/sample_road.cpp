// Every stage the player plays: the built program goes the sample game's
// road (tests/app/sample_road.h: the title, the gate's pages and choice, the
// battle given its orders and its two turns, the town's scene and menus, the
// dungeon, the encounter and its automatic battle, the camp, the save and
// load screens, the credits, the title again and its gallery) with
// ORVEN4_FRAME_TIMES, headless, in a private HOME with an empty driver
// shader cache and the silent sound device. In turn with it runs the bare
// loop (bench_baseline_idle_loop beside this benchmark: a clear, one blit and
// a swap at 60 Hz) for kBareSeconds. For each stage (the road test's window
// of frames, every frame of it) and for the bare loop this prints the frames
// per second held (the frames over the wall time they took), the drawing
// thread's CPU a frame (median) and the worst frame (wall), per round and as
// medians over the rounds, with the stage's CPU against the bare loop's.
//
// The stage's CPU a frame is split into the driver's share and the program's
// own: the program samples its drawing thread's CPU time about a thousand
// times a second and counts the samples that find it inside a driver call
// (every GL call of the device and the swap); the driver's share is the CPU
// a frame times the stage's share of such samples, the rest is the
// program's. Beside it, the driver's shader compiles on the drawing thread
// in the stage and after its first second (frames from the window's first
// plus 60 on), counted by bench_driver_compiles.so beside this benchmark,
// which every run preloads (llvmpipe compiles each new combination of
// shader and drawing states the first time it is drawn).
//
// The goals: every stage holds 60 frames a second where the bare loop does;
// the program's share of its CPU a frame at most the bare loop's whole frame;
// no compile after the stage's first second. The older goal, the whole CPU a
// frame at most 2 times the bare loop's, is counted beside them.
//   bench_sample_road [ROUNDS [PROGRAM [GAME_DIR]]] [--until STAGE] [--also PROGRAM] [--display]
// ROUNDS defaults to 3, PROGRAM to build/game/orven4 beside this
// benchmark's folder, GAME_DIR to the program's folder. --until STAGE ends
// each road after that stage; --also PROGRAM runs a second build's road in
// each round too (the build before a change, say), in turn with the first,
// on the same game. --display shows every run's window on the caller's
// display (DISPLAY) instead of SDL's offscreen windows, as a player's does,
// the program's launcher answered with its start button.
// The environment is passed on (MALLOC_*, LP_NUM_THREADS).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"
#include "tests/app/sample_road.h"

namespace {

namespace fs = std::filesystem;
using benchruns::LoadAverage;
using benchruns::Median;

constexpr int kBareSeconds = 20;
constexpr int kBareFrom = 60;  // the bare loop's first second is its start
constexpr int kFirstSecond = 60;  // frames of a stage's first second

struct Frame {
    double wall = 0, cpu = 0;
    long long driver_samples = 0, other_samples = 0;
    long long compiles = -1;  // on the drawing thread; -1: not counted
};

// A span of frames: frames a second held, CPU a frame (median), worst
// frame; the driver's share of the CPU samples (-1: none taken); the
// driver's compiles in it and after its first second (-1: not counted).
struct Figures {
    double fps = 0, cpu = 0, worst = 0;
    double driver_share = -1;
    long long compiles = -1, late_compiles = -1;
    double program() const { return driver_share < 0 ? cpu : cpu * (1 - driver_share); }
    double driver() const { return driver_share < 0 ? 0 : cpu * driver_share; }
};

Figures Measure(const std::vector<Frame>& frames, int first, int last) {
    Figures f;
    double wall = 0;
    std::vector<double> cpus;
    long long driver = 0, all = 0;
    for (int n = first; n <= last; ++n) {
        const Frame& fr = frames[size_t(n - 1)];
        wall += fr.wall;
        cpus.push_back(fr.cpu);
        f.worst = std::max(f.worst, fr.wall);
        driver += fr.driver_samples;
        all += fr.driver_samples + fr.other_samples;
        if (fr.compiles >= 0) {
            f.compiles = std::max(f.compiles, 0LL) + fr.compiles;
            if (n >= first + kFirstSecond) f.late_compiles = std::max(f.late_compiles, 0LL) + fr.compiles;
            else if (f.late_compiles < 0) f.late_compiles = 0;
        }
    }
    f.fps = wall > 0 ? (last - first + 1) / (wall / 1000.0) : 0;
    f.cpu = Median(cpus);
    if (all > 0) f.driver_share = double(driver) / double(all);
    return f;
}

// The frame times file: "N WALL CPU" and, from programs that sample their
// drawing thread, "DRIVER_SAMPLES OTHER_SAMPLES COMPILES ALL_COMPILES".
std::vector<Frame> ReadFrames(const fs::path& file) {
    std::vector<Frame> frames;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int n = 0;
        Frame f;
        if (!(fields >> n >> f.wall >> f.cpu) || n != int(frames.size()) + 1) return {};
        long long all_compiles = 0;
        if (!(fields >> f.driver_samples >> f.other_samples >> f.compiles >> all_compiles))
            f.driver_samples = f.other_samples = 0, f.compiles = -1;
        frames.push_back(f);
    }
    return frames;
}

// Runs `argv` in a fresh private HOME under `root` with ORVEN4_FRAME_TIMES
// (and the extra environment); the frames it timed.
std::vector<Frame> OneRun(const std::vector<std::string>& argv, const fs::path& root,
                          const std::vector<std::pair<std::string, std::string>>& env, bool headless) {
    std::error_code ec;
    const fs::path home = root / "home";
    fs::remove_all(home, ec);
    for (const char* sub : {"data", "config", "run", "tmp", "cache"}) fs::create_directories(home / sub, ec);
    fs::permissions(home / "run", fs::perms::owner_all, ec);
    const fs::path times = root / "times.txt";
    fs::remove(times, ec);
    const pid_t pid = fork();
    if (pid == 0) {
        benchruns::SilencedInPrivateHome(home.string(), headless);
        setenv("ORVEN4_FRAME_TIMES", times.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        benchruns::PreloadCompileCounter();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return ReadFrames(times);
}

struct Build {
    std::string program, label;
    std::map<std::string, std::vector<Figures>> stages;  // by stage, one a round
};

void Print(const char* name, const Figures& f, const Figures& bare) {
    std::printf("  %-12s %5.1f fps  CPU %5.2f ms a frame (%5.2f x the bare loop)", name, f.fps, f.cpu,
                bare.cpu > 0 ? f.cpu / bare.cpu : 0);
    if (&f != &bare) {
        if (f.driver_share >= 0)
            std::printf("  driver %5.2f  program %5.2f (%4.2f x the bare loop's frame)", f.driver(), f.program(),
                        bare.cpu > 0 ? f.program() / bare.cpu : 0);
        else
            std::printf("  driver and program not told apart");
        if (f.compiles >= 0) std::printf("  compiles %3lld, %3lld after 1 s", f.compiles, f.late_compiles);
    }
    std::printf("  worst %6.1f ms\n", f.worst);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string until, also;
    bool display = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s [ROUNDS [PROGRAM [GAME_DIR]]] [--until STAGE] [--also PROGRAM] [--display]\n"
                        "Frames a second, drawing-thread CPU a frame and the worst frame of each stage of the\n"
                        "sample's road, in turn with the bare loop; medians over the rounds.\n"
                        "  --display  show the windows on DISPLAY (the launcher answered) instead of SDL's\n"
                        "             offscreen windows\n",
                        argv[0]);
            return 0;
        }
        if ((a == "--until" || a == "--also") && i + 1 < argc) (a == "--until" ? until : also) = argv[++i];
        else if (a == "--display") display = true;
        else positional.push_back(a);
    }
    if (display && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_sample_road: --display needs DISPLAY set (an X server, Xvfb for one)\n");
        return 2;
    }
    const int rounds = !positional.empty() ? std::max(1, std::atoi(positional[0].c_str())) : 3;
    std::vector<char*> args = {argv[0]};
    for (std::string& p : positional) args.push_back(p.data());
    const std::string program = benchruns::ProgramToRun(int(args.size()), args.data(), 2);
    // The sample game is the first program's folder (or GAME_DIR), for both builds.
    const std::string game_dir = positional.size() > 2 ? positional[2] : fs::path(program).parent_path().string();
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string loop = (self.parent_path() / "bench_baseline_idle_loop").string();

    std::vector<sampleroad::Window> stages;
    for (const sampleroad::Window& w : sampleroad::kWindows) {
        stages.push_back(w);
        if (w.name == until) break;
    }
    if (!until.empty() && until != stages.back().name) {
        std::fprintf(stderr, "bench_sample_road: no stage \"%s\"\n", until.c_str());
        return 2;
    }
    const int last_frame = until.empty() ? sampleroad::kLastFrame : stages.back().last + 1;

    std::vector<Build> builds = {{program, "program", {}}};
    if (!also.empty()) builds.push_back({also, "also", {}});
    for (const Build& b : builds)
        if (!fs::exists(b.program)) {
            std::fprintf(stderr, "bench_sample_road: no program at %s\n", b.program.c_str());
            return 1;
        }
    if (!fs::exists(loop)) {
        std::fprintf(stderr, "bench_sample_road: no bare loop at %s\n", loop.c_str());
        return 1;
    }
    const std::string root = benchruns::MakeScratchFolder("road", "bench_sample_road");
    if (root.empty()) return 1;
    const fs::path input = fs::path(root) / "input.txt";
    std::ofstream(input) << sampleroad::RoadInputText();
    std::vector<std::pair<std::string, std::string>> road_env = {
        {"ORVEN4_INPUT", input.string()},
        {"ORVEN4_CAPTURE", std::to_string(last_frame) + ":" + (fs::path(root) / "end.png").string()},
    };
    if (display) road_env.emplace_back("ORVEN4_DIALOG_ANSWERS", benchruns::WriteLauncherAnswers(root));

    std::vector<Figures> bares;
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d (load %.1f)\n", r + 1, LoadAverage());
        std::fflush(stdout);
        std::vector<Frame> bare_frames =
            OneRun({loop, std::to_string(kBareSeconds)}, fs::path(root) / "run", {}, !display);
        if (int(bare_frames.size()) <= kBareFrom + 60) {
            std::fprintf(stderr, "bench_sample_road: the bare loop did not run\n");
            fs::remove_all(root, ec);
            return 1;
        }
        const Figures bare = Measure(bare_frames, kBareFrom, int(bare_frames.size()));
        bares.push_back(bare);
        Print("bare loop", bare, bare);
        for (Build& b : builds) {
            const double load = LoadAverage();
            const std::vector<Frame> frames =
                OneRun({b.program, "--game-dir", game_dir}, fs::path(root) / "run", road_env, !display);
            if (int(frames.size()) < last_frame - 1) {
                std::fprintf(stderr, "bench_sample_road: the road of %s ended at frame %zu\n", b.program.c_str(),
                             frames.size());
                fs::remove_all(root, ec);
                return 1;
            }
            std::printf(" %s (load %.1f, after %.1f)\n", b.label.c_str(), load, LoadAverage());
            for (const sampleroad::Window& w : stages) {
                const Figures f = Measure(frames, w.first, w.last);
                b.stages[w.name].push_back(f);
                Print(w.name, f, bare);
            }
            std::fflush(stdout);
        }
    }
    fs::remove_all(root, ec);

    auto medians = [](const std::vector<Figures>& v) {
        std::vector<double> fps, cpu, worst, share, compiles, late;
        for (const Figures& f : v) {
            fps.push_back(f.fps), cpu.push_back(f.cpu), worst.push_back(f.worst);
            if (f.driver_share >= 0) share.push_back(f.driver_share);
            if (f.compiles >= 0) compiles.push_back(double(f.compiles)), late.push_back(double(f.late_compiles));
        }
        Figures m{Median(fps), Median(cpu), Median(worst)};
        if (!share.empty()) m.driver_share = Median(share);
        if (!compiles.empty()) m.compiles = llround(Median(compiles)), m.late_compiles = llround(Median(late));
        return m;
    };
    const Figures bare = medians(bares);
    std::printf("medians of %d rounds (the goals: 60 fps where the bare loop holds it, the program's share of the CPU "
                "a frame at most the bare loop's frame, no compile after a stage's first second; beside them the "
                "older goal, CPU a frame at most 2 x the bare loop's)\n",
                rounds);
    Print("bare loop", bare, bare);
    for (const Build& b : builds) {
        std::printf(" %s\n", b.label.c_str());
        int within_two = 0, program_met = 0, no_late = 0, held = 0;
        for (const sampleroad::Window& w : stages) {
            const Figures f = medians(b.stages.at(w.name));
            Print(w.name, f, bare);
            const bool frames_held = f.fps >= 59.0 || bare.fps < 59.0;
            held += frames_held;
            within_two += frames_held && f.cpu <= 2 * bare.cpu;
            program_met += f.driver_share >= 0 && f.program() <= bare.cpu;
            no_late += f.late_compiles == 0;
        }
        std::printf(" %s: of %zu stages, %d hold the frame rate, %d have the program's share at most the bare "
                    "loop's frame, %d compile nothing after their first second; %d are within 2 x the bare loop\n",
                    b.label.c_str(), stages.size(), held, program_met, no_late, within_two);
    }
    return 0;
}
