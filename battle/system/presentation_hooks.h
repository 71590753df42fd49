// What the battle system starts in the battle presentation, which lies above
// it: the command input of a turn (which leads on to the action animation),
// the call of reinforcements shown on its caller, the result balloons and the
// width of their lines, a battle effect played on one unit, the large
// status panel that a party unit's faced indicator sees, the marker of a
// unit's condition icons, the vital step's popups and fade-outs, and the attendant
// effects that follow a unit. The presentation
// answers each (battle/presentation/system_answers.h) and app/wiring.cpp
// installs its answers; an empty hook starts nothing and shows nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rlib/phase.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

class system_t;
namespace unit {
namespace detail {
class outer_t;
}
class unit_t;
class faced_panel_t;
class faced_unit_getter_t;
class head_display_t;
class head_unit_getter_t;
}  // namespace unit
namespace phase {
struct balloon_layout_t;
}

struct presentation_hooks_t {
    // The command input of one turn: the top level after an undecided upkeep.
    std::shared_ptr<common::phase::top_level_t> (*make_input_top_level)(core::core_t& core,
                                                                          common::phase::device by) = nullptr;
    // Queues the call's presentation on the caller's step driver (the caller
    // has a body): a 0.6 s wait, the added units' entrance, a look over them
    // and the "CALL" motion.
    void (*present_call)(system_t& battle, const std::shared_ptr<unit::unit_t>& caller,
                         const std::vector<std::shared_ptr<unit::unit_t>>& added) = nullptr;
    // Width in whole pixels of one line in the result font, which the caller
    // keeps in `font` (made here at the first use; what the presentation
    // keeps there is its own).
    int32_t (*measure_result_line)(std::shared_ptr<void>& font, const std::string& line) = nullptr;
    // The balloon of one result page with its lines on the battle's screen,
    // in the result font kept in `font`; the screen keeps it while the handle
    // lives.
    std::shared_ptr<void> (*show_result_balloon)(system_t& battle, std::shared_ptr<void>& font,
                                                 const phase::balloon_layout_t& layout,
                                                 const std::vector<std::string>& lines) = nullptr;
    // Queues a value popup on the unit's step driver: value kind 1 HP or 2
    // MP, a decrease flag and the value shown.
    void (*popup_unit_value)(const std::shared_ptr<unit::unit_t>& unit, int32_t kind, bool decrease,
                             int32_t value) = nullptr;
    // Queues the fade-out of a fallen unit (with its dead motion) on its step
    // driver; the unit leaves the battle when the fade is over.
    void (*fade_out_unit)(const std::shared_ptr<unit::unit_t>& unit) = nullptr;
    // The battle effect entry on the unit alone, from its own cell.
    void (*play_unit_effect)(int32_t entry, const std::shared_ptr<unit::unit_t>& unit) = nullptr;
    // The large status panel of a party unit on the battle's drawing container.
    std::shared_ptr<unit::faced_panel_t> (*make_faced_status)(core::core_t* battle, int32_t unit_id,
                                                              int32_t element,
                                                              std::weak_ptr<unit::faced_unit_getter_t> getter) = nullptr;
    // The marker of a unit's condition icons on the battle's drawing
    // container; the unit's conditions object holds it.
    std::shared_ptr<unit::head_display_t> (*make_head_condition)(core::core_t* battle,
                                                                 std::weak_ptr<unit::head_unit_getter_t> getter) = nullptr;
    // An attendant effect of the id following the body with the value; the
    // battle advances it while the answer is held. May be empty.
    std::shared_ptr<void> (*make_attendant)(core::core_t* battle, int32_t id, unit::detail::outer_t* body,
                                            float value) = nullptr;
};

// The installed hooks (all empty until app/wiring.cpp installs them).
const presentation_hooks_t& presentation_hooks();
void install_presentation_hooks(const presentation_hooks_t& hooks);

}  // namespace ronsel::battle
