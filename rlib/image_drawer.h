// Image drawers: one image cell drawn as a textured quad, a cell of a whole
// image file, a gauge that reveals part of a cell by a value, and a cell whose
// middle is stretched between two caps. All draw pre-transformed vertices
// from memory and keep their transformed rectangle for hit tests.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "rlib/image_cells.h"
#include "rlib/shape_node.h"

namespace ronsel::graphic {
class file_texture_t;
}

namespace ronsel::shape {

// The system-image path key the cells' file names are built with.
inline constexpr int kImagePathKey = 22;

namespace detail {

// Position with rhw, diffuse colour, one texture coordinate pair.
struct textured_vertex_t {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(textured_vertex_t) == 28);

// left, top, right, bottom
struct rect_t {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Writes the four corners of a rectangle in fan order (top left, top right,
// bottom right, bottom left).
inline void fan_corners(const rect_t& r, float (&corners)[4][2]) noexcept {
    corners[0][0] = r.left;  corners[0][1] = r.top;
    corners[1][0] = r.right; corners[1][1] = r.top;
    corners[2][0] = r.right; corners[2][1] = r.bottom;
    corners[3][0] = r.left;  corners[3][1] = r.bottom;
}

// The image core: a cell, its file texture and four vertices.
class image_drawer_t : public shape::node_t,
                       public has_center_t,
                       public has_offset_t,
                       public has_size_t,
                       public has_locate_t,
                       public has_scale_t,
                       public has_color_t,
                       public has_round_t,
                       public has_inside_t {
public:
    // Without a cell: size, offset and texture coordinates 0, no texture.
    image_drawer_t(const image_cell_t* cell, float center_x, float center_y);
    ~image_drawer_t() override;

    // The drawer's own copy of its cell (the table it came from may be freed
    // while the drawer lives); null without a cell.
    const image_cell_t* cell() const noexcept { return has_cell_ ? &cell_ : nullptr; }
    const std::shared_ptr<graphic::file_texture_t>& texture() const noexcept { return texture_; }
    const textured_vertex_t* vertices() const noexcept { return vertices_; }

    // The corner rectangle of centre, offset, size and scale (the scale keeps
    // the rectangle's centre).
    rect_t corner_rect() const noexcept;

    // Forces the next draw to write the vertex colours.
    void forget_colors() noexcept { cached_alpha_ = cached_brightness_ = -DBL_MAX; }

protected:
    // Texture pixels of the drawn part of the cell; the coordinates follow
    // when the texture's size is known.
    void set_texels(const rect_t& texels) noexcept;
    // Writes positions (transformed, rounded, half a pixel up and left) and,
    // when needed, colours into count vertices from count points.
    void place(const drawer::attributes_t& record, const float (*points)[2], textured_vertex_t* out, int count,
               bool half_pixel);
    // Binds the texture and draws count primitives of the given type, saving
    // and restoring every state it sets; the cull mode only when asked.
    void render(const drawer::attributes_t& record, int primitive_type, int primitive_count,
                const textured_vertex_t* vertices, bool set_cull);
    // The texture coordinates of texel x / y, 0 until the texture's size is known.
    float u_of(float x) const noexcept;
    float v_of(float y) const noexcept;
    virtual void refresh_texture_coordinates();

    bool has_cell_ = false;
    image_cell_t cell_{};
    std::shared_ptr<graphic::file_texture_t> texture_;
    textured_vertex_t vertices_[4] = {};
    rect_t texels_;
    bool texels_mapped_ = false;  // coordinates written for the texture's size
    float corners_[4][2] = {};
    uint32_t cached_locate_ = 0;
    double cached_alpha_ = -DBL_MAX;
    double cached_brightness_ = -DBL_MAX;
    uint32_t cached_color_version_ = 0;
};

// The stretch core: a left cap, a stretched middle and a right cap.
class stretch_image_drawer_t : public image_drawer_t, public has_value_t<float> {
public:
    // left_cap: fraction of the cell's width that the left cap ends at;
    // right_start: fraction where the right cap starts.
    stretch_image_drawer_t(const image_cell_t* cell, float left_cap, float right_start, float center_x,
                           float center_y);

    float left_cap() const noexcept { return c_; }
    float right_start() const noexcept { return b_; }
    float aspect() const noexcept { return aspect_; }
    const textured_vertex_t* stretch_vertices() const noexcept { return strip_; }

protected:
    void refresh_texture_coordinates() override;
    void build_geometry();

    float c_, b_;
    float aspect_ = 0.0f;
    float points_[18][2] = {};
    textured_vertex_t strip_[18] = {};
    uint32_t cached_stretch_version_ = 0;
};

// Plain coloured rectangle, no texture.
struct colored_vertex_t {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(colored_vertex_t) == 20);

}  // namespace detail

class image_drawer_t : public detail::image_drawer_t,
                       public set_center_t<image_drawer_t>,
                       public set_offset_t<image_drawer_t>,
                       public set_size_t<image_drawer_t>,
                       public set_scale_t<image_drawer_t>,
                       public set_color_t<image_drawer_t>,
                       public set_round_t<image_drawer_t> {
public:
    explicit image_drawer_t(const image_cell_t* cell, float center_x = 0.0f, float center_y = 0.0f)
        : detail::image_drawer_t(cell, center_x, center_y) {}
    void draw(drawer::draw_context_t& context) override;
};

// A cell that is a whole image file (system-image path key), sized from the file.
class named_image_drawer_t : public image_drawer_t {
public:
    explicit named_image_drawer_t(const std::string& file_name, float center_x = 0.0f, float center_y = 0.0f);

