/*
 * Paints cells of the battle grid as ground quads projected to the screen. A request joins the
 * layer of its priority and picture in a shared storage, and adding or ending a request rebuilds
 * that layer's drawers. Range and layer marks are such requests; target and cursor marks are
 * requests or single drawers, gathered in one handle. Flashes bypass the storage: they hold their
 * own drawers and are driven by the core's advancers.
 */
#include "battle/presentation/field_panels.h"

#include <algorithm>
#include <tuple>

#include "media/d3d/d3d_application.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "rlib/renderer.h"

namespace ronsel::battle::Interface {

namespace {

// Weak, so the handles own the storage: it goes with the last of them, and the next request makes
// a new one.
std::weak_ptr<storage_t> g_panel_storage;

// The smallest single-precision value above 1: the picture is always
// filtered, never point-sampled.
constexpr double kAlwaysFiltered = 1.0000001192092896;

void panels_paint(shapes::image_drawer_t& d, uint32_t argb) {
    const shapes::rgba_t c = shapes::unpack_argb(argb);
    d.set_color(c.r, c.g, c.b, c.a);
}

void panels_add_to_core(core::core_t& core, const std::shared_ptr<grid_drawer_t>& d) {
    if (core.drawer_root)
        core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(d)));
}

template <class D, class... Extra>
std::shared_ptr<D> panels_cell_drawer(int32_t image, const cell_t& cell, Extra... extra) {
    const grid_box_t box = grid_cell_box(cell);
    return std::make_shared<D>(image, box.min, box.max, extra...);
}

}  // namespace

// ---- grid drawers -----------------------------------------------------------------

grid_drawer_t::grid_drawer_t(int32_t id, const float p[3], const float q[3]) : shapes::image_drawer_t(id) {
    // The two points may be any opposite corners. Points (4, 0, 1) and (2, 0, 3) give x from 2 to
    // 4 and z from 1 to 3, so the first corner is (2, 0, 3), the same as with the points swapped.
    const float x0 = std::min(p[0], q[0]), x1 = std::max(p[0], q[0]);
    const float z0 = std::min(p[2], q[2]), z1 = std::max(p[2], q[2]);
    const float c[4][3] = {{x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}, {x0, 0, z0}};
    std::copy(&c[0][0], &c[0][0] + 12, &corners[0][0]);
    attributes.scale_x = attributes.scale_y = kAlwaysFiltered;
    attributes.absolute = true;
}

// Runs before draw(), which takes its quad from corners_. A change to corners, as by set_factor(),
// therefore shows only after the next projection here.
void grid_drawer_t::pre_draw(drawer::draw_context_t&) {
    win::D3DXVECTOR3 in[4], out[4];
    for (int i = 0; i < 4; ++i) in[i] = win::D3DXVECTOR3(corners[i][0], corners[i][1], corners[i][2]);
    renderer::project_array(out, sizeof out[0], in, sizeof in[0], 4);
    for (int i = 0; i < 4; ++i) {
        corners_[i][0] = out[i].x;
        corners_[i][1] = out[i].y;
    }
}

void grid_drawer_t::draw(drawer::draw_context_t& context) {
    const drawer::attributes_t& a = context.attributes();
    // Written as a negated test so that a NaN alpha also counts as nothing to draw.
    if (!(a.alpha > 0.0)) {
        set_not_drawn();
        return;
    }
    // The corners come from the projection, never from the picture's rectangle.
    place(a, corners_, vertices_, 4, true);
    render(a, D3DPT_TRIANGLEFAN, 2, vertices_, true);
    // The same quad once more, added onto what is there.
    drawer::blend_scope_t saved;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) {
        // The picture times its alpha is added to the full colour already there, so this pass can
        // only brighten: 0.5 at alpha 0.4 over 0.2 gives 0.4.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }
    render(a, D3DPT_TRIANGLEFAN, 2, vertices_, true);
}

scalable_grid_drawer_t::scalable_grid_drawer_t(int32_t id, const float p[3], const float q[3], float f)
    : grid_drawer_t(id, p, q) {
    std::copy(&corners[0][0], &corners[0][0] + 12, &base_corners[0][0]);
    centre[0] = (p[0] + q[0]) * 0.5f;
    centre[1] = 0.0f;
    centre[2] = (p[2] + q[2]) * 0.5f;
    // The factor starts at 1, so passing 1 returns early and leaves the corners the base
    // constructor set.
    set_factor(f);
}

// Scales from base_corners each time, so repeated calls do not add up. An x range of 2 to 4 has
// its centre at 3, and a factor of 1.5 makes it 1.5 to 4.5.
void scalable_grid_drawer_t::set_factor(float f) {
    if (f == factor) return;
    factor = f;
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = (base_corners[i][0] - centre[0]) * f + centre[0];
        corners[i][1] = 0.0f;
        corners[i][2] = (base_corners[i][2] - centre[2]) * f + centre[2];
    }
}

