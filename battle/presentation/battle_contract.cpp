#include "battle/presentation/battle_contract.h"

#include "battle/presentation/comment_area.h"
#include "battle/presentation/image_cell_source.h"
#include "battle/presentation/mini_indicators.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/data/party_port.h"
#include "battle/system/battle_system.h"
#include "battle/system/port.h"
#include "battle/system/protect_call.h"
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

bool BattleServices::CheckPartyData(const uint8_t** position, const uint8_t* end) {
    if (!position || !*position || !end || *position > end) return false;
    const uint8_t* after = *position;
    deserialize_status_t status = deserialize_status_t::ok;
    packed_value_t root;
    if (after < end) root = deserialize(after, end, false, &status);
    if (status != deserialize_status_t::ok || !user_dat_t::saved_form_reads(root)) return false;
    *position = after;
    return true;
}

// The party's items, members and names are the party services'.
int32_t BattleServices::PartyAddItem(int32_t item, int32_t count) { return port::add_item(item, count); }
int32_t BattleServices::PartyItemCount(int32_t item) { return port::item_stock(item).stock; }
bool BattleServices::PartyItemOverflow(int32_t item, int32_t count) { return port::is_item_overflow(item, count); }
std::vector<int32_t> BattleServices::PartyMemberIds() { return port::party_unit_ids(); }
std::string BattleServices::PartyNameOf(int32_t id) { return port::item_name(id); }
void BattleServices::PartyResetStatus() { port::reset_status(0); }
double BattleServices::PartyFactor() { return port::encounter_power(); }

// A battle or a camp that exists and is not shown yet (it is still being set
// up behind the scene): the scene is busy, so a save waits for it. Each mode
// counts alone; a failing visibility test counts as shown.
bool BattleServices::ModeExistsButHidden() {
    auto hidden = [](const std::shared_ptr<core::core_t>& mode) {
        return mode && !protect_call([&] { return mode->is_visible(); }, true);
    };
    return hidden(port::current_battle()) || hidden(port::current_camp());
}
std::shared_ptr<ronsel::mini_indicators_t> BattleServices::MakeMiniIndicators(int32_t x, int32_t y) {
    return make_mini_indicators(double(x), double(y));
}

const ronsel::shape::image_record_t* BattleServices::FindImageCell(int32_t id) { return find_bt_image_cell(id); }
uint32_t BattleServices::ImageCellGeneration() { return bt_table_generation(bt_table::image); }

std::shared_ptr<void> BattleServices::ShowMessageLine(core::core_t* mode, const basic_string_t<char>& line,
                                                      int32_t kind) {
    if (!mode) return nullptr;
    return get_sized_cache_entry(*mode, line, kind);
}

BattleServices& services() {
    static BattleServices s;
    return s;
}

}  // namespace ronsel::battle
