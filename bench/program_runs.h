// Helpers of the benchmarks that run the built program: its private
// environment, medians and the machine's load.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchruns {

// In the child before exec: HOME and the XDG folders (the driver's shader
// cache too) under `home`, headless video (unless `headless` is false: then
// the caller's display), the silent sound device, no log copy on standard
// error, and the wall clock: the fixed step, which a run with ORVEN4_INPUT
// would otherwise play on, is off, so that a run paces and spends what a
// player's does (on the fixed step the frames would not wait for the wall
// clock's time, and the sound would be mixed on the drawing thread).
inline void UsePrivateHome(const std::string& home, bool headless = true);

// In the child before exec: the program's standard output and error go to
// /dev/null, and it runs in the private environment of `home`.
inline void SilencedInPrivateHome(const std::string& home, bool headless = true) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
    }
    UsePrivateHome(home, headless);
}

inline void UsePrivateHome(const std::string& home, bool headless) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    if (headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ORVEN4_QUIET", "1", 1);
    setenv("ORVEN4_FIXED_STEP", "0", 1);
}

// In the child before exec: preloads bench_driver_compiles.so (beside the
// benchmark) into the program, which then counts the driver's shader
// compiles in ORVEN4_FRAME_TIMES; nothing when it is not there.
inline void PreloadCompileCounter() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path lib = self.parent_path() / "bench_driver_compiles.so";
    if (ec || !std::filesystem::exists(lib, ec)) return;
    std::string preload = lib.string();
    if (const char* before = std::getenv("LD_PRELOAD"); before && *before) preload += std::string(":") + before;
    setenv("LD_PRELOAD", preload.c_str(), 1);
}

// The program a benchmark runs: `argv[index]` when given, else the one the
// build put beside the benchmarks (build/game/orven4).
inline std::string ProgramToRun(int argc, char** argv, int index) {
    if (argc > index) return argv[index];
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "game" / "orven4").string();
}

// For a run on a display: a dialog answers file in `folder` that starts the
// game from the launcher (which only shows on a display) with its start
// button; the program takes it through ORVEN4_DIALOG_ANSWERS.
inline std::string WriteLauncherAnswers(const std::string& folder) {
    const std::string path = folder + "/answers.txt";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("220 click 1\n", f);
        std::fclose(f);
    }
    return path;
}

// Resident memory of a running process in MiB: all, anonymous, file-backed.
struct Resident {
    double all = 0, anon = 0, file = 0;
};
inline Resident ResidentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    Resident r;
    for (std::string line; std::getline(in, line);) {
        const double mib = std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024.0;
        if (line.rfind("VmRSS:", 0) == 0) r.all = mib;
        if (line.rfind("RssAnon:", 0) == 0) r.anon = mib;
        if (line.rfind("RssFile:", 0) == 0) r.file = mib;
    }
    return r;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double LoadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace benchruns
