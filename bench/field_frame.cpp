// One field frame of a generated field of about 50,000 triangles on the
// OpenGL device (offscreen Mesa, 1024 x 576): a rolling ground grid with a
// row of walls, a blended mirror water strip (a reflection pass), the shadow
// map and the glare composition.
//
// BM_FieldFrame times the whole frame. BM_FieldPass/<pass> times one pass of
// it, between the draw hook's stages that end the passes (the device is
// finished there, so the passes do not overlap), and in turn with it a
// plain-OpenGL frame doing the same draws in the same GL context, finished
// after the same draws: the same triangles, target sizes, depth, blending
// and clip plane, one draw per material. The counter "speed_vs_plain_gl" is
// plain GL time / engine time (medians of the frames).
//   set-up      the frame's set-up up to the reflection's first layers (the
//               field's resources, states and camera); plain GL has none
//   reflection  the mirrored field into the reflection target (clear, clip plane)
//   background  the scene target taken and cleared (colour, depth, stencil)
//   opaque      the ground and the walls, lit and fogged, with depth
//   shadow      the main pass's water, the shadow map's depth pass and the
//               receive pass's ground (only with the effect)
//   blended     the blended layers: the receive pass's water (without the
//               shadow map, the main pass's water)
//   glare       the scene shrunk into the glare target, drawn back with the
//               additive glare copies
// BM_FieldFrame also reports, for the engine's frame and the plain-GL one,
// the calling thread's CPU (its vertex work and the driver's binning; the
// rasterizer's threads left out: "layer_cpu_ms", "plain_gl_cpu_ms",
// "cpu_x_plain_gl") and its page faults a frame ("layer_faults",
// "plain_gl_faults"): with the allocator's default, moving thresholds the
// driver's large blocks for the vertices of each draw end up given back to
// the system and taken again every frame, a thousand and more faults a
// frame, which is where a whole frame loses against its passes timed one
// by one; fixed thresholds keep them. The benchmark sets the allocator as
// the program does at its start (app/allocator.h: blocks up to 32 MiB from
// the heap, its top trimmed beyond 256 MiB); MALLOC_MMAP_THRESHOLD_ and
// MALLOC_TRIM_THRESHOLD_ in the environment are left as given.
// BM_FieldFrame also draws the same picture the cheapest way plain OpenGL
// can ("speed_vs_cheapest_gl"): a depth-only shadow map written without
// colour or blending and read with one filtered comparison (the driver's
// four-texel average), no alpha cut by a white picture, the glare copies in
// one instanced draw, and one finish at the frame's end.
// Skinned models, effects and the 2-D bands are not in this scene: their
// drawing is measured by bench_mesh_skinning, bench_billboards and
// bench_d3d_quads.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "app/allocator.h"
#include "field/field_map.h"
#include "field/field_render.h"
#include "field/model.h"
#include "field/shadow_map.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/native_path.h"
#include "plain_gl.h"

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

// The engine's passes, named by the draw-hook stage that ends them.
enum Pass { kSetUp, kReflection, kBackground, kOpaque, kShadow, kBlended, kGlare, kPasses };
const char* const kPassNames[kPasses] = {"set-up", "reflection", "background", "opaque", "shadow", "blended", "glare"};

// Whether the reflection's first layers have begun in the frame timed.
bool g_reflection_begun = false;

Pass PassEndingAt(int stage, uint32_t mask) {
    if (stage == 32 && (mask & 0x20) && !g_reflection_begun) return kSetUp;  // up to the reflection's layers
    if (mask & 0x20) return kReflection;                // reflection (its target's clear included)
    if (mask & 0x30000000u) return kShadow;             // shadow depth or receive
    if (stage == 32) return kBackground;                // up to the main pass: target and clear
    if (stage == 1) return kOpaque;                     // the opaque layers of the main pass
    if (stage == 15 || stage == -1) return kGlare;      // fading layers, glare, the frame's end
    return kBlended;                                    // the blended, additive and sorted layers
}

// Seconds per pass of the frames timed since the last reset.
double g_pass_seconds[kPasses];
bool g_timing = false;
double g_mark = 0;

// The device keeps back runs of draws that share their states; ending the
// scene draws them, so that each pass is finished at its own mark.
void MarkStage(int stage, uint32_t mask) {
    if (stage != -1) {
        IDirect3DDevice9* dev = D3DApplication::Get()->device;
        dev->EndScene();
        dev->BeginScene();
    }
    glFinish();
    const double now = plain_gl::Now();
    const Pass pass = PassEndingAt(stage, mask);
    if (pass == kSetUp) g_reflection_begun = true;
    g_pass_seconds[pass] += now - g_mark;
    g_mark = now;
}

