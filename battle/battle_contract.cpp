#include "battle/battle_contract.h"

#include "battle/party_data.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

bool BattleServices::WritePartyData(std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    if (!user_dat_t::write(bytes)) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool BattleServices::LoadPartyData(const uint8_t** position, const uint8_t* end) {
    if (!position || !*position || !end || *position > end) return false;
    // The party's save form is one value tree: where it ends, the next part
    // of the save file begins.
    const uint8_t* after = *position;
    deserialize_status_t status = deserialize_status_t::ok;
    if (after < end) deserialize(after, end, false, &status);
    bool read_ok = false;
    user_dat_t::load(*position, after, &read_ok);
    if (!read_ok || status != deserialize_status_t::ok) return false;
    *position = after;
    return true;
}

BattleServices& services() {
    static BattleServices s;
    return s;
}

}  // namespace ronsel::battle
