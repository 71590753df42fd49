// Drawing a 400-character Japanese message with the installed faces: every
// frame with a warm glyph cache, and the first draw after the font was made
// (every glyph rasterised). Each runs on the OpenGL device (offscreen,
// llvmpipe; set SDL_VIDEODRIVER=offscreen) and on a device that only counts
// quads, which shows the text layout's own cost. BM_MessageMinusEmptyFrame
// draws, in turn in one run so that all see the same load, the warm message
// frame and the empty frame through the engine, and the same two frames with
// plain OpenGL in the device's own GL context: the message's glyph quads as
// the engine draws them (the inked box of each glyph, not its whole cell)
// from a two-channel glyph texture in one blended draw. It reports the
// medians, each text's own cost (message frame less empty frame; the target
// is 0.5 ms or less) and the engine's text against plain OpenGL's
// ("text_vs_plain_gl", 1 is as costly): what the driver itself takes for
// these pixels.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"
#include "plain_gl.h"

namespace {

// 400 characters from about 160 distinct kana and kanji, in lines of 40,
// with a few colour tags.
std::string Message() {
    std::string text;
    int n = 0;
    for (int i = 0; n < 400; ++i) {
        if (n % 40 == 0 && n) text += "\n";
        if (i % 97 == 5) text += "[ffcc00]";
        if (i % 97 == 30) text += "[]";
        int k = (i * 37) % 160;
        unsigned char lead, trail;
        if (k < 80) {
            lead = 0x82;
            trail = static_cast<unsigned char>(0x9F + k);  // hiragana
        } else {
            lead = static_cast<unsigned char>(0x88 + (k - 80) / 40);
            trail = static_cast<unsigned char>(0xA0 + (k - 80) % 40);  // kanji rows
        }
        text += char(lead);
        text += char(trail);
        ++n;
    }
    return text;
}

class counting_texture_t final : public glyph_texture_t {
public:
    counting_texture_t(int size, uint32_t format) : size_(size), format_(format), bytes_(size_t(size) * size * 4) {}
    uint32_t format() const override { return format_; }
    int width() const override { return size_; }
    int height() const override { return size_; }
    HRESULT lock(const RECT* r, void** bits, int* pitch) override {
        *pitch = size_ * 4;
        *bits = bytes_.data() + (r ? size_t(r->top) * size_t(*pitch) + size_t(r->left) * 4 : 0);
        return 0;
    }
    HRESULT unlock() override { return 0; }
    HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t) override {
        ++quads;
        if (recording) drawn.push_back({s, d, size_});
        return 0;
    }
    // As the OpenGL device draws a glyph where transparent texels leave the
    // target as it was: only the part inside the ink, none without ink.
    HRESULT draw_inked(const float_rect_t& s, const float_rect_t& d, const RECT& ink, uint32_t colour) override {
        if (!crop_to_ink || s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
            return draw(s, d, colour);
        const float left = std::max(s.left, float(ink.left)), top = std::max(s.top, float(ink.top));
        const float right = std::min(s.right, float(ink.right)), bottom = std::min(s.bottom, float(ink.bottom));
        if (right <= left || bottom <= top) return 0;
        return draw({left, top, right, bottom},
                    {d.left + (left - s.left), d.top + (top - s.top), d.right - (s.right - right),
                     d.bottom - (s.bottom - bottom)},
                    colour);
    }
    struct quad_t {
        float_rect_t source, destination;
        int texture_size;
    };
    static inline long quads = 0;
    static inline bool recording = false, crop_to_ink = false;
    static inline std::vector<quad_t> drawn;

private:
    int size_;
    uint32_t format_;
    std::vector<uint8_t> bytes_;
};

class counting_device_t final : public font_device_t {
public:
    HRESULT create_texture(int size, uint32_t format, const std::string&, std::shared_ptr<glyph_texture_t>* out) override {
        *out = std::make_shared<counting_texture_t>(size, format);
        return 0;
    }
    HRESULT render_target_size(int* w, int* h) override {
        *w = 1024;
        *h = 576;
        return 0;
    }
    HRESULT load_icon_image(const std::string&, std::shared_ptr<icon_texture_t>*) override { return E_FAIL; }
    bool mip_map_setting() override { return false; }
};

struct Gl {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DSurface9* readback = nullptr;
    std::unique_ptr<d3d_font_device_t> fonts;
    bool ok = false;
    Gl() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 1024;
        pp.BackBufferHeight = 576;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK)
            return;
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        if (dev->CreateOffscreenPlainSurface(1024, 576, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback, nullptr) != D3D_OK)
            return;
        fonts = std::make_unique<d3d_font_device_t>(dev);
        ok = true;
    }
};

Gl& gl() {
    static Gl g;
    return g;
}

