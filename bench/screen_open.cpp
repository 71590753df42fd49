// The frames that open the "saved" notice and the backlog on the sample game,
// against the median normal frame of the same run. The built program runs
// headless (the silent sound device, a private HOME with its own XDG folders)
// on the sample game (build/game) with keys and clicks by frame: START on the
// title, the gate's first page read, on the second a click on the message
// window's SAVE button, on the save screen a click on slot 1 (the save and
// its "saved" notice), Return (the notice goes), F5 (the backlog opens).
// ORVEN4_FRAME_TIMES gives each presented frame's span (wall time since the
// previous present, pacing included) and the drawing thread's CPU time in
// it. A screen's opening frame is the one of the forty after its key with
// the most CPU (the save's own frame, which waits for the disk, is apart
// from it); a normal frame is the median frame of the second page waiting
// before the save. Each round is one run with a new home, but the driver's
// shader cache starts empty and is kept from round to round, as a player's
// is: the first round is the first opening on a machine, when the driver
// builds its drawing code for each new state; the later ones are any later
// session's. Per round, for the first round and as medians over the later
// rounds this prints the opening frames' CPU and wall time, the CPU in
// normal frames (the opening frame's CPU over the normal frame's span) and
// the wall time against the normal frame's (the target: 2 normal frames or
// less).
//   bench_screen_open [ROUNDS [PROGRAM [GAME_DIR]]]
// ROUNDS defaults to 5, PROGRAM to build/game/orven4 beside this
// benchmark's folder, GAME_DIR to the program's folder.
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

// Frames after which the keys and clicks are fed (clicks in the window's
// coordinates: the picture lies 22 pixels below the menu strip), and the last frame.
constexpr int kSaveButton = 520, kSlotClick = 640, kNoticeKey = 760, kBacklogKey = 880, kLast = 960;
constexpr int kNormalFrom = 400, kNormalTo = 510;
constexpr int kWindow = 40;

std::string Input() {
    return "190 Down\n200 Return\n450 Return\n" + std::to_string(kSaveButton) + " click 798 414\n" +
           std::to_string(kSlotClick) + " click 380 135\n" + std::to_string(kNoticeKey) + " Return\n" +
           std::to_string(kBacklogKey) + " F5\n";
}

struct Frame {
    double wall = 0, cpu = 0;
};

// One run of the program; the frames it timed (index 0 is frame 1), empty when it failed.
// The run's home is made again, but for the driver's shader cache in it.
std::vector<Frame> OneRun(const std::string& program, const std::string& game_dir, const fs::path& root) {
    std::error_code ec;
    const fs::path home = root / "home";
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
        if (e.path() != home) fs::remove_all(e.path(), ec);
    for (const fs::directory_entry& e : fs::directory_iterator(home, ec))
        if (e.path().filename() != "cache") fs::remove_all(e.path(), ec);
    for (const char* sub : {"data", "config", "run", "tmp", "cache"}) fs::create_directories(home / sub, ec);
    fs::permissions(home / "run", fs::perms::owner_all, ec);
    std::ofstream(root / "input.txt") << Input();
    const std::string times = (root / "times.txt").string();
    const std::string capture = std::to_string(kLast) + ":" + (root / "last.png").string();
    pid_t pid = fork();
    if (pid == 0) {
        benchruns::SilencedInPrivateHome(home.string());
        setenv("ORVEN4_INPUT", (root / "input.txt").c_str(), 1);
        setenv("ORVEN4_CAPTURE", capture.c_str(), 1);
        setenv("ORVEN4_FRAME_TIMES", times.c_str(), 1);
        execl(program.c_str(), program.c_str(), "--game-dir", game_dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<Frame> frames;
    std::ifstream in(times);
    // Each line begins "N WALL CPU"; the columns after them are not read here.
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int n = 0;
        Frame f;
        if (!(fields >> n >> f.wall >> f.cpu) || n != int(frames.size()) + 1) return {};
        frames.push_back(f);
    }
    // The save went to slot 1.
    bool saved = false;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home / "data", ec))
        saved = saved || (e.path().filename() == "save001.dat" && e.file_size() > 0);
    if (!saved) {
        std::fprintf(stderr, "bench_screen_open: the game was not saved (its home in %s)\n", root.c_str());
        return {};
    }
    if (int(frames.size()) < kLast) return {};
    return frames;
}

