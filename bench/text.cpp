// Drawing a 400-character Japanese message with the installed faces: every
// frame with a warm glyph cache, and the first draw after the font was made
// (every glyph rasterised). Each runs on the OpenGL device (offscreen,
// llvmpipe; set SDL_VIDEODRIVER=offscreen) and on a device that only counts
// quads, which shows the text layout's own cost. BM_MessageMinusEmptyFrame
// draws the warm message frame and the empty frame in turn in one run, so
// that both see the same load, and reports both (medians) and their
// difference, the text's own cost; the target is 0.5 ms or less.
// After the benchmarks it runs its baseline, bench_baseline_text beside it (a
// bare SDL + OpenGL program), giving it the message's glyph quads as the
// engine draws them (the inked box of each glyph, not its whole cell), and
// prints the text's cost there: what the driver itself takes for these pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The warm message frame and the empty frame in turn (one pair an
// iteration): their medians and the difference, in microseconds.
void BM_MessageMinusEmptyFrame(benchmark::State& state) {
    if (!Use(state, true)) return;
    const std::string text = Message();
    D3DFont* font = MakeFont();
    Frame(true, font, text);  // fills the cache
    Frame(true, nullptr, std::string());
    std::vector<double> message_us, empty_us;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Frame(true, font, text);
        auto middle = std::chrono::steady_clock::now();
        Frame(true, nullptr, std::string());
        auto end = std::chrono::steady_clock::now();
        message_us.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        empty_us.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    }
    const double message = MedianOf(message_us), empty = MedianOf(empty_us);
    state.counters["message_us"] = message;
    state.counters["empty_us"] = empty;
    state.counters["text_us"] = message - empty;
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
    const std::vector<counting_texture_t::quad_t> quads = MeasureQuads();
    if (quads.empty()) return 0;
    double pixels = 0;
    for (const counting_texture_t::quad_t& q : quads)
        pixels += double(q.destination.right - q.destination.left) * double(q.destination.bottom - q.destination.top);
    std::printf("the engine's glyph quads: %zu, %.0f pixels (%s)\n", quads.size(), pixels,
                counting_texture_t::crop_to_ink ? "inked boxes" : "whole cells: this device draws them whole");
    std::fflush(stdout);
    // The quads go to the baseline on its standard input, one a line:
    // texture size, source and destination rectangles.
    const std::string command = "'" + bare.string() + "' -";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return 1;
    for (const counting_texture_t::quad_t& q : quads)
        std::fprintf(pipe, "%d %g %g %g %g %g %g %g %g\n", q.texture_size, q.source.left, q.source.top,
                     q.source.right, q.source.bottom, q.destination.left, q.destination.top, q.destination.right,
                     q.destination.bottom);
    return pclose(pipe) == 0 ? 0 : 1;
}
