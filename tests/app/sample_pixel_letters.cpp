#include "tests/app/sample_pixel_letters.h"

#include <algorithm>

#include "tools/sampleassets/canvas.h"

namespace samplepixel {

testsupport::DrawnText DrawPixelLetters(const std::string& text, int scale) {
    testsupport::DrawnText out;
    out.text = text;
    out.measured_width = sampleart::TextWidth(text, scale);
    out.line_height = 7 * scale;
    sampleart::Picture p(out.measured_width, out.line_height);
    sampleart::DrawText(p, text, 0, 0, scale, 0xFFFFFFFFu);
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (sampleart::Alpha(p.At(x, y)))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    if (x1 < 0) return out;
    out.left = x0, out.top = y0, out.width = x1 - x0 + 1, out.height = y1 - y0 + 1;
    out.coverage.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[size_t(y) * size_t(out.width) + size_t(x)] = sampleart::Alpha(p.At(x0 + x, y0 + y)) ? 255 : 0;
    return out;
}

}  // namespace samplepixel