// ---- requests and their storage -------------------------------------------------------

panel_source_t::~panel_source_t() {
    cells.clear();
    // Weak pointers to this request have already expired here, so the refresh paints the layer
    // without it. When the last handle goes, its storage goes first, since a pair destroys its
    // second member before its first; the lock then fails and the drawers go with the storage.
    if (std::shared_ptr<storage_t> s = storage.lock()) s->refresh(priority, image);
}

storage_t::storage_t(core::core_t& core_) : core(core_.weak_from_this()) {}

void storage_t::refresh(int32_t priority, int32_t image) {
    // Indexing creates the layer if it is not there yet, so any priority and image may be passed.
    panel_layer_t& layer = layers[priority][image];
    std::shared_ptr<core::core_t> battle = core.lock();
    if (!battle) {
        // With the core gone there is nothing to draw on; the requests stay listed, but nothing is
        // painted for them.
        layer.drawers.clear();
        return;
    }
    struct paint_t {
        cell_t cell;
        uint32_t colour;
        float alpha;
    };
    // By side, then the second coordinate, then the first; a later request wins.
    std::map<std::tuple<int32_t, int32_t, int32_t>, paint_t> painted;
    std::erase_if(layer.sources, [](const std::weak_ptr<panel_source_t>& s) { return s.expired(); });
    for (const std::weak_ptr<panel_source_t>& weak : layer.sources) {
        std::shared_ptr<panel_source_t> source = weak.lock();
        if (!source) continue;
        for (const cell_t& c : source->cells)
            painted[{c.side, c.y, c.x}] = paint_t{c, source->colour, source->alpha};
    }
    std::vector<std::shared_ptr<grid_drawer_t>> drawers;
    drawers.reserve(painted.size());
    for (const auto& [key, paint] : painted) {
        auto d = panels_cell_drawer<grid_drawer_t>(image, paint.cell);
        d->drawer::node_t::set_priority(priority);
        panels_paint(*d, paint.colour);
        d->attributes.alpha = paint.alpha;
        panels_add_to_core(*battle, d);
        drawers.push_back(std::move(d));
    }
    // The old drawers are let go only here, after the whole new set has been made.
    layer.drawers = std::move(drawers);
}

panel_handle_t add_panel_source(core::core_t& core, uint32_t colour, float alpha, std::vector<cell_t> cells,
                                int32_t priority, int32_t image) {
    std::shared_ptr<storage_t> storage = g_panel_storage.lock();
    if (!storage) {
        storage = std::make_shared<storage_t>(core);
        g_panel_storage = storage;
    }
    // A request left with no cells is still stored and still gets a handle; it just paints
    // nothing.
    std::erase_if(cells, [](const cell_t& c) { return c.side != 1 && c.side != 2; });
    auto source = std::make_shared<panel_source_t>();
    source->storage = storage;
    source->colour = colour;
    source->alpha = alpha;
    source->priority = priority;
    source->image = image;
    source->cells = std::move(cells);
    // The request must be in the list before the refresh, which paints only what it finds there.
    // The list holds it weakly, so the handle alone decides how long it lasts.
    storage->layers[priority][image].sources.push_back(source);
    storage->refresh(priority, image);
    return std::make_shared<std::pair<std::shared_ptr<panel_source_t>, std::shared_ptr<storage_t>>>(
        std::move(source), std::move(storage));
}

panel_handle_t show_range_cells(core::core_t& core, std::vector<cell_t> cells, float factor) {
    return add_panel_source(core, 0xFFFFFFFFu, 0.4f * factor, std::move(cells), int32_t(0x80000002u), 1001);
}

panel_handle_t show_layer_cell(core::core_t& core, uint32_t colour, const cell_t& cell, int32_t layer) {
    // Layers 0 to 10 take the priorities 0x80000003 to 0x8000000D, just below the target marks at
    // 0x8000000E. Without the clamp a layer of 11 would share a priority with them.
    return add_panel_source(core, colour, 0.4f, {cell}, int32_t(0x80000003u) + std::clamp(layer, 0, 10), 1002);
}