D3DFont* MakeFont() {
    D3DFontDesc d;
    std::strcpy(d.logfont.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
    d.logfont.lfHeight = 24;
    d.logfont.lfWeight = 400;
    d.logfont.lfCharSet = SHIFTJIS_CHARSET;
    d.logfont.lfQuality = 4;
    D3DFont* font = nullptr;
    D3D_CreateFont(&font, &d, 512);  // 441 cells: the message's glyphs stay cached
    return font;
}

bool Use(benchmark::State& state, bool on_gl) {
    set_logging_enabled(0);
    GDIPLUS::Initialize();
    static counting_device_t counting;
    if (on_gl) {
        if (!gl().ok) {
            state.SkipWithError("no OpenGL device (SDL_VIDEODRIVER=offscreen with Mesa expected)");
            return false;
        }
        set_font_device(gl().fonts.get());
    } else {
        set_font_device(&counting);
    }
    return true;
}

// A GL frame: clear, the text, and a read-back of the target, which makes the
// backend finish its work inside the timed frame.
void Frame(bool on_gl, D3DFont* font, const std::string& text) {
    if (!on_gl) {
        font->DrawString(16, 16, text.c_str(), nullptr);
        return;
    }
    IDirect3DDevice9* dev = gl().dev;
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    if (font) font->DrawString(16, 16, text.c_str(), nullptr);
    dev->EndScene();
    IDirect3DSurface9* target = nullptr;
    if (dev->GetRenderTarget(0, &target) == D3D_OK) {
        dev->GetRenderTargetData(target, gl().readback);
        target->Release();
    }
}

void BM_WarmMessage(benchmark::State& state) {
    const bool on_gl = state.range(0) != 0;
    if (!Use(state, on_gl)) return;
    const std::string text = Message();
    D3DFont* font = MakeFont();
    Frame(on_gl, font, text);  // fills the cache
    for (auto _ : state) Frame(on_gl, font, text);
    state.SetItemsProcessed(state.iterations() * 400);
    D3DFont_ReleaseAll();
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The message's glyph quads as the OpenGL device draws them, laid out on the
// counting device.
std::vector<counting_texture_t::quad_t> MeasureQuads() {
    static counting_device_t counting;
    set_logging_enabled(0);
    GDIPLUS::Initialize();
    counting_texture_t::crop_to_ink =
        gl().ok && gl().fonts->transparent_texels_leave_target(gl().dev);
    set_font_device(&counting);
    D3DFont* font = MakeFont();
    const std::string text = Message();
    font->DrawString(16, 16, text.c_str(), nullptr);  // fills the cache
    counting_texture_t::drawn.clear();
    counting_texture_t::recording = true;
    font->DrawString(16, 16, text.c_str(), nullptr);
    counting_texture_t::recording = false;
    D3DFont_ReleaseAll();
    return counting_texture_t::drawn;
}


// The message's glyph quads drawn with plain OpenGL, in the device's own GL
// context: a 1024 x 576 target cleared, the quads from a two-channel glyph
// texture (coverage and white, as the glyph cache holds them) in one blended
// draw, and the target read back, which makes the driver finish the frame as
// the engine's frame does.
class PlainText {
public:
    explicit PlainText(const std::vector<counting_texture_t::quad_t>& quads) {
        static const char* const kVertex = R"(#version 450 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() {
    gl_Position = vec4(aPos.x / 512.0 - 1.0, 1.0 - aPos.y / 288.0, 0.0, 1.0);
    vTex = aTex;
})";
        static const char* const kFragment = R"(#version 450 core
in vec2 vTex;
layout(binding = 0) uniform sampler2D uGlyphs;
out vec4 oColor;
void main() { oColor = texture(uGlyphs, vTex); })";
        program_ = plain_gl::Program(kVertex, kFragment);
        const int size = quads.empty() ? 512 : quads.front().texture_size;
        std::vector<float> v;
        for (const counting_texture_t::quad_t& q : quads) {
            const float inv = 1.0f / float(q.texture_size);
            const float_rect_t& s = q.source;
            const float_rect_t& d = q.destination;
            const float corners[6][4] = {{d.left, d.top, s.left, s.top},     {d.right, d.top, s.right, s.top},
                                         {d.left, d.bottom, s.left, s.bottom}, {d.left, d.bottom, s.left, s.bottom},
                                         {d.right, d.top, s.right, s.top},   {d.right, d.bottom, s.right, s.bottom}};
            for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], c[2] * inv, c[3] * inv});
        }
        count_ = GLsizei(v.size() / 4);
        glCreateBuffers(1, &vbo_);
        glNamedBufferStorage(vbo_, GLsizeiptr(std::max<size_t>(v.size(), 4) * sizeof(float)), v.data(), 0);
        glCreateVertexArrays(1, &vao_);
        glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, 4 * sizeof(float));
        for (GLuint a = 0; a < 2; ++a) {
            glVertexArrayAttribFormat(vao_, a, 2, GL_FLOAT, GL_FALSE, a * 2 * sizeof(float));
            glVertexArrayAttribBinding(vao_, a, 0);
            glEnableVertexArrayAttrib(vao_, a);
        }
        std::vector<unsigned char> texels(size_t(size) * size_t(size) * 2);
        for (size_t i = 0; i < texels.size(); i += 2) {
            texels[i] = (i / 2 % 7) ? 0xFF : 0;
            texels[i + 1] = 0xFF;
        }
        glCreateTextures(GL_TEXTURE_2D, 1, &glyphs_);
        glTextureStorage2D(glyphs_, 1, GL_RG8, size, size);
        glTextureSubImage2D(glyphs_, 0, 0, 0, size, size, GL_RG, GL_UNSIGNED_BYTE, texels.data());
        const GLint swizzle[4] = {GL_GREEN, GL_GREEN, GL_GREEN, GL_RED};
        glTextureParameteriv(glyphs_, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        glTextureParameteri(glyphs_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(glyphs_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        target_.Make(1024, 576, false);
        readback_.resize(size_t(1024) * 576 * 4);
    }
    ~PlainText() {
        glDeleteProgram(program_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &vbo_);
        glDeleteTextures(1, &glyphs_);
    }
    PlainText(const PlainText&) = delete;
    PlainText& operator=(const PlainText&) = delete;

    void Frame(bool text) {
        plain_gl::StateGuard guard;
        GLint pack = 0, alignment = 4;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        target_.Bind();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (text) {
            glUseProgram(program_);
            glBindVertexArray(vao_);
            glBindTextureUnit(0, glyphs_);
            glBindSampler(0, 0);
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDrawArrays(GL_TRIANGLES, 0, count_);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, 1024, 576, GL_BGRA, GL_UNSIGNED_BYTE, readback_.data());
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack));
    }