// The frame with the most CPU of the kWindow after the key fed after frame
// `key` (frame key + 1 sees it).
Frame Opening(const std::vector<Frame>& frames, int key) {
    Frame worst;
    for (int n = key + 1; n <= key + kWindow; ++n) {
        const Frame& f = frames[size_t(n - 1)];
        if (f.cpu > worst.cpu) worst = f;
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [ROUNDS [PROGRAM [GAME_DIR]]]\n"
                    "Times the frames that open the \"saved\" notice and the backlog on the sample game against the\n"
                    "median normal frame: the first round with the driver's shader cache empty, the later ones with\n"
                    "it kept from the round before.\n",
                    argv[0]);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string program = benchruns::ProgramToRun(argc, argv, 2);
    const std::string game_dir = argc > 3 ? argv[3] : fs::path(program).parent_path().string();
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_screen_open: no program at %s\n", program.c_str());
        return 1;
    }
    const std::string root = benchruns::MakeScratchFolder("open", "bench_screen_open");
    if (root.empty()) return 1;
    struct Round {
        double normal = 0, normal_cpu = 0, saved = 0, saved_cpu = 0, backlog = 0, backlog_cpu = 0;
    };
    std::vector<Round> done;
    for (int r = 0; r < rounds; ++r) {
        const double load = LoadAverage();
        const std::vector<Frame> frames = OneRun(program, game_dir, fs::path(root) / "run");
        if (frames.empty()) {
            std::fprintf(stderr, "bench_screen_open: round %d failed\n", r + 1);
            return 1;
        }
        std::vector<double> walls, cpus;
        for (int n = kNormalFrom; n <= kNormalTo; ++n) {
            walls.push_back(frames[size_t(n - 1)].wall);
            cpus.push_back(frames[size_t(n - 1)].cpu);
        }
        const Frame s = Opening(frames, kSlotClick), b = Opening(frames, kBacklogKey);
        done.push_back({Median(walls), Median(cpus), s.wall, s.cpu, b.wall, b.cpu});
        const Round& d = done.back();
        const double n = d.normal;
        std::printf("round %d (load %.1f, the driver's shader cache %s): normal frame %.1f ms (CPU %.2f); \"saved\" "
                    "frame CPU %.1f ms, %.2f normal frames (wall %.1f ms, %.2f); backlog's first frame CPU %.1f ms, "
                    "%.2f normal frames (wall %.1f ms, %.2f)\n",
                    r + 1, load, r == 0 ? "empty" : "kept", n, d.normal_cpu, s.cpu, s.cpu / n, s.wall, s.wall / n,
                    b.cpu, b.cpu / n, b.wall, b.wall / n);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    // The first round apart (a first opening on this machine), then the
    // medians of the later ones (any later session).
    const auto report = [](const char* what, const std::vector<Round>& of) {
        std::vector<double> normal, normal_cpu, saved, saved_cpu, backlog, backlog_cpu;
        for (const Round& d : of) {
            normal.push_back(d.normal);
            normal_cpu.push_back(d.normal_cpu);
            saved.push_back(d.saved);
            saved_cpu.push_back(d.saved_cpu);
            backlog.push_back(d.backlog);
            backlog_cpu.push_back(d.backlog_cpu);
        }
        const double n = Median(normal);
        std::printf("%s: normal frame %.1f ms (CPU %.2f); \"saved\" frame CPU %.1f ms: saved_cpu_vs_normal %.2f "
                    "(wall %.1f ms, saved_vs_normal %.2f); backlog's first frame CPU %.1f ms: backlog_cpu_vs_normal "
                    "%.2f (wall %.1f ms, backlog_vs_normal %.2f) (target 2.00 or less)\n",
                    what, n, Median(normal_cpu), Median(saved_cpu), Median(saved_cpu) / n, Median(saved),
                    Median(saved) / n, Median(backlog_cpu), Median(backlog_cpu) / n, Median(backlog),
                    Median(backlog) / n);
    };
    report("first round, the driver's shader cache empty", {done.front()});
    if (done.size() > 1) {
        const std::string what = "medians of rounds 2 to " + std::to_string(done.size()) +
                                 ", the driver's shader cache kept from the round before";
        report(what.c_str(), std::vector<Round>(done.begin() + 1, done.end()));
    }
    return 0;
}
