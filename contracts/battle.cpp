#include "contracts/battle.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Battle& stand_in() {
    static BattleStandIn s;
    return s;
}
ContractSwitch<Battle, stand_in> g_battle;
}  // namespace

void BattleStandIn::BindScenarioPort(lua_State*) { foundation::seam_called("ronsel::port::bind_to_global"); }
void BattleStandIn::ResetBattleData() { foundation::seam_called("ResetBattleData"); }
bool BattleStandIn::ModeExistsButHidden() {
    foundation::seam_called("ModeExistsButHidden");
    return false;
}

bool BattleStandIn::WritePartyData(std::vector<uint8_t>&) {
    foundation::seam_called("party data (write)");
    return false;
}
bool BattleStandIn::LoadPartyData(const uint8_t**, const uint8_t*) {
    foundation::seam_called("party data (load)");
    return false;
}

Battle& battle() { return g_battle.get(); }
void install_battle(Battle* implementation) { g_battle.set(implementation); }

}  // namespace contracts
