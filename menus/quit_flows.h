// System voices (the scripts' "system_voice" table) and the two confirmations
// of the layer around them: quitting the game and returning to the title.
#pragma once
#include <functional>

struct lua_State;

namespace menus {

// Calls system_voice[event] of the scripts; true when it claimed the event
// (its last result is true). Otherwise plays default_sound when given.
bool PlaySystemVoice(const char* event, const char* default_sound);

void ConfirmQuit();
void ConfirmReturnToTitle();

// What the flows need of the scenario, in one place.
struct ScenarioPeer {
    std::function<lua_State*()> lua_state;
    std::function<void()> restart;              // restart from "start"/"restart" after a full reset
    std::function<double()> longest_voice_left;  // seconds the voices now playing still play
};
// Empty members: the scenario's own services.
void SetScenarioPeer(ScenarioPeer peer);

}  // namespace menus
