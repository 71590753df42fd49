// Camera look steps: instant unit steps that hand the battle camera one
// framing request (the whole field, one unit, a group of units around a
// centre, or a set of grid cells) and finish at once, so the chain goes on
// while the camera travels. Each carries a ticket of the look channel: a look
// that starts after a newer one has been applied does nothing, so the camera
// ends on the view requested last. A look whose unit is gone finishes without
// touching the camera or the channel.
#pragma once
#include <cstdint>
#include <vector>

#include "battle/system/unit_steps.h"

namespace ronsel::battle::unit::detail {

using look_base_t = has_global_t<unit_drivable_t, serial::no<1>>;

class look_full_t : public look_base_t {
public:
    look_full_t(const unit_t& unit, uint64_t ticket, double rate, int32_t kind, bool flag)
        : look_base_t(ticket, unit), kind(kind), rate(rate), flag(flag) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    int32_t kind;
    double rate;
    bool flag;
};

class look_unit_t : public look_base_t {
public:
    look_unit_t(const unit_t& unit, uint64_t ticket, double rate, int32_t mode)
        : look_base_t(ticket, unit), rate(rate), mode(mode) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    double rate;
    int32_t mode;
};

class look_units_t : public look_base_t {
public:
    look_units_t(const unit_t& unit, uint64_t ticket, double rate, int32_t mode, const win::D3DXVECTOR3& centre,
                 unit_list_t units)
        : look_base_t(ticket, unit), rate(rate), mode(mode), centre(centre), units(std::move(units)) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    double rate;
    int32_t mode;
    win::D3DXVECTOR3 centre;  // NaN components: no centre
    unit_list_t units;
};

class look_points_t : public look_base_t {
public:
    look_points_t(const unit_t& unit, uint64_t ticket, double rate, std::vector<grid_cell_t> cells)
        : look_base_t(ticket, unit), rate(rate), cells(std::move(cells)) {}
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    double rate;
    std::vector<grid_cell_t> cells;
};

}  // namespace ronsel::battle::unit::detail
