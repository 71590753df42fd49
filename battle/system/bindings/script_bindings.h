// The battle's script functions (the ITEMSTOCK class, ActiveMouse, the plain
// BTL_ functions and set_btl_difficulty), handed to the script host.
#pragma once

namespace ronsel::battle {

// Hands the open functions of the battle's binding families to the script
// host (script/bindings/registration.h); before the first script state opens.
void install_script_bindings();

}  // namespace ronsel::battle
