/*
 * Holds the process's one set of camera hooks and keeps its four members callable at all times.
 * The first use and each install go through the same filling step, so a caller may invoke a
 * request without testing the pointer.
 */
#include "battle/camera_framing.h"

#include "foundation/system/seam_log.h"

namespace ronsel::battle {

namespace {

void no_frame_full(core::core_t&, int32_t, bool, double) { foundation::seam_called("battle camera frame full"); }

void no_frame_unit(core::core_t&, const std::shared_ptr<unit::unit_t>&, int32_t, double) {
    foundation::seam_called("battle camera frame unit");
}

void no_frame_units(core::core_t&, int32_t, const win::D3DXVECTOR3&, const unit::unit_list_t&, double) {
    foundation::seam_called("battle camera frame units");
}

void no_frame_cells(core::core_t&, std::vector<grid_cell_t>, double) {
    foundation::seam_called("battle camera frame cells");
}

camera_framing_t with_defaults(camera_framing_t hooks) {
    if (!hooks.frame_full) hooks.frame_full = no_frame_full;
    if (!hooks.frame_unit) hooks.frame_unit = no_frame_unit;
    if (!hooks.frame_units) hooks.frame_units = no_frame_units;
    if (!hooks.frame_cells) hooks.frame_cells = no_frame_cells;
    return hooks;
}

// Built on first call, so it is ready even when another static initialiser asks for it.
camera_framing_t& installed() {
    static camera_framing_t hooks = with_defaults({});
    return hooks;
}

}  // namespace

void install_camera_framing(const camera_framing_t& hooks) { installed() = with_defaults(hooks); }

const camera_framing_t& camera_framing() { return installed(); }

}  // namespace ronsel::battle
