// Drawing a 400-character Japanese message with the installed faces: every
// frame with a warm glyph cache, and the first draw after the font was made
// (every glyph rasterised). Each runs on the OpenGL device (offscreen,
// llvmpipe; set SDL_VIDEODRIVER=offscreen) and on a device that only counts
// quads, which shows the text layout's own cost. The target for the warm
// draw is well under 1 ms per frame.
// After the benchmarks it runs its baseline, bench_baseline_text beside it (a
// bare SDL + OpenGL program drawing as many quads of the message's glyph size
// in one draw), and prints the text's cost there: what the driver itself
// takes for these pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"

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
    HRESULT draw(const float_rect_t&, const float_rect_t& d, uint32_t) override {
        ++quads;
        quad_width = int(d.right - d.left);
        quad_height = int(d.bottom - d.top);
        return 0;
    }
    static inline long quads = 0;
    static inline int quad_width = 0, quad_height = 0;  // of the last quad drawn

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

// The GL frame without text, to read the text's share of it.
void BM_EmptyFrame(benchmark::State& state) {
    if (!Use(state, true)) return;
    for (auto _ : state) Frame(true, nullptr, std::string());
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
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdFirstDraw)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The message's glyph quads laid out on the counting device: their number and
// the size of the last one.
void MeasureQuads(long* count, int* width, int* height) {
    static counting_device_t counting;
    set_logging_enabled(0);
    GDIPLUS::Initialize();
    set_font_device(&counting);
    D3DFont* font = MakeFont();
    const std::string text = Message();
    font->DrawString(16, 16, text.c_str(), nullptr);  // fills the cache
    counting_texture_t::quads = 0;
    font->DrawString(16, 16, text.c_str(), nullptr);
    *count = counting_texture_t::quads;
    *width = counting_texture_t::quad_width;
    *height = counting_texture_t::quad_height;
    D3DFont_ReleaseAll();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    const std::filesystem::path bare = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() /
                                       "bench_baseline_text";
    if (ec || !std::filesystem::exists(bare)) return 0;
    long count = 0;
    int width = 0, height = 0;
    MeasureQuads(&count, &width, &height);
    if (count <= 0 || width <= 0 || height <= 0) return 0;
    std::fflush(stdout);
    const std::string command = "'" + bare.string() + "' " + std::to_string(width) + " " + std::to_string(height) +
                                " " + std::to_string(count);
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
