// GDI+ start-up state and the glyph rasteriser's shared pieces: GDI+ fonts by
// LOGFONTA (at most 32 kept), the one RGB565 scratch bitmap, cached outline
// metrics, the coverage copy into glyph textures.
#pragma once
#include <cstdint>
#include <memory>

#include "media/text/font_device.h"
#include "platform/gdiplus/gdiplus.h"

struct GDIPLUS {
    // True when this call started GDI+; false when it already ran or failed
    // (logged "GDIPLUS::Initialize: <status>").
    static bool Initialize();
    // Starts loading what Initialize needs (the font configuration) in the
    // background; Initialize waits for it.
    static void Prepare();
    // Opens the font of logfont and renders its printable ASCII glyphs in the
    // background, so that the first GetFont of it finds them ready.
    static void PrepareFont(const win::LOGFONTA* logfont);
    static void Shutdown();
    static bool Started();
    // Empty when GDI+ cannot make the font.
    static std::shared_ptr<win::Gdiplus::Font> GetFont(const win::LOGFONTA* logfont);
    static std::shared_ptr<win::Gdiplus::Bitmap> GetScratchBitmap(int width, int height);
    static const win::Gdiplus::Brush* WhiteBrush();
    static const win::Gdiplus::Brush* BlackBrush();
    // Tests.
    static size_t CachedFontCount();
};

const char* GdiplusStatusName(int status);

// The outline metrics of a face (character height = |lfHeight|); two kept.
std::shared_ptr<const win::OUTLINETEXTMETRICA> D3DFont_GetOutlineMetrics(const win::LOGFONTA& logfont);
// tmAveCharWidth when the face is fixed pitch for the atlas (max - average is
// 0 or 1), else 0; cached per LOGFONTA.
int D3DFont_GetFixedPitch(const win::LOGFONTA& logfont);

// Copies RGB565 coverage (green field) into a locked glyph texture of the
// given format; other formats are left untouched. gain: percent, 0 = none.
void CopyCoverage(uint32_t texture_format, void* texture_bits, int texture_pitch, const void* bitmap_bits,
                  int bitmap_pitch, int width, int height, int gain);

// Tries the glyph formats in order (antialiased: A8L8, A4L4; aliased: A4L4,
// A8L8; then A4R4G4B4, A8R8G8B8); the last error when none works.
win::HRESULT CreateGlyphTexture(int size, bool antialiased, const std::string& name,
                                std::shared_ptr<glyph_texture_t>* out);

// The scratch bitmap's size rule for a request of w x h.
void ScratchBitmapSize(int w, int h, int* width, int* height);

