// Menu fonts: a short request turned into a shared font from the four face
// tables.
#pragma once
#include <cstdint>
#include <memory>

#include "media/text/font_desc.h"

class D3DFont;

namespace menu2 {

using FontPtr = std::shared_ptr<D3DFont>;

// The description a request gives: face kind 0..3 (out of range: none),
// the variant by bold and antialiasing, the height, the vertical shift, and
// the flags (or'ed with the face's own flags for kind 2).
bool MenuFontDesc(D3DFontDesc* out, int height, int face_kind, bool bold, bool antialiased, float shift,
                  uint32_t flags);

// A font by request; empty when it cannot be made. The menu default is
// MakeFont(20, 1, false, true).
FontPtr MakeFont(int height, int face_kind, bool bold, bool antialiased, unsigned glyph_cache_size = 0,
                 float shift = 0.0f, uint32_t flags = 0);

}  // namespace menu2
