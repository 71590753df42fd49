// What the field state asks of the battle screen: the display of the field
// condition. The screen binds it by installing its hook; until it does, the
// request is a logged stand-in that shows nothing.
#pragma once
#include <cstdint>
#include <memory>

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

struct field_screen_t {
    // A new display of the condition (0: none shown); the field state holds it.
    std::shared_ptr<void> (*make_field_condition)(core::core_t& battle, int32_t condition_id) = nullptr;
};

// Installs the screen's hooks; null members keep the stand-ins.
void install_field_screen(const field_screen_t& hooks);
const field_screen_t& field_screen();

}  // namespace ronsel::battle
