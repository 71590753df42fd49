#include "rlib/debug_overlay.h"

#include "media/input/di_application.h"
#include "shell/seam_log.h"

namespace ronsel {

debug_t::inner_t::inner_t(int32_t draw_priority, int32_t input_priority)
    : inputter::node_t(input_priority), drawer::node_t(draw_priority) {}

// The overlay's typed commands and its text panel come with the drawing tree;
// until then holding the Applications key only says so in the log.
bool debug_t::inner_t::input(inputter::state_t& state) {
    constexpr int kApplicationsKey = 0xDD;
    if (state.window_active && g_DIApplication && (g_DIApplication->keys[kApplicationsKey] & 0x80))
        shell::seam_called("debug overlay commands");
    return true;
}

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
