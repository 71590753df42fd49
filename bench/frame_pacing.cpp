// An idle frame loop through the Direct3D layer on OpenGL with the default
// presentation interval, on an SDL window (offscreen without a display): a
// clear and a Present per frame, as the program's empty screen does. Prints
// the frame rate, the CPU it takes ("cores", CPU time / wall time; the target
// is 0.3 or less at 60 frames per second) and how far frame times stray from
// the period ("worst_ms_off" and "share_within_1ms"; frame times stay within
// 1 ms of the period). Before it, the baseline: a bare SDL + OpenGL loop that
// does the same driver work (clear an off-screen picture, blit it to the
// window, swap, wait for the next 1/60 s); the loop through the layer prints
// its CPU as a ratio to the baseline's ("cores_vs_bare", target 1.1 or less).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/baseline/bare_gl.h"
#include "foundation/system/log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/window_link.h"

namespace {

using namespace win;

SDL_Window* g_window = nullptr;
SDL_Window* ResolveBenchWindow(HWND) { return g_window; }

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double g_bare_cores = 0;

void BM_BareSdlGlLoop(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    const baregl::window_t w = baregl::OpenWindow("bare");
    if (!w.window) {
        state.SkipWithError("no OpenGL 4.5");
        return;
    }
    SDL_GL_SetSwapInterval(1);
    double cpu = 0, wall = 0;
    {
        const baregl::picture_t picture;
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(1000000000 / 60);
        for (auto _ : state) {
            double cpu0 = CpuSeconds();
            auto start = clock::now(), next = start;
            for (int i = 0; i < 300; ++i) {
                baregl::DrawFrame(w.window, picture);
                next += period;
                if (clock::now() < next) std::this_thread::sleep_until(next);
                else next = clock::now();
            }
            wall += std::chrono::duration<double>(clock::now() - start).count();
            cpu += CpuSeconds() - cpu0;
        }
    }
    g_bare_cores = wall > 0 ? cpu / wall : 0;
    state.counters["cores"] = g_bare_cores;
    SDL_GL_DeleteContext(w.context);
    SDL_DestroyWindow(w.window);
}
BENCHMARK(BM_BareSdlGlLoop)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_IdleFramesAtTheDefaultInterval(benchmark::State& state) {
    set_logging_enabled(0);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        state.SkipWithError("no OpenGL 4.5");
        return;
    }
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
    IDirect3DDevice9* dev = nullptr;
    if (!g_window || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev))) {
        state.SkipWithError("cannot make the device");
        d3d->Release();
        return;
    }
    using clock = std::chrono::steady_clock;
    std::vector<double> frames;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        frames.clear();
        double cpu0 = CpuSeconds();
        auto start = clock::now(), last = start;
        for (int i = 0; i < 300; ++i) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
            dev->BeginScene();
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
            auto now = clock::now();
            frames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        wall += std::chrono::duration<double>(last - start).count();
        cpu += CpuSeconds() - cpu0;
    }
    // The first frame starts the pacing: not counted.
    double worst = 0, sum = 0;
    size_t within = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        double off = std::fabs(frames[i] - 1000.0 / 60.0);
        worst = std::max(worst, off);
        within += off <= 1.0;
        sum += frames[i];
    }
    state.counters["fps"] = frames.size() > 1 ? 1000.0 * double(frames.size() - 1) / sum : 0;
    state.counters["cores"] = wall > 0 ? cpu / wall : 0;
    if (g_bare_cores > 0 && wall > 0) state.counters["cores_vs_bare"] = cpu / wall / g_bare_cores;
    state.counters["worst_ms_off"] = worst;
    state.counters["share_within_1ms"] = frames.size() > 1 ? double(within) / double(frames.size() - 1) : 0;
    dev->Release();
    d3d->Release();
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
}
BENCHMARK(BM_IdleFramesAtTheDefaultInterval)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