private:
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, glyphs_ = 0;
    GLsizei count_ = 0;
    plain_gl::Target target_;
    std::vector<unsigned char> readback_;
};

// The warm message frame and the empty frame, through the engine and with
// plain OpenGL, in turn (four frames an iteration): their medians and each
// text's cost, in microseconds.
void BM_MessageMinusEmptyFrame(benchmark::State& state) {
    const std::vector<counting_texture_t::quad_t> quads = MeasureQuads();
    if (!Use(state, true)) return;
    const std::string text = Message();
    D3DFont* font = MakeFont();
    PlainText plain(quads);
    Frame(true, font, text);  // fills the cache
    Frame(true, nullptr, std::string());
    plain.Frame(true);
    plain.Frame(false);
    std::vector<double> message_us, empty_us, plain_message_us, plain_empty_us;
    auto timed = [](std::vector<double>* into, auto&& draw) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        into->push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    };
    for (auto _ : state) {
        timed(&message_us, [&] { Frame(true, font, text); });
        timed(&empty_us, [&] { Frame(true, nullptr, std::string()); });
        timed(&plain_message_us, [&] { plain.Frame(true); });
        timed(&plain_empty_us, [&] { plain.Frame(false); });
    }
    const double message = MedianOf(message_us), empty = MedianOf(empty_us);
    const double plain_message = MedianOf(plain_message_us), plain_empty = MedianOf(plain_empty_us);
    state.counters["message_us"] = message;
    state.counters["empty_us"] = empty;
    state.counters["text_us"] = message - empty;
    state.counters["plain_gl_message_us"] = plain_message;
    state.counters["plain_gl_empty_us"] = plain_empty;
    state.counters["plain_gl_text_us"] = plain_message - plain_empty;
    state.counters["text_vs_plain_gl"] = plain_message > plain_empty ? (message - empty) / (plain_message - plain_empty) : 0;
    state.counters["glyph_quads"] = double(quads.size());
    state.SetLabel(counting_texture_t::crop_to_ink ? "inked boxes" : "whole cells: this device draws them whole");
    D3DFont_ReleaseAll();
}

void BM_ColdFirstDraw(benchmark::State& state) {
    const bool on_gl = state.range(0) != 0;
    if (!Use(state, on_gl)) return;
    const std::string text = Message();
    for (auto _ : state) {
        state.PauseTiming();
        D3DFont_ReleaseAll();  // the next font builds its own glyph cache
        D3DFont* font = MakeFont();
        state.ResumeTiming();
        Frame(on_gl, font, text);
    }
    D3DFont_ReleaseAll();
}

BENCHMARK(BM_WarmMessage)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageMinusEmptyFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ColdFirstDraw)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