// The hooks that end a pass. The hooks inside one (the reflection's start
// and its opaque layers, the shadow map's depth half) are passed by: a
// finish there would drain the driver's queue in the middle of the pass,
// which the frame itself never does and the plain-GL pass does not either.
bool EndsPass(int stage, uint32_t mask) {
    if (stage == 11 || stage == 15) return true;
    if (stage == 32 && (mask & 0x20)) return !g_reflection_begun;  // the set-up ends there
    if (stage == 32 || stage == 1) return !(mask & 0x20) && !(mask & 0x10000000u);
    return false;
}

int TimingHook(int stage, uint32_t mask, field::CFieldMap*) {
    if (g_timing && EndsPass(stage, mask)) MarkStage(stage, mask);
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
        std::ofstream(folder + "/field.txt") << "@material Water @water @reflect @blend alpha\n";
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

Scene* g_scene = nullptr;

Scene* TheScene() {
    if (!g_scene) g_scene = new Scene();
    return g_scene->ok ? g_scene : nullptr;
}

// As the field's own draw does each frame: the view, lights and fog set
// again, which the end of the previous frame turned off.
void EngineFrame(Scene& scene) {
    IDirect3DDevice9* dev = D3DApplication::Get()->device;
    scene.info.Apply();
    dev->BeginScene();
    field::RenderField(nullptr, &scene.info, nullptr, scene.map);
    dev->EndScene();
}

// One engine frame, its passes timed into g_pass_seconds.
void TimedEngineFrame(Scene& scene) {
    glFinish();
    g_mark = plain_gl::Now();
    g_reflection_begun = false;
    g_timing = true;
    EngineFrame(scene);
    MarkStage(-1, 0);
    g_timing = false;
}

// The scene's geometry for plain GL: position and normal a vertex, the
// opaque triangles (ground and walls) and the water's two.
struct FieldGeometry {
    std::vector<float> vertices;  // x, y, z, nx, ny, nz
    std::vector<uint32_t> opaque, water;

    FieldGeometry() {
        const int n = kGrid + 1;
        auto add = [&](float x, float y, float z) {
            vertices.insert(vertices.end(), {x, y, z, 0.0f, 1.0f, 0.0f});
            return uint32_t(vertices.size() / 6 - 1);
        };
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                add(float(x - kGrid / 2), 0.6f * std::sin(x * 0.21f) * std::cos(z * 0.17f), float(z - kGrid / 2));
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x) {
                uint32_t a = uint32_t(z * n + x), b = a + uint32_t(n);
                opaque.insert(opaque.end(), {a, b, b + 1, a, b + 1, a + 1});
            }
        for (int w = 0; w < 10; ++w) {
            float x0 = -40.0f + float(w) * 8.0f;
            uint32_t b = add(x0, 0, 0);
            add(x0, 4, 0);
            add(x0 + 4, 4, 0);
            add(x0 + 4, 0, 0);
            opaque.insert(opaque.end(), {b, b + 1, b + 2, b, b + 2, b + 3, b + 3, b + 2, b + 1, b + 3, b + 1, b});
        }
        uint32_t b = add(-60, 0, 10);
        add(-60, 0, 30);
        add(60, 0, 30);
        add(60, 0, 10);
        water = {b, b + 1, b + 2, b, b + 2, b + 3};
    }
};

