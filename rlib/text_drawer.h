// Text drawers: one text drawn with a shared font at a node's place, plain,
// with a border in a second colour around every glyph, or with a drop shadow
// in a second colour. The font size follows the node's vertical scale in
// whole pixels, one font per size.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/values/shared_string.h"
#include "media/d3d/drawer_measure.h"
#include "rlib/shape_node.h"

class D3DFont;

namespace ronsel::shape {

// A font shared between text drawers: one D3DFont at a time, made for the
// pixel size that the last request needed.
class font_t {
public:
    // icon_image: image name under the system-image path key of the inline
    // icons (may be empty); icon_parameter goes with it to the font.
    font_t(uint32_t base_size, int32_t face, basic_string_t<char> icon_image, int32_t icon_parameter);

    // The smallest pixel size used, at least 1.
    void set_minimum_size(int32_t n) noexcept { minimum_size = n < 1 ? 1 : n; }
    // max(minimum, min(128, trunc(base size x scale + 0.5))).
    int32_t pixel_size(double scale) const noexcept;
    // The font for that scale; `created` tells whether it was made by this
    // call. A size that cannot be made keeps the previous font (or none).
    std::shared_ptr<D3DFont> get(double scale, bool& created);

    uint32_t base_size;
    int32_t face;
    basic_string_t<char> icon_image;
    int32_t icon_parameter;
    int32_t flags = 0x10400;
    int32_t minimum_size = 0;
    std::shared_ptr<D3DFont> current;
    int32_t current_size = 0;  // the pixel size of `current`
};

namespace detail {

// The text core: anchor, fit, font scale and colour; the text, its change
// counter and its measured extent are the measuring part's.
class text_drawer_core_t : public shape::node_t,
                           public text_drawer_t,
                           public has_center_t,
                           public has_offset_t,
                           public has_locate_t,
                           public has_fit_t,
                           public has_scale_t,
                           public has_color_t,
                           public has_inside_t {
public:
    text_drawer_core_t(std::shared_ptr<font_t> font, basic_string_t<char> text, float center_x, float center_y);

    // Replaces the font; the next draw lays the text out anew.
    void set_font(std::shared_ptr<font_t> font);
    const std::shared_ptr<font_t>& font_holder() const noexcept { return font_holder_; }
    // Asks the next draw to take the font's metrics again and to measure anew.
    void request_refresh() noexcept { refresh_requested_ = true; }

    float line_height() const noexcept { return line_height_; }
    float baseline() const noexcept { return baseline_; }
    // The integer position of the last layout.
    int x() const noexcept { return x_; }
    int y() const noexcept { return y_; }

    // The font, metrics, anchor, measure, fit and inside rectangle; false
    // (and no inside rectangle) without any font.
    bool layout(const drawer::attributes_t& record);

    // The colour packed as ARGB after the record's alpha and brightness:
    // each component >= 1 gives 255, <= 0 gives 0, else trunc(c x 255 + 0.5).
    static uint32_t packed_color(const float rgba[4], const drawer::attributes_t& record) noexcept;

protected:
    // Draws the text in the main colour at the single offset (0, 0).
    void draw_main(const drawer::attributes_t& record);

    std::shared_ptr<font_t> font_holder_;
    std::shared_ptr<D3DFont> font_ref_;  // keeps `font` alive
    bool refresh_requested_ = true;
    float line_height_ = 0.0f;
    float baseline_ = 0.0f;
    int x_ = 0, y_ = 0;
};

// A second colour and a table of pixel offsets at which the text is drawn in
// it, under the main text.
class supplemental_text_drawer_t : public text_drawer_core_t {
public:
    using text_drawer_core_t::text_drawer_core_t;

    float supplemental_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    // (x, y) pairs and their count.
    virtual std::pair<const float*, int> offsets() const = 0;
    void draw(drawer::draw_context_t& context) override;
};

}  // namespace detail

class text_drawer_t : public detail::text_drawer_core_t,
                      public set_center_t<text_drawer_t>,
                      public set_offset_t<text_drawer_t>,
                      public set_fit_t<text_drawer_t>,
                      public set_scale_t<text_drawer_t>,
                      public set_color_t<text_drawer_t> {
public:
    explicit text_drawer_t(std::shared_ptr<font_t> font, basic_string_t<char> text = {}, float center_x = 0.0f,
                           float center_y = 0.0f)
        : text_drawer_core_t(std::move(font), std::move(text), center_x, center_y) {}
    text_drawer_t& set_value(basic_string_t<char> text);
    void draw(drawer::draw_context_t& context) override;
};

class bordering_text_drawer_t : public detail::supplemental_text_drawer_t,
                                public set_center_t<bordering_text_drawer_t>,
                                public set_offset_t<bordering_text_drawer_t>,
                                public set_fit_t<bordering_text_drawer_t>,
                                public set_scale_t<bordering_text_drawer_t>,
                                public set_color_t<bordering_text_drawer_t> {
public:
    explicit bordering_text_drawer_t(std::shared_ptr<font_t> font, basic_string_t<char> text = {},
                                     float center_x = 0.0f, float center_y = 0.0f)
        : supplemental_text_drawer_t(std::move(font), std::move(text), center_x, center_y) {}
    bordering_text_drawer_t& set_value(basic_string_t<char> text);
    bordering_text_drawer_t& set_supplemental_color(float r, float g, float b, float a);
    // (-1, -1), (1, -1), (-1, 1), (1, 1), (-2, 0), (2, 0), (0, -2), (0, 2).
    std::pair<const float*, int> offsets() const override;
};

class shadowing_text_drawer_t : public detail::supplemental_text_drawer_t,
                                public set_center_t<shadowing_text_drawer_t>,
                                public set_offset_t<shadowing_text_drawer_t>,
                                public set_fit_t<shadowing_text_drawer_t>,
                                public set_scale_t<shadowing_text_drawer_t>,
                                public set_color_t<shadowing_text_drawer_t> {
public:
    explicit shadowing_text_drawer_t(std::shared_ptr<font_t> font, basic_string_t<char> text = {},
                                     float center_x = 0.0f, float center_y = 0.0f)
        : supplemental_text_drawer_t(std::move(font), std::move(text), center_x, center_y) {}
    shadowing_text_drawer_t& set_value(basic_string_t<char> text);
    shadowing_text_drawer_t& set_supplemental_color(float r, float g, float b, float a);
    // (b, a), (a, b), (b, b) with a = window scale x 0.75 and b = window
    // scale x 1.5, each rounded half to even; made again when the window
    // scale changed.
    std::pair<const float*, int> offsets() const override;
};

}  // namespace ronsel::shape
