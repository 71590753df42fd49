// Loading 200 distinct 512 x 512 PNG textures through the texture loader on
// the fake device: cold (file read, PNG decode, texture fill) and warm (the
// image cache hands out the decoded picture). Each run loads every picture
// anew; the counter "ms_per_texture" is the time of one texture.
// BM_FourThreadsFillTheCache decodes the 200 pictures into an empty image
// cache from four threads (each a quarter) and from one thread, under a budget
// of a third of their size; "speedup_4_threads" is one thread's time / four
// threads' time (the target is 3 or more) and "budget_held" is 1 when the
// cache ended within its budget. "raw_decode_speedup_4_threads" is the same
// ratio for decoding the pictures from memory without the cache: the ceiling
// the machine allows (on a loaded machine both fall).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/image_cache.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3dx/dx_decode.h"
#include "platform/d3dx/image_codec.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/game_settings.h"

namespace {

constexpr int kTextures = 200;
constexpr uint32_t kSide = 512;

struct Fixture {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> pngs;
    Fixture() {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        platform::fake::Install(platform::fake::kAll);
        shell::reset_game_settings();
        shell::game_settings().EnableImageCache = 1;
        // A photograph-like gradient with noise, different in every file.
        std::vector<uint32_t> px(size_t(kSide) * kSide);
        uint32_t seed = 7;
        for (int i = 0; i < kTextures; ++i) {
            for (uint32_t y = 0; y < kSide; ++y)
                for (uint32_t x = 0; x < kSide; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    uint32_t n = (seed >> 28);
                    px[size_t(y) * kSide + x] = 0xFF000000u | ((x / 2 + n + i) & 0xFF) << 16 | ((y / 2 + n) & 0xFF) << 8 |
                                                ((x + y + i * 3) / 4 & 0xFF);
                }
            std::vector<uint8_t> png;
            win::dximage::EncodeImage(win::dximage::kFilePng, kSide, kSide, px.data(), kSide, false, &png);
            pngs.push_back(png);
            names.push_back("cg\\bench" + std::to_string(i) + ".png");
            platform::fake::Files().WriteFile("\\game\\" + names.back(), std::string(png.begin(), png.end()));
        }
        reset_presentation_parameters();
        D3DApplication::Create();
        D3DApplication::Get()->SetDevice(nullptr, &presentation_parameters(), 0, win::D3DDEVTYPE_HAL, 0x46);
        ImageCache::Instance().set_budget(512 << 20);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double g_load_ms = 0;
long g_loads = 0;

void LoadAll(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    for (const auto& name : fixture().names) {
        D3DTexture* t = nullptr;
        D3D_CreateTextureFromFile(resource_path_t::program_built(name.c_str()), &t, D3DTEXLOAD_NEW, 0, win::D3DFMT_UNKNOWN, win::D3DPOOL_MANAGED,
                                  win::D3DX_FILTER_NONE, 0);
        if (!t) {
            state.SkipWithError("a texture failed to load");
            return;
        }
        t->Release();
    }
    g_load_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_loads += kTextures;
}

void Report(benchmark::State& state) {
    state.counters["ms_per_texture"] = g_loads ? g_load_ms / double(g_loads) : 0;
    g_load_ms = 0;
    g_loads = 0;
}

void BM_ColdLoad(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        state.PauseTiming();
        ImageCache::Instance().Clear();
        state.ResumeTiming();
        LoadAll(state);
    }
    Report(state);
}

void BM_WarmLoad(benchmark::State& state) {
    fixture();
    ImageCache::Instance().Clear();
    LoadAll(state);  // every picture decoded and cached
    g_load_ms = 0;
    g_loads = 0;
    for (auto _ : state) LoadAll(state);
    Report(state);
    state.counters["cached_images"] = double(ImageCache::Instance().entry_count());
}

// Decodes pictures first, first + step, ... from memory.
void RawDecodeEvery(size_t first, size_t step) {
    const auto& pngs = fixture().pngs;
    std::vector<uint8_t> block;
    for (size_t i = first; i < pngs.size(); i += step) {
        win::DXDecodeImage(pngs[i].data(), pngs[i].size(), &block);
        benchmark::DoNotOptimize(block.data());
    }
}

// Looks up pictures first, first + step, ... into the cache.
bool DecodeEvery(size_t first, size_t step) {
    const auto& names = fixture().names;
    for (size_t i = first; i < names.size(); i += step) {
        ImageBytes b = ImageCache::Instance().Lookup(resource_path_t::program_built(names[i].c_str()));
        if (!b || !b.from_cache()) return false;
        benchmark::DoNotOptimize(b.data());
    }
    return true;
}

void BM_FourThreadsFillTheCache(benchmark::State& state) {
    fixture();
    constexpr size_t kThreads = 4;
    ImageCache& cache = ImageCache::Instance();
    const int32_t saved = cache.budget();
    const int32_t budget = int32_t(size_t(kTextures) * kSide * kSide * 4 / 3);
    cache.set_budget(budget);
    double one = 0, four = 0, raw_one = 0, raw_four = 0;
    bool held = true;
    for (auto _ : state) {
        cache.Clear();
        auto start = std::chrono::steady_clock::now();
        bool ok[kThreads] = {};
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = DecodeEvery(t, kThreads); });
        for (auto& t : threads) t.join();
        four += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        held = held && cache.used_bytes() <= budget;
        for (bool b : ok)
            if (!b) state.SkipWithError("a picture failed to decode");
        state.PauseTiming();
        cache.Clear();
        start = std::chrono::steady_clock::now();
        if (!DecodeEvery(0, 1)) state.SkipWithError("a picture failed to decode");
        one += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        held = held && cache.used_bytes() <= budget;
        start = std::chrono::steady_clock::now();
        {
            std::vector<std::thread> raw;
            for (size_t t = 0; t < kThreads; ++t) raw.emplace_back([t] { RawDecodeEvery(t, kThreads); });
            for (auto& t : raw) t.join();
        }
        raw_four += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        RawDecodeEvery(0, 1);
        raw_one += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    cache.set_budget(saved);
    state.counters["speedup_4_threads"] = four > 0 ? one / four : 0;
    state.counters["budget_held"] = held ? 1 : 0;
    state.counters["raw_decode_speedup_4_threads"] = raw_four > 0 ? raw_one / raw_four : 0;
}
BENCHMARK(BM_FourThreadsFillTheCache)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK(BM_ColdLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WarmLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
