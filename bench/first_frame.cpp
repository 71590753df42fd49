// Start-up time: from exec of the built program to its first presented frame
// and to the frame from which it answers input at the frame rate (the third
// frame of a steady 60 Hz run, whatever the program does after its first
// frame counted), over 10 runs, printing each and the medians. The program
// runs headless (SDL_VIDEODRIVER=offscreen, the silent sound device) on the
// sample game in a private HOME (with its own XDG folders; the driver's shader
// cache starts empty and is kept from run to run, as a player's is), with
// ORVEN4_FIRST_FRAME_EXIT=answering: it prints "first frame" at its first
// Present and "answering" at that third frame, and ends.
// In turn with it runs its baseline, bench_baseline_first_frame beside this
// benchmark (a bare SDL + OpenGL program doing the driver work of a first
// frame), and the ratios of the medians to the bare program's first frame
// are printed; the targets are 1.1 or less for the first frame and 1.2 or
// less for the answering one.
//   bench_first_frame [PROGRAM [GAME_DIR]]
// PROGRAM defaults to build/game/orven4 beside this benchmark's folder,
// GAME_DIR to the program's folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Seconds from exec to the first frame and to the answering one (the bare
// program: its first frame only, answering < 0); first < 0 when the run failed.
struct Times {
    double first = -1, answering = -1;
};
Times OneRun(const std::string& program, const std::string& game_dir, const std::string& home) {
    Times t;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return t;
    const auto start = clock_type::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        benchruns::UsePrivateHome(home);
        setenv("ORVEN4_FIRST_FRAME_EXIT", "answering", 1);
        execl(program.c_str(), program.c_str(), "--game-dir", game_dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return t;
    }
    std::string seen;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        seen.append(buf, size_t(n));
        const double now = std::chrono::duration<double>(clock_type::now() - start).count();
        if (t.first < 0 && seen.find("first frame\n") != std::string::npos) t.first = now;
        if (t.answering < 0 && seen.find("answering\n") != std::string::npos) {
            t.answering = now;
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [PROGRAM [GAME_DIR]]\n"
                    "Measures exec to the first presented frame and to the frame from which input is answered at the\n"
                    "frame rate, over 10 headless runs, beside the bare program's first frame.\n",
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
    const std::string home = benchruns::MakeScratchFolder("start", "bench_first_frame");
    if (home.empty()) return 1;
    for (const char* sub : {"data", "config", "run", "tmp"}) fs::create_directories(fs::path(home) / sub, ec);
    fs::permissions(fs::path(home) / "run", fs::perms::owner_all, ec);

    // The game and its baseline take turns, so that both see the same load.
    const fs::path bare = self.parent_path() / "bench_baseline_first_frame";
    const bool with_bare = fs::exists(bare);
    std::vector<double> first_runs, answering_runs, bare_runs;
    for (int i = 0; i < 10; ++i) {
        const double load = benchruns::LoadAverage();
        const Times s = OneRun(program, game_dir, home);
        const double b = with_bare ? OneRun(bare.string(), game_dir, home).first : 0;
        if (s.first < 0 || s.answering < 0 || b < 0) {
            std::fprintf(stderr, "bench_first_frame: run %d showed no first frame or no steady run\n", i + 1);
            fs::remove_all(home, ec);
            return 1;
        }
        if (with_bare)
            std::printf("run %2d (load %.1f): first frame %.3f s, answering %.3f s (bare first frame: %.3f s)\n", i + 1,
                        load, s.first, s.answering, b);
        else
            std::printf("run %2d (load %.1f): first frame %.3f s, answering %.3f s\n", i + 1, load, s.first,
                        s.answering);
        first_runs.push_back(s.first);
        answering_runs.push_back(s.answering);
        bare_runs.push_back(b);
    }
    fs::remove_all(home, ec);
    const double first = benchruns::Median(first_runs), answering = benchruns::Median(answering_runs);
    std::printf("exec to first presented frame, median of 10: %.3f s; to the answering frame: %.3f s\n", first,
                answering);
    if (with_bare) {
        const double base = benchruns::Median(bare_runs);
        std::printf("bare SDL + OpenGL program's first frame, median of 10: %.3f s; first / bare: %.2f (target 1.1 or "
                    "less); answering / bare: %.2f (target 1.2 or less)\n",
                    base, first / base, answering / base);
    }
    return 0;
}
