// Cells of the battle grid painted on the ground of the 3-D battle scene: the
// cells a unit can reach or target, the cell under the grid cursor, the
// target area of a skill. Each painted cell is a picture laid flat on the
// ground and drawn in screen space (grid_drawer_t). Painters ask through
// requests (panel_source_t: cells, colour, alpha, draw priority, picture);
// the storage gathers them by (priority, picture) into layers and keeps one
// drawer per painted cell of a layer, the later request winning on a shared
// cell. A request lasts as long as the handle returned for it. Cells can
// also flash once (flash_panel_t) or at an interval (interval_flash_panel_t).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/system/grid.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle::Interface {

using cell_t = grid_cell_t;

// A picture on the ground rectangle between two points (y ignored), drawn
// through its four projected corners, then once more with additive blending.
class grid_drawer_t : public shapes::image_drawer_t, public drawer::pre::node_t {
public:
    grid_drawer_t(int32_t id, const float p[3], const float q[3]);

    void pre_draw(drawer::draw_context_t& context) override;
    void draw(drawer::draw_context_t& context) override;

    // The projected corners, in back-buffer pixels, in corner order.
    const float (&screen_corners() const)[4][2] { return corners_; }

    // (xmin, 0, zmax), (xmax, 0, zmax), (xmax, 0, zmin), (xmin, 0, zmin)
    float corners[4][3];
};

// A grid drawer whose rectangle grows about its centre by a factor.
class scalable_grid_drawer_t : public grid_drawer_t {
public:
    scalable_grid_drawer_t(int32_t id, const float p[3], const float q[3], float factor);
    void set_factor(float f);

    float base_corners[4][3];
    float centre[3];
    float factor = 1.0f;
};

class storage_t;

// One painting request.
class panel_source_t {
public:
    ~panel_source_t();

    std::weak_ptr<storage_t> storage;
    uint32_t colour = 0;
    float alpha = 0.0f;
    int32_t priority = 0;
    int32_t image = 0;
    std::vector<cell_t> cells;
};

// The requests of every layer and the drawers they paint.
class storage_t : public std::enable_shared_from_this<storage_t> {
public:
    struct panel_layer_t {
        std::vector<std::weak_ptr<panel_source_t>> sources;  // in order of arrival
        std::vector<std::shared_ptr<grid_drawer_t>> drawers;
    };

    explicit storage_t(core::core_t& core);
    // Paints the layer anew from its live requests.
    void refresh(int32_t priority, int32_t image);

    std::weak_ptr<core::core_t> core;
    std::map<int32_t, std::map<int32_t, panel_layer_t>> layers;
};

// Holding it keeps the request and the storage.
using panel_handle_t = std::shared_ptr<std::pair<std::shared_ptr<panel_source_t>, std::shared_ptr<storage_t>>>;
// Up to three requests or drawers as one handle.
using panel_set_t = std::shared_ptr<std::array<std::shared_ptr<void>, 3>>;

// Cells of a side other than 1 and 2 are dropped.
panel_handle_t add_panel_source(core::core_t& core, uint32_t colour, float alpha, std::vector<cell_t> cells,
                                int32_t priority, int32_t image);

// The cells a unit can reach or aim at: white, alpha 0.4 x factor.
panel_handle_t show_range_cells(core::core_t& core, std::vector<cell_t> cells, float factor);
// One cell on layer 0..10.
panel_handle_t show_layer_cell(core::core_t& core, uint32_t colour, const cell_t& cell, int32_t layer);
// The target cell and the listed cells of the area around it; whole: the
// area is hit as a whole, so the target marks cover every listed cell. An
// empty token for a target cell of side 0.
std::shared_ptr<void> show_target_panels(core::core_t& core, uint32_t area_colour, uint32_t target_colour,
                                         const cell_t& target, const std::vector<cell_t>& area_cells, bool whole);
// The grid cursor's cell; an empty token for a cell of side 0.
std::shared_ptr<void> show_cursor_panels(core::core_t& core, uint32_t colour, const cell_t& cell);

// A flash over cells: they swell from 1.1 to 1.5 times their size and fade
// from 0.3 to 0 in half a second.
class flash_panel_t : public suicidable_t,
                      public advancer::node_t,
                      public pre_shared::enable_pre_shared_from_this<flash_panel_t> {
public:
    static constexpr int32_t kPriority = int32_t(0x80000011u);
    flash_panel_t(const std::shared_ptr<flash_panel_t>& self, core::core_t& core, uint32_t colour,
                  const std::vector<cell_t>& cells);
    void advance(inputter::state_t& state) override;

    std::vector<std::shared_ptr<scalable_grid_drawer_t>> drawers;
    double phase = 0.0;
};

// A flash over the cells every interval while the caller holds it.
class interval_flash_panel_t : public advancer::node_t,
                               public pre_shared::enable_pre_shared_from_this<interval_flash_panel_t> {
public:
    interval_flash_panel_t(const std::shared_ptr<interval_flash_panel_t>& self, core::core_t& core, uint32_t colour,
                           std::vector<cell_t> cells, double interval);
    void advance(inputter::state_t& state) override;

    core::core_t* core;
    uint32_t colour;
    std::vector<cell_t> cells;
    double interval;
    double countdown = -1.0;
};

std::shared_ptr<interval_flash_panel_t> make_interval_flash(core::core_t& core, uint32_t colour,
                                                            const std::vector<cell_t>& cells, double interval);

}  // namespace ronsel::battle::Interface
