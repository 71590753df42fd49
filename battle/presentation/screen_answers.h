// What the battle screen makes for the battle core: the element guide (set
// in the game viewport's top-right corner) and the auto-battle mark on it.
// The element power panel is still the battle system's stand-in.
#pragma once
#include "battle/system/battle_system.h"

namespace ronsel::battle::presentation {

class screen_answers_t : public battle_screen_port {
public:
    std::shared_ptr<void> make_element_guide(core::core_t& battle) override;
    std::shared_ptr<void> make_auto_indicator(core::core_t& battle) override;
};

// The one instance the program installs.
screen_answers_t& screen_answers();

}  // namespace ronsel::battle::presentation
