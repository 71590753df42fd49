// The battle and camp port: the only road by which scenario scripts start,
// drive, query and end a battle or a camp. The port keeps no pointer of its
// own: every call finds the running mode again by its process name ("Battle"
// or "Camp"), and every call into a running mode runs under the protected-call
// guard.
#pragma once
#include <cstdint>
#include <memory>

#include "rlib/core.h"

namespace ronsel {
class unit_dat_t;
namespace battle {
class system_t;
}

namespace port {

// The topmost "Battle" process's battle; empty when there is none.
std::shared_ptr<battle::system_t> current_battle();
// The topmost "Camp" process's core; empty when there is none. The camp's own
// class belongs to the camp and is reached through the Camp contract.
std::shared_ptr<core::core_t> current_camp();

// Snapshot (or, with retry, restore) the party, make the battle core and its
// process. False (and one guard line) when the start raised an exception.
bool start_battle(int32_t group, int32_t base_level, bool retry);
// Make the camp core and its process through the Camp contract.
bool start_camp(int32_t field_number);
// The battle's camp sub-phase: an empty unit starts nothing.
bool start_camp_for_unit(const std::shared_ptr<unit_dat_t>& unit, int32_t field_number);

// Asked by the scenario process every frame: false only when both a battle
// and a camp exist and neither process is visible.
bool system_visible();
// Terminates the camp, then the battle, each when it exists, without a log line.
void terminate_all_silently();

// The hook of the scenario reset: ends the camp and the battle without a log
// line and drops the party (the next use makes a fresh one), collecting the
// script state's garbage before and after so that script objects let go of
// the old party.
void reset_battle_state();

}  // namespace port
}  // namespace ronsel
