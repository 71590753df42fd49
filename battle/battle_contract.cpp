/*
 * Answers the battle contract mostly out of the one party object, with names taken from the battle
 * text table. Saving appends the party's bytes to a larger save buffer, and loading reads them
 * back from a cursor into such a buffer. On failure both leave the caller's buffer or cursor where
 * it was.
 */
#include "battle/battle_contract.h"

#include "battle/bt_text.h"
#include "battle/party_data.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

bool BattleServices::WritePartyData(std::vector<uint8_t>& out) {
    // Written to a local buffer first, so a failed write adds nothing to out.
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
    // This pass moves after to the end of the tree, so load sees none of the next part's bytes. At
    // the end of the data it is skipped, status stays ok and load alone decides about the empty
    // range.
    deserialize_status_t status = deserialize_status_t::ok;
    if (after < end) deserialize(after, end, false, &status);
    bool read_ok = false;
    user_dat_t::load(*position, after, &read_ok);
    if (!read_ok || status != deserialize_status_t::ok) return false;
    *position = after;
    return true;
}

int32_t BattleServices::PartyAddItem(int32_t item, int32_t count) {
    if (item == 0) return 0;
    return user_dat_t::instance()->add_item(item, count, false);
}

int32_t BattleServices::PartyItemCount(int32_t item) { return user_dat_t::instance()->find_item(item).stock; }

// Sums in 64 bits, so a large count cannot wrap. Reaching the maximum is no overflow: with a
// maximum of 99 and a total of 97, adding 2 fits and adding 3 does not.
bool BattleServices::PartyItemOverflow(int32_t item, int32_t count) {
    // The maximum bounds the total that adding clamps.
    return int64_t(user_dat_t::instance()->find_item(item).total) + count > user_dat_t::max_item(item);
}

std::vector<int32_t> BattleServices::PartyMemberIds() {
    std::vector<int32_t> ids;
    for (const auto& [id, unit] : user_dat_t::instance()->units())
        if (unit && unit->exist()) ids.push_back(id);
    return ids;  // the member map is ordered by id
}

std::string BattleServices::PartyNameOf(int32_t id) { return find_bt_text(1, id).c_str(); }

void BattleServices::PartyResetStatus() { user_dat_t::instance()->repair(0); }

double BattleServices::PartyFactor() { return user_dat_t::instance()->encounter_power(); }

BattleServices& services() {
    static BattleServices s;
    return s;
}

}  // namespace ronsel::battle
