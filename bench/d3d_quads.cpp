// 10,000 textured, alpha-blended screen quads a frame, each its own
// DrawPrimitiveUP as the engine's drawers issue them, through the Direct3D
// layer on OpenGL, against the same quads drawn the cheapest way plain
// OpenGL can (all of a frame's quads written into one buffer with one
// upload and drawn with one indexed draw), in turn in the same run. The
// counter "speed_vs_plain_gl" is plain GL frame time / layer frame time, of
// the medians of the frames (the target is 0.9 or more). Beside it, the
// drawing thread's CPU a frame (the draw calls themselves; the rasterizer's
// threads left out): "layer_cpu_ms", "plain_gl_cpu_ms" and "cpu_x_plain_gl",
// the layer's CPU as a multiple of plain GL's (1 is as costly).
//
// BM_PictureLayersThroughLayer draws 10 to 1000 pictures of 96 x 96 pixels
// as the scene's picture layers are drawn: each has a vertex buffer of its
// own, written again when the layer moves (every frame when "moving" is 1),
// and is drawn with DrawPrimitive; the baseline is plain OpenGL drawing the
// same quads, all in one draw.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/system/log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/real/gl_context.h"
#include "plain_gl.h"

namespace {

using namespace win;

constexpr int kQuads = 10000;
constexpr UINT kWidth = 1024, kHeight = 576;

struct TLVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// Quad i of `size` pixels, moved `shift` pixels to the right.
void QuadAt(int i, TLVertex* v, int size = 16, int shift = 0) {
    float x = float((i * 37 + shift) % int(kWidth - UINT(size))), y = float((i * 53) % int(kHeight - UINT(size)));
    float e = float(size) - 0.5f;
    D3DCOLOR c = 0x80FFFFFFu ^ (uint32_t(i) * 0x010305u & 0x00FFFFFFu);
    v[0] = {x - 0.5f, y - 0.5f, 0.5f, 1.0f, c, 0.0f, 0.0f};
    v[1] = {x + e, y - 0.5f, 0.5f, 1.0f, c, 1.0f, 0.0f};
    v[2] = {x - 0.5f, y + e, 0.5f, 1.0f, c, 0.0f, 1.0f};
    v[3] = {x + e, y + e, 0.5f, 1.0f, c, 1.0f, 1.0f};
}

// The same frame in plain OpenGL, the cheapest way: own program, target
// and buffers, every quad of the frame written into one array, uploaded with
// one call into the vertex buffer and drawn with one indexed draw; the GL
// state it touches is put back afterwards (plain_gl::StateGuard).
struct PlainGL {
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, texture = 0;
    plain_gl::Target target;
    std::vector<TLVertex> vertices;
    int capacity = 0;  // quads the buffers hold

    PlainGL() {
        const char* vs = R"(#version 450 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTex;
out vec4 vColor; out vec2 vTex;
uniform vec2 uSize;
void main() {
    gl_Position = vec4((aPos.x + 0.5) / uSize.x * 2.0 - 1.0, 1.0 - (aPos.y + 0.5) / uSize.y * 2.0, aPos.z, 1.0);
    vColor = aColor; vTex = aTex;
})";
        const char* fs = R"(#version 450 core
in vec4 vColor; in vec2 vTex;
layout(binding = 0) uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vTex) * vColor; })";
        program = plain_gl::Program(vs, fs);
        glProgramUniform2f(program, glGetUniformLocation(program, "uSize"), float(kWidth), float(kHeight));
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        glCreateVertexArrays(1, &vao);
        glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vao, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 20);
        for (GLuint i = 0; i < 3; ++i) {
            glVertexArrayAttribBinding(vao, i, 0);
            glEnableVertexArrayAttrib(vao, i);
        }
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(TLVertex));
        glVertexArrayElementBuffer(vao, ibo);
        target.Make(kWidth, kHeight, false);
        std::vector<uint32_t> texels(64 * 64);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 64, 64);
        glTextureSubImage2D(texture, 0, 0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    ~PlainGL() {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteTextures(1, &texture);
    }

    // The indices of two triangles for each of `quads` quads, written once.
    void Reserve(int quads) {
        if (quads <= capacity) return;
        capacity = quads;
        std::vector<uint32_t> indices;
        for (uint32_t q = 0; q < uint32_t(quads); ++q)
            for (uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(q * 4 + k);
        glNamedBufferData(ibo, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    }

    void Frame(int quads = kQuads, int size = 16, int shift = 0) {
        plain_gl::StateGuard guard;
        Reserve(quads);
        vertices.resize(size_t(quads) * 4);
        for (int i = 0; i < quads; ++i) QuadAt(i, &vertices[size_t(i) * 4], size, shift);
        // Storage the draws of the last frame no longer hold, filled at once.
        glNamedBufferData(vbo, GLsizeiptr(vertices.size() * sizeof(TLVertex)), vertices.data(), GL_STREAM_DRAW);
        target.Bind();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, texture);
        glBindSampler(0, 0);
        glDrawElements(GL_TRIANGLES, GLsizei(quads) * 6, GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
};

struct Layer {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* texture = nullptr;

    bool Open() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev)))
            return false;
        dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT lr;
        texture->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | uint32_t((y * 64 + x) * 2654435761u >> 8);
        texture->UnlockRect(0);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        return true;
    }

    void Frame() {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        TLVertex q[4];
        for (int i = 0; i < kQuads; ++i) {
            // As the engine's drawers do: texture, format and draw per quad.
            dev->SetTexture(0, texture);
            dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            QuadAt(i, q);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
        }
        dev->EndScene();
        glFinish();
    }

    ~Layer() {
        if (texture) texture->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
};

