/*
 * Turns a camera look into a step of a unit's chain. The make_look_* methods wrap the request and
 * its ticket in a shared step; when that step opens, on_open claims the ticket, locks the unit's
 * battle core and hands the stored values to the matching camera_framing() call. The battle is
 * looked up at opening and not at making, so a look whose battle has gone in between moves
 * nothing.
 */
#include "battle/presentation/look_steps.h"

#include "battle/system/camera_framing.h"
#include "rlib/core.h"
#include "rlib/nan_vectors.h"

namespace ronsel::battle::unit {

namespace detail {

namespace {

// The camera's owner: the battle core of the unit the look is made for.
std::shared_ptr<core::core_t> camera_owner(const unit_t& unit) { return unit.core.lock(); }

}  // namespace

void look_full_t::on_open(const std::shared_ptr<unit_t>& unit) {
    // finish() stands outside both conditions, so a look with an outdated ticket or without a
    // battle still ends and does not hold up the chain.
    if (claim_ticket())
        if (auto core = camera_owner(*unit)) camera_framing().frame_full(*core, kind, flag, rate);
    finish();
}

void look_unit_t::on_open(const std::shared_ptr<unit_t>& unit) {
    if (claim_ticket())
        if (auto core = camera_owner(*unit)) camera_framing().frame_unit(*core, unit, mode, rate);
    finish();
}

void look_units_t::on_open(const std::shared_ptr<unit_t>& unit) {
    if (claim_ticket())
        if (auto core = camera_owner(*unit)) camera_framing().frame_units(*core, mode, centre, units, rate);
    finish();
}

void look_points_t::on_open(const std::shared_ptr<unit_t>& unit) {
    if (claim_ticket())
        if (auto core = camera_owner(*unit)) camera_framing().frame_cells(*core, cells, rate);
    finish();
}

}  // namespace detail

std::shared_ptr<driver::drivable_t> unit_t::make_look_full(uint64_t ticket, int32_t kind, bool flag,
                                                           double rate) const {
    // The step takes rate before kind and flag, unlike this method. Numbers and bools convert into
    // each other silently, so a swapped order would still compile.
    return std::make_shared<detail::look_full_t>(*this, ticket, rate, kind, flag);
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_unit(uint64_t ticket, int32_t mode, double rate) const {
    return std::make_shared<detail::look_unit_t>(*this, ticket, rate, mode);
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_units(uint64_t ticket, int32_t mode,
                                                            const win::D3DXVECTOR3& centre, unit_list_t units,
                                                            double rate) const {
    return std::make_shared<detail::look_units_t>(*this, ticket, rate, mode, centre, std::move(units));
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_units(uint64_t ticket, unit_list_t&& units,
                                                            double rate) const {
    // NaN components stand for a missing centre, and the mode is fixed at 1 for such a look.
    const float* none = nan_vectors::v3;
    return make_look_units(ticket, 1, win::D3DXVECTOR3(none[0], none[1], none[2]), std::move(units), rate);
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_units(uint64_t ticket, const unit_list_t& units,
                                                            double rate) const {
    // The explicit copy leaves the caller's list intact and, being a temporary, selects the &&
    // overload; passing units itself would call this method again without end.
    return make_look_units(ticket, unit_list_t(units), rate);
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_points(uint64_t ticket, double rate,
                                                             std::vector<grid_cell_t>&& cells) const {
    return std::make_shared<detail::look_points_t>(*this, ticket, rate, std::move(cells));
}

std::shared_ptr<driver::drivable_t> unit_t::make_look_points(uint64_t ticket, double rate,
                                                             const std::vector<grid_cell_t>& cells) const {
    return make_look_points(ticket, rate, std::vector<grid_cell_t>(cells));
}

}  // namespace ronsel::battle::unit
