/*
 * Builds and draws a centred row of mini status panels for the party. The constructor converts the
 * pixel position to virtual units around the viewport's centre and makes one unit_t per member,
 * through which the panel reads that member's data. Panels are made only there, so a later change
 * of membership does not alter the row.
 */
#include "battle/presentation/mini_indicators.h"

#include "battle/data/party_data.h"
#include "battle/data/unit_data.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel {

// One panel gives 144, six give 144 - 5 / 5 x 50 = 94: the fuller the row, the closer the panels.
double mini_row_spacing(size_t n) { return 144.0 - (double(n) - 1.0) / 5.0 * 50.0; }

int32_t unit_dat_getter_t::element() { return unit ? unit->attack_element() : 0; }
int32_t unit_dat_getter_t::level() { return unit ? unit->level() : 0; }
void unit_dat_getter_t::vitals(float out[2]) {
    out[0] = out[1] = 0.0f;
    if (!unit) return;
    const std::pair<float, float> v = unit->current_vitals();
    out[0] = v.first;
    out[1] = v.second;
}
const float* unit_dat_getter_t::max_vitals() {
    if (unit) {
        const status_t& total = unit->total_status();
        maxima[0] = total.max_hp;
        maxima[1] = total.max_mp;
    }
    // The pointer leads into this getter's own array, so it is good only while the getter lives,
    // and the next call may overwrite the values.
    return maxima;
}

party_mini_indicators_t::unit_t::unit_t(const std::shared_ptr<unit_t>& self, std::shared_ptr<unit_dat_t> unit_,
                                        double x, double y)
    : unit_dat_getter_t(std::move(unit_)), enable_pre_shared_from_this(self),
      group(std::make_shared<drawer::group_t>()) {
    // The panel gets a weak pointer to this object, which itself holds the panel, so the two do
    // not keep each other alive. unit is the base's member; the parameter unit_ has already been
    // moved from.
    status = make_mini_status(nullptr, unit->race_id(), std::weak_ptr<mini_unit_getter_t>(self));
    status->attributes.x = x;
    status->attributes.y = y;
    group->children().add_weak(std::static_pointer_cast<drawer::node_t>(status));
}

party_mini_indicators_t::party_mini_indicators_t(double x, double y, double spacing) {
    std::vector<std::shared_ptr<unit_dat_t>> members;
    if (std::shared_ptr<user_dat_t> party = user_dat_t::instance()) members = party->existing_units();
    const size_t n = members.size();
    if (n == 0) return;
    double scale = shell::shell_state().view_scale;
    // The negated test also catches a NaN scale, which would otherwise spoil the divisions below.
    if (!(scale > 0.0)) scale = 1.0;
    // A given spacing is in pixels and must be divided by the scale; the default is already in
    // virtual units.
    const double s = std::isnan(spacing) ? mini_row_spacing(n) : spacing / scale;
    // The drawing root's origin is the centre of the game viewport.
    const win::RECT v = current_screen_layout().viewport;
    const double cx = double(v.left + (v.right - v.left) / 2), cy = double(v.top + (v.bottom - v.top) / 2);
    // Four panels at scale 1 with the default spacing of 114, centred on the viewport, stand at
    // -171, -57, 57 and 171.
    double px = (x - cx) / scale - double(n - 1) * s * 0.5;
    const double py = (y - cy) / scale;
    for (const std::shared_ptr<unit_dat_t>& member : members) {
        units.push_back(pre_shared_make<unit_t>(member, px, py));
        container_.add(std::static_pointer_cast<drawer::base_node_t>(
            std::static_pointer_cast<drawer::node_t>(units.back()->group)));
        px += s;
    }
}

void party_mini_indicators_t::draw() {
    ++draw_count;
    container_.frame_number = draw_count - 1;  // the container counts this draw itself
    container_.draw();
}

std::shared_ptr<mini_indicators_t> make_mini_indicators(double x, double y, double spacing) {
    return std::make_shared<party_mini_indicators_t>(x, y, spacing);
}

}  // namespace ronsel
