// Helpers of the benchmarks that run the built program: its private
// environment, medians and the machine's load.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// The private HOME a run's program gets: its XDG folders made, the runtime
// folder the owner's alone.
// A new private folder under the system's temporary folder, named
// "orven4-bench-STEM-" and six random characters; empty (the reason on
// standard error, as `who`) when it cannot be made.
inline std::string MakeScratchFolder(const char* stem, const char* who) {
    std::string folder = (std::filesystem::temp_directory_path() / (std::string("orven4-bench-") + stem + "-XXXXXX")).string();
    if (mkdtemp(folder.data())) return folder;
    std::perror((std::string(who) + ": mkdtemp").c_str());
    return std::string();
}

inline void MakePrivateHome(const std::filesystem::path& home) {
    std::error_code ec;
    for (const char* sub : {"data", "config", "run", "tmp", "cache"}) std::filesystem::create_directories(home / sub, ec);
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all, ec);
}

// A first script ("start", entered at "top", in Lua as the sample's scripts
// are) whose loop counts its steps in `step` (1 at its first call, 0 again
// after a jump) and runs `loop_body` each frame; `locals` are declared before.
inline std::string StartScript(const std::string& title, const std::string& locals, const std::string& loop_body) {
    return "-- start (" + title + ")\nlocal step = 0\n" + locals +
           "\nfunction _start_jump_(label)\n  step = 0\nend\n\nfunction _start_loop_(label)\n  step = step + 1\n" +
           loop_body + "\n  return nil\nend\n\nfunction _start_exist_(label)\n  return label == \"top\"\nend\n";
}

// A game folder at `out` that is the game at `game` with its first script
// ("start", entered at "top") replaced by `start_script`: every entry of
// `game` linked, the scripts folder made anew with its files linked but
// start.scb. False when it could not be made.
inline bool MakeGameWithStart(const std::filesystem::path& game, const std::filesystem::path& out,
                              const std::string& start_script) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(out / "script", ec);
    for (const fs::directory_entry& e : fs::directory_iterator(game, ec)) {
        if (e.path().filename() == "script") continue;
        fs::create_symlink(fs::absolute(e.path()), out / e.path().filename(), ec);
        if (ec) return false;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(game / "script", ec)) {
        if (e.path().filename() == "start.scb") continue;
        fs::create_symlink(fs::absolute(e.path()), out / "script" / e.path().filename(), ec);
        if (ec) return false;
    }
    std::ofstream(out / "script" / "start.scb") << start_script;
    return !ec && fs::exists(out / "script" / "start.scb");
}

// The anonymous memory by owner: the main heap, the allocator's other arenas
// (their heaps start on 64 MiB boundaries), each thread's stack (the mapping
// holding the stack pointer /proc/PID/task/TID/syscall gives for a waiting
// thread), and the other anonymous maps (the allocator's blocks of 128 KiB
// and more, the driver's storage; the kernel joins neighbouring blocks into
// one map), largest first.
struct AnonymousOwners {
    double heap = 0, arenas = 0, stacks = 0, other = 0;
    int arena_count = 0;
    std::map<std::string, int> threads;  // by name
    std::vector<double> other_blocks;    // MiB each, largest first
};
inline AnonymousOwners AnonymousOwnersOf(pid_t pid) {
    AnonymousOwners owners;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::vector<unsigned long long> stack_pointers;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // A thread named after its pool's index ("llvmpipe-1", "disk$0")
        // counts under the pool's name.
        const size_t digits = name.find_last_not_of("0123456789");
        if (digits != std::string::npos && digits + 1 < name.size() && (name[digits] == '-' || name[digits] == '$'))
            name.erase(digits);
        ++owners.threads[name];
        std::ifstream syscall(task.path() / "syscall");
        std::vector<std::string> fields;
        for (std::string f; syscall >> f;) fields.push_back(f);
        if (fields.size() >= 9) stack_pointers.push_back(std::strtoull(fields[7].c_str(), nullptr, 16));
    }
    std::ifstream in(proc + "/smaps");
    unsigned long long start = 0, end = 0;
    std::string name;
    bool anonymous = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, f;
            fields >> range >> perms >> f >> f >> f;
            name.clear();
            std::getline(fields >> std::ws, name);
            start = std::strtoull(range.c_str(), nullptr, 16);
            end = std::strtoull(range.c_str() + range.find('-') + 1, nullptr, 16);
            anonymous = name.empty() || name == "[heap]" || name == "[stack]";
        } else if (anonymous && line.rfind("Rss:", 0) == 0) {
            const double mib = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
            const bool stack = name == "[stack]" || std::any_of(stack_pointers.begin(), stack_pointers.end(),
                                                                [&](unsigned long long sp) { return sp >= start && sp < end; });
            if (name == "[heap]") {
                owners.heap += mib;
            } else if (stack) {
                owners.stacks += mib;
            } else if (start % (64ull << 20) == 0) {
                owners.arenas += mib;
                ++owners.arena_count;
            } else {
                owners.other += mib;
                owners.other_blocks.push_back(mib);
            }
        }
    }
    std::sort(owners.other_blocks.rbegin(), owners.other_blocks.rend());
    return owners;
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
