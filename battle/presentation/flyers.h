// Figures of a few battle effects that are not battle units: a projectile
// that arcs to its target and bursts into two splashes (corvo_flyer_t with
// its satellite_t), a figure thrown straight at a target that comes back on
// a high arc (skeleton_flyer_t), and a stampede of 44 running figures that
// crosses the field (overruns_t launching overrun_t runners). Each removes
// itself from the battle core's owner list when it is done; effect commands
// start them through the three entry points, which act on the active battle.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "battle/system/screen_projection.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

struct xorshift128_t;

namespace ronsel {
struct bt_unit_t;
namespace core {
class core_t;
}
namespace puppet {
class puppet2d_t;
}
namespace battle::unit::detail {
class outer_t;
}
}  // namespace ronsel

namespace ronsel::battle {

// Where a figure at a world point stands on screen, and its puppet placed there.
struct figure_placement_t {
    renderer::screen_anchor_t anchor;
    bool placed = false;
    // Places the puppet for the point at the size (plus the draw-order offset).
    void place(puppet::puppet2d_t* puppet, const win::D3DXVECTOR3& point, float size, int32_t order_offset = 0);
};

class flyer_t : public suicidable_t, public advancer::node_t {
public:
    flyer_t(const std::shared_ptr<flyer_t>& self, core::core_t& core, const win::D3DXVECTOR3& start,
            const win::D3DXVECTOR3& target);
    win::D3DXVECTOR3 start, target, current;
};

class corvo_flyer_t : public flyer_t,
                      public drawer::pre::node_t,
                      public pre_shared::enable_pre_shared_from_this<corvo_flyer_t> {
public:
    class satellite_t : public suicidable_t,
                        public advancer::node_t,
                        public drawer::pre::node_t,
                        public pre_shared::enable_pre_shared_from_this<satellite_t> {
    public:
        satellite_t(const std::shared_ptr<satellite_t>& self, core::core_t& core, const win::D3DXVECTOR3& position,
                    float size, const char* motion, int32_t order_offset);
        void advance(inputter::state_t& state) override;
        void pre_draw(drawer::draw_context_t& context) override;

        double life = 0.5;
        float size;
        int32_t order_offset;
        win::D3DXVECTOR3 position;
        figure_placement_t placement;
        std::shared_ptr<puppet::puppet2d_t> puppet;
    };

    corvo_flyer_t(const std::shared_ptr<corvo_flyer_t>& self, core::core_t& core, const win::D3DXVECTOR3& start,
                  const win::D3DXVECTOR3& target, double duration, float size, float satellite_factor);
    void advance(inputter::state_t& state) override;
    void pre_draw(drawer::draw_context_t& context) override;
    // The arc point at flight fraction c: 2 units high at mid-flight.
    win::D3DXVECTOR3 path_at(double c) const;

    core::core_t* core;
    float size;
    float satellite_size;
    double elapsed = 0.0;
    double duration;
    win::D3DXVECTOR3 look_ahead;
    figure_placement_t placement;
    std::shared_ptr<puppet::puppet2d_t> puppet;

private:
    void compute_path();
};

class skeleton_flyer_t : public flyer_t,
                         public drawer::pre::node_t,
                         public pre_shared::enable_pre_shared_from_this<skeleton_flyer_t> {
public:
    skeleton_flyer_t(const std::shared_ptr<skeleton_flyer_t>& self, core::core_t& core,
                     const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration, float size,
                     int32_t unit_id);
    void advance(inputter::state_t& state) override;
    void pre_draw(drawer::draw_context_t& context) override;

    bool returning = false;
    float size;
    double elapsed = 0.0;
    double duration;
    figure_placement_t placement;
    std::shared_ptr<puppet::puppet2d_t> puppet;
};

// One runner of the stampede.
class overrun_t : public suicidable_t,
                  public advancer::node_t,
                  public pre_shared::enable_pre_shared_from_this<overrun_t> {
public:
    overrun_t(const std::shared_ptr<overrun_t>& self, core::core_t& core, const bt_unit_t* record, float scale,
              const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration);
    ~overrun_t() override;
    void advance(inputter::state_t& state) override;

    float size;
    std::unique_ptr<unit::detail::outer_t> body;
    win::D3DXVECTOR3 start, target;
    std::shared_ptr<void> motion;
    double roll_timer = 0.0;
    double dust_timer = 0.0;
};

class overruns_t : public suicidable_t,
                   public advancer::node_t,
                   public pre_shared::enable_pre_shared_from_this<overruns_t> {
public:
    overruns_t(const std::shared_ptr<overruns_t>& self, core::core_t& core, const bt_unit_t* a, const bt_unit_t* b,
               const bt_unit_t* c, const win::D3DXVECTOR3& centre, double kept, float scale);
    void advance(inputter::state_t& state) override;

    core::core_t* core;
    const bt_unit_t* records[3];  // A, B, C
    win::D3DXVECTOR3 centre;
    double kept;
    float scale;
    double launch_timer = 0.0;
    std::vector<std::pair<win::D3DXVECTOR3, win::D3DXVECTOR3>> pending;

private:
    // Launches up to two runners; false once the stampede has removed itself.
    bool launch();
};

// A uniform draw in [0, 1) from the top 24 bits of one step.
double draw24(xorshift128_t& random);
// A uniform draw in [0, 1) with 53 bits (two steps).
double draw53(xorshift128_t& random);

// The entry points of the effect commands; each does nothing without an active battle.
void start_corvo_flyer(const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration, float size,
                       float satellite_factor);
void start_skeleton_flyer(const win::D3DXVECTOR3& start, const win::D3DXVECTOR3& target, double duration,
                          float size, int32_t unit_id);
void start_stampede(const win::D3DXVECTOR3& centre, double kept, float scale);

}  // namespace ronsel::battle