// The mesh programs, one a mode (MODE: 0 lit, 1 reflecting water, 2 shadow
// depth, 3 shadow receiver), each doing only its own work.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProjection;
uniform int uMirror;      // 1: the world mirrored in the water plane
uniform int uClip;        // 1: cut at the water plane
uniform vec4 uClipPlane;  // the water plane
uniform vec3 uLightDir;
uniform vec4 uDiffuse;
uniform vec3 uAmbient;
uniform vec2 uFog;        // start, end
uniform mat4 uLight;      // the shadow map's view x projection
out vec4 vColor;
out float vFog;
out vec4 vScreen;
out vec4 vLight;
void main() {
    vec3 p = aPos;
    if (uMirror != 0) p -= 2.0 * dot(vec4(p, 1.0), uClipPlane) * uClipPlane.xyz;
    vec4 clip = uViewProjection * vec4(p, 1.0);
    // llvmpipe clips by a written distance even with GL_CLIP_DISTANCE0 off:
    // a pass without the clip plane writes one that keeps every vertex.
    gl_ClipDistance[0] = uClip != 0 ? dot(vec4(aPos, 1.0), uClipPlane) : 1.0;
#if MODE <= 1
    float light = max(dot(aNormal, -normalize(uLightDir)), 0.0);
    vColor = vec4(uDiffuse.rgb * (light + uAmbient), uDiffuse.a);
    vFog = clamp((uFog.y - clip.w) / (uFog.y - uFog.x), 0.0, 1.0);
#endif
#if MODE == 1
    vScreen = clip;
#endif
#if MODE >= 2
    vLight = uLight * vec4(aPos, 1.0);
#endif
    gl_Position = vec4(clip.xy, clip.z * 2.0 - clip.w, clip.w);
})";
const char* const kMeshFragment = R"(
in vec4 vColor;
in float vFog;
in vec4 vScreen;
in vec4 vLight;
uniform vec3 uFogColor;
uniform vec2 uShadow;     // darkness, bias
uniform float uTexSize;   // the shadow map's width
#if MODE == 5
layout(binding = 0) uniform sampler2DShadow uShadowDepth;  // the cheapest frame's depth-only map
#else
layout(binding = 0) uniform sampler2D uTexture;
#endif
layout(binding = 1) uniform sampler2D uPicture;  // the mesh's picture, whose alpha cuts shadows
out vec4 oColor;
void main() {
    // The shadow passes cut where the mesh's picture is clear and the
    // receivers average four texels of the map, as the engine's effect does.
#if MODE == 2
    if (texture(uTexture, vec2(0.5)).a < 96.0 / 255.0) discard;
    oColor = vec4(vLight.z / vLight.w, 0.0, 0.0, 1.0);
#elif MODE == 4
    // Depth only: nothing to colour.
#elif MODE == 5
    // One filtered comparison: the driver averages the four texels around.
    vec3 l = vLight.xyz / vLight.w;
    float lit = texture(uShadowDepth, vec3(l.xy * 0.5 + 0.5, l.z - uShadow.y));
    lit = mix(1.0 - uShadow.x, 1.0, lit);
    oColor = vec4(lit, lit, lit, 1.0);
#elif MODE == 3
    if (texture(uPicture, vec2(0.5)).a < 96.0 / 255.0) discard;
    vec3 l = vLight.xyz / vLight.w;
    vec2 uv = l.xy * 0.5 + 0.5;
    float step = 1.0 / max(uTexSize, 1.0), shade = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i & 1), float(i >> 1)) * step - 0.5 * step;
        shade += texture(uTexture, uv + o).r + uShadow.y < l.z ? 1.0 : 0.0;
    }
    float lit = mix(1.0, 1.0 - uShadow.x, shade * 0.25);
    oColor = vec4(lit, lit, lit, 1.0);
#else
    vec4 c = vColor;
#if MODE == 1
    c.rgb *= texture(uTexture, vScreen.xy / vScreen.w * 0.5 + 0.5).rgb;
#endif
    oColor = vec4(mix(uFogColor, c.rgb, vFog), c.a);
#endif
})";
// A quad a rectangle (an instance each); with LEVELS, each with its own
// grey level (the cheapest frame's glare copies, all in one draw).
const char* const kQuadVertex = R"(
layout(location = 0) in vec4 aRect;   // left, top, right, bottom in target pixels
uniform vec2 uSize;
out vec2 vTex;
#ifdef LEVELS
layout(location = 1) in float aLevel;
out float vLevel;
#endif
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 p = mix(aRect.xy, aRect.zw, corner);
    vTex = corner;
#ifdef LEVELS
    vLevel = aLevel;
#endif
    gl_Position = vec4(p.x / uSize.x * 2.0 - 1.0, 1.0 - p.y / uSize.y * 2.0, 0.0, 1.0);
})";
const char* const kCopiesFragment = R"(#version 450 core
in vec2 vTex;
in float vLevel;
layout(binding = 0) uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex) * vec4(vec3(vLevel), 1.0); })";
const char* const kQuadFragment = R"(#version 450 core
in vec2 vTex;
uniform vec4 uColor;
layout(binding = 0) uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex) * uColor; })";

