/*
 * Draws a text at a node's place, alone or over copies of itself in a second colour. Each visible
 * draw calls layout, which asks the shared font_t for a font of the pixel size the current scale
 * needs, takes new metrics when that font differs from the last one, and sets the rounded position
 * the glyphs are drawn at. Drawers sharing a font_t at different sizes replace each other's
 * current font, and each notices by comparing pointers. A change of text or font must raise
 * change_counter so that the extent is measured again.
 */
#include "rlib/text_drawer.h"

#include <algorithm>
#include <cmath>

#include "foundation/values/numeric.h"
#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "rlib/drawing_tree.h"
#include "rlib/image_cells.h"
#include "shell/shell_state.h"
#include "ui/menu2_font.h"

namespace ronsel::shape {

// ---- font_t -------------------------------------------------------------------

font_t::font_t(uint32_t base, int32_t face_index, basic_string_t<char> icon, int32_t icon_param)
    : base_size(base), face(face_index), icon_image(std::move(icon)), icon_parameter(icon_param) {}

int32_t font_t::pixel_size(double scale) const noexcept {
    // Base 24 at scale 1.5 gives 36; base 100 at scale 2 gives 200, cut to 128. The minimum is
    // applied last, so one above 128 wins over the cap.
    const int32_t size = std::min<int32_t>(128, trunc_to_int32(double(base_size) * scale + 0.5));
    return std::max(minimum_size, size);
}

namespace {

// Attaches the font_t's icon image to a font, or removes the font's own icons.
void attach_icons(D3DFont& font, const font_t& holder) {
    if (holder.icon_image.empty()) {
        font.ClearUserIcon();
        return;
    }
    const std::string name = system_image_name(std::string(holder.icon_image.view()));
    // When the image name resolves to nothing, the font keeps the icons it already had.
    if (!name.empty()) font.SetUserIcon(name.c_str(), holder.icon_parameter);
}

// Another holder took a reference of its own to the font: it is copied
// before this font_t changes its icons.
bool shared_elsewhere(const D3DFont& font) { return font.reference_count > 1; }

// Takes over one reference, such as the one Clone hands out, and gives it back with Release
// instead of delete, because the font counts its own references.
std::shared_ptr<D3DFont> owned(D3DFont* font) {
    return std::shared_ptr<D3DFont>(font, [](D3DFont* f) { f->Release(); });
}

}  // namespace

std::shared_ptr<D3DFont> font_t::get(double scale, bool& created) {
    created = false;
    const int32_t size = pixel_size(scale);
    // If making the font fails, current_size stays as it was, so the next request for this size
    // tries again.
    if (!current || current_size != size) {
        if (menu2::FontPtr font = menu2::MakeFont(size, face, false, true, 0, 0.0f, 0)) {
            if (!icon_image.empty()) attach_icons(*font, *this);
            font->draw_flags = (uint32_t(flags) | font->draw_flags) & ~7u;
            current = std::move(font);
            current_size = size;
            created = true;
        }
    }
    // Copies of the shared_ptr do not raise reference_count, so drawers holding this font cause no
    // clone. A clone leaves `created` false; layout still notices it by its new address. If
    // cloning fails, the shared font stays in use.
    if (current && shared_elsewhere(*current)) {
        D3DFont* copy = nullptr;
        if (SUCCEEDED(current->Clone(&copy)) && copy) {
            current = owned(copy);
            attach_icons(*current, *this);
        }
    }
    return current;
}

namespace detail {

// ---- text core ----------------------------------------------------------------

text_drawer_core_t::text_drawer_core_t(std::shared_ptr<font_t> font_holder, basic_string_t<char> value, float cx,
                                       float cy)
    : font_holder_(std::move(font_holder)) {
    text = std::move(value);
    center_x = cx;
    center_y = cy;
    ++change_counter;
}

void text_drawer_core_t::set_font(std::shared_ptr<font_t> f) {
    font_holder_ = std::move(f);
    refresh_requested_ = true;
}

bool text_drawer_core_t::layout(const drawer::attributes_t& record) {
    bool created = false;
    // The font size follows the vertical scales alone; the drawer's scale_x is not read here.
    std::shared_ptr<D3DFont> f = font_holder_ ? font_holder_->get(double(scale_y) * record.scale_y, created) : nullptr;
    if (!f) {
        font_ref_.reset();
        font = nullptr;
        set_not_drawn();
        return false;
    }
    // A font made for this drawer, one that another drawer of the same
    // font_t made, or a refresh asked for: new metrics and a new measure.
    if (created || refresh_requested_ || f.get() != font) {
        refresh_requested_ = false;
        ++change_counter;
        // Holding the font also keeps its address from being reused by a later one, which the
        // pointer comparison above relies on.
        font_ref_ = f;
        font = f.get();
        // Size 20 gives a line height of 17; an internal leading of 4 then puts the baseline at
        // 13. Without outline metrics the leading counts as 0 and the baseline equals the line
        // height.
        line_height_ = float(font_holder_->current_size) * 0.85f;
        int leading = 0;
        if (font->shared)
            if (auto metrics = D3DFont_GetOutlineMetrics(font->shared->description.logfont))
                leading = metrics->otmTextMetrics.tmInternalLeading;
        baseline_ = line_height_ - float(leading);
    }
    const float anchor[2] = {center_x + offset_x, center_y + offset_y};
    float p[2];
    record.transform_point(p, anchor);
    float x = p[0], y = p[1];
    refresh_extent();
    const float w = float(extent_width), h = float(extent_height);
    // With x = 100 and a width of 80, fits -1, 0, 1 and 2 give 80, 60, 40 and 20; other values
    // leave the text starting at the anchor.
    switch (fit_x) {
        case -1: x -= w * 0.25f; break;
        case 0: x -= w * 0.5f; break;
        case 1: x -= w * 0.75f; break;
        case 2: x -= w; break;
        default: break;
    }
    const float l = line_height_, b = baseline_;
    // With line height 17 and baseline 13 the text moves up by 5.1, 10.2, 11.6, 13 and 17 for fits
    // -1, 0, 1, 2 and 3. Fit 1 lies halfway between fits 0 and 2.
    switch (fit_y) {
        case 0: y -= l * 0.6f; break;
        case 1: y -= (l * 0.6f - b) * 0.5f + b; break;
        case 2: y -= b; break;
        case 3: y -= l; break;
        case -1: y -= l * 0.3f; break;
        default: break;
    }
    // The inside rectangle keeps the unrounded position; only the glyph position below is made
    // whole.
    inside_left = x;
    inside_top = y;
    inside_right = x + w;
    inside_bottom = y + h;
    x_ = trunc_to_int32(double(x) + 0.5);
    y_ = trunc_to_int32(double(y) + 0.5);
    return true;
}

uint32_t text_drawer_core_t::packed_color(const float rgba[4], const drawer::attributes_t& record) noexcept {
    // Worked on as a copy because scale_color changes its argument in place.
    float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    record.scale_color(c);
    uint32_t argb = 0;
    drawer::write_argb(&argb, 1, sizeof argb, c);
    return argb;
}

void text_drawer_core_t::draw_main(const drawer::attributes_t& record) {
    static const float kNoOffset[2] = {0.0f, 0.0f};
    const char* begin = text.c_str();
    font->Draw(x_, y_, kNoOffset, 1, begin, begin + text.size(), nullptr, font->draw_flags,
               packed_color(color, record), &font->pending_color, &font->current_color, font->IconSource());
}

void supplemental_text_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    // layout has to succeed before `font` is used: on failure it is null, and on success x_ and y_
    // are current.
    if (a.alpha <= 0.0 || !layout(a)) return;
    // Reference 0 with GREATER lets even the faintest glyph edges through the alpha test and
    // rejects only alpha 0.
    drawer::render_state_scope_t reference(D3DRS_ALPHAREF, 0);
    drawer::render_state_scope_t function(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    float s[4] = {supplemental_color[0], supplemental_color[1], supplemental_color[2], supplemental_color[3]};
    a.scale_color(s);
    if (s[3] > 0.0f) {
        const auto [table, count] = offsets();
        const char* begin = text.c_str();
        // The copies' glyphs stay queued: the text over them comes from the
        // same glyph texture under the same states, so both go as one draw.
        const uint32_t flags = (font->draw_flags & ~7u) | 0x300u | D3DFONT_KEEP_QUEUED;
        // Copies use the main text's x_ and y_, shifted by the table alone, and go first so that
        // the main text lies on top.
        font->Draw(x_, y_, table, count, begin, begin + text.size(), nullptr, flags,
                   packed_color(supplemental_color, a), &font->pending_color, &font->current_color,
                   font->IconSource());
    }
    draw_main(a);
    font_device().flush();  // nothing left queued, whatever the text's draw did
}

}  // namespace detail

// ---- the drawers ----------------------------------------------------------------

void text_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0 || !layout(a)) return;
    drawer::render_state_scope_t reference(D3DRS_ALPHAREF, 0);
    drawer::render_state_scope_t function(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    draw_main(a);
}

