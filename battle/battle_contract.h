// The battle's answers to its contract (contracts/battle.h): the data globals
// of the script states, the reset of the battle data with the game state, and
// the party data that save files carry.
#pragma once

#include "contracts/battle.h"

namespace ronsel::battle {

class BattleServices : public contracts::BattleStandIn {
public:
    void BindScenarioPort(lua_State* L) override;
    void ResetBattleData() override;
    bool WritePartyData(std::vector<uint8_t>& out) override;
    bool LoadPartyData(const uint8_t** position, const uint8_t* end) override;
};

// The one instance the application installs.
BattleServices& services();

}  // namespace ronsel::battle
