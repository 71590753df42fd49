#include "battle/battle_contract.h"

#include "battle/party_data.h"

namespace ronsel::battle {

bool BattleServices::WritePartyData(std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    if (!user_dat_t::write(bytes)) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool BattleServices::LoadPartyData(const uint8_t** position, const uint8_t* end) {
    if (!position || !*position || !end || *position > end) return false;
    bool read_ok = false;
    user_dat_t::load(*position, end, &read_ok);
    if (read_ok) *position = end;
    return read_ok;
}

BattleServices& services() {
    static BattleServices s;
    return s;
}

}  // namespace ronsel::battle
