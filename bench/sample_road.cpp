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
// medians over the rounds, with the stage's CPU against the bare loop's. The
// goal: every stage holds 60 frames a second where the bare loop does, at 2
// times the bare loop's CPU a frame or less.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

struct Frame {
    double wall = 0, cpu = 0;
};

// A span of frames: frames a second held, CPU a frame (median), worst frame.
struct Figures {
    double fps = 0, cpu = 0, worst = 0;
};

Figures Measure(const std::vector<Frame>& frames, int first, int last) {
    Figures f;
    double wall = 0;
    std::vector<double> cpus;
    for (int n = first; n <= last; ++n) {
        const Frame& fr = frames[size_t(n - 1)];
        wall += fr.wall;
        cpus.push_back(fr.cpu);
        f.worst = std::max(f.worst, fr.wall);
    }
    f.fps = wall > 0 ? (last - first + 1) / (wall / 1000.0) : 0;
    f.cpu = Median(cpus);
    return f;
}

std::vector<Frame> ReadFrames(const fs::path& file) {
    std::vector<Frame> frames;
    std::ifstream in(file);
    int n = 0;
    Frame f;
    while (in >> n >> f.wall >> f.cpu) {
        if (n != int(frames.size()) + 1) return {};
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
    std::printf("  %-10s %6.1f fps  CPU %6.2f ms a frame (%5.2f x the bare loop)  worst %7.1f ms\n", name, f.fps,
                f.cpu, bare.cpu > 0 ? f.cpu / bare.cpu : 0, f.worst);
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
    std::string root = (fs::temp_directory_path() / "orven4-bench-road-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("bench_sample_road: mkdtemp");
        return 1;
    }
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
        std::vector<double> fps, cpu, worst;
        for (const Figures& f : v) fps.push_back(f.fps), cpu.push_back(f.cpu), worst.push_back(f.worst);
        return Figures{Median(fps), Median(cpu), Median(worst)};
    };
    const Figures bare = medians(bares);
    std::printf("medians of %d rounds (the goal: 60 fps where the bare loop holds it, CPU a frame 2 x the bare "
                "loop's or less)\n",
                rounds);
    Print("bare loop", bare, bare);
    for (const Build& b : builds) {
        std::printf(" %s\n", b.label.c_str());
        int met = 0;
        for (const sampleroad::Window& w : stages) {
            const Figures f = medians(b.stages.at(w.name));
            Print(w.name, f, bare);
            const bool frames_held = f.fps >= 59.0 || bare.fps < 59.0;
            met += frames_held && f.cpu <= 2 * bare.cpu;
        }
        std::printf(" %s: %d of %zu stages meet the goal\n", b.label.c_str(), met, stages.size());
    }
    return 0;
}
