// Idle frame loops at 60 Hz on an SDL window (offscreen without a display,
// llvmpipe), in turn in one run, five seconds each a round:
//   minimal  the least a loop that shows a picture does: a clear of the window
//            and a swap (bench_baseline_idle_loop SECONDS minimal, a process
//            of its own) -- the main baseline;
//   bare     a clear of an off-screen picture, one blit of it to the window
//            and a swap (bench_baseline_idle_loop SECONDS), the driver work
//            of a frame drawn again although nothing changed;
//   layer    a Clear and a Present through the Direct3D layer with the
//            default presentation interval, as the program's unchanged
//            screen does: the layer keeps the window's picture and waits for
//            the next refresh time.
// The baselines wait for the next 1/60 s with the same absolute grid the
// layer uses. For each loop it reports the CPU it took ("cores": CPU time of
// every thread / wall time), the frame rate and how evenly the frames came:
// each frame's span (one frame's end to the next) against the period,
// "worst_ms_off" and the shares within 1 and 2 ms. Counters are medians over
// the rounds; "cores_vs_minimal" is the layer's CPU against the minimal
// loop's, "cores_vs_bare" against the bare loop's.
// The layer's device is made once; its first 30 frames (the device's own
// start: the first frames drawn, the copy routines prepared after the
// second) are not among the idle frames, and their worst span is reported
// alone ("start_worst_ms"). Some seconds after the start's compiles the
// layer lets the driver's compiler go on a kept frame (its freeing done on a
// thread of its own): "compiler_releases" counts those within the rounds,
// "release_worst_ms_off" is the worst span of that frame and the two after
// it (0 when none was let go within the rounds).
//   bench_frame_pacing [--benchmark_...]   ROUNDS rounds: ORVEN4_PACING_ROUNDS (3)
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/baseline/pacing.h"
#include "foundation/system/log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/kept_frames.h"
#include "platform/d3d9/real/window_link.h"

namespace {

using namespace win;

constexpr double kSeconds = 5.0;
constexpr double kPeriodMs = 1000.0 / 60.0;

SDL_Window* g_window = nullptr;
SDL_Window* ResolveBenchWindow(HWND) { return g_window; }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the baseline loop (`mode` empty: the bare loop) in a process of its
// own and reads its summary line; false when it could not run.
bool RunBaseline(const std::string& mode, pacing::summary_t* out) {
    std::error_code ec;
    const std::filesystem::path loop =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "bench_baseline_idle_loop";
    if (ec || !std::filesystem::exists(loop)) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string seconds = std::to_string(kSeconds);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (mode.empty()) execl(loop.c_str(), loop.c_str(), seconds.c_str(), static_cast<char*>(nullptr));
        else execl(loop.c_str(), loop.c_str(), seconds.c_str(), mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = text.find("pacing ");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos &&
           pacing::Parse(text.c_str() + at, out);
}

// The device on its window, made once for every round.
struct Layer {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    double start_worst_ms = 0;
    unsigned compiler_releases = 0;  // within the rounds
    double release_worst_ms_off = 0;

    bool Open() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
        g_window = SDL_CreateWindow("bench", 0, 0, 1024, 576, SDL_WINDOW_OPENGL);
        backend::SetSdlWindowResolver(ResolveBenchWindow);
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 1024;
        pp.BackBufferHeight = 576;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.hDeviceWindow = reinterpret_cast<HWND>(uintptr_t(1));
        pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        if (!g_window || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev)))
            return false;
        std::vector<double> ends;
        for (int i = 0; i < 30; ++i) {
            Frame();
            ends.push_back(NowMs());
        }
        start_worst_ms = pacing::Summarize(ends, kPeriodMs).worst_ms_off;
        return true;
    }
    void Frame() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
        dev->BeginScene();
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    pacing::summary_t Loop() {
        // The first present after the baselines' seconds is late and goes at
        // once, and the next one waits for the following refresh: both are
        // left out, as the baselines' first frame is.
        Frame();
        Frame();
        std::vector<double> ends;
        std::vector<size_t> releases;  // frames that let the compiler go
        const double cpu0 = CpuSeconds(), start = NowMs();
        while (ends.empty() || ends.back() - start < kSeconds * 1000.0) {
            const unsigned released = d3d9gl::CompilerReleaseCount();
            Frame();
            ends.push_back(NowMs());
            if (d3d9gl::CompilerReleaseCount() != released) releases.push_back(ends.size() - 1);
        }
        pacing::summary_t s = pacing::Summarize(ends, kPeriodMs);
        s.cores = (CpuSeconds() - cpu0) / ((ends.back() - start) / 1000.0);
        for (const size_t at : releases) {
            ++compiler_releases;
            for (size_t i = std::max<size_t>(at, 1); i <= at + 2 && i < ends.size(); ++i)
                release_worst_ms_off = std::max(release_worst_ms_off, std::fabs(ends[i] - ends[i - 1] - kPeriodMs));
        }
        return s;
    }
    ~Layer() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        if (g_window) SDL_DestroyWindow(g_window);
        g_window = nullptr;
    }
};

