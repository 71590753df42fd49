/*
 * Makes the battle screen's displays for the battle core and passes gauge updates on to the code
 * that draws them. The element guide and the power gauge are put in their corner before they are
 * handed out. Displays are returned as untyped shared references, so the core can hold and drop
 * them without knowing their types, and each is still destroyed as what it is.
 */
#include "battle/presentation/screen_answers.h"

#include "battle/presentation/condition_indicators.h"
#include "battle/presentation/element_gauge.h"
#include "battle/presentation/screen_counters.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel::battle::presentation {

namespace {

// A corner display: placed in back-buffer pixels at the game viewport's
// top-right corner, its children laid out in virtual-screen units from there.
void place_in_top_right(drawer::base_node_t& node) {
    // The viewport and scale are read at this moment; a node placed earlier is not moved when they
    // change.
    const win::RECT v = current_screen_layout().viewport;
    const double scale = double(float(shell::shell_state().view_scale));
    // Absolute placement is what lets x and y be back-buffer pixels, while the scale applies to
    // what lies below the node.
    node.attributes.absolute = true;
    node.attributes.scale_x = node.attributes.scale_y = scale;
    node.attributes.x = double(v.right);
    node.attributes.y = double(v.top);
}

}  // namespace

std::shared_ptr<void> screen_answers_t::make_element_guide(core::core_t& battle) {
    std::shared_ptr<element_guid_t> guide = get_element_guide(battle);
    place_in_top_right(static_cast<drawer::node_t&>(*guide));
    return guide;
}

std::shared_ptr<void> screen_answers_t::make_element_power(core::core_t& battle, const std::array<int32_t, 6>& points) {
    std::shared_ptr<Interface::element_power_t> gauge = Interface::make_element_power(battle, points);
    place_in_top_right(static_cast<drawer::node_t&>(*gauge));
    return gauge;
}

std::shared_ptr<void> screen_answers_t::make_auto_indicator(core::core_t&) { return request_auto_mark(); }

void screen_answers_t::set_element_power(const std::array<int32_t, 6>& points) {
    // The qualified name is needed: plain set_element_power would find this method first and call
    // itself.
    Interface::set_element_power(points);
}

void screen_answers_t::set_element_power_popping(core::core_t& battle, const std::array<int32_t, 6>& points) {
    Interface::set_element_power_popping(battle, points);
}

void screen_answers_t::show_ep_reservations(
    const std::map<int32_t, std::vector<std::weak_ptr<int32_t>>>& reservations) {
    Interface::show_ep_reservations(reservations);
}

std::shared_ptr<void> field_screen_answers_t::make_field_condition(core::core_t& battle, int32_t condition_id) {
    // The namespace is spelled out because the bare name would mean this method again.
    return ronsel::make_field_condition(battle, condition_id);
}

// One shared instance, built at the first call, so the reference stays good until the program
// ends.
screen_answers_t& screen_answers() {
    static screen_answers_t answers;
    return answers;
}

field_screen_answers_t& field_screen_answers() {
    static field_screen_answers_t answers;
    return answers;
}

}  // namespace ronsel::battle::presentation
