// One field frame of a generated field of about 50,000 triangles on the
// OpenGL device (offscreen Mesa): a rolling ground grid with a row of walls,
// the shadow map on, a mirror water strip (a reflection pass) and the glare
// composition. Each pass is timed between the draw hook's first and last
// stage (the device is finished at both ends); the times per pass are printed.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "field/field_map.h"
#include "field/field_render.h"
#include "field/model.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/native_path.h"

namespace {

constexpr int kGrid = 158;  // 158 x 158 quads: 49,928 triangles, plus walls
constexpr UINT kWidth = 1024, kHeight = 576;

std::string FieldModel() {
    const int n = kGrid + 1;
    std::string v, f;
    int vertices = 0, faces = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x, ++vertices) {
            float h = 0.6f * std::sin(x * 0.21f) * std::cos(z * 0.17f);
            v += std::to_string(x - kGrid / 2) + ";" + std::to_string(h) + ";" + std::to_string(z - kGrid / 2) + ";,\n";
        }
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x, ++faces) {
            int a = z * n + x;
            f += "4;" + std::to_string(a) + "," + std::to_string(a + n) + "," + std::to_string(a + n + 1) + "," +
                 std::to_string(a + 1) + ";,\n";
        }
    // A row of two-sided walls casting shadows.
    for (int w = 0; w < 10; ++w) {
        float x0 = -40.0f + w * 8.0f;
        int b = vertices;
        const float p[4][3] = {{x0, 0, 0}, {x0, 4, 0}, {x0 + 4, 4, 0}, {x0 + 4, 0, 0}};
        for (auto& q : p) v += std::to_string(q[0]) + ";" + std::to_string(q[1]) + ";" + std::to_string(q[2]) + ";,\n";
        vertices += 4;
        f += "4;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + "," +
             std::to_string(b + 3) + ";,\n";
        f += "4;" + std::to_string(b + 3) + "," + std::to_string(b + 2) + "," + std::to_string(b + 1) + "," +
             std::to_string(b) + ";,\n";
        faces += 2;
    }
    // A water strip (material "Water", a mirror) across the middle.
    {
        int b = vertices;
        const float p[4][3] = {{-60, 0, 10}, {-60, 0, 30}, {60, 0, 30}, {60, 0, 10}};
        for (auto& q : p) v += std::to_string(q[0]) + ";" + std::to_string(q[1]) + ";" + std::to_string(q[2]) + ";,\n";
        vertices += 4;
        f += "4;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + "," +
             std::to_string(b + 3) + ";,\n";
        faces += 1;
    }
    v.replace(v.size() - 2, 2, ";\n");
    f.replace(f.size() - 2, 2, ";\n");
    std::string x = "xof 0303txt 0032\nFrame Root {\n Mesh Field {\n";
    x += std::to_string(vertices) + ";\n" + v + std::to_string(faces) + ";\n" + f;
    // One upward normal for every face corner (the water plane is read from the water's normals).
    x += " MeshNormals { 1; 0;1;0;; " + std::to_string(faces) + ";";
    for (int i = 0; i < faces; ++i) x += i + 1 == faces ? " 4;0,0,0,0;;" : " 4;0,0,0,0;,";
    x += " }\n";
    x += " MeshMaterialList { 2; " + std::to_string(faces) + ";";
    for (int i = 0; i < faces; ++i) x += i + 1 == faces ? " 1;;\n" : " 0,";
    x += "  Material { 0.8;0.8;0.7;1;; 5; 0;0;0;; 0;0;0;; }\n";
    x += "  Material Water { 0.3;0.5;0.8;0.6;; 20; 1;1;1;; 0;0;0;; }\n }\n }\n}\n";
    return x;
}

std::map<uint32_t, double> g_pass_ms;
std::chrono::steady_clock::time_point g_pass_start;

int TimingHook(int stage, uint32_t mask, field::CFieldMap*) {
    if (stage == 32) {
        glFinish();
        g_pass_start = std::chrono::steady_clock::now();
    } else if (stage == 11) {
        glFinish();
        g_pass_ms[mask] +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_pass_start).count();
    }
    return 1;
}

struct Scene {
    field::CFieldMap* map = nullptr;
    SFieldMapInfo info;
    bool ok = false;
    std::string folder;

    Scene() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        char pattern[] = "/tmp/field_frame_XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        std::ofstream(folder + "/field.x") << FieldModel();
        std::ofstream(folder + "/field.txt") << "@material Water @water @reflect\n";
        std::string engine = win::backend::EngineFromNative(folder);
        win::backend::RememberRoot(engine, folder);
        if (!D3DApplication::Create()) return;
        reset_presentation_parameters();
        D3DPRESENT_PARAMETERS& pp = presentation_parameters();
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (D3DApplication::Get()->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x46) != D3D_OK) return;
        map = new field::CFieldMap();
        if (!map->Create((engine + "\\field.x").c_str(), "*", nullptr, false)) return;
        field::UpdateModelAnimation(0, map);
        info.fov = 0.8f;
        info.aspect = float(kWidth) / float(kHeight);
        info.camera.yaw = 0.4f;
        info.camera.pitch = 0.45f;
        info.camera.distance = 60;
        info.nearZ = 1;
        info.farZ = 400;
        info.lightEnable[0] = 1;
        info.lights[0].Type = D3DLIGHT_DIRECTIONAL;
        info.lights[0].Diffuse = {1, 1, 1, 1};
        info.lights[0].Direction = {-0.5f, -0.8f, 0.3f};
        info.ambient = 0xFF404040u;
        info.fogEnable = 1;
        info.fogColor = 0xFF708090u;
        info.fogStart = 60;
        info.fogEnd = 300;
        info.glareDirections = 4;
        info.glareSteps = 3;
        info.glareSpread = 0.05f;
        info.glareIntensity = 0.3f;
        info.shadowMapDarkness = 0.5f;
        info.shadowMapBias = 0.01f;
        info.Apply();
        field::FieldState().drawHook = TimingHook;
        ok = true;
    }
    ~Scene() {
        if (map) map->Release();
        D3DApplication::Delete();
        if (!folder.empty()) {
            std::remove((folder + "/field.x").c_str());
            std::remove((folder + "/field.txt").c_str());
            rmdir(folder.c_str());
        }
    }
};

void BM_FieldFrame(benchmark::State& state) {
    Scene scene;
    if (!scene.ok) {
        state.SkipWithError("no device or field");
        return;
    }
    IDirect3DDevice9* dev = D3DApplication::Get()->device;
    g_pass_ms.clear();
    int64_t frames = 0;
    for (auto _ : state) {
        dev->BeginScene();
        field::RenderField(nullptr, &scene.info, nullptr, scene.map);
        dev->EndScene();
        glFinish();
        ++frames;
    }
    for (const auto& [mask, ms] : g_pass_ms) {
        const char* name = mask == 0x20 ? "reflection" : mask == 0x4000000 ? "under-water" : "main (with shadows)";
        std::printf("field frame: %s pass %.2f ms per frame\n", name, ms / double(frames ? frames : 1));
    }
    state.counters["triangles"] = double(kGrid * kGrid * 2 + 20);
}
BENCHMARK(BM_FieldFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
