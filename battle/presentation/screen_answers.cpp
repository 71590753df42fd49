#include "battle/presentation/screen_answers.h"

#include "battle/presentation/screen_counters.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel::battle::presentation {

std::shared_ptr<void> screen_answers_t::make_element_guide(core::core_t& battle) {
    std::shared_ptr<element_guid_t> guide = get_element_guide(battle);
    const win::RECT v = current_screen_layout().viewport;
    const double scale = double(float(shell::shell_state().view_scale));
    guide->drawer::node_t::attributes.absolute = true;
    guide->drawer::node_t::attributes.scale_x = guide->drawer::node_t::attributes.scale_y = scale;
    guide->drawer::node_t::attributes.x = double(v.right);
    guide->drawer::node_t::attributes.y = double(v.top);
    return guide;
}

std::shared_ptr<void> screen_answers_t::make_auto_indicator(core::core_t&) { return request_auto_mark(); }

screen_answers_t& screen_answers() {
    static screen_answers_t answers;
    return answers;
}

}  // namespace ronsel::battle::presentation
