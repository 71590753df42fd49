/*
 * Keeps one shared pair of projection hooks, with the renderer's screen-point functions standing
 * in for null members. Installing replaces the whole pair, and the accessor returns a reference to
 * it.
 */
#include "battle/screen_projection.h"

namespace ronsel::battle {

namespace {

projection_t renderer_project(renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) {
    // A range the anchor already has is kept; only an anchor without one gets the unit band.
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

bool renderer_unchanged(const renderer::screen_anchor_t& anchor, const win::D3DXVECTOR3& point) {
    return renderer::screen_point_unchanged(anchor, point);
}

screen_projection_t with_defaults(screen_projection_t hooks) {
    if (!hooks.project) hooks.project = renderer_project;
    if (!hooks.unchanged) hooks.unchanged = renderer_unchanged;
    return hooks;
}

screen_projection_t& installed() {
    static screen_projection_t hooks = with_defaults({});
    return hooks;
}

}  // namespace

// Nulls are filled from the renderer, not from the previous hooks, so installing an empty value
// restores both defaults.
void install_screen_projection(const screen_projection_t& hooks) { installed() = with_defaults(hooks); }

const screen_projection_t& screen_projection() { return installed(); }

}  // namespace ronsel::battle
