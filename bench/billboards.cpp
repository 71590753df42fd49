// 10,000 billboards updated and drawn each frame through the billboard
// managers on the OpenGL device: screen quads with a moving position and a
// fading alpha in pass 0, pixel planes in pass 8 and world quads in pass 7,
// four textures in runs of 25 so that batches break as they do in effects.
// The counter "frame_ms" is the time of one frame (update, draw, finish).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "effect/billboard.h"
#include "effect/billboard_manager.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/win32/debug.h"

namespace {

using namespace win;

constexpr int kBillboards = 10000;
constexpr UINT kWidth = 1024, kHeight = 576;

// Steps the caller's seed, wrapping at 32 bits, and scales its top 24 bits by 2^-24. A float holds
// 24 bits exactly, so the result stays below 1. From seed 12345 the next seed is 87628868 and the
// result about 0.0204.
float Unit(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) * (1.0f / 16777216.0f);
}

// The device and the four textures both benchmarks draw with. Each early return in the constructor
// leaves ok false, and the benchmarks check it before they touch the device.
struct Scene {
    D3DTexture* textures[4] = {};
    bool ok = false;

    Scene() {
        SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        if (!D3DApplication::Create()) return;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (D3DApplication::Get()->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x46) != D3D_OK) return;
        IDirect3DDevice9* dev = D3DApplication::Get()->device;
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        const D3DXVECTOR3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
        // The eye stands 10 units before the origin. Populate keeps z within 2 of it, so the
        // billboards start at depths of 8 to 12, well between the planes at 0.1 and 100.
        D3D_SetViewLookAt(&eye, &at, &up);
        D3D_SetPerspective(0.8f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
        for (D3DTexture*& t : textures)
            if (FAILED(D3D_CreateTexture(&t, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED)) || !t) return;
        ok = true;
    }

    // Makes the billboards again (those of the last run ended with DeleteAllEffects).
    void Populate() {
        // The same seed each time gives every run the same billboards, so that timings can be
        // compared.
        uint32_t seed = 12345;
        const float whole[4] = {0, 0, 1, 1};
        for (int i = 0; i < kBillboards; ++i) {
            BillboardRecord r;
            const D3DXVECTOR3 p{Unit(seed) * 10 - 5, Unit(seed) * 6 - 3, Unit(seed) * 4 - 2};
            const D3DCOLOR c = 0x80000000u | (seed & 0xFFFFFFu);
            MakeBillboardRecord(&r, p, D3DXVECTOR2{0.1f, 0.1f}, 0, c, whole);
            CBillboard* b;
            // Of each four in a row, two are moving quads, one a world quad and one a pixel plane:
            // 5000, 2500 and 2500 in all.
            switch (i % 4) {
                case 0:
                case 1: {
                    b = new CBillboard(r, 1e9, 0);
                    const float to[3] = {p.x + 1, p.y + 1, p.z}, fade = 0;
                    b->SetTrack(kTrackPosition, TrackBlendVec3, t_lerp, to);
                    b->SetTrack(kTrackAlpha, TrackBlendFloat, t_lerp, &fade);
                    break;
                }
                case 2: b = new CPrimitive(r, 1e9, 7, true, {0, 0, 1}, false); break;
                default:
                    // This kind is placed in pixels, so the world position drawn above is replaced
                    // by one within the 1024 x 576 picture.
                    r.position = D3DXVECTOR3{Unit(seed) * kWidth, Unit(seed) * kHeight, 0.5f};
                    r.size = D3DXVECTOR2{6, 6};
                    b = new C2DPlane(r, 1e9, 8);
                    break;
            }
            // Billboards 0 to 24 take texture 0, 25 to 49 texture 1, and 100 starts again at
            // texture 0.
            D3DTexture* t = textures[(i / 25) % 4];
            // The billboard's pointer counts as a reference of its own beside the scene's, which
            // later runs hand out again.
            t->AddRef();
            b->texture = t;
            RegisterBillboard(b, false);
        }
        Frame(0);  // compiles the device's programs outside the timing
    }

    void Frame(double dt) {
        IDirect3DDevice9* dev = D3DApplication::Get()->device;
        UpdateEffects(dt);
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        DrawEffects(0, 0xFFFFFFFFu, true);
        // Additive blending: the source times its alpha is added to the picture, so alpha 0x80
        // adds about half the colour.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        DrawEffects(8, 0xFFFFFFFFu, true);
        DrawEffects(7, 0xFFFFFFFFu, true);
        dev->EndScene();
        // Waits until OpenGL has carried out the frame; without it the clock would stop once the
        // commands were merely handed over.
        glFinish();
    }
};

// Built at the first call, and so after main has chosen the video driver; a global object would
// open the device before that.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_BillboardFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    // The library may call this function several times with different iteration counts, so each
    // call makes its own billboards, outside the timed loop.
    scene.Populate();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.Frame(1.0 / 60.0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = seconds * 1000.0 / double(state.iterations());
    state.counters["frame_ms"] = ms;
    std::printf("%d billboards: %.3f ms per frame\n", kBillboards, ms);
    // Without this the next call's Populate would add 10,000 more to those still registered.
    DeleteAllEffects();
}
BENCHMARK(BM_BillboardFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The update alone (no device work): stepping the tracks of every billboard.
void BM_BillboardUpdate(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    scene.Populate();
    for (auto _ : state) UpdateEffects(1.0 / 60.0);
    DeleteAllEffects();
}
BENCHMARK(BM_BillboardUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
