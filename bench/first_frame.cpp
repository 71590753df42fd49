// Start-up time: from exec of the built program to its first presented frame,
// over 10 runs, printing each and the median. The program runs headless
// (SDL_VIDEODRIVER=offscreen, the silent sound device) on the sample game in
// a private HOME (with its own XDG folders), and ORVEN4_FIRST_FRAME_EXIT=1
// makes it print "first frame" at its first Present and end. Then the same for
// its baseline, bench_baseline_first_frame beside this benchmark (a bare SDL +
// OpenGL program doing the same driver work), and the ratio of the medians;
// the target is 1.1 or less.
//   bench_first_frame [PROGRAM [GAME_DIR]]
// PROGRAM defaults to build/game/orven4 beside this benchmark's folder,
// GAME_DIR to the program's folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Seconds from exec to the marker, or a negative value when the run failed.
double OneRun(const std::string& program, const std::string& game_dir, const std::string& home) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const auto start = clock_type::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        benchruns::UsePrivateHome(home);
        setenv("ORVEN4_FIRST_FRAME_EXIT", "1", 1);
        execl(program.c_str(), program.c_str(), "--game-dir", game_dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    std::string seen;
    double seconds = -1;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        seen.append(buf, size_t(n));
        if (seen.find("first frame\n") != std::string::npos) {
            seconds = std::chrono::duration<double>(clock_type::now() - start).count();
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [PROGRAM [GAME_DIR]]\n"
                    "Measures exec to the first presented frame over 10 headless runs and prints the median.\n",
                    argv[0]);
        return 0;
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string program = argc > 1 ? argv[1] : (self.parent_path().parent_path() / "game" / "orven4").string();
    const std::string game_dir = argc > 2 ? argv[2] : fs::path(program).parent_path().string();
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_first_frame: no program at %s\n", program.c_str());
        return 1;
    }
    std::string home = (fs::temp_directory_path() / "orven4-bench-start-XXXXXX").string();
    if (!mkdtemp(home.data())) {
        std::perror("bench_first_frame: mkdtemp");
        return 1;
    }
    for (const char* sub : {"data", "config", "run", "tmp"}) fs::create_directories(fs::path(home) / sub, ec);
    fs::permissions(fs::path(home) / "run", fs::perms::owner_all, ec);

    // The game and its baseline take turns, so that both see the same load.
    const fs::path bare = self.parent_path() / "bench_baseline_first_frame";
    const bool with_bare = fs::exists(bare);
    std::vector<double> game_runs, bare_runs;
    for (int i = 0; i < 10; ++i) {
        double s = OneRun(program, game_dir, home);
        double b = with_bare ? OneRun(bare.string(), game_dir, home) : 0;
        if (s < 0 || b < 0) {
            std::fprintf(stderr, "bench_first_frame: run %d showed no first frame\n", i + 1);
            fs::remove_all(home, ec);
            return 1;
        }
        if (with_bare) std::printf("run %2d: %.3f s (bare: %.3f s)\n", i + 1, s, b);
        else std::printf("run %2d: %.3f s\n", i + 1, s);
        game_runs.push_back(s);
        bare_runs.push_back(b);
    }
    fs::remove_all(home, ec);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[4] + v[5]) / 2;
    };
    const double game = median(game_runs);
    std::printf("exec to first presented frame, median of 10: %.3f s\n", game);
    if (with_bare) {
        const double base = median(bare_runs);
        std::printf("bare SDL + OpenGL program, median of 10: %.3f s; game / bare: %.2f\n", base, game / base);
    }
    return 0;
}
