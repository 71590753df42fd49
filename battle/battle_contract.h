// The battle's answers to its contract (contracts/battle.h): the party data
// that save files carry. The script port and the reset of the battle data
// come with the battle system; until then the stand-in answers.
#pragma once

#include "contracts/battle.h"

namespace ronsel::battle {

class BattleServices : public contracts::BattleStandIn {
public:
    bool WritePartyData(std::vector<uint8_t>& out) override;
    bool LoadPartyData(const uint8_t** position, const uint8_t* end) override;
};

// The one instance the application installs.
BattleServices& services();

}  // namespace ronsel::battle
