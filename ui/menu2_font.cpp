/*
 * Builds menu fonts from preset face tables. MenuFontDesc merges a request with a preset, and
 * MakeFont creates the font from the result, one caller at a time, and wraps it in a shared
 * pointer.
 */
#include "ui/menu2_font.h"

#include <mutex>

#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/debug.h"

namespace menu2 {

namespace {

std::mutex& FontFactoryLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

bool MenuFontDesc(D3DFontDesc* out, int height, int face_kind, bool bold, bool antialiased, float shift,
                  uint32_t flags) {
    if (face_kind < 0 || face_kind >= kFontPresetGroups) return false;
    // Each face has four variants: antialiased ones at 0 and 1, plain ones at 2 and 3, bold being
    // the odd one. Bold without antialiasing gives 2 + 1 = 3.
    const D3DFontDesc& preset = font_presets[face_kind][(antialiased ? 0 : 2) + (bold ? 1 : 0)];
    D3DFontDesc d;
    d.logfont = preset.logfont;
    d.logfont.lfHeight = height;
    d.shift = shift;
    d.flags = face_kind == 2 ? (flags | preset.flags) : flags;
    *out = d;
    return true;
}

FontPtr MakeFont(int height, int face_kind, bool bold, bool antialiased, unsigned glyph_cache_size, float shift,
                 uint32_t flags) {
    std::lock_guard<std::mutex> g(FontFactoryLock());
    D3DFontDesc d;
    if (!MenuFontDesc(&d, height, face_kind, bold, antialiased, shift, flags)) {
        log_printf("menu2::MakeFont: no face kind %d", face_kind);
        return nullptr;
    }
    D3DFont* font = D3D_CreateFontOrNull(d, glyph_cache_size);
    if (!font) return nullptr;
    // The font is reference-counted, so the last owner calls Release instead of deleting it.
    return FontPtr(font, [](D3DFont* f) { f->Release(); });
}

}  // namespace menu2