text_drawer_t& text_drawer_t::set_value(basic_string_t<char> v) {
    text = std::move(v);
    // Raised even when the text is the same, unlike the chaining setters, so each call costs a new
    // measure.
    ++change_counter;
    return *this;
}

bordering_text_drawer_t& bordering_text_drawer_t::set_value(basic_string_t<char> v) {
    text = std::move(v);
    ++change_counter;
    return *this;
}

bordering_text_drawer_t& bordering_text_drawer_t::set_supplemental_color(float r, float g, float b, float a) {
    // No counter is raised: the colour is packed again at every draw and does not affect the
    // layout.
    supplemental_color[0] = r, supplemental_color[1] = g, supplemental_color[2] = b, supplemental_color[3] = a;
    return *this;
}

std::pair<const float*, int> bordering_text_drawer_t::offsets() const {
    static const float table[16] = {-1, -1, 1, -1, -1, 1, 1, 1, -2, 0, 2, 0, 0, -2, 0, 2};
    // The count is in pairs, not floats: 16 numbers make 8 copies. The offsets are fixed pixels,
    // so the border does not widen with the font.
    return {table, 8};
}

shadowing_text_drawer_t& shadowing_text_drawer_t::set_value(basic_string_t<char> v) {
    text = std::move(v);
    ++change_counter;
    return *this;
}

shadowing_text_drawer_t& shadowing_text_drawer_t::set_supplemental_color(float r, float g, float b, float a) {
    supplemental_color[0] = r, supplemental_color[1] = g, supplemental_color[2] = b, supplemental_color[3] = a;
    return *this;
}

std::pair<const float*, int> shadowing_text_drawer_t::offsets() const {
    // Shared by every shadowing drawer; made again whenever the window scale
    // differs from the one it was made for.
    static double made_for = std::nan("");
    static float table[6] = {};
    const double scale = shell::shell_state().view_scale;
    // made_for starts as NaN, which equals nothing, so the first call fills the table.
    if (!(scale == made_for)) {
        made_for = scale;
        // Scale 1 gives a = 1 and b = 2, so the copies lie at (2, 1), (1, 2) and (2, 2); scale 2
        // gives a = 2 and b = 3.
        const float a = round_half_even(float(scale * 0.75));
        const float b = round_half_even(float(scale * 1.5));
        const float t[6] = {b, a, a, b, b, b};
        std::copy(t, t + 6, table);
    }
    // Points into the shared table, whose numbers change in place when a later call finds another
    // scale.
    return {table, 3};
}

}  // namespace ronsel::shape
