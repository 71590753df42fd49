// paktool extract against tar -x on the same 1,000 files. The benchmark
// writes 1,000 text files (1 to 16 KB, about 9 MB in all) in 50 folders two
// levels deep, packs them with the built paktool and into a plain tar file
// with tar -c, then runs each round both extractions into fresh folders,
// one after the other (which goes first alternates), and times each: wall
// time and the CPU time (user and system) of the process. Each extraction
// is checked: every file is there with its size. The medians over the
// rounds are printed with the ratio paktool / tar (the target: 1.5 or less).
//   bench_pak_extract [ROUNDS [PAKTOOL [OTHER]]]
// ROUNDS defaults to 15, PAKTOOL to build/tools/paktool beside this
// benchmark's folder. OTHER, another paktool (a build before a change),
// runs too in each round, in turn with the two (the order rotates), and
// gets its own medians and ratio to tar.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

namespace fs = std::filesystem;
using benchruns::LoadAverage;
using benchruns::Median;

constexpr int kFiles = 1000;

struct Timed {
    bool ok = false;
    double wall_ms = 0, cpu_ms = 0;
};

// Runs `argv` (standard output and error to /dev/null) and times it.
Timed Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Timed t;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return t;
    t.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

std::string FilePath(int i) {
    return "data" + std::to_string(i % 10) + "/sub" + std::to_string(i / 10 % 5) + "/file" + std::to_string(i) +
           ".txt";
}

// Text-like files: words from a small vocabulary in a random order.
void WriteFiles(const fs::path& folder, std::vector<uintmax_t>* sizes) {
    static const char* words[] = {"battle ", "unit ", "skill ", "effect ", "name ", "level ", "gem ",
                                  "camp ",   "map ",  "sound ", "42 ",     "= ",     "\n"};
    uint32_t seed = 12345;
    for (int i = 0; i < kFiles; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const size_t size = 1000 + (seed >> 8) % 15000;
        std::string text;
        while (text.size() < size) {
            seed = seed * 1664525u + 1013904223u;
            text += words[(seed >> 16) % (sizeof words / sizeof *words)];
        }
        text.resize(size);
        const fs::path file = folder / FilePath(i);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        sizes->push_back(size);
    }
}

bool Whole(const fs::path& folder, const std::vector<uintmax_t>& sizes) {
    std::error_code ec;
    for (int i = 0; i < kFiles; ++i)
        if (fs::file_size(folder / FilePath(i), ec) != sizes[size_t(i)] || ec) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("Usage: %s [ROUNDS [PAKTOOL [OTHER]]]\n"
                    "Times paktool extract against tar -x on the same 1,000 files\n"
                    "(and OTHER, another paktool, in turn with them).\n",
                    argv[0]);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string paktool = argc > 2 ? argv[2] : (self.parent_path().parent_path() / "tools" / "paktool").string();
    const std::string other = argc > 3 ? argv[3] : std::string();
    for (const std::string& tool : {paktool, other}) {
        if (!tool.empty() && !fs::exists(tool)) {
            std::fprintf(stderr, "bench_pak_extract: no paktool at %s\n", tool.c_str());
            return 1;
        }
    }
    const std::string root = benchruns::MakeScratchFolder("extract", "bench_pak_extract");
    if (root.empty()) return 1;
    const fs::path in = fs::path(root) / "in", pak = fs::path(root) / "files.pak", tar = fs::path(root) / "files.tar";
    std::vector<uintmax_t> sizes;
    WriteFiles(in, &sizes);
    if (!Run({paktool, "pack", in.string(), pak.string()}).ok ||
        !Run({"tar", "-cf", tar.string(), "-C", in.string(), "."}).ok) {
        std::fprintf(stderr, "bench_pak_extract: cannot make the archives in %s\n", root.c_str());
        return 1;
    }
    std::printf("1,000 files: %ju bytes packed, %ju bytes in the tar file\n", uintmax_t(fs::file_size(pak)),
                uintmax_t(fs::file_size(tar)));
    std::vector<double> pak_wall, pak_cpu, tar_wall, tar_cpu, wall_ratio, cpu_ratio;
    std::vector<double> other_wall, other_cpu, other_wall_ratio, other_cpu_ratio;
    for (int r = 0; r < rounds; ++r) {
        const double load = LoadAverage();
        const fs::path out_pak = fs::path(root) / "out-pak", out_tar = fs::path(root) / "out-tar",
                       out_other = fs::path(root) / "out-other";
        fs::remove_all(out_pak, ec);
        fs::remove_all(out_tar, ec);
        fs::remove_all(out_other, ec);
        fs::create_directories(out_tar);  // tar -C wants it; paktool makes its own
        Timed p, t, o;
        // Which goes first alternates (rotates, with OTHER).
        std::vector<std::function<void()>> turns = {
            [&] { p = Run({paktool, "extract", pak.string(), out_pak.string()}); },
            [&] { t = Run({"tar", "-xf", tar.string(), "-C", out_tar.string()}); }};
        if (!other.empty()) turns.push_back([&] { o = Run({other, "extract", pak.string(), out_other.string()}); });
        for (size_t k = 0; k < turns.size(); ++k) turns[(size_t(r) + k) % turns.size()]();
        if (!p.ok || !t.ok || !Whole(out_pak, sizes) || !Whole(out_tar, sizes) ||
            (!other.empty() && (!o.ok || !Whole(out_other, sizes)))) {
            std::fprintf(stderr, "bench_pak_extract: round %d: an extraction failed (files in %s)\n", r + 1,
                         root.c_str());
            return 1;
        }
        pak_wall.push_back(p.wall_ms);
        pak_cpu.push_back(p.cpu_ms);
        tar_wall.push_back(t.wall_ms);
        tar_cpu.push_back(t.cpu_ms);
        wall_ratio.push_back(p.wall_ms / t.wall_ms);
        cpu_ratio.push_back(p.cpu_ms / std::max(t.cpu_ms, 0.001));
        std::printf("round %d (load %.1f): paktool %.1f ms (CPU %.1f), tar %.1f ms (CPU %.1f): %.2f", r + 1, load,
                    p.wall_ms, p.cpu_ms, t.wall_ms, t.cpu_ms, wall_ratio.back());
        if (!other.empty()) {
            other_wall.push_back(o.wall_ms);
            other_cpu.push_back(o.cpu_ms);
            other_wall_ratio.push_back(o.wall_ms / t.wall_ms);
            other_cpu_ratio.push_back(o.cpu_ms / std::max(t.cpu_ms, 0.001));
            std::printf("; other %.1f ms (CPU %.1f): %.2f", o.wall_ms, o.cpu_ms, other_wall_ratio.back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    fs::remove_all(root, ec);
    std::printf("medians of %d rounds: paktool %.1f ms (CPU %.1f), tar %.1f ms (CPU %.1f); paktool_vs_tar %.2f "
                "(CPU %.2f; target 1.50 or less)\n",
                rounds, Median(pak_wall), Median(pak_cpu), Median(tar_wall), Median(tar_cpu), Median(wall_ratio),
                Median(cpu_ratio));
    if (!other.empty())
        std::printf("other (%s): %.1f ms (CPU %.1f); other_vs_tar %.2f (CPU %.2f)\n", other.c_str(),
                    Median(other_wall), Median(other_cpu), Median(other_wall_ratio), Median(other_cpu_ratio));
    return 0;
}
