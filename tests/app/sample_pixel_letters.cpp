/*
 * Letters the text in opaque white on a picture of exactly its size, then turns any nonzero alpha
 * into coverage 255 and crops that into the result.
 */
#include "tests/app/sample_pixel_letters.h"

#include <vector>

#include "tools/sampleassets/canvas.h"

namespace samplepixel {

testsupport::DrawnText DrawPixelLetters(const std::string& text, int scale) {
    testsupport::DrawnText out;
    out.text = text;
    out.measured_width = sampleart::TextWidth(text, scale);
    // Seven font rows: 21 pixels at scale 3.
    out.line_height = 7 * scale;
    sampleart::Picture p(out.measured_width, out.line_height);
    sampleart::DrawText(p, text, 0, 0, scale, 0xFFFFFFFFu);
    // Row by row: pixel (x, y) is at y * width + x.
    std::vector<uint8_t> coverage(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) coverage[size_t(y) * size_t(p.width) + size_t(x)] = sampleart::Alpha(p.At(x, y)) ? 255 : 0;
    testsupport::CropToCoverage(coverage, p.width, p.height, 0, 0, &out);
    return out;
}

}  // namespace samplepixel
