// What the other subsystems ask of the battle data and the battle system:
// binding the battle's script port into the script host and resetting the
// battle data with the game state.
#pragma once

#include "contracts/contract.h"

struct lua_State;

namespace contracts {

class Battle {
public:
    virtual ~Battle() = default;
    // Binds the battle's script port ("ronsel::port") to the host's globals.
    virtual void BindScenarioPort(lua_State* L) = 0;
    // Forgets the battle data with a full reset of the game state.
    virtual void ResetBattleData() = 0;
};

class BattleStandIn : public Battle {
public:
    void BindScenarioPort(lua_State* L) override;
    void ResetBattleData() override;
};

Battle& battle();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_battle(Battle* implementation);

}  // namespace contracts
