#include "battle/screen_projection.h"

#include "foundation/system/seam_log.h"

namespace ronsel::battle {

namespace {

projection_t no_projection(core::core_t*, const win::D3DXVECTOR3& point) {
    foundation::seam_called("battle field renderer screen point");
    projection_t p;
    p.x = point.x;
    p.y = point.y;
    p.depth = point.z;
    return p;
}

screen_projection_t with_defaults(screen_projection_t hooks) {
    if (!hooks.project) hooks.project = no_projection;
    return hooks;
}

screen_projection_t& installed() {
    static screen_projection_t hooks = with_defaults({});
    return hooks;
}

}  // namespace

void install_screen_projection(const screen_projection_t& hooks) { installed() = with_defaults(hooks); }

const screen_projection_t& screen_projection() { return installed(); }

}  // namespace ronsel::battle
