// What the battle screen makes for the battle core: the element guide and
// the element power gauge (both set in the game viewport's top-right
// corner), the auto-battle mark on the guide, and the display of the field
// condition that the field state keeps.
#pragma once
#include "battle/system/battle_system.h"
#include "battle/system/field_screen.h"

namespace ronsel::battle::presentation {

class screen_answers_t : public battle_screen_port {
public:
    std::shared_ptr<void> make_element_guide(core::core_t& battle) override;
    std::shared_ptr<void> make_element_power(core::core_t& battle, const std::array<int32_t, 6>& points) override;
    std::shared_ptr<void> make_auto_indicator(core::core_t& battle) override;
    void set_element_power(const std::array<int32_t, 6>& points) override;
    void set_element_power_popping(core::core_t& battle, const std::array<int32_t, 6>& points) override;
    void show_ep_reservations(const std::map<int32_t, std::vector<std::weak_ptr<int32_t>>>& reservations) override;
};

class field_screen_answers_t : public field_screen_port {
public:
    std::shared_ptr<void> make_field_condition(core::core_t& battle, int32_t condition_id) override;
};

// The instances the program installs.
screen_answers_t& screen_answers();
field_screen_answers_t& field_screen_answers();

}  // namespace ronsel::battle::presentation