// The field frame's passes drawn with plain OpenGL: the same triangles into
// targets of the engine's sizes, with the engine's camera, light and fog.
struct PlainField {
    FieldGeometry geometry;
    GLuint mesh_programs[6] = {}, quad_program = 0, vao = 0, vbo = 0, ibo = 0, quad_vao = 0, quad_vbo = 0;
    // The cheapest frame's: the glare copies' program and instances, the
    // depth-only shadow map and its framebuffer.
    GLuint copies_program = 0, copies_vao = 0, copies_vbo = 0, shadow_depth = 0, shadow_fbo = 0;
    GLsizei shadow_width = 0, shadow_height = 0;
    bool cheapest = false;  // the frame drawn is the cheapest one
    GLuint white = 0;  // a 1 x 1 opaque white picture: the meshes' own, for the shadow passes' alpha cut
    GLsizei opaque_count = 0, water_count = 0;
    plain_gl::Target reflection, scene, glare, back, shadow_map;
    float light[16] = {};
    float shadow_darkness = 0, shadow_bias = 0;
    float view_projection[16] = {};
    float water_plane[4] = {0, 1, 0, 0};
    GLenum main_cull = GL_BACK;
    std::vector<float> glare_rects;  // left, top, right, bottom, level
    float scene_alpha = 0;

    explicit PlainField(const Scene& s) {
        for (int mode = 0; mode < 6; ++mode) {
            const std::string head = "#version 450 core\n#define MODE " + std::to_string(mode) + "\n";
            mesh_programs[mode] =
                plain_gl::Program((head + kMeshVertex).c_str(), (head + kMeshFragment).c_str());
        }
        quad_program = plain_gl::Program((std::string("#version 450 core\n") + kQuadVertex).c_str(), kQuadFragment);
        const uint32_t opaque_white = 0xFFFFFFFFu;
        glCreateTextures(GL_TEXTURE_2D, 1, &white);
        glTextureStorage2D(white, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(white, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &opaque_white);
        glCreateBuffers(1, &vbo);
        glNamedBufferStorage(vbo, GLsizeiptr(geometry.vertices.size() * sizeof(float)), geometry.vertices.data(), 0);
        std::vector<uint32_t> indices = geometry.opaque;
        indices.insert(indices.end(), geometry.water.begin(), geometry.water.end());
        opaque_count = GLsizei(geometry.opaque.size());
        water_count = GLsizei(geometry.water.size());
        glCreateBuffers(1, &ibo);
        glNamedBufferStorage(ibo, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), 0);
        glCreateVertexArrays(1, &vao);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 6 * sizeof(float));
        glVertexArrayElementBuffer(vao, ibo);
        for (GLuint a = 0; a < 2; ++a) {
            glVertexArrayAttribFormat(vao, a, 3, GL_FLOAT, GL_FALSE, a * 3 * sizeof(float));
            glVertexArrayAttribBinding(vao, a, 0);
            glEnableVertexArrayAttrib(vao, a);
        }
        glCreateBuffers(1, &quad_vbo);
        glNamedBufferStorage(quad_vbo, 64 * 4 * sizeof(float), nullptr, GL_DYNAMIC_STORAGE_BIT);
        glCreateVertexArrays(1, &quad_vao);
        glVertexArrayVertexBuffer(quad_vao, 0, quad_vbo, 0, 4 * sizeof(float));
        glVertexArrayBindingDivisor(quad_vao, 0, 1);
        glVertexArrayAttribFormat(quad_vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(quad_vao, 0, 0);
        glEnableVertexArrayAttrib(quad_vao, 0);

        // The engine's targets, camera, light and fog.
        const field::FieldRenderState& f = field::FieldState();
        if (f.reflection)
            reflection.Make(GLsizei(f.reflection->texture_width), GLsizei(f.reflection->texture_height), true);
        scene.Make(kWidth, kHeight, true);
        if (f.glare) glare.Make(GLsizei(f.glare->texture_width), GLsizei(f.glare->texture_height), false);
        back.Make(kWidth, kHeight, false);
        if (field::ShadowMap* m = f.shadowMap.get(); m && m->texture) {
            shadow_map.Make(GLsizei(m->texture->texture_width), GLsizei(m->texture->texture_height), true,
                            GL_R16F);
            D3DXMATRIX lvp;
            D3DXMatrixMultiply(&lvp, &m->lightView, &m->lightProjection);
            std::memcpy(light, &lvp.m[0][0], sizeof light);
            shadow_darkness = m->darkness;
            shadow_bias = m->bias;
            for (GLuint p : mesh_programs)
                glProgramUniform1f(p, glGetUniformLocation(p, "uTexSize"), float(m->texture->texture_width));
        }
        IDirect3DDevice9* dev = D3DApplication::Get()->device;
        D3DXMATRIX view, projection, vp;
        dev->GetTransform(D3DTS_VIEW, &view);
        dev->GetTransform(D3DTS_PROJECTION, &projection);
        D3DXMatrixMultiply(&vp, &view, &projection);
        std::memcpy(view_projection, &vp.m[0][0], sizeof view_projection);
        if (f.waterNormal.x != 0 || f.waterNormal.y != 0 || f.waterNormal.z != 0)
            std::memcpy(water_plane, &f.waterPlane.a, sizeof water_plane);
        const SFieldMapInfo& info = s.info;
        for (GLuint p : mesh_programs) {
            glProgramUniform3f(p, glGetUniformLocation(p, "uLightDir"), info.lights[0].Direction.x,
                               info.lights[0].Direction.y, info.lights[0].Direction.z);
            glProgramUniform3f(p, glGetUniformLocation(p, "uAmbient"), 0.25f, 0.25f, 0.25f);
            glProgramUniform2f(p, glGetUniformLocation(p, "uFog"), info.fogStart, info.fogEnd);
            glProgramUniform3f(p, glGetUniformLocation(p, "uFogColor"), 0.44f, 0.5f, 0.56f);
        }
        glProgramUniform2f(quad_program, glGetUniformLocation(quad_program, "uSize"), float(kWidth), float(kHeight));
        GlareCopies(info);
        scene_alpha = info.glareSceneAlpha;
        MakeCheapest();
        ChooseCull();
    }

