// The one place where the application wires the subsystems together: every
// contract's implementation (contracts/), the script functions of each
// module, and the hooks through which a lower layer reaches up. Start-up
// calls wire_services once, before anything else runs.
#pragma once

namespace app {

// Installs every implementation, in one order.
void wire_services();
// Puts every contract back to its stand-in and every hook back to its default.
void unwire_services();
// Hands every module's script functions to the script host (part of wire_services).
void wire_script_bindings();
// The hooks through which the battle data and the battle system reach the
// rooms of the battle above them (part of wire_services).
void wire_battle_rooms();

}  // namespace app
