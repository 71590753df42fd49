// The text mark-up (colour and icon tags, escapes, line breaks, double-byte
// characters cut anywhere) drawn and measured with the fixed-metric
// rasteriser, a small glyph cache that keeps evicting and icon images of every
// shape. The first byte chooses draw flags and the default colour.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/fake/install.h"
#include "foundation/system/log.h"
#include "tests/media/text/memory_font_device.h"

namespace {

struct World {
    fonttest::MemoryFontDevice device;
    D3DFont* fonts[3] = {};
    World() {
        platform::fake::Install();
        set_logging_enabled(0);
        set_font_device(&device);
        GDIPLUS::Initialize();
        device.images_["icons"] = {64, 32};
        device.images_["tiny"] = {3, 100};
        const uint32_t styles[3] = {0, D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL, 0};
        const unsigned char charsets[3] = {128, 128, 0};
        for (int i = 0; i < 3; ++i) {
            D3DFontDesc d;
            std::strcpy(d.logfont.lfFaceName, i == 2 ? "Arial" : "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
            d.logfont.lfHeight = 12 + 6 * i;
            d.logfont.lfCharSet = charsets[i];
            d.flags = styles[i];
            D3D_CreateFont(&fonts[i], &d, 48);
        }
        fonts[0]->SetUserIcon("icons", 16);
        fonts[1]->SetUserIcon("tiny", 16);
        D3DFont_SetIconImage("icons", 4, 2, 16);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const uint8_t control = data[0];
    // The text without a terminator, so reads past its end are caught.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    const uint32_t flags = uint32_t(control & 0x0F) << 8 | ((control & 0x10) ? D3DFONT_MEASURE_ICONS : 0);
    const float offsets[4] = {1.5f, -2.0f, 0.0f, 0.0f};
    win::RECT clip{-5, 3, 70, 40};
    for (D3DFont* font : world.fonts) {
        uint32_t pending = (control & 0x20) ? 0x80FF0000u : 0, current = 0;
        font->Draw(int(control & 0xC0) - 100, 5, offsets, 2, copy, copy + text.size(), (control & 1) ? &clip : nullptr,
                   flags, 0xC0FFFFFFu, &pending, &current, font->IconSource());
        int w = 0, h = 0;
        font->Measure(copy, copy + text.size(), flags, font->IconSource(), &w, &h);
        if (w < 0 || h < 0) std::abort();
    }
    world.device.draws_.clear();
    std::free(copy);
    return 0;
}
