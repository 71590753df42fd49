// Fuzz target: the files the camp reads from the data folder, from hostile
// bytes. The first byte picks the one file the input is (0 the text tree
// "btText", 1 btField, 2 btEquip, 3 btGem, 4 btSkill); the others keep a
// small fixed content. The camp then builds what it shows from them: the
// field's camp picture name, the item, gem and socket panels of every item
// and gem, the preview of each item and gem in each slot, and the skills of a
// party unit with their magic concerns. Names stay within their fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/data/bt_text.h"
#include "battle/data/party_data.h"
#include "camp/camp_equip_lists.h"
#include "camp/camp_equip_viewers.h"
#include "camp/camp_skill_phase.h"
#include "camp/camp_system.h"
#include "fuzz/game_data_support.h"
#include "fuzz/table_support.h"

namespace {

using namespace ronsel;

// The fixed tables: party race 1, its weapon (two big sockets and a little
// one) and two gems, a field with its camp picture; no texts, no skills.
void install_fixed(int hostile) {
    if (hostile != 1) {
        bt_field_t f{};
        f.id = 1;
        std::strcpy(f.field_name, "Cellar");
        std::strcpy(f.camp_picture, "camp_cellar");
        fuzztables::Install(bt_table::field, std::vector<bt_field_t>{f});
    }
    if (hostile != 2) {
        bt_equip_t weapon{};
        weapon.id = 0x0B000001, weapon.kind = 1, weapon.race = 1, weapon.attack_element = 3;
        weapon.big_sockets = 2, weapon.little_sockets = 1, weapon.status[2] = 12, weapon.offensive[1] = 25;
        fuzztables::Install(bt_table::equip, std::vector<bt_equip_t>{weapon});
    }
    if (hostile != 3) {
        bt_gem_t g1{}, g2{};
        g1.id = 0x0B010100, g1.kind = 5, g1.growth[0] = 2.5f;
        g2.id = 0x0B020100, g2.kind = 4, g2.growth[1] = 1.5f;
        fuzztables::Install(bt_table::gem, std::vector<bt_gem_t>{g1, g2});
    }
    if (hostile != 4) fuzztables::Install(bt_table::skill, std::vector<bt_skill_t>{});
}

bool prepare() {
    fuzzgame::SetUpOnce();
    // Held for the whole run and never released: the tables it holds must
    // outlive it, and at exit the tables are gone first. Kept in a variable
    // the compiler may not drop, so the leak check still finds it reachable.
    [[gnu::used]] static const std::shared_ptr<common_info_t>* keep =
        new std::shared_ptr<common_info_t>(acquire_common_info());
    bt_race_t race{};
    race.id = 1, race.flags = 1, race.element = 2, race.base[0] = 100, race.base[1] = 40;
    fuzztables::Install(bt_table::race, std::vector<bt_race_t>{race});
    fuzztables::Install(bt_table::exp, std::vector<bt_exp_t>{{1, 0, 0}, {2, 10, 0}, {3, 30, 0}});
    fuzztables::Install(bt_table::gem_exp, std::vector<bt_gem_exp_t>{{1, 0}, {2, 10}, {3, 20}, {4, 40}, {5, 80}});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = prepare();
    (void)ready;
    if (size < 1) return 0;
    const int hostile = data[0] % 5;
    install_fixed(hostile);
    static const bt_table kTables[] = {bt_table::count, bt_table::field, bt_table::equip, bt_table::gem,
                                       bt_table::skill};
    if (hostile == 0) fuzzgame::WriteDataFile("btText", data + 1, size - 1);
    else {
        static const uint8_t kNone = 0;
        fuzzgame::WriteDataFile("btText", &kNone, 0);
        fuzztables::InstallBytes(kTables[hostile], data + 1, size - 1);
    }
    unload_bt_text();

    for (const bt_field_t& f : bt_fields())
        if (camp::field_picture_name(f.id).size() > sizeof f.camp_picture) __builtin_trap();

    std::vector<int32_t> ids;
    for (const bt_equip_t& e : bt_equips()) ids.push_back(e.id);
    for (const bt_gem_t& g : bt_gems()) ids.push_back(g.id);
    if (ids.size() > 32) ids.resize(32);
    std::shared_ptr<user_dat_t> party = user_dat_t::instance();
    std::shared_ptr<unit_dat_t> unit = party->unit(1);
    if (!unit) __builtin_trap();
    for (int32_t id : ids) {
        party->add_item(id, 2, true);
        comment_item_t item, gem;
        (void)camp::item_detail_rows(id, item);
        for (int32_t level = 1; level <= 5; level += 2)
            (void)camp::gem_detail_rows(id, level, 5, level == 3, level % 3 + 1, gem);
        for (int32_t slot = 1; slot <= 3; ++slot) {
            (void)camp::element_values(camp::preview_item(*unit, slot, id));
            (void)camp::preview_gem(*unit, slot, 0, id);
        }
    }
    for (int32_t kind = 0; kind <= 3; ++kind) {
        comment_item_t socket;
        (void)camp::socket_detail_rows(kind, socket);
    }
    size_t skills = 0;
    for (const bt_skill_t& s : bt_skills()) {
        if (++skills > 32) break;
        (void)camp::magic_concerns(camp::camp_skill_info(*unit, s.id));
    }
    camp::remove_all_gems(*unit);
    user_dat_t::release_instance();
    return 0;
}
