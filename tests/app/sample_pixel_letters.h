// Words the sample's pictures letter with the sample generator's 5 x 7 pixel
// font (tools/sampleassets/canvas.h), drawn again by the generator's own
// code for testsupport::FindDrawnText to look for on a frame.
#pragma once
#include <string>

#include "tests/support/drawn_text.h"

namespace samplepixel {

// The text as the generator letters it at the scale (each font pixel a square
// of `scale` pixels): full coverage on its lit pixels, none elsewhere; its
// measured width is the text's width in the font.
testsupport::DrawnText DrawPixelLetters(const std::string& text, int scale);

}  // namespace samplepixel
