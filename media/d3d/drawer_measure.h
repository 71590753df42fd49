// What the scene framework's text and number drawers ask of the device layer:
// re-measuring a text drawer's text when it changed, and turning an image
// number drawer's value into decimal digits for its layout.
#pragma once
#include <cstdint>
#include <span>

#include "foundation/values/shared_string.h"

class D3DFont;

namespace ronsel::shape {

namespace detail {

struct text_drawer_t {
    basic_string_t<char> text;       // the null object for the empty text
    int32_t change_counter = 0;      // advanced by the drawer
    int32_t measured_counter = -1;   // the change counter at the last re-measure
    D3DFont* font = nullptr;
    int32_t extent_width = 0;
    int32_t extent_height = 0;

    // Measures the text again (with the font's own draw flags and user icon)
    // when the change counter moved since the last time.
    void refresh_extent();
};

}  // namespace detail

// An image record of the framework's image table (opaque here).
struct image_record_t;

class image_number_drawer_t {
public:
    virtual ~image_number_drawer_t() = default;

    uint32_t value = 0;
    const image_record_t* leading_image = nullptr;
    const image_record_t* trailing_image = nullptr;

    // Hands the leading image (if any), the decimal digits of the value (most
    // significant first; 0 gives one 0) and the trailing image (if any) to layout.
    void relayout();

protected:
    // The drawer's layout, rebuilt from these three lists.
    virtual void layout(std::span<const image_record_t* const> leading, std::span<const uint32_t> digits,
                        std::span<const image_record_t* const> trailing) = 0;
};

}  // namespace ronsel::shape
