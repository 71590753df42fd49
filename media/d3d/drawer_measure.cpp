/*
 * Re-measures a text drawer's text only when its change counter has moved, and splits an image
 * number's value into decimal digits for the layout override.
 */
#include "media/d3d/drawer_measure.h"

#include <algorithm>

#include "media/text/d3d_font.h"

namespace ronsel::shape {

void detail::text_drawer_t::refresh_extent() {
    if (change_counter == measured_counter) return;
    measured_counter = change_counter;
    if (!font) return;
    const char* begin = text.c_str();
    int w = 0, h = 0;
    font->Measure(begin, begin + text.size(), font->draw_flags, font->IconSource(), &w, &h);
    extent_width = w;
    extent_height = h;
}

void image_number_drawer_t::relayout() {
    uint32_t digits[10];
    size_t n = 0;
    uint32_t v = value;
    // Remainders come lowest digit first, so 305 yields 5, 0, 3 before the reversal. Ten places
    // hold the largest value, 4294967295.
    do {
        digits[n++] = v % 10;
        v /= 10;
    } while (v != 0);
    std::reverse(digits, digits + n);
    const image_record_t* const leading[1] = {leading_image};
    const image_record_t* const trailing[1] = {trailing_image};
    layout(std::span<const image_record_t* const>(leading, leading_image ? 1 : 0),
           std::span<const uint32_t>(digits, n),
           std::span<const image_record_t* const>(trailing, trailing_image ? 1 : 0));
}

}  // namespace ronsel::shape
