// An unchanging page of many picture layers: the built program shows LAYERS
// picture layers of the scenario scene (the sample's gate picture scaled
// down to 92 x 52 pixels, each moved to its own place on the screen) and
// then waits, nothing on the screen changing, headless, in a private HOME
// with the silent sound device. With ORVEN4_FRAME_TIMES this prints the
// drawing thread's CPU a frame (median of the frames from 5 s to 15 s after
// the page was drawn) split into the driver's share and the program's, for
// each count of layers asked, in turn, ROUNDS times; medians over the
// rounds. The goal: 1,000 layers at most 0.3 ms a frame, an unchanged frame
// costing a small fixed amount whatever its layer count.
//   bench_layer_page [ROUNDS [PROGRAM [GAME_DIR]]] [--layers N,N,...]
// ROUNDS defaults to 3, PROGRAM to build/game/orven4 beside this
// benchmark's folder, GAME_DIR to the program's folder, the counts to
// 10,100,1000.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShownAt = 120;        // the frame by which the page is shown (its script's first steps)
constexpr int kFrom = kShownAt + 300;  // 5 s later
constexpr int kTo = kFrom + 600;       // 10 s of frames
constexpr double kGoalMs = 0.3;

// The script "start": `count` layers in a grid, then nothing more.
std::string PageScript(int count) {
    const std::string n = std::to_string(count);
    return benchruns::StartScript("bench_layer_page: many picture layers, then a wait", "", R"(  if step == 1 then
    _setbgcolor(24, 40, 72)
    for i = 1, )" + n + R"( do
      local name = "L" .. i
      _layer("gate", name, 255, 255, 255, 255, 10, -1, -1)
      _effect(5, 0.09, 0.09, 0, 0, 0, 0, "", 0, 0)
      _effect(2, ((i * 37) % 940) / 1024, ((i * 53) % 520) / 576, 0, 0, 0, 0, "", 0, 0)
      _effect(0, 0, 0, 0, 0, 0, 0, name, 0, 0)
    end
    print("layers", "shown", ")" + n + R"(")
  end)");
}

struct Frame {
    double cpu = 0;
    long long driver = 0, other = 0;
};

// The frames' CPU and samples ("N WALL CPU DRIVER OTHER ...").
std::vector<Frame> ReadFrames(const fs::path& file) {
    std::vector<Frame> frames;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int n = 0;
        double wall = 0;
        Frame f;
        if (!(fields >> n >> wall >> f.cpu) || n != int(frames.size()) + 1) return {};
        if (!(fields >> f.driver >> f.other)) f.driver = f.other = 0;
        frames.push_back(f);
    }
    return frames;
}

struct Figures {
    double cpu = 0, driver_share = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<int> counts = {10, 100, 1000};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s [ROUNDS [PROGRAM [GAME_DIR]]] [--layers N,N,...]\n"
                        "Drawing-thread CPU a frame of an unchanging page of N picture layers (10, 100\n"
                        "and 1000 by default), the driver's share and the program's; medians of ROUNDS.\n",
                        argv[0]);
            return 0;
        }
        if (a == "--layers" && i + 1 < argc) {
            counts.clear();
            std::istringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                if (std::atoi(n.c_str()) > 0) counts.push_back(std::atoi(n.c_str()));
        } else {
            positional.push_back(a);
        }
    }
    const int rounds = !positional.empty() ? std::max(1, std::atoi(positional[0].c_str())) : 3;
    std::vector<char*> args = {argv[0]};
    for (std::string& p : positional) args.push_back(p.data());
    const std::string program = benchruns::ProgramToRun(int(args.size()), args.data(), 2);
    const std::string game = positional.size() > 2 ? positional[2] : fs::path(program).parent_path().string();
    if (!fs::exists(program) || counts.empty()) {
        std::fprintf(stderr, "bench_layer_page: no program at %s\n", program.c_str());
        return 1;
    }
    const std::string root = benchruns::MakeScratchFolder("layers", "bench_layer_page");
    if (root.empty()) return 1;
    std::error_code ec;
    std::map<int, std::vector<Figures>> by_count;
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d (load %.1f)\n", r + 1, benchruns::LoadAverage());
        for (int count : counts) {
            const fs::path run = fs::path(root) / "run", home = run / "home", page = run / "game";
            fs::remove_all(run, ec);
            benchruns::MakePrivateHome(home);
            if (!benchruns::MakeGameWithStart(game, page, PageScript(count))) {
                std::fprintf(stderr, "bench_layer_page: the game folder could not be made in %s\n", root.c_str());
                return 1;
            }
            const fs::path times = run / "times.txt";
            const pid_t pid = fork();
            if (pid == 0) {
                benchruns::SilencedInPrivateHome(home.string());
                setenv("ORVEN4_FRAME_TIMES", times.c_str(), 1);
                setenv("ORVEN4_CAPTURE", (std::to_string(kTo + 1) + ":" + (run / "end.png").string()).c_str(), 1);
                execl(program.c_str(), program.c_str(), "--game-dir", page.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "bench_layer_page: the program did not end well with %d layers\n", count);
                fs::remove_all(root, ec);
                return 1;
            }
            const std::vector<Frame> frames = ReadFrames(times);
            if (int(frames.size()) < kTo) {
                std::fprintf(stderr, "bench_layer_page: %zu frames with %d layers\n", frames.size(), count);
                fs::remove_all(root, ec);
                return 1;
            }
            std::vector<double> cpus;
            long long driver = 0, all = 0;
            for (int n = kFrom; n <= kTo; ++n) {
                cpus.push_back(frames[size_t(n - 1)].cpu);
                driver += frames[size_t(n - 1)].driver;
                all += frames[size_t(n - 1)].driver + frames[size_t(n - 1)].other;
            }
            Figures f{benchruns::Median(cpus), all > 0 ? double(driver) / double(all) : 0};
            by_count[count].push_back(f);
            std::printf("  %5d layers: CPU %6.3f ms a frame (driver %6.3f, program %6.3f)\n", count, f.cpu,
                        f.cpu * f.driver_share, f.cpu * (1 - f.driver_share));
            std::fflush(stdout);
        }
    }
    fs::remove_all(root, ec);
    std::printf("medians of %d rounds (the goal: 1,000 layers at most %.1f ms a frame)\n", rounds, kGoalMs);
    for (int count : counts) {
        std::vector<double> cpu, share;
        for (const Figures& f : by_count[count]) cpu.push_back(f.cpu), share.push_back(f.driver_share);
        const double c = benchruns::Median(cpu), s = benchruns::Median(share);
        std::printf("  %5d layers: CPU %6.3f ms a frame (driver %6.3f, program %6.3f)%s\n", count, c, c * s,
                    c * (1 - s), count == 1000 ? (c <= kGoalMs ? "  met" : "  not met") : "");
    }
    return 0;
}
