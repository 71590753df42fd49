#include "contracts/battle.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Battle& battle_stand_in() {
    static BattleStandIn s;
    return s;
}
ContractSwitch<Battle, battle_stand_in> g_battle;
}  // namespace

void BattleStandIn::BindScenarioPort(lua_State*) { foundation::seam_called("ronsel::port::bind_to_global"); }
void BattleStandIn::ResetBattleData() { foundation::seam_called("ResetBattleData"); }
bool BattleStandIn::ModeExistsButHidden() {
    foundation::seam_called("ModeExistsButHidden");
    return false;
}

// Nothing is appended to the buffer, and false tells the caller that no party block was written.
bool BattleStandIn::WritePartyData(std::vector<uint8_t>&) {
    foundation::seam_called("party data (write)");
    return false;
}
// The position is not moved, so after false the caller still stands at the start of the block.
bool BattleStandIn::LoadPartyData(const uint8_t**, const uint8_t*) {
    foundation::seam_called("party data (load)");
    return false;
}
bool BattleStandIn::CheckPartyData(const uint8_t**, const uint8_t*) {
    foundation::seam_called("party data (check)");
    return false;
}

// Without the party data there is nothing to hold, name or restore.
int32_t BattleStandIn::PartyAddItem(int32_t item, int32_t) {
    // Item 0 changes nothing by contract, so it is answered without a log entry.
    if (item != 0) foundation::seam_called("party_add_item");
    return 0;
}
int32_t BattleStandIn::PartyItemCount(int32_t) {
    foundation::seam_called("party_item_count");
    return 0;
}
bool BattleStandIn::PartyItemOverflow(int32_t, int32_t) {
    foundation::seam_called("party_item_overflow");
    return false;
}
std::vector<int32_t> BattleStandIn::PartyMemberIds() {
    foundation::seam_called("party_member_ids");
    return {};
}
std::string BattleStandIn::PartyNameOf(int32_t) {
    foundation::seam_called("party_name_of");
    return {};
}
void BattleStandIn::PartyResetStatus() { foundation::seam_called("party_reset_status"); }
// 1.0 is the neutral factor: 40 * 1.0 stays 40, where 0 would wipe the product out.
double BattleStandIn::PartyFactor() {
    foundation::seam_called("party_factor");
    return 1.0;
}

std::shared_ptr<ronsel::mini_indicators_t> BattleStandIn::MakeMiniIndicators(int32_t, int32_t) {
    foundation::seam_called("mini indicators");
    return nullptr;
}

// The battle answers with its btImage records; until it is installed there
// are no cells, and the table never changes.
const ronsel::shape::image_record_t* BattleStandIn::FindImageCell(int32_t) { return nullptr; }
// A constant is enough because FindImageCell returns only null, so no record pointer from here can
// go stale.
uint32_t BattleStandIn::ImageCellGeneration() { return 0; }

std::shared_ptr<void> BattleStandIn::ShowMessageLine(ronsel::core::core_t*, const ronsel::basic_string_t<char>&,
                                                     int32_t) {
    foundation::seam_called("battle message line");
    return {};
}

Battle& battle() { return g_battle.get(); }
void install_battle(Battle* implementation) { g_battle.set(implementation); }

}  // namespace contracts
