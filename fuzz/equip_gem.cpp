// Fuzz target: the equipment and gem tables (btEquip, btGem) from hostile
// bytes, used as the party uses them. The first two bytes give the length of
// the btEquip bytes that follow; the rest is btGem. Over a fixed party race,
// every item is put into its slot and every gem into every socket, the
// statuses, magics and passives are computed and gem experience gained, then
// everything comes out again. Socket rows keep the size their counts give
// (at most kMaxGemSockets of each kind) and every item count keeps total =
// stock + rental.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/data/party_data.h"
#include "foundation/system/log.h"
#include "fuzz/table_support.h"

namespace {

using namespace ronsel;

bool prepare() {
    set_logging_enabled(0);
    // Held for the whole run and never released: the tables it holds must
    // outlive it, and at exit the tables are gone first. Kept in a variable
    // the compiler may not drop, so the leak check still finds it reachable.
    [[gnu::used]] static const std::shared_ptr<common_info_t>* keep =
        new std::shared_ptr<common_info_t>(acquire_common_info());
    bt_race_t race{};
    race.id = 1, race.flags = 1, race.element = 2, race.base[0] = 100, race.growth[0] = 0.5f;
    fuzztables::Install(bt_table::race, std::vector<bt_race_t>{race});
    fuzztables::Install(bt_table::exp, std::vector<bt_exp_t>{{1, 0, 0}, {2, 10, 0}, {3, 30, 0}});
    fuzztables::Install(bt_table::gem_exp, std::vector<bt_gem_exp_t>{{1, 0}, {2, 10}, {3, 20}, {4, 40}, {5, 80}});
    return true;
}

void check(const user_dat_t& party, unit_dat_t& unit) {
    for (const auto& [id, e] : party.items())
        if (int64_t(e.stock) + e.rental != e.total) __builtin_trap();
    for (int32_t slot = 1; slot <= 3; ++slot) {
        const auto caps = unit.gem_slots(slot);
        if (caps.first < 0 || caps.second < 0 || caps.first > bt_equip_t::kMaxGemSockets ||
            caps.second > bt_equip_t::kMaxGemSockets)
            __builtin_trap();
        if (unit.gem_row(slot).size() != size_t(caps.first) + size_t(caps.second)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    (void)ready;
    if (size < 2) return 0;
    const size_t equip_size = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
    fuzztables::InstallBytes(bt_table::equip, data + 2, equip_size);
    fuzztables::InstallBytes(bt_table::gem, data + 2 + equip_size, size - 2 - equip_size);

    std::shared_ptr<user_dat_t> party = user_dat_t::instance();
    std::shared_ptr<unit_dat_t> unit = party->unit(1);
    if (!unit) __builtin_trap();
    size_t tries = 0;
    for (const bt_equip_t& e : bt_equips()) {
        if (++tries > 64) break;
        party->add_item(e.id, 1, true);
        (void)unit->can_equip(e.id);
        (void)unit->equip(e.id, (tries & 1) != 0);
        check(*party, *unit);
    }
    tries = 0;
    for (const bt_gem_t& g : bt_gems()) {
        if (++tries > 16) break;
        party->add_item(g.id, 2, true);
        for (int32_t row = 0; row <= 4; ++row)
            for (int32_t column = -1; column <= int32_t(unit->gem_row(row).size()); ++column) {
                (void)unit->can_equip_gem(g.id, row, column);
                (void)unit->equip_gem(g.id, row, column, (column & 1) != 0);
            }
        check(*party, *unit);
    }
    (void)unit->statuses();
    (void)unit->elements();
    (void)unit->magics();
    (void)unit->passives();
    (void)unit->gain_gem_exp(1.5);
    (void)party->max_gem_level(0x0B010100);
    for (int32_t row = 1; row <= 3; ++row)
        for (int32_t column = 0; column < int32_t(unit->gem_row(row).size()); ++column) unit->unequip_gem(row, column);
    for (int32_t slot = 0; slot <= 4; ++slot) unit->unequip(slot);
    check(*party, *unit);
    (void)bt_item_list();
    user_dat_t::release_instance();
    unload_bt_table(bt_table::equip);
    unload_bt_table(bt_table::gem);
    return 0;
}