namespace {

// The two marks of a cell: image 1003 under image 1000, drawn directly on
// the one cell, or as requests over the extra cells when there are any.
void panels_cell_pair(core::core_t& core, std::array<std::shared_ptr<void>, 3>& set, uint32_t colour,
                      const cell_t& cell, const std::vector<cell_t>& extra, int32_t priority1, int32_t priority2,
                      float alpha1, float alpha2) {
    const struct {
        int32_t image, priority;
        float alpha;
    } marks[2] = {{1003, priority1, alpha1}, {1000, priority2, alpha2}};
    for (int i = 0; i < 2; ++i) {
        if (extra.empty()) {
            auto d = panels_cell_drawer<grid_drawer_t>(marks[i].image, cell);
            d->drawer::node_t::set_priority(marks[i].priority);
            panels_paint(*d, colour);
            d->attributes.alpha = marks[i].alpha;
            panels_add_to_core(core, d);
            // Slot 0 is left for the area request, so the two marks go into slots 1 and 2.
            set[size_t(i) + 1] = d;
        } else {
            // Here the single cell is not used: it gets the marks only if it is among the extra
            // cells.
            set[size_t(i) + 1] = add_panel_source(core, colour, marks[i].alpha, extra, marks[i].priority, marks[i].image);
        }
    }
}

}  // namespace

std::shared_ptr<void> show_target_panels(core::core_t& core, uint32_t area_colour, uint32_t target_colour,
                                         const cell_t& target, const std::vector<cell_t>& area_cells, bool whole) {
    // The token is not null but holds no marks, so a caller can keep it like any other handle.
    if (target.side == 0) return std::make_shared<int>(0);
    panel_set_t set = std::make_shared<std::array<std::shared_ptr<void>, 3>>();
    std::vector<cell_t> extra;
    if (!area_cells.empty()) {
        (*set)[0] = add_panel_source(core, area_colour, 0.4f, area_cells, int32_t(0x8000000Fu), 1002);
        // With whole set but no area cells, extra stays empty and the marks fall on the target
        // cell alone.
        if (whole) extra = area_cells;
    }
    // As signed numbers the first priority is far below zero and the second is 2, so the two marks
    // sort far apart, with the area's 0x8000000F between them.
    panels_cell_pair(core, *set, target_colour, target, extra, int32_t(0x8000000Eu), 2, 0.375f, 0.75f);
    return set;
}

std::shared_ptr<void> show_cursor_panels(core::core_t& core, uint32_t colour, const cell_t& cell) {
    if (cell.side == 0) return std::make_shared<int>(0);
    panel_set_t set = std::make_shared<std::array<std::shared_ptr<void>, 3>>();
    panels_cell_pair(core, *set, colour, cell, {}, int32_t(0x80000010u), 3, 0.75f, 0.75f);
    return set;
}

// ---- flashes ----------------------------------------------------------------------------

flash_panel_t::flash_panel_t(const std::shared_ptr<flash_panel_t>& self, core::core_t& core, uint32_t colour,
                             const std::vector<cell_t>& cells)
    : enable_pre_shared_from_this(self) {
    // The advancers hold the flash weakly; the core's owner list is what keeps it alive, so
    // whoever makes one may drop the pointer at once.
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    suicidable_t::attach(core.owned, self);
    for (const cell_t& cell : cells) {
        auto d = panels_cell_drawer<scalable_grid_drawer_t>(1004, cell, 1.1f);
        d->drawer::node_t::set_priority(kPriority);
        panels_paint(*d, colour);
        d->attributes.alpha = 0.3;
        panels_add_to_core(core, d);
        drawers.push_back(std::move(d));
    }
}

void flash_panel_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    // The phase runs at 2 a second and so reaches 1 after half a second. After 0.25 s it is 0.5,
    // which gives a factor of 1.3 and an alpha of 0.15.
    phase += 2.0 * state.elapsed;
    if (phase < 1.0) {
        for (const std::shared_ptr<scalable_grid_drawer_t>& d : drawers) {
            d->set_factor(float(1.1 + 0.4 * phase));
            d->attributes.alpha = 0.3 - 0.3 * phase;
        }
        return;
    }
    // Leaving the owner list may destroy this flash: nothing after it.
    suicide();
}

interval_flash_panel_t::interval_flash_panel_t(const std::shared_ptr<interval_flash_panel_t>& self,
                                               core::core_t& core_, uint32_t colour, std::vector<cell_t> cells,
                                               double interval)
    : enable_pre_shared_from_this(self), core(&core_), colour(colour), cells(std::move(cells)), interval(interval) {}

void interval_flash_panel_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    // The countdown starts below zero, so the first running update flashes at once.
    countdown -= state.elapsed;
    if (countdown > 0.0) return;
    // Set anew rather than added to, so lateness is not made up and one update starts at most one
    // flash. An interval of 0 flashes on every running update.
    countdown = interval;
    (void)pre_shared_make<flash_panel_t>(*core, colour, cells);
}

std::shared_ptr<interval_flash_panel_t> make_interval_flash(core::core_t& core, uint32_t colour,
                                                            const std::vector<cell_t>& cells, double interval) {
    auto flash = pre_shared_make<interval_flash_panel_t>(core, colour, cells, interval);
    // Registered weakly and put in no owner list: the flashing stops when the caller drops the
    // result, while flashes already started play to their end.
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(flash));
    return flash;
}

}  // namespace ronsel::battle::Interface
