// The frames that open the "saved" notice and the backlog, against the
// median normal frame of the same run. The built program runs headless (the
// silent sound device, a private HOME with its own XDG folders and an empty
// driver shader cache) on a small game this benchmark writes: a save point
// and a page; Return on the page saves slot 1 and shows the "saved" notice;
// Return on the notice shows a second page; Up opens the backlog over it.
// ORVEN4_FRAME_TIMES gives each presented frame's span (wall time since the
// previous present, pacing included) and the drawing thread's CPU time in it.
// The opening frame of a screen is the longest of the ten frames after its
// key; a normal frame is the median frame of the page waiting before the
// save. Each round is one run; the medians over the rounds are printed with
// the ratios (the target: an opening frame costs two normal frames or less).
//   bench_screen_open [ROUNDS [PROGRAM]]
// ROUNDS defaults to 5, PROGRAM to build/game/orven4 beside this benchmark's folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using benchruns::LoadAverage;
using benchruns::Median;

// Frames after which the keys are fed, and the last frame.
constexpr int kSaveKey = 120, kNoticeKey = 240, kBacklogKey = 360, kLast = 420;
constexpr int kNormalFrom = 60, kNormalTo = 115;
constexpr int kWindow = 10;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void WriteGame(const fs::path& game) {
    Write(game / "script/_global.scb", "function reload() end\nfunction init() end\nfunction initialized(full) end\n");
    Write(game / "script/start.scb",
          "local step = 0\n"
          "function _start_jump_(label) end\n"
          "function _start_loop_(label)\n"
          "  step = step + 1\n"
          "  if step == 1 then _save('By the gate', '', false) return nil end\n"
          "  if step == 2 then _setbgcolor(24, 40, 72) _text('The lantern by the gate.') _page(1, 0, true) return nil end\n"
          "  if step == 3 then _SaveGameFile(1, -1) print('saved slot 1') return nil end\n"
          "  if step == 4 then _text('The road beyond it.') _page(1, 0, false) print('second page') return nil end\n"
          "  return nil\n"
          "end\n"
          "function _start_exist_(label) return true end\n");
}

struct Frame {
    double wall = 0, cpu = 0;
};

// One run of the program; the frames it timed (index 0 is frame 1), empty when it failed.
std::vector<Frame> OneRun(const std::string& program, const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root, ec);
    const fs::path home = root / "home", game = root / "game";
    for (const char* sub : {"data", "config/Quellmoor", "run", "tmp", "cache"}) fs::create_directories(home / sub, ec);
    fs::permissions(home / "run", fs::perms::owner_all, ec);
    WriteGame(game);
    // Text at once, no page effect: the frames measured are the screens' own.
    Write(home / "config/Quellmoor/registry.reg",
          "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:0000000c\n"
          "\"AdvEffectEnable\"=dword:00000000\n");
    Write(root / "input.txt", std::to_string(kSaveKey) + " Return\n" + std::to_string(kNoticeKey) + " Return\n" +
                                  std::to_string(kBacklogKey) + " Up\n");
    const std::string times = (root / "times.txt").string();
    const std::string capture = std::to_string(kLast) + ":" + (root / "last.png").string();
    pid_t pid = fork();
    if (pid == 0) {
        benchruns::SilencedInPrivateHome(home.string());  // the driver's shader cache starts empty
        setenv("ORVEN4_INPUT", (root / "input.txt").c_str(), 1);
        setenv("ORVEN4_CAPTURE", capture.c_str(), 1);
        setenv("ORVEN4_FRAME_TIMES", times.c_str(), 1);
        const std::string g = game.string();
        execl(program.c_str(), program.c_str(), "--game-dir", g.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<Frame> frames;
    std::ifstream in(times);
    int n = 0;
    Frame f;
    while (in >> n >> f.wall >> f.cpu) {
        if (n != int(frames.size()) + 1) return {};
        frames.push_back(f);
    }
    std::ifstream log(home / "data/Quellmoor/orven4/orven4.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find("saved slot 1") == std::string::npos || text.find("second page") == std::string::npos) {
        std::fprintf(stderr, "bench_screen_open: the game did not save and show its second page (log in %s)\n",
                     root.c_str());
        return {};
    }
    if (int(frames.size()) < kLast) return {};
    return frames;
}


// The longest frame of the kWindow after the key fed after frame `key` (frame key + 1 sees it).
Frame Opening(const std::vector<Frame>& frames, int key) {
    Frame worst;
    for (int n = key + 1; n <= key + kWindow; ++n) {
        const Frame& f = frames[size_t(n - 1)];
        if (f.wall > worst.wall) worst = f;
    }
    return worst;
}


}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [ROUNDS [PROGRAM]]\n"
                    "Times the frames that open the \"saved\" notice and the backlog against the median normal frame.\n",
                    argv[0]);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string program = benchruns::ProgramToRun(argc, argv, 2);
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_screen_open: no program at %s\n", program.c_str());
        return 1;
    }
    std::string root = (fs::temp_directory_path() / "orven4-bench-open-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("bench_screen_open: mkdtemp");
        return 1;
    }
    std::vector<double> normal, saved, backlog, normal_cpu, saved_cpu, backlog_cpu;
    for (int r = 0; r < rounds; ++r) {
        const double load = LoadAverage();
        const std::vector<Frame> frames = OneRun(program, fs::path(root) / "run");
        if (frames.empty()) {
            std::fprintf(stderr, "bench_screen_open: round %d failed\n", r + 1);
            return 1;
        }
        std::vector<double> walls, cpus;
        for (int n = kNormalFrom; n <= kNormalTo; ++n) {
            walls.push_back(frames[size_t(n - 1)].wall);
            cpus.push_back(frames[size_t(n - 1)].cpu);
        }
        const Frame s = Opening(frames, kSaveKey), b = Opening(frames, kBacklogKey);
        normal.push_back(Median(walls));
        normal_cpu.push_back(Median(cpus));
        saved.push_back(s.wall);
        saved_cpu.push_back(s.cpu);
        backlog.push_back(b.wall);
        backlog_cpu.push_back(b.cpu);
        std::printf("round %d (load %.1f): normal frame %.1f ms (CPU %.1f); \"saved\" frame %.1f ms (CPU %.1f), %.2f "
                    "normal frames; backlog's first frame %.1f ms (CPU %.1f), %.2f normal frames\n",
                    r + 1, load, normal.back(), normal_cpu.back(), s.wall, s.cpu, s.wall / normal.back(), b.wall,
                    b.cpu, b.wall / normal.back());
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    const double n = Median(normal);
    std::printf("medians of %d rounds: normal frame %.1f ms (CPU %.1f); \"saved\" frame %.1f ms (CPU %.1f): "
                "saved_vs_normal %.2f; backlog's first frame %.1f ms (CPU %.1f): backlog_vs_normal %.2f "
                "(target 2.00 or less)\n",
                rounds, n, Median(normal_cpu), Median(saved), Median(saved_cpu), Median(saved) / n, Median(backlog),
                Median(backlog_cpu), Median(backlog) / n);
    return 0;
}