    // id 0, rectangle (0, 0, w, h) of the file's pixel size, offsets
    // (-(w div 2), -(h div 2)), advance NaN, marker -1, the name (at most 63
    // characters). A file that cannot be read or measured leaves rectangle
    // and offsets 0.
    static image_cell_t cell_from_file(const std::string& file_name);
};

// Which edge of a gauge moves with its value.
enum class dir_t : int32_t {
    from_bottom = 0,  // the top edge moves toward the bottom edge
    from_left = 1,    // the right edge moves toward the left edge
    from_top = 2,     // the bottom edge moves toward the top edge
    from_right = 3,   // the left edge moves toward the right edge
};

class image_gauge_drawer_t : public detail::image_drawer_t,
                             public has_direction_t<dir_t>,
                             public has_value_t<double>,
                             public has_limitted_value_t<double>,
                             public set_center_t<image_gauge_drawer_t>,
                             public set_offset_t<image_gauge_drawer_t>,
                             public set_size_t<image_gauge_drawer_t>,
                             public set_scale_t<image_gauge_drawer_t>,
                             public set_color_t<image_gauge_drawer_t>,
                             public set_round_t<image_gauge_drawer_t> {
public:
    image_gauge_drawer_t(const image_cell_t* cell, dir_t direction, double minimum, double maximum,
                         float center_x = 0.0f, float center_y = 0.0f);

    image_gauge_drawer_t& set_value(double v);
    image_gauge_drawer_t& set_limits(double minimum, double maximum);
    image_gauge_drawer_t& set_direction(dir_t d);

    void draw(drawer::draw_context_t& context) override;

    // Where the moving edge of a span from anchor a to far end b stands for
    // value v in [lo, hi]. On a span of 8 units or more a value strictly
    // inside the range never gives an empty or a full gauge. A range with
    // hi <= lo (or a value that is no number) gives an empty gauge up to lo
    // and a full one above it.
    static double edge(double a, double b, double v, double lo, double hi) noexcept;
    // The rectangle clipped by direction and value.
    static detail::rect_t clip(const detail::rect_t& r, dir_t direction, double v, double lo, double hi) noexcept;

private:
    uint32_t cached_value_version_ = 0;
};

class stretch_image_drawer_t : public detail::stretch_image_drawer_t,
                               public set_center_t<stretch_image_drawer_t>,
                               public set_offset_t<stretch_image_drawer_t>,
                               public set_size_t<stretch_image_drawer_t>,
                               public set_scale_t<stretch_image_drawer_t>,
                               public set_color_t<stretch_image_drawer_t>,
                               public set_round_t<stretch_image_drawer_t> {
public:
    stretch_image_drawer_t(const image_cell_t* cell, float left_cap, float right_start, float center_x = 0.0f,
                           float center_y = 0.0f)
        : detail::stretch_image_drawer_t(cell, left_cap, right_start, center_x, center_y) {}

    // The length the middle grows by (before the scale).
    stretch_image_drawer_t& set_stretch(float length);

    void draw(drawer::draw_context_t& context) override;
};

}  // namespace ronsel::shape
