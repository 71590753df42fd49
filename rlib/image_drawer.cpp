/*
 * Draws image cells as textured quads in screen space. Each draw method skips invisible images,
 * rebuilds its untransformed points only when a version counter has moved, lets place transform
 * and colour them, and hands the vertices to render. It then records the bounds from the
 * transformed vertices. Texture coordinates depend on the texture's size, so they stay zero until
 * the texture is ready and are filled in during render. Code that changes position, colour or
 * value must raise the matching counter, or the old result is drawn again.
 */
#include "rlib/image_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/graphic_objects.h"
#include "platform/d3dx/d3dx9tex.h"
#include "rlib/drawing_tree.h"
#include "shell/game_settings.h"

namespace ronsel::shape {

namespace detail {

namespace {
// XYZRHW vertices are already in screen coordinates and Direct3D does not transform them, which is
// why place has to do it.
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
}

image_drawer_t::image_drawer_t(const image_cell_t* cell, float cx, float cy) {
    center_x = cx;
    center_y = cy;
    round = 2;
    for (textured_vertex_t& v : vertices_) v = {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
    // Without a cell the drawer keeps no texture and no cell rectangle.
    if (!cell) return;
    has_cell_ = true;
    cell_ = *cell;
    width = cell_.cell_width();
    height = cell_.cell_height();
    offset_x = cell_.x_origin();
    offset_y = cell_.y_origin();
    const std::string name = system_image_name(cell_.file_name());
    if (!name.empty())
        texture_ = std::make_shared<graphic::file_texture_t>(basic_string_t<char>(std::string_view(name)), 3);
    set_texels({cell_.left, cell_.top, cell_.right, cell_.bottom});
}

image_drawer_t::~image_drawer_t() = default;

// Scaling keeps the middle of the image in place. With centre 200, offset -50, width 100 and scale
// 0.5, left is 150 + 25 = 175 and right is 225, still centred on 200.
rect_t image_drawer_t::corner_rect() const noexcept {
    rect_t r;
    r.left = center_x + offset_x;
    if (scale_x != 1.0f) r.left += (1.0f - scale_x) * width * 0.5f;
    r.top = center_y + offset_y;
    if (scale_y != 1.0f) r.top += (1.0f - scale_y) * height * 0.5f;
    r.right = r.left + width * scale_x;
    r.bottom = r.top + height * scale_y;
    return r;
}

void image_drawer_t::set_texels(const rect_t& texels) noexcept {
    texels_ = texels;
    // The flag must be cleared first, because the refresh returns at once while it is set.
    texels_mapped_ = false;
    refresh_texture_coordinates();
}

// Turns texture pixels into a 0 to 1 coordinate: 64 on a texture 256 wide gives 0.25. A texture
// that is not in state 1, or has no width, gives 0 and so avoids a division by zero.
float image_drawer_t::u_of(float x) const noexcept {
    const D3DTexture* t = texture_ && texture_->state() == 1 ? texture_->texture().get() : nullptr;
    return t && t->texture_width ? x / float(t->texture_width) : 0.0f;
}
float image_drawer_t::v_of(float y) const noexcept {
    const D3DTexture* t = texture_ && texture_->state() == 1 ? texture_->texture().get() : nullptr;
    return t && t->texture_height ? y / float(t->texture_height) : 0.0f;
}

void image_drawer_t::refresh_texture_coordinates() {
    if (texels_mapped_) return;
    const float l = u_of(texels_.left), t = v_of(texels_.top), r = u_of(texels_.right), b = v_of(texels_.bottom);
    // The corners run left top, right top, right bottom, left bottom, the order a triangle fan
    // needs.
    vertices_[0].u = l, vertices_[0].v = t;
    vertices_[1].u = r, vertices_[1].v = t;
    vertices_[2].u = r, vertices_[2].v = b;
    vertices_[3].u = l, vertices_[3].v = b;
    // Stays false until the texture is in state 1, so later draws try again.
    texels_mapped_ = texture_ && texture_->state() == 1;
}

void image_drawer_t::place(const drawer::attributes_t& record, const float (*points)[2], textured_vertex_t* out,
                           int count, bool half_pixel) {
    const size_t stride = sizeof(textured_vertex_t);
    record.transform_points(&out[0].x, &points[0][0], size_t(count), stride, sizeof points[0]);
    // Snapping comes before the half-pixel shift, since snapping afterwards could take the shift
    // away again.
    if (rounds(record.preferred_filter())) drawer::snap_points(&out[0].x, size_t(count), stride);
    if (half_pixel) drawer::half_pixel_points(&out[0].x, size_t(count), stride);
    // Colours are written only when alpha, brightness or the colour version changed. The cache
    // does not remember which array it filled, so a drawer must pass the same out array each time.
    if (record.alpha != cached_alpha_ || record.brightness != cached_brightness_ ||
        color_version != cached_color_version_) {
        cached_alpha_ = record.alpha;
        cached_brightness_ = record.brightness;
        cached_color_version_ = color_version;
        record.write_colors(&out[0].color, color, size_t(count), stride);
    }
}

void image_drawer_t::render(const drawer::attributes_t& record, int primitive_type, int primitive_count,
                            const textured_vertex_t* vertices, bool set_cull) {
    const DWORD filter = DWORD(record.preferred_filter());
    drawer::filter_scope_t filters(filter);
    const bool mip = shell::game_settings().MipMap != 0 && filter == D3DTEXF_LINEAR;
    drawer::sampler_state_scope_t mip_filter(0, D3DSAMP_MIPFILTER, mip ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    // The optional keeps the cull scope alive to the end of the method; a plain local inside the
    // if would end before the draw call.
    std::optional<drawer::render_state_scope_t> cull;
    if (set_cull) cull.emplace(D3DRS_CULLMODE, DWORD(D3DCULL_NONE));
    drawer::texture_scope_t stage_texture(0);
    // Binding comes before the refresh. The vertices argument points into the drawer's own array,
    // so coordinates refreshed now still reach the draw call below.
    drawer::bind_texture(0, texture_);
    refresh_texture_coordinates();  // the texture's size is known once it is loaded
    drawer::fvf_scope_t fvf(kTexturedFvf, true);
    if (IDirect3DDevice9* d = D3D_CurrentDevice())
        d->DrawPrimitiveUP(D3DPRIMITIVETYPE(primitive_type), UINT(primitive_count), vertices,
                           sizeof(textured_vertex_t));
}

// ---- stretch core -----------------------------------------------------------

stretch_image_drawer_t::stretch_image_drawer_t(const image_cell_t* cell, float left_cap, float right_start,
                                               float cx, float cy)
    : image_drawer_t(cell, cx, cy), c_(left_cap), b_(right_start) {
    value = 0.0f;
    if (cell && cell->cell_height() != 0.0f) aspect_ = cell->cell_width() / cell->cell_height();
    for (textured_vertex_t& v : strip_) v = {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
    texels_mapped_ = false;
    // The base constructor could run only its own refresh, so the strip's coordinates are first
    // filled here.
    refresh_texture_coordinates();
}


void stretch_image_drawer_t::refresh_texture_coordinates() {
    image_drawer_t::refresh_texture_coordinates();
    const float cw = texels_.right - texels_.left;
    // Four column edges bound the three pieces. For a cell 100 wide from 0 with fractions 0.25 and
    // 0.75 they lie at 0, 25, 75 and 100.
    const float us[4] = {u_of(texels_.left), u_of(texels_.left + cw * c_), u_of(texels_.right - cw * (1.0f - b_)),
                         u_of(texels_.right)};
    const float v0 = v_of(texels_.top), v1 = v_of(texels_.bottom);
    int col = 0;
    for (int q = 0; q < 3; ++q) {
        // Two triangles per piece, in the same corner order as tri in build_geometry. Changing one
        // without the other would scramble the picture.
        const int cols[6] = {q, q + 1, q + 1, q, q + 1, q};
        const bool top[6] = {true, true, false, true, false, false};
        for (int k = 0; k < 6; ++k, ++col) {
            strip_[col].u = us[cols[k]];
            strip_[col].v = top[k] ? v0 : v1;
        }
    }
}

void stretch_image_drawer_t::build_geometry() {
    const rect_t r = corner_rect();
    const float w = r.right - r.left;
    const float x0 = r.left;
    const float left_end = x0 + w * c_;
    // The middle piece ends up exactly value * scale_x long while the caps keep their scaled
    // width. With x0 = 0, w = 100, fractions 0.25 and 0.75, value 60 and scale 1, right is 50 + 60
    // = 110 and right_cap is 85, so the middle runs from 25 to 85. A value of 0 makes the caps
    // touch.
    const float right = x0 + (1.0f - b_ + c_) * w + value * scale_x;
    const float right_cap = right - w * (1.0f - b_);
    const float xs[4] = {x0, left_end, right_cap, right};
    int n = 0;
    for (int q = 0; q < 3; ++q) {
        const float a = xs[q], b = xs[q + 1];
        const float tri[6][2] = {{a, r.top}, {b, r.top}, {b, r.bottom}, {a, r.top}, {b, r.bottom}, {a, r.bottom}};
        for (const auto& p : tri) {
            points_[n][0] = p[0];
            points_[n][1] = p[1];
            ++n;
        }
    }
}

}  // namespace detail

// ---- image drawer -------------------------------------------------------------

void image_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0) {
        set_not_drawn();
        return;
    }
    if (cached_locate_ != locate_version) {
        detail::fan_corners(corner_rect(), corners_);
        cached_locate_ = locate_version;
    }
    place(a, corners_, vertices_, 4, true);
    render(a, D3DPT_TRIANGLEFAN, 2, vertices_, true);
    // Taking the minimum and maximum keeps the bounds in order when the transform mirrors the
    // image.
    inside_left = std::min(vertices_[0].x, vertices_[1].x);
    inside_right = std::max(vertices_[0].x, vertices_[1].x);
    inside_top = std::min(vertices_[0].y, vertices_[2].y);
    inside_bottom = std::max(vertices_[0].y, vertices_[2].y);
}

// ---- named image drawer -------------------------------------------------------

image_cell_t named_image_drawer_t::cell_from_file(const std::string& file_name) {
    image_cell_t cell;
    cell.id = 0;
    cell.advance = std::nanf("");
    cell.marker = -1;
    if (const char* problem = resource_name_problem(file_name)) {
        log_printf("%s", resource_name_refusal("named_image_drawer_t", file_name, problem).c_str());
        return cell;
    }
    // Copies at most 63 bytes. The field starts zeroed, so the name stays terminated and can be
    // used as a C string just below.
    std::memcpy(cell.file, file_name.data(), std::min(file_name.size(), sizeof cell.file - 1));
    owned_file_buffer_t bytes = load_file_owned(resource_path_t::from_key(kImagePathKey, cell.file));
    D3DXIMAGE_INFO info{};
    if (!bytes || FAILED(D3DXGetImageInfoFromFileInMemory(bytes.data(), bytes.size(), &info))) return cell;
    const int w = int(info.Width), h = int(info.Height);
    cell.right = float(w);
    cell.bottom = float(h);
    // Integer halving keeps the corner on a whole pixel: a width of 65 gives -32, not -32.5.
    cell.x_offset = float(-(w / 2));
    cell.y_offset = float(-(h / 2));
    return cell;
}

namespace {
// The address of a cell that lives until the end of the full expression.
const image_cell_t* address_of(const image_cell_t& cell) { return &cell; }
}  // namespace

named_image_drawer_t::named_image_drawer_t(const std::string& file_name, float cx, float cy)
    : image_drawer_t(address_of(cell_from_file(file_name)), cx, cy) {}

// ---- gauge --------------------------------------------------------------------

image_gauge_drawer_t::image_gauge_drawer_t(const image_cell_t* cell, dir_t d, double lo, double hi, float cx,
                                           float cy)
    : detail::image_drawer_t(cell, cx, cy) {
    direction = d;
    minimum = lo;
    maximum = hi;
    value = 0.0;
}

// Raises the version even for an unchanged value, so the next visible draw rebuilds the clipped
// corners.
image_gauge_drawer_t& image_gauge_drawer_t::set_value(double v) {
    value = v;
    ++value_version;
    return *this;
}
image_gauge_drawer_t& image_gauge_drawer_t::set_limits(double lo, double hi) {
    minimum = lo;
    maximum = hi;
    ++value_version;
    return *this;
}
image_gauge_drawer_t& image_gauge_drawer_t::set_direction(dir_t d) {
    direction = d;
    ++value_version;
    return *this;
}

// Maps v in lo..hi to a position between a, the empty end, and b, the full end; b may be the
// smaller of the two.
double image_gauge_drawer_t::edge(double a, double b, double v, double lo, double hi) noexcept {
    // An empty or reversed range acts as a switch: above lo is full, otherwise empty. NaN fails
    // the comparison and gives empty.
    if (std::isnan(v) || !(hi > lo)) return v > lo ? b : a;
    // Spans under 8 are too short to reserve a unit at each end, so they use a plain clamped
    // proportion.
    if (std::fabs(b - a) < 8.0) {
        if (a == b) return a;
        const double p = a + (b - a) * (v - lo) / (hi - lo);
        return std::clamp(p, std::min(a, b), std::max(a, b));
    }
    if (v <= lo) return a;
    if (v >= hi) return b;
    const double lo1 = std::nextafter(lo, HUGE_VAL);
    const double hi1 = std::nextafter(hi, -HUGE_VAL);
    const double t = hi1 > lo1 ? (v - lo1) / (hi1 - lo1) : 0.0;
    // A value strictly inside the range stays at least one unit from both ends, so a nearly empty
    // gauge still shows something and a nearly full one still shows a gap. With a = 0, b = 100 and
    // range 0..10, v = 5 gives 50, and v = 0.001 gives about 1.01 rather than 0.01.
    const double from = b >= a ? a + 1.0 : a - 1.0;
    const double to = b >= a ? b - 1.0 : b + 1.0;
    if (from == to) return from;
    return from + (to - from) * t;
}

detail::rect_t image_gauge_drawer_t::clip(const detail::rect_t& r, dir_t d, double v, double lo, double hi) noexcept {
    detail::rect_t o = r;
    switch (d) {
        // Only the edge facing the full end moves. Filling from the bottom lifts the top edge from
        // r.bottom toward r.top.
        case dir_t::from_bottom: o.top = float(edge(r.bottom, r.top, v, lo, hi)); break;
        case dir_t::from_left: o.right = float(edge(r.left, r.right, v, lo, hi)); break;
        case dir_t::from_top: o.bottom = float(edge(r.top, r.bottom, v, lo, hi)); break;
        case dir_t::from_right: o.left = float(edge(r.right, r.left, v, lo, hi)); break;
        default: break;
    }
    return o;
}

void image_gauge_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0) {
        set_not_drawn();
        return;
    }
    if (cached_locate_ != locate_version || cached_value_version_ != value_version) {
        detail::fan_corners(clip(corner_rect(), direction, value, minimum, maximum), corners_);
        detail::rect_t texels;
        if (has_cell_) texels = {cell_.left, cell_.top, cell_.right, cell_.bottom};
        // The texels are cut by the same value as the corners, so the gauge uncovers the picture
        // instead of squeezing it.
        set_texels(clip(texels, direction, value, minimum, maximum));
        cached_locate_ = locate_version;
        cached_value_version_ = value_version;
    }
    place(a, corners_, vertices_, 4, true);
    render(a, D3DPT_TRIANGLEFAN, 2, vertices_, true);
    inside_left = std::min(vertices_[0].x, vertices_[1].x);
    inside_right = std::max(vertices_[0].x, vertices_[1].x);
    inside_top = std::min(vertices_[0].y, vertices_[2].y);
    inside_bottom = std::max(vertices_[0].y, vertices_[2].y);
}

