// The battle's answers to its contract (contracts/battle.h): the party data
// that save files carry, and its items, members and names. The script port and the reset of the battle data
// come with the battle system; until then the stand-in answers.
#pragma once

#include "contracts/battle.h"

namespace ronsel::battle {

class BattleServices : public contracts::BattleStandIn {
public:
    bool WritePartyData(std::vector<uint8_t>& out) override;
    bool LoadPartyData(const uint8_t** position, const uint8_t* end) override;
    int32_t PartyAddItem(int32_t item, int32_t count) override;
    int32_t PartyItemCount(int32_t item) override;
    bool PartyItemOverflow(int32_t item, int32_t count) override;
    std::vector<int32_t> PartyMemberIds() override;
    std::string PartyNameOf(int32_t id) override;
    void PartyResetStatus() override;
    double PartyFactor() override;
};

// The one instance the application installs.
BattleServices& services();

}  // namespace ronsel::battle
