// libFuzzer: a battle group file ("btG00001") from hostile bytes, loaded the
// way a battle starts: a battle core is made over small master tables (party
// races 1 to 3, enemy races 50 and 51, field 5, a btConfig of grids 3 x 3 and
// 5 x 5) on the in-memory file system, which runs the group's commands, draws
// a group by weight, places the enemies and frames the camera. A file the
// loader refuses ends in its error; nothing may crash, hang or run away.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/battle_system.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"
#include "foundation/values/value_tree.h"
#include "fuzz/game_data_support.h"
#include "rlib/pre_shared.h"

namespace {

using namespace ronsel;

void WriteData(const char* name, const std::string& bytes) {
    fuzzgame::WriteDataFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

template <class R>
std::string Table(const std::vector<R>& records) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int k = 0; k < 4; ++k) s.push_back(char(v >> (8 * k)));
    };
    std::string s = "FLD1";
    put32(s, uint32_t(16 + records.size() * sizeof(R)));
    put32(s, uint32_t(sizeof(R)));
    put32(s, uint32_t(records.size()));
    for (const R& r : records) s.append(reinterpret_cast<const char*>(&r), sizeof(R));
    return s;
}

bt_race_t Race(int32_t id, uint32_t flags) {
    bt_race_t r{};
    r.id = id;
    r.element = 2;
    for (int i = 0; i < 9; ++i) {
        r.base[i] = 10.0f * float(9 - i);
        r.growth[i] = 0.25f;
    }
    r.flags = flags;
    return r;
}

bt_unit_t Unit(int32_t race, int16_t column, int16_t row, float size) {
    bt_unit_t u{};
    u.race = race;
    u.size = size;
    u.half_width = 1.0f;
    u.height = 2.0f;
    u.formation_column = column;
    u.formation_row = row;
    return u;
}

// btConfig: 69 values; the camera's first three, then side 1 a 3 x 3 grid
// from x -14 to -6 and side 2 a 5 x 5 grid from x 6 to 14 (z -4 to 4).
std::string ConfigTree() {
    double v[69] = {};
    v[0] = 90;
    const double side1[6] = {3, 3, -14, -4, -6, 4};
    const double side2[6] = {5, 5, 6, -4, 14, 4};
    for (int i = 0; i < 6; ++i) v[7 + i] = side1[i], v[13 + i] = side2[i];
    v[21] = -1;
    packed_writer_t w;
    w.begin_array();
    for (double d : v) w.write_double(d);
    w.end();
    std::vector<uint8_t> out;
    w.finish(out, true);
    return std::string(out.begin(), out.end());
}

std::string EmptyArrayTree() {
    packed_writer_t w;
    w.begin_array();
    w.end();
    std::vector<uint8_t> out;
    w.finish(out, true);
    return std::string(out.begin(), out.end());
}

std::shared_ptr<puppet::puppet_t> NoPuppet(core::core_t&, const char*, bool) { return nullptr; }

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzzgame::SetUpOnce();
    battle::unit::detail::set_unit_puppet_maker(NoPuppet);
    WriteData("btRace", Table<bt_race_t>({Race(1, 1), Race(2, 1), Race(3, 1), Race(50, 0x4), Race(51, 0)}));
    WriteData("btUnit", Table<bt_unit_t>({Unit(1, 0, 0, 1.0f), Unit(2, 1, 1, 1.0f), Unit(3, 2, 2, 1.0f),
                                          Unit(50, 0, 0, 1.0f), Unit(51, 0, 0, 150.0f)}));
    WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, 60, 0}, {5, -1, 0}}));
    bt_field_t forest{};
    forest.id = 5;
    std::snprintf(forest.field_name, sizeof forest.field_name, "forest");
    WriteData("btField", Table<bt_field_t>({forest}));
    WriteData("btConfig", ConfigTree());
    WriteData("btActive", EmptyArrayTree());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    fuzzgame::WriteDataFile("btG00001", data, size);
    user_dat_t::release_instance();
    for (int32_t race = 1; race <= 3; ++race) user_dat_t::instance()->set_exist(race, true);
    try {
        auto record = std::make_unique<battle::battle_initialize_t>();
        record->party = user_dat_t::instance();
        record->base_level = 3;
        record->group = 1;
        std::unique_ptr<core::initialize_t> holder = std::move(record);
        auto battle = pre_shared_make<battle::system_t>(holder);
        (void)battle->units.size();
    } catch (const std::exception&) {
        // A refused file ends the start with its error.
    }
    user_dat_t::release_instance();
    return 0;
}
