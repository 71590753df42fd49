/*
 * Passes projection requests to the renderer's screen points through a switchable object, which is
 * the renderer-backed one until another is installed.
 */
#include "battle/system/screen_projection.h"

#include "contracts/contract.h"

namespace ronsel::battle {

namespace {

screen_projection_t& renderer_projection() {
    static screen_projection_t s;
    return s;
}
contracts::ContractSwitch<screen_projection_t, renderer_projection> g_projection;

}  // namespace

projection_t screen_projection_t::project(renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) {
    // Fills in a range only where the caller set none. The anchor keeps the pointer, which stays
    // valid because the constant has static storage. The point must be in the anchor before the
    // projection reads it.
    if (!anchor.range) anchor.range = &kUnitPriorityRange;
    renderer::screen_point_input(anchor, point);
    const renderer::screen_point_result_t r = renderer::screen_point(anchor);
    projection_t p;
    p.x = r.x;
    p.y = r.y;
    p.depth = r.depth;
    p.scale = r.scale;
    p.order = r.priority;
    return p;
}

bool screen_projection_t::unchanged(const renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) {
    return renderer::screen_point_unchanged(anchor, point);
}

screen_projection_t& screen_projection() { return g_projection.get(); }
void install_screen_projection(screen_projection_t* projection) { g_projection.set(projection); }

}  // namespace ronsel::battle