// ---- stretch image ----------------------------------------------------------

stretch_image_drawer_t& stretch_image_drawer_t::set_stretch(float length) {
    // An unchanged length keeps the version, so setting it each frame does not force a rebuild.
    if (value != length) {
        value = length;
        ++value_version;
    }
    return *this;
}

void stretch_image_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    if (a.alpha <= 0.0) {
        set_not_drawn();
        return;
    }
    if (cached_locate_ != locate_version || cached_stretch_version_ != value_version) {
        build_geometry();
        cached_locate_ = locate_version;
        cached_stretch_version_ = value_version;
    }
    // Three pieces of two triangles make 18 vertices.
    place(a, points_, strip_, 18, true);
    render(a, D3DPT_TRIANGLELIST, 6, strip_, false);
    // The bounds start inside out, so the first vertex replaces all four. Scanning the whole strip
    // makes no assumption about which vertex lies outermost.
    inside_left = inside_top = FLT_MAX;
    inside_right = inside_bottom = -FLT_MAX;
    for (const detail::textured_vertex_t& v : strip_) {
        inside_left = std::min(inside_left, v.x);
        inside_right = std::max(inside_right, v.x);
        inside_top = std::min(inside_top, v.y);
        inside_bottom = std::max(inside_bottom, v.y);
    }
}

}  // namespace ronsel::shape
