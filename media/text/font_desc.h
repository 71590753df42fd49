// The description a font is made from: a LOGFONTA, a vertical shift and flags.
#pragma once
#include <cstdint>

#include "platform/gdiplus/wingdi.h"

// Style bits of the shared font data (the low three bits).
inline constexpr uint32_t D3DFONT_NO_ASCII_ATLAS = 0x1;
inline constexpr uint32_t D3DFONT_PROPORTIONAL = 0x2;
inline constexpr uint32_t D3DFONT_AUTO_PITCH = 0x4;
inline constexpr uint32_t D3DFONT_STYLE_MASK = 0x7;
// Draw flags of a font.
inline constexpr uint32_t D3DFONT_RAW_COLOR = 0x100;
inline constexpr uint32_t D3DFONT_HIDE_ICONS = 0x200;
inline constexpr uint32_t D3DFONT_ICONS_AT_OFFSETS = 0x400;
inline constexpr uint32_t D3DFONT_GREY_ICONS = 0x800;
inline constexpr uint32_t D3DFONT_MEASURE_ICONS = 0x10000;
// The glyphs of this draw stay queued for the next one (a text's border or
// shadow and the text itself, drawn from one texture under the same states,
// go to the device as one draw); the caller flushes the font device after.
inline constexpr uint32_t D3DFONT_KEEP_QUEUED = 0x20000;

struct D3DFontDesc {
    win::LOGFONTA logfont;  // height in pixels (sign ignored), width 0 = automatic
    float shift = 0.0f;     // vertical shift of the text, a fraction of the height
    uint32_t flags = 0;     // style bits, then the initial draw flags
};

// Same flags, same shift and the same LOGFONTA (face name as bytes).
bool SameFontDesc(const D3DFontDesc& a, const D3DFontDesc& b);
