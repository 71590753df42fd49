// Fuzz target: the party's save form. The bytes are read as a saved party
// (value tree, members with equipment and sockets, items, drop deck, energy
// points) over a small fixed set of master tables; the party read back is
// written again and read once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/data/party_data.h"
#include "foundation/system/log.h"

namespace {

using namespace ronsel;

template <class R>
void install(bt_table t, const std::vector<R>& records) {
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
    };
    size_t size = 16 + records.size() * sizeof(R);
    auto* buffer = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(buffer, "FLD1", 4);
    put32(buffer + 4, uint32_t(size));
    put32(buffer + 8, uint32_t(sizeof(R)));
    put32(buffer + 12, uint32_t(records.size()));
    if (!records.empty()) std::memcpy(buffer + 16, records.data(), records.size() * sizeof(R));
    install_bt_table_bytes(t, buffer, size, std::free);
}

// Races 1 and 2 are party races; item 0x0B000001 is race 1's weapon with two
// big and one little socket, 0x0B000002 its armour with one; gems 0x0B010100
// and 0x0B020100.
void install_tables() {
    bt_race_t r1{}, r2{};
    r1.id = 1, r1.flags = 1, r1.base[0] = 100, r1.growth[0] = 0.5f;
    r2.id = 2, r2.flags = 1, r2.base[1] = 30;
    install(bt_table::race, std::vector<bt_race_t>{r1, r2});
    install(bt_table::exp, std::vector<bt_exp_t>{{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, -1, 0}, {5, 100, 0}});
    install(bt_table::gem_exp, std::vector<bt_gem_exp_t>{{1, 0}, {2, 10}, {3, 20}, {4, 40}, {5, 80}});
    bt_equip_t weapon{}, armour{};
    weapon.id = 0x0B000001, weapon.kind = 1, weapon.race = 1, weapon.big_sockets = 2, weapon.little_sockets = 1;
    armour.id = 0x0B000002, armour.kind = 2, armour.race = 1, armour.big_sockets = -3, armour.little_sockets = 1;
    install(bt_table::equip, std::vector<bt_equip_t>{weapon, armour});
    bt_gem_t g1{}, g2{};
    g1.id = 0x0B010100, g1.growth[0] = 2.5f;
    g2.id = 0x0B020100, g2.growth[1] = 1e30f;
    install(bt_table::gem, std::vector<bt_gem_t>{g1, g2});
}

void check(const std::shared_ptr<user_dat_t>& party) {
    for (const auto& [id, e] : party->items())
        if (int64_t(e.stock) + e.rental != e.total) __builtin_trap();
    for (const auto& [id, unit] : party->units()) {
        if (!unit) __builtin_trap();
        for (int32_t slot = 1; slot <= 3; ++slot) {
            auto caps = unit->gem_slots(slot);
            if (unit->gem_row(slot).size() != size_t(caps.first) + size_t(caps.second)) __builtin_trap();
        }
        (void)unit->statuses();
        (void)unit->magics();
        (void)unit->passives();
    }
}

// Once per run (the seed replay has no initialisation call).
bool prepare() {
    set_logging_enabled(0);
    // Held for the whole run, so the installed tables stay loaded between parties.
    static std::shared_ptr<common_info_t> keep = acquire_common_info();
    install_tables();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    (void)ready;
    std::shared_ptr<user_dat_t> party = user_dat_t::load(data, data + size);
    if (!party) __builtin_trap();
    check(party);
    std::vector<uint8_t> saved;
    user_dat_t::write(saved);
    bool ok = false;
    party = user_dat_t::load(saved.data(), saved.data() + saved.size(), &ok);
    if (!ok) __builtin_trap();
    check(party);
    user_dat_t::release_instance();
    return 0;
}