double MedianOf(std::vector<pacing::summary_t>& v, double pacing::summary_t::*field) {
    std::vector<double> x;
    for (const pacing::summary_t& s : v) x.push_back(s.*field);
    std::sort(x.begin(), x.end());
    return x.empty() ? 0 : x.size() % 2 ? x[x.size() / 2] : (x[x.size() / 2 - 1] + x[x.size() / 2]) / 2;
}

void BM_IdleLoopsInTurn(benchmark::State& state) {
    set_logging_enabled(0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Layer layer;
    if (!layer.Open()) {
        state.SkipWithError("cannot make the device (no OpenGL 4.5?)");
        return;
    }
    std::vector<pacing::summary_t> minimal, bare, ours;
    for (auto _ : state) {
        pacing::summary_t m, b;
        if (!RunBaseline("minimal", &m) || !RunBaseline("", &b)) {
            state.SkipWithError("bench_baseline_idle_loop beside this benchmark did not run");
            return;
        }
        minimal.push_back(m);
        bare.push_back(b);
        ours.push_back(layer.Loop());
    }
    using S = pacing::summary_t;
    const double cores = MedianOf(ours, &S::cores), minimal_cores = MedianOf(minimal, &S::cores);
    const double bare_cores = MedianOf(bare, &S::cores);
    state.counters["fps"] = MedianOf(ours, &S::fps);
    state.counters["cores"] = cores;
    state.counters["cores_vs_minimal"] = minimal_cores > 0 ? cores / minimal_cores : 0;
    state.counters["cores_vs_bare"] = bare_cores > 0 ? cores / bare_cores : 0;
    state.counters["worst_ms_off"] = MedianOf(ours, &S::worst_ms_off);
    state.counters["share_within_1ms"] = MedianOf(ours, &S::within_1ms);
    state.counters["share_within_2ms"] = MedianOf(ours, &S::within_2ms);
    state.counters["start_worst_ms"] = layer.start_worst_ms;
    state.counters["compiler_releases"] = layer.compiler_releases;
    state.counters["release_worst_ms_off"] = layer.release_worst_ms_off;
    state.counters["minimal_cores"] = minimal_cores;
    state.counters["minimal_worst_ms_off"] = MedianOf(minimal, &S::worst_ms_off);
    state.counters["minimal_within_2ms"] = MedianOf(minimal, &S::within_2ms);
    state.counters["bare_cores"] = bare_cores;
    state.counters["bare_worst_ms_off"] = MedianOf(bare, &S::worst_ms_off);
    state.counters["bare_within_2ms"] = MedianOf(bare, &S::within_2ms);
    std::vector<double> worst;
    for (const S& s : ours) worst.push_back(s.worst_ms_off);
    state.counters["worst_ms_off_of_all"] = *std::max_element(worst.begin(), worst.end());
}

int Rounds() {
    const char* v = std::getenv("ORVEN4_PACING_ROUNDS");
    const int n = v ? std::atoi(v) : 3;
    return n > 0 ? n : 3;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RegisterBenchmark("BM_IdleLoopsInTurn", BM_IdleLoopsInTurn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Rounds())
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
