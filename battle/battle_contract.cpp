#include "battle/battle_contract.h"

#include "battle/party_data.h"
#include "battle/party_port.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

void BattleServices::BindScenarioPort(lua_State* L) { port::bind_to_global(L); }

void BattleServices::ResetBattleData() { port::reset_battle_state(); }

bool BattleServices::WritePartyData(std::vector<uint8_t>& out) { return port::save_party_data(out); }

bool BattleServices::LoadPartyData(const uint8_t** position, const uint8_t* end) {
    if (!position || !*position || !end || *position > end) return false;
    // The party's save form is one value tree: where it ends, the next part
    // of the save file begins.
    const uint8_t* after = *position;
    deserialize_status_t status = deserialize_status_t::ok;
    if (after < end) deserialize(after, end, false, &status);
    bool read_ok = port::load_party_data(*position, size_t(after - *position));
    if (!read_ok || status != deserialize_status_t::ok) return false;
    *position = after;
    return true;
}

BattleServices& services() {
    static BattleServices s;
    return s;
}

}  // namespace ronsel::battle
