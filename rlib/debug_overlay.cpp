#include "rlib/debug_overlay.h"

#include "shell/seam_log.h"

namespace ronsel {

debug_t::inner_t::inner_t(int32_t draw_priority, int32_t input_priority)
    : inputter::node_t(input_priority), drawer::node_t(draw_priority) {}

// The overlay's key combination and its text panel come with the drawing tree.
bool debug_t::inner_t::input(inputter::state_t&) { return true; }

void debug_t::inner_t::draw(drawer::draw_context_t&) {
    if (enabled) shell::seam_called("debug overlay panel");
}

debug_t::debug_t(int32_t draw_priority, int32_t input_priority)
    : inner_(std::make_unique<inner_t>(draw_priority, input_priority)) {}

std::shared_ptr<int> debug_t::add_text(producer_t producer) {
    auto token = std::make_shared<int>(0);
    inner_->texts.push_back({token, std::move(producer), {}});
    return token;
}

}  // namespace ronsel
