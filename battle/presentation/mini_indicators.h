// The party's row of mini status panels that the game menu's command menu
// shows while it is open: one panel per existing party member, centred on a
// screen point, drawn by its owner outside any mode's drawing tree.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "battle/presentation/status_panels.h"
#include "contracts/battle.h"
#include "rlib/drawer_group.h"
#include "rlib/drawing_tree.h"
#include "rlib/pre_shared.h"

namespace ronsel {

class unit_dat_t;

// The horizontal distance of n mini panels in a row, in virtual units:
// 144 - (n - 1) / 5 x 50.
double mini_row_spacing(size_t n);

// The getter of a mini panel over one member's data: the attack element,
// the level, current HP and MP (each within its maximum) and the maxima of
// the total status.
class unit_dat_getter_t : public mini_unit_getter_t {
public:
    explicit unit_dat_getter_t(std::shared_ptr<unit_dat_t> unit) : unit(std::move(unit)) {}
    int32_t element() override;
    int32_t level() override;
    void vitals(float out[2]) override;
    const float* max_vitals() override;

    std::shared_ptr<unit_dat_t> unit;
    float maxima[2] = {};
};

class party_mini_indicators_t : public mini_indicators_t {
public:
    class unit_t : public unit_dat_getter_t, public pre_shared::enable_pre_shared_from_this<unit_t> {
    public:
        unit_t(const std::shared_ptr<unit_t>& self, std::shared_ptr<unit_dat_t> unit, double x, double y);
        std::shared_ptr<drawer::group_t> group;
        std::shared_ptr<mini_status_t> status;
    };

    // position: the row's centre in back-buffer pixels; spacing: between
    // panels in back-buffer pixels, NaN for the default.
    party_mini_indicators_t(double x, double y, double spacing = std::numeric_limits<double>::quiet_NaN());
    // Draws every panel now inside the container's own saved device state.
    void draw() override;

    int32_t draw_count = 0;
    std::vector<std::shared_ptr<unit_t>> units;

private:
    drawer::container_t container_;
};

std::shared_ptr<mini_indicators_t> make_mini_indicators(double x, double y,
                                                        double spacing = std::numeric_limits<double>::quiet_NaN());

}  // namespace ronsel
