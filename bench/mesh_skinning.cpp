// 200 animated, skinned models updated each frame on the fake device: every
// model advances its animation by 1/60 s and queues its skinned container
// inside one update bracket, whose close waits for the mesh workers. Run once
// with a single worker and once with the full pool, sized from this machine's
// processor cores as the program sizes it (the fake platform's machine facts
// would report 4 cores); the speed-up is printed.
// The run length is counted on the wall clock: the main thread mostly sleeps
// while the workers skin, so its own processor time would take thousands of frames.
// Each model is a strip of 4002 vertices on two bones (every vertex weighted
// on both), bent back and forth by its animation set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/mesh/d3d_object.h"
#include "media/mesh/mesh_workers.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/sysinfo.h"

namespace {

constexpr int kModels = 200;
constexpr int kSegments = 2000;

std::string StripModel() {
    std::string x = "xof 0303txt 0032\nFrame Bone0 {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    x += " Frame Bone1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; } }\n Mesh Strip {\n";
    const int n = (kSegments + 1) * 2;
    x += "  " + std::to_string(n) + ";\n";
    for (int i = 0; i <= kSegments; ++i) {
        std::string px = std::to_string(2.0 * i / kSegments);
        x += "  " + px + ";0;0;, " + px + ";1;0;" + (i == kSegments ? ";\n" : ",\n");
    }
    x += "  " + std::to_string(kSegments * 2) + ";\n";
    for (int i = 0; i < kSegments; ++i) {
        int a = i * 2;
        x += "  3;" + std::to_string(a) + "," + std::to_string(a + 1) + "," + std::to_string(a + 2) + ";, 3;" +
             std::to_string(a + 2) + "," + std::to_string(a + 1) + "," + std::to_string(a + 3) + ";" +
             (i + 1 == kSegments ? ";\n" : ",\n");
    }
    x += "  MeshNormals { 1; 0;0;-1;; " + std::to_string(kSegments * 2) + ";";
    for (int i = 0; i < kSegments * 2; ++i) x += std::string(" 3;0,0,0;") + (i + 1 == kSegments * 2 ? ";" : ",");
    x += " }\n";
    x += "  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } }\n";
    x += "  XSkinMeshHeader { 2; 2; 2; }\n";
    for (int bone = 0; bone < 2; ++bone) {
        x += "  SkinWeights { \"Bone" + std::to_string(bone) + "\"; " + std::to_string(n) + ";";
        for (int v = 0; v < n; ++v) x += " " + std::to_string(v) + (v + 1 == n ? ";" : ",");
        for (int v = 0; v < n; ++v) {
            double t = double(v / 2) / kSegments;
            x += " " + std::to_string(bone ? t : 1 - t) + (v + 1 == n ? ";" : ",");
        }
        x += bone ? " 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }\n" : " 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    }
    x += " }\n}\nAnimationSet Bend {\n Animation { {Bone1}\n";
    x += "  AnimationKey { 0; 3; 0;4;1,0,0,0;;, 2400;4;0.70710678,0,0,0.70710678;;, 4800;4;1,0,0,0;;; }\n";
    x += "  AnimationKey { 2; 2; 0;3;1,0,0;;, 4800;3;1,0,0;;; }\n }\n}\n";
    return x;
}

struct Scene {
    std::vector<D3DObject*> models;
    bool ok = false;

    Scene() {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        platform::fake::Install(platform::fake::kAll);
        platform::fake::Files().WriteFile("\\game\\strip.x", StripModel());
        reset_presentation_parameters();
        D3DApplication::Create();
        if (D3DApplication::Get()->SetDevice(nullptr, &presentation_parameters(), 0, win::D3DDEVTYPE_HAL, 0x46) !=
            D3D_OK)
            return;
        D3DObject* first = nullptr;
        if (FAILED(D3DObject::Load("\\game\\strip.x", &first, win::D3DXMESH_MANAGED))) return;
        models.push_back(first);
        while (models.size() < size_t(kModels)) models.push_back(first->Duplicate(false));
        for (size_t i = 0; i < models.size(); ++i) {
            if (!models[i]) return;
            models[i]->SetAnimation("bend", 0);
            models[i]->Update(0.01 * double(i));  // every model at its own pose
        }
        ok = true;
    }

    void Frame() {
        BeginParallelMeshUpdate();
        for (D3DObject* m : models) {
            m->Update(1.0 / 60);
            for (D3DXMESHCONTAINER* c = m->root->pMeshContainer; c; c = c->pNextMeshContainer)
                m->QueueUpdate(static_cast<D3DMesh*>(c));
        }
        EndParallelMeshUpdate();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

double g_ms[2] = {0, 0};

// The pool the program makes on this machine: from the real system's
// physical core count, not the fake platform's scripted one.
int RealPoolSize() {
    return MeshWorkerCountFor(win::backend::real_system_info().Collect().physical_cores);
}

// Argument 1: one worker; 0: the pool sized from this machine's processor cores.
void BM_SkinnedModelsFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("the models could not be made");
        return;
    }
    const bool single = state.range(0) == 1;
    ShutdownMeshWorkers();
    SetMeshWorkerCount(single ? 1 : RealPoolSize());
    scene.Frame();  // starts the pool outside the timing
    state.counters["workers"] = double(MeshWorkerThreads());
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = seconds * 1000.0 / double(state.iterations());
    state.counters["frame_ms"] = ms;
    g_ms[single ? 0 : 1] = ms;
    std::printf("%d skinned models, %zu worker(s): %.3f ms per frame\n", kModels, MeshWorkerThreads(), ms);
    if (g_ms[0] > 0 && g_ms[1] > 0) std::printf("speed-up of the pool over one worker: %.2fx\n", g_ms[0] / g_ms[1]);
}
BENCHMARK(BM_SkinnedModelsFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShutdownMeshWorkers();
    return 0;
}