    void MakeCheapest() {
        copies_program =
            plain_gl::Program((std::string("#version 450 core\n#define LEVELS\n") + kQuadVertex).c_str(), kCopiesFragment);
        glProgramUniform2f(copies_program, glGetUniformLocation(copies_program, "uSize"), float(kWidth),
                           float(kHeight));
        glCreateBuffers(1, &copies_vbo);
        glNamedBufferStorage(copies_vbo, GLsizeiptr(std::max<size_t>(glare_rects.size(), 5) * sizeof(float)),
                             glare_rects.empty() ? nullptr : glare_rects.data(), 0);
        glCreateVertexArrays(1, &copies_vao);
        glVertexArrayVertexBuffer(copies_vao, 0, copies_vbo, 0, 5 * sizeof(float));
        glVertexArrayBindingDivisor(copies_vao, 0, 1);
        glVertexArrayAttribFormat(copies_vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(copies_vao, 1, 1, GL_FLOAT, GL_FALSE, 4 * sizeof(float));
        for (GLuint a = 0; a < 2; ++a) {
            glVertexArrayAttribBinding(copies_vao, a, 0);
            glEnableVertexArrayAttrib(copies_vao, a);
        }
        if (!shadow_map.fbo) return;
        shadow_width = shadow_map.width;
        shadow_height = shadow_map.height;
        glCreateTextures(GL_TEXTURE_2D, 1, &shadow_depth);
        glTextureStorage2D(shadow_depth, 1, GL_DEPTH_COMPONENT24, shadow_width, shadow_height);
        glTextureParameteri(shadow_depth, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(shadow_depth, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(shadow_depth, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTextureParameteri(shadow_depth, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTextureParameteri(shadow_depth, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(shadow_depth, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glCreateFramebuffers(1, &shadow_fbo);
        glNamedFramebufferTexture(shadow_fbo, GL_DEPTH_ATTACHMENT, shadow_depth, 0);
        glNamedFramebufferDrawBuffer(shadow_fbo, GL_NONE);
        glNamedFramebufferReadBuffer(shadow_fbo, GL_NONE);
    }

    ~PlainField() {
        GLuint buffers[4] = {vbo, ibo, quad_vbo, copies_vbo}, arrays[3] = {vao, quad_vao, copies_vao};
        glDeleteBuffers(4, buffers);
        glDeleteVertexArrays(3, arrays);
        for (GLuint p : mesh_programs) glDeleteProgram(p);
        glDeleteProgram(quad_program);
        glDeleteProgram(copies_program);
        if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
        if (shadow_depth) glDeleteTextures(1, &shadow_depth);
        glDeleteTextures(1, &white);
    }

    void GlareCopies(const SFieldMapInfo& info) {
        field::GlareCopies(
            info, 0, 0, float(kWidth), float(kHeight), float(kWidth), float(kHeight),
            [](const float r[4], float level, void* user) {
                static_cast<std::vector<float>*>(user)->insert(static_cast<std::vector<float>*>(user)->end(),
                                                                {r[0], r[1], r[2], r[3], level});
            },
            &glare_rects);
    }

    // The face the engine culls is the one that leaves the ground unseen:
    // of the two, the one that draws more samples is kept.
    void ChooseCull() {
        plain_gl::StateGuard guard;
        GLuint query = 0;
        glCreateQueries(GL_SAMPLES_PASSED, 1, &query);
        GLuint samples[2] = {0, 0};
        const GLenum faces[2] = {GL_BACK, GL_FRONT};
        for (int i = 0; i < 2; ++i) {
            main_cull = faces[i];
            Background();
            glBeginQuery(GL_SAMPLES_PASSED, query);
            Opaque();
            glEndQuery(GL_SAMPLES_PASSED);
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples[i]);
        }
        glDeleteQueries(1, &query);
        main_cull = samples[0] >= samples[1] ? GL_BACK : GL_FRONT;
    }

    enum Mode { kLit, kReflecting, kShadowDepth, kShadowReceiver, kDepthOnly, kFilteredReceiver };

    void Mesh(const float* matrix, bool mirror, bool clip, GLenum cull, const float diffuse[4], GLsizei count,
              GLsizei first, Mode mode) {
        GLuint p = mesh_programs[mode];
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE, matrix);
        glUniformMatrix4fv(glGetUniformLocation(p, "uLight"), 1, GL_FALSE, light);
        glUniform2f(glGetUniformLocation(p, "uShadow"), shadow_darkness, shadow_bias);
        glUniform1i(glGetUniformLocation(p, "uMirror"), mirror ? 1 : 0);
        glUniform1i(glGetUniformLocation(p, "uClip"), clip ? 1 : 0);
        glUniform4fv(glGetUniformLocation(p, "uClipPlane"), 1, water_plane);
        glUniform4fv(glGetUniformLocation(p, "uDiffuse"), 1, diffuse);
        clip ? glEnable(GL_CLIP_DISTANCE0) : glDisable(GL_CLIP_DISTANCE0);
        glFrontFace(GL_CCW);
        cull == GL_NONE ? glDisable(GL_CULL_FACE) : glEnable(GL_CULL_FACE);
        if (cull != GL_NONE) glCullFace(cull);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(first) * sizeof(uint32_t)));
        glDisable(GL_CLIP_DISTANCE0);
    }

    static constexpr float kGround[4] = {0.8f, 0.8f, 0.7f, 1.0f};
    static constexpr float kWater[4] = {0.3f, 0.5f, 0.8f, 0.6f};

    void Reflection() {
        if (!reflection.fbo) return;
        reflection.Bind();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glClearColor(0.44f, 0.5f, 0.56f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The world mirrored under the original camera: the same pixels as
        // the engine's mirrored camera, the triangles' winding turned.
        Mesh(view_projection, true, true, main_cull == GL_BACK ? GL_FRONT : GL_BACK, kGround, opaque_count, 0, kLit);
    }
    void Background() {
        scene.Bind();
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(0.44f, 0.5f, 0.56f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void Opaque() {
        scene.Bind();
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        Mesh(view_projection, false, false, main_cull, kGround, opaque_count, 0, kLit);
    }
    // The water over the scene, blended, showing the reflection.
    void MainWater() {
        scene.Bind();
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glBindTextureUnit(0, reflection.color);
        glBindSampler(0, 0);
        Mesh(view_projection, false, false, main_cull, kWater, water_count, opaque_count,
             reflection.color ? kReflecting : kLit);
        glDepthMask(GL_TRUE);
    }
    // The engine's draw hooks divide its passes so: the main pass's water
    // (drawn after the opaque layers' hook), the shadow map's depth pass
    // (ground and water: the casters' depth from the light, blended as the
    // engine's pass sets it, the picture's alpha cutting) and the receive
    // pass's ground fall before the receive pass's opaque hook; the receive
    // pass's water falls among the blended layers.
    void Shadow() {
        if (!shadow_map.fbo) return;
        MainWater();
        if (cheapest) {
            // Depth alone: no colour written, nothing blended, nothing cut.
            glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
            glViewport(0, 0, shadow_width, shadow_height);
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            glClearDepth(1);
            glClear(GL_DEPTH_BUFFER_BIT);
            Mesh(light, false, false, main_cull, kGround, opaque_count + water_count, 0, kDepthOnly);
            Receivers(kGround, opaque_count, 0);
            return;
        }
        shadow_map.Bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTextureUnit(0, white);
        glBindSampler(0, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glClearColor(1, 1, 1, 0);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Mesh(light, false, false, main_cull, kGround, opaque_count, 0, kShadowDepth);
        Mesh(light, false, false, main_cull, kWater, water_count, opaque_count, kShadowDepth);
        Receivers(kGround, opaque_count, 0);
    }
    // Without the shadow map the main pass's water is the blended interval's.
    void Blended() {
        if (!shadow_map.fbo) return MainWater();
        Receivers(kWater, water_count, opaque_count);
    }
    // The receivers' draw over the scene, darkening by multiplication where
    // the map says the light does not reach.
    void Receivers(const float diffuse[4], GLsizei count, GLsizei first) {
        scene.Bind();
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        if (cheapest) {
            glBindTextureUnit(0, shadow_depth);
            glBindSampler(0, 0);
            Mesh(view_projection, false, false, main_cull, diffuse, count, first, kFilteredReceiver);
            glDepthMask(GL_TRUE);
            return;
        }
        glBindTextureUnit(0, shadow_map.color);
        glBindSampler(0, 0);
        glBindTextureUnit(1, white);
        glBindSampler(1, 0);
        Mesh(view_projection, false, false, main_cull, diffuse, count, first, kShadowReceiver);
        glDepthMask(GL_TRUE);
    }
    void Quads(GLuint texture, const float* rects, int count, float grey, float alpha) {
        glUseProgram(quad_program);
        glUniform4f(glGetUniformLocation(quad_program, "uColor"), grey, grey, grey, alpha);
        glNamedBufferSubData(quad_vbo, 0, GLsizeiptr(count * 4 * sizeof(float)), rects);
        glBindVertexArray(quad_vao);
        glBindTextureUnit(0, texture);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    }
    void Glare() {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBindSampler(0, 0);
        const float whole[4] = {0, 0, float(kWidth), float(kHeight)};
        if (glare.fbo) {
            // The scene into the glare target: the quad covers the whole of it.
            glare.Bind();
            Quads(scene.color, whole, 1, 1.0f, 1.0f);
        }
        back.Bind();
        Quads(scene.color, whole, 1, 0xD9 / 255.0f, 1.0f);
        if (!glare.fbo) return;
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        if (cheapest && glare_rects.size() >= 5) {
            // Every copy in one draw, its grey level an attribute.
            glUseProgram(copies_program);
            glBindVertexArray(copies_vao);
            glBindTextureUnit(0, glare.color);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(glare_rects.size() / 5));
        } else {
            // One draw a copy, as each has its own grey level.
            for (size_t i = 0; i + 5 <= glare_rects.size(); i += 5)
                Quads(glare.color, &glare_rects[i], 1, glare_rects[i + 4], 1.0f);
        }
        if (scene_alpha > 0) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            Quads(scene.color, whole, 1, 1.0f, scene_alpha);
        }
    }

    // The whole frame, finished at its end; seconds taken.
    double Frame() {
        double seconds[kPasses];
        return Frame(seconds, false);
    }
    // The same picture drawn the cheapest way, finished at its end.
    double CheapestFrame() {
        cheapest = true;
        double seconds[kPasses];
        const double t = Frame(seconds, false);
        cheapest = false;
        return t;
    }
    void SetUp() {}
    // The whole frame; with each_pass, finished after each pass as the
    // engine's timed frame is at its hooks. Seconds a pass into seconds.
    double Frame(double seconds[kPasses], bool each_pass = true) {
        plain_gl::StateGuard guard;
        void (PlainField::*const passes[kPasses])() = {&PlainField::SetUp,      &PlainField::Reflection,
                                                       &PlainField::Background,
                                                       &PlainField::Opaque,     &PlainField::Shadow,
                                                       &PlainField::Blended,    &PlainField::Glare};
        glFinish();
        const double start = plain_gl::Now();
        double mark = start;
        for (int pass = 0; pass < kPasses; ++pass) {
            (this->*passes[pass])();
            if (!each_pass) continue;
            glFinish();
            const double now = plain_gl::Now();
            seconds[pass] = now - mark;
            mark = now;
        }
        glFinish();
        return plain_gl::Now() - start;
    }
};

PlainField* g_plain = nullptr;

PlainField& ThePlainField(Scene& scene) {
    if (!g_plain) {
        EngineFrame(scene);  // the engine's targets are made by its first frame
        glFinish();
        g_plain = new PlainField(scene);
        // The driver settles only after some frames of both: for about the
        // first sixteen the engine's frames after plain-GL frames take twice
        // as long on llvmpipe (more vertex work and page faults on the
        // calling thread), then not again.
        for (int i = 0; i < 30; ++i) {
            EngineFrame(scene);
            glFinish();
            g_plain->Frame();
            g_plain->CheapestFrame();
        }
    }
    return *g_plain;
}

// The calling thread's CPU seconds and minor page faults so far.
struct ThreadUse {
    double cpu = 0, faults = 0;
    static ThreadUse Now() {
        ThreadUse u;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        u.cpu = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        u.faults = double(r.ru_minflt);
        return u;
    }
    ThreadUse operator-(const ThreadUse& o) const { return {cpu - o.cpu, faults - o.faults}; }
};

// The whole frame, against the plain-GL passes one after the other.
void BM_FieldFrame(benchmark::State& state) {
    Scene* scene = TheScene();
    if (!scene) {
        state.SkipWithError("no device or field");
        return;
    }
    PlainField& plain = ThePlainField(*scene);
    std::vector<double> ours, gl, cheapest;
    ThreadUse ours_use, gl_use;
    for (auto _ : state) {
        glFinish();
        const double start = plain_gl::Now();
        const ThreadUse before = ThreadUse::Now();
        EngineFrame(*scene);
        glFinish();
        const ThreadUse middle = ThreadUse::Now();
        ours.push_back(plain_gl::Now() - start);
        state.PauseTiming();
        gl.push_back(plain.Frame());
        const ThreadUse after = ThreadUse::Now();
        cheapest.push_back(plain.CheapestFrame());
        state.ResumeTiming();
        const ThreadUse a = middle - before, b = after - middle;
        ours_use.cpu += a.cpu;
        ours_use.faults += a.faults;
        gl_use.cpu += b.cpu;
        gl_use.faults += b.faults;
    }
    // The calling thread's CPU (its vertex work and the driver's binning;
    // the rasterizer's threads left out) and its page faults a frame: a
    // frame whose driver blocks are given back to the system and taken
    // again faults thousands of pages.
    plain_gl::CompareCpu(state, ours_use.cpu, gl_use.cpu);
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["layer_faults"] = ours_use.faults / n;
    state.counters["plain_gl_faults"] = gl_use.faults / n;
    plain_gl::CompareMedians(state, ours, cheapest);
    const double cheapest_ms = state.counters["plain_gl_ms"], cheapest_speed = state.counters["speed_vs_plain_gl"];
    plain_gl::CompareMedians(state, ours, gl);
    state.counters["cheapest_gl_ms"] = cheapest_ms;
    state.counters["speed_vs_cheapest_gl"] = cheapest_speed;
    state.counters["triangles"] = double(kGrid * kGrid * 2 + 20);
}
// Enough frames that the median holds from run to run on a busy machine.
constexpr int kFrames = 101;
BENCHMARK(BM_FieldFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

// One pass of the frame (the whole frame is drawn, the pass is timed),
// against the plain-GL function drawing the same.
void BM_FieldPass(benchmark::State& state) {
    const int pass = int(state.range(0));
    state.SetLabel(kPassNames[pass]);
    Scene* scene = TheScene();
    if (!scene) {
        state.SkipWithError("no device or field");
        return;
    }
    PlainField& plain = ThePlainField(*scene);
    std::vector<double> ours, gl;
    for (auto _ : state) {
        for (double& t : g_pass_seconds) t = 0;
        TimedEngineFrame(*scene);
        ours.push_back(g_pass_seconds[pass]);
        state.SetIterationTime(g_pass_seconds[pass]);
        double plain_seconds[kPasses];
        plain.Frame(plain_seconds);
        gl.push_back(plain_seconds[pass]);
    }
    if (pass == kSetUp) {
        // Plain GL has no set-up to compare with: the engine's time alone.
        std::sort(ours.begin(), ours.end());
        state.counters["layer_ms"] = ours[ours.size() / 2] * 1000.0;
        return;
    }
    if (pass == kShadow && *std::max_element(ours.begin(), ours.end()) == 0) {
        state.SkipWithError("no shadow passes (the shadow map's effect file is not there)");
        return;
    }
    plain_gl::CompareMedians(state, ours, gl);
}
BENCHMARK(BM_FieldPass)
    ->ArgName("pass")
    ->DenseRange(kSetUp, kGlare)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    app::SetAllocatorLimits();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_plain;
    delete g_scene;
    return 0;
}
