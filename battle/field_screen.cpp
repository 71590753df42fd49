/*
 * Keeps one shared hook table, filling null members before storing it, so callers can invoke hooks
 * unchecked.
 */
#include "battle/field_screen.h"

#include "foundation/system/seam_log.h"

namespace ronsel::battle {

namespace {

std::shared_ptr<void> no_field_condition(core::core_t&, int32_t) {
    foundation::seam_called("battle screen field condition");
    return {};
}

field_screen_t with_defaults(field_screen_t hooks) {
    if (!hooks.make_field_condition) hooks.make_field_condition = no_field_condition;
    return hooks;
}

field_screen_t& installed() {
    // Built on first use, so it is ready even during static initialization.
    static field_screen_t hooks = with_defaults({});
    return hooks;
}

}  // namespace

// Replaces the whole table: a null hook discards an earlier installed one.
void install_field_screen(const field_screen_t& hooks) { installed() = with_defaults(hooks); }

const field_screen_t& field_screen() { return installed(); }

}  // namespace ronsel::battle
