// What the field state asks of the battle screen: the display of the field
// condition. The screen answers by installing its implementation
// (app/wiring.cpp); without it nothing is shown.
#pragma once
#include <cstdint>
#include <memory>

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

class field_screen_port {
public:
    virtual ~field_screen_port() = default;
    // A new display of the condition (0: none shown); the field state holds it
    // (untyped: the display is the screen's own, the field state only keeps it).
    virtual std::shared_ptr<void> make_field_condition(core::core_t& battle, int32_t condition_id);
};

// The installed implementation (the stand-in while none is installed).
field_screen_port& field_screen();
// nullptr puts the stand-in back.
void install_field_screen(field_screen_port* port);

}  // namespace ronsel::battle
