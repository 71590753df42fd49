// Fonts drawn from glyph textures. Fonts of equal description share one
// SSharedObject (textures, metrics, glyph cache). Text is CP932 with a small
// mark-up: line breaks (CR, LF, CR LF), colour tags "[rrggbb]" / "[aarrggbb]"
// / "[]", icon tags "{n}" and the escape "\".
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/text/font_desc.h"
#include "media/text/font_device.h"
#include "platform/gdiplus/gdiplus.h"

namespace Gdiplus = win::Gdiplus;

struct glyph_slot {
    int32_t age = 0;
    uint32_t code = 0;  // low 16 bits used
    win::RECT rect;     // cell in the cache texture
    win::RECT ink{};    // the part of the cell with any coverage (empty when none)
    float advance = 0;
};

// An icon image: icon n lies in column n mod div_x and row n / div_x.
struct D3DFont_UserIcon {
    std::shared_ptr<icon_texture_t> texture;
    int div_x = 16;
    int div_y = 16;
    int size = 16;

    // True when icons can be cut from it: a texture at least one icon in
    // each direction.
    bool usable() const { return texture && div_x > 0 && div_y > 0 && size > 0; }
    win::HRESULT Draw(int index, const float_rect_t& destination, uint32_t colour) const;
};

class D3DFont {
public:
    struct SSharedObject {
        std::shared_ptr<glyph_texture_t> ascii_atlas;
        std::shared_ptr<glyph_texture_t> glyph_cache;
        D3DFontDesc description;
        uint32_t tallest_glyph_height = 0;
        int32_t cache_size = 0;
        int32_t baseline_offset = 0;
        Gdiplus::TextRenderingHint hint = Gdiplus::TextRenderingHintAntiAlias;
        int32_t coverage_gain = 0;
        win::RECT ascii_metrics[95] = {};
        int32_t cell_width = 0;
        int32_t cell_height = 0;
        // The face gives its characters widths of their own (a proportional
        // face such as a P gothic or mincho), whatever the style asks for.
        bool variable_pitch_face = false;
        int32_t slot_count = 0;
        std::vector<glyph_slot> slots;
        // The slot that last took each 16-bit code, -1 for none (made with the
        // first glyph); FindGlyph checks the slot still holds it.
        std::vector<int32_t> slot_of_code;

        ~SSharedObject();

        bool shift_jis() const { return description.logfont.lfCharSet == win::SHIFTJIS_CHARSET; }
        bool proportional() const { return (description.flags & D3DFONT_PROPORTIONAL) != 0; }
        int line_height() const { return ascii_metrics[0].bottom - ascii_metrics[0].top; }

        // Glyph textures, metrics and cache (the glyph rasteriser).
        win::HRESULT Build();
        win::HRESULT BuildAsciiAtlas(int width, int height, Gdiplus::Graphics* graphics, const Gdiplus::Font* font,
                                     const Gdiplus::StringFormat* format, const Gdiplus::Brush* brush);
        // The slot that now holds the character; -1 when the font has no cache.
        int RasterizeGlyph(uint32_t code);
        // The slot holding the code, rasterising it on a miss; -1 without a cache.
        int FindGlyph(uint32_t code);
        win::HRESULT DrawGlyph(float x, float y, const float* offsets, int offset_count, uint32_t code,
                               uint32_t colour, const win::RECT& clip, float* advance);
        win::HRESULT DrawAsciiGlyph(float x, float y, const float* offsets, int offset_count, uint32_t code,
                                    uint32_t colour, const win::RECT& clip, float* advance);
        // ink: the part of the source with any coverage, when known.
        win::HRESULT DrawQuad(glyph_texture_t* texture, const win::RECT& source, float x, float y,
                              const float* offsets, int offset_count, uint32_t colour, const win::RECT& clip,
                              const win::RECT* ink = nullptr);
    };

    int32_t reference_count = 1;
    std::shared_ptr<SSharedObject> shared;
    uint32_t draw_flags = 0;
    uint32_t color = 0xFFFFFFFFu;
    uint32_t pending_color = 0;
    uint32_t current_color = 0xFFFFFFFFu;
    std::shared_ptr<D3DFont_UserIcon> user_icon;

    D3DFont();
    ~D3DFont();
    D3DFont(const D3DFont&) = delete;
    D3DFont& operator=(const D3DFont&) = delete;

    win::HRESULT Create(const D3DFontDesc& description, unsigned cache_size, uint32_t draw_flags);
    // offsets: offset_count pairs (dx, dy); null with count 0 draws once at (0, 0).
    win::HRESULT Draw(int x, int y, const float* offsets, int offset_count, const char* begin, const char* end,
                      const win::RECT* clip, uint32_t flags, uint32_t default_color, uint32_t* pending,
                      uint32_t* current, const D3DFont_UserIcon* icon_source);
    win::HRESULT DrawString(int x, int y, const char* text, const win::RECT* clip);
    void Measure(const char* begin, const char* end, uint32_t flags, const D3DFont_UserIcon* icon_source,
                 int* width, int* height);
    void MeasureString(const char* text, int* width, int* height);
    int32_t AddRef();
    int32_t Release();
    win::HRESULT Clone(D3DFont** out);
    bool SetUserIcon(const char* image_name, int icon_size);
    void ClearUserIcon();

    // The icon source of a call: the font's own, else the global one.
    const D3DFont_UserIcon* IconSource() const;
};

// Normalised copy of a description (height positive, width filled in,
// quality 3 or 4, style bits only); *draw_flags gets the rest of the flags.
D3DFontDesc D3DFont_NormalizeDesc(const D3DFontDesc& description, uint32_t* draw_flags);
// The cache size asked for by 0 (automatic), from the normalised description.
unsigned D3DFont_AutoCacheSize(const D3DFontDesc& normalised);
// Starts making, in the background, the glyphs a font of this description
// needs first, so that its creation later finds them ready.
void D3DFont_Prepare(const D3DFontDesc& description);

win::HRESULT D3D_CreateFont(D3DFont** out, const D3DFontDesc* description, unsigned cache_size);
win::HRESULT D3D_CreateFontIndirect(D3DFont** out, const win::LOGFONTA* logfont, unsigned cache_size,
                                    unsigned flags);
// The same, for callers that only want a working font: the font, or null with
// nothing left behind when it cannot be made (the calls above hand out the
// failed font too).
D3DFont* D3D_CreateFontOrNull(const D3DFontDesc& description, unsigned cache_size = 0);
D3DFont* D3D_CreateFontIndirectOrNull(const win::LOGFONTA& logfont, unsigned cache_size = 0, unsigned flags = 0);
void D3DFont_ReleaseAll();
// The font's nominal character height, |lfHeight| of its description (at most
// INT32_MAX); `fallback` for no font or a font without its shared part.
int D3DFont_NominalHeight(const D3DFont* font, int fallback);
int D3DFont_GetBaselineOffset(const win::LOGFONTA* logfont);
uint32_t D3DFont_IconColor(uint32_t color, bool grey);

bool D3DFont_SetIconImage(const char* path, int div_x, int div_y, int size);
const char* D3DFont_GetIconImage(int* div_x, int* div_y, int* size);
void D3DFont_ClearIconImage();

// Live fonts and shared objects (tests and diagnostics).
size_t D3DFont_LiveFontCount();
size_t D3DFont_SharedRegistrySize();

// Process-wide font state, under one lock.
std::recursive_mutex& font_lock();