// CPU time of the calling thread (the driver's rasterizer threads not
// counted: this is what the draw calls cost the program).
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_TexturedQuadsThroughLayer(benchmark::State& state) {
    set_logging_enabled(0);
    Layer layer;
    if (!layer.Open()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    PlainGL plain;
    std::vector<double> ours, gl;
    double ours_cpu = 0, gl_cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu = ThreadSeconds();
        layer.Frame();
        ours_cpu += ThreadSeconds() - cpu;
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        cpu = ThreadSeconds();
        plain.Frame();
        gl_cpu += ThreadSeconds() - cpu;
        gl.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.ResumeTiming();
    }
    plain_gl::CompareMedians(state, ours, gl);
    plain_gl::CompareCpu(state, ours_cpu, gl_cpu);
}
BENCHMARK(BM_TexturedQuadsThroughLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Picture layers: a vertex buffer each, as the scene's layers hold them.
struct PictureLayers {
    std::vector<IDirect3DVertexBuffer9*> buffers;

    bool Make(IDirect3DDevice9* dev, int count) {
        for (int i = 0; i < count; ++i) {
            IDirect3DVertexBuffer9* vb = nullptr;
            if (FAILED(dev->CreateVertexBuffer(4 * sizeof(TLVertex), 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                               D3DPOOL_SYSTEMMEM, &vb, nullptr)))
                return false;
            buffers.push_back(vb);
            Write(i, 0);
        }
        return true;
    }
    void Write(int i, int shift) {
        void* p = nullptr;
        buffers[size_t(i)]->Lock(0, 0, &p, 0);
        QuadAt(i, static_cast<TLVertex*>(p), 96, shift);
        buffers[size_t(i)]->Unlock();
    }
    void Frame(IDirect3DDevice9* dev, IDirect3DTexture9* texture, bool moving, int shift) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (size_t i = 0; i < buffers.size(); ++i) {
            if (moving) Write(int(i), shift);
            dev->SetStreamSource(0, buffers[i], 0, sizeof(TLVertex));
            dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            dev->SetTexture(0, texture);
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        dev->EndScene();
        glFinish();
    }
    ~PictureLayers() {
        for (IDirect3DVertexBuffer9* vb : buffers) vb->Release();
    }
};

void BM_PictureLayersThroughLayer(benchmark::State& state) {
    set_logging_enabled(0);
    const int count = int(state.range(0));
    const bool moving = state.range(1) != 0;
    Layer layer;
    PictureLayers layers;
    if (!layer.Open() || !layers.Make(layer.dev, count)) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    PlainGL plain;
    std::vector<double> ours, gl;
    double ours_cpu = 0, gl_cpu = 0;
    int shift = 0;
    for (auto _ : state) {
        if (moving) ++shift;
        auto start = std::chrono::steady_clock::now();
        double cpu = ThreadSeconds();
        layers.Frame(layer.dev, layer.texture, moving, shift);
        ours_cpu += ThreadSeconds() - cpu;
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        cpu = ThreadSeconds();
        plain.Frame(count, 96, shift);
        gl_cpu += ThreadSeconds() - cpu;
        gl.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.ResumeTiming();
    }
    plain_gl::CompareMedians(state, ours, gl);
    plain_gl::CompareCpu(state, ours_cpu, gl_cpu);
}
BENCHMARK(BM_PictureLayersThroughLayer)
    ->ArgNames({"layers", "moving"})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
