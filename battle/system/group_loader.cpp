/*
 * Turns a battle group file into a populated encounter. load_group walks the lines once: those
 * before the first group header go straight to dispatch_group_command, while later ones are kept
 * as pointers until a weighted draw picks their group. Enemies from a line pass through
 * install_unit, which settles level and flags, and then through make_battle_unit, which party
 * members reach directly. The handlers share state through the battle, chiefly its unit list,
 * encounter record and the two area rectangles, so counting, bond linking and camera framing have
 * to wait until the units are in place.
 */
#include "battle/system/group_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "battle/system/battle_system.h"
#include "battle/data/bt_config.h"
#include "battle/data/bt_text.h"
#include "battle/system/camera_framing.h"
#include "battle/system/command_line.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/placement.h"
#include "battle/system/reinforcements.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "contracts/contract.h"
#include "foundation/system/lottery.h"
#include "foundation/system/seam_log.h"
#include "foundation/values/data_file.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle {

namespace {

constexpr const char* kLoadGroup = "battle\\btLoadGroup";
// Line numbers of the loader's log lines.
constexpr int kUnknownCommandLine = 121;
constexpr int kFieldLine = 167;
constexpr int kPlayerLine = 221;
constexpr int kEnemyLine = 281;

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// A function-local static is built on first use, so the default port exists even when another
// static initializer asks for it early.
group_rules_port& group_rules_default() {
    static group_rules_port s;
    return s;
}
contracts::ContractSwitch<group_rules_port, group_rules_default> g_group_rules;

using command_line::bool_at;
using command_line::int_at;
using command_line::real_at;
using command_line::u16_at;
using command_line::uint_at;

// Level sums are formed in 64 bits and clamped here, so a huge relative level ends at the int32
// limit instead of overflowing.
int32_t saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The area holds the least column, least row, greatest column and greatest row, in that order. It
// only grows: adding cell (4, 1) to {1, 2, 3, 3} gives {1, 1, 4, 3}.
void widen_area(int32_t (&area)[4], int32_t x, int32_t y) {
    area[0] = std::min(area[0], x);
    area[1] = std::min(area[1], y);
    area[2] = std::max(area[2], x);
    area[3] = std::max(area[3], y);
}

std::string race_name(int32_t race) { return printable_log_text(find_bt_text(1, race).c_str()); }

// A configuration real replaces a camera value only when it is a finite
// value other than zero (an absent entry reads as NaN and changes nothing).
bool replaces(double v) { return std::isfinite(v) && v != 0.0; }

// ---- commands

void field_and_party(system_t& battle, const packed_value_t& line) {
    // The field number is at position 1 and the option bits are at position 2; both read as 0 when
    // absent.
    const int32_t number = int_at(line, 1, 0);
    const uint32_t flags = uint_at(line, 2, 0);

    const bt_field_t* record = find_bt_field(number);
    const std::string name = record ? field_name(*record) : std::string();
    // Handed to the field load to adjust the camera. It starts from the field's own view, so a
    // value without a usable configuration entry stays as the field set it. The two angles are
    // configured in degrees and stored in radians; the distance is taken unchanged.
    const auto hook = [](field::settings_t& settings) {
        field::view_t v = settings.view();
        const double first = bt_config_real(0, std::numeric_limits<double>::quiet_NaN());
        const double second = bt_config_real(1, std::numeric_limits<double>::quiet_NaN());
        const double third = bt_config_real(2, std::numeric_limits<double>::quiet_NaN());
        if (replaces(first)) v.camera[field::kYaw] = float(first * kDegreesToRadians);
        if (replaces(second)) v.camera[field::kPitch] = float(second * kDegreesToRadians);
        if (replaces(third)) v.camera[field::kDistance] = float(third);
        settings.set_view(v);
    };
    // A missing record passes a null name to the load. A failed load is only logged: the options
    // and the party below are still set up.
    if (!battle.field.load(record ? name.c_str() : nullptr, hook))
        log_warning_line(kLoadGroup, kFieldLine,
                         "Can't load Field. #" + std::to_string(number) + " : \"" +
                             (record ? printable_log_text(name) : std::string("(NULL)")) + "\"");

    encounter_t& e = battle.encounter;
    // Each bit only moves an option to one fixed value, and a clear bit leaves the encounter as it
    // was. Flags 0x05, for example, forbid escape and turn the choice point option on, touching
    // nothing else.
    if (flags & 0x01u) e.escape_allowed = false;
    if (flags & 0x02u) e.drops_enabled = false;
    if (flags & 0x04u) e.choice_point_option = true;
    if (flags & 0x08u) e.phase_option = false;
    if (flags & 0x10u) e.experience_enabled = false;
    e.field_number = number;

    // The party's present members that have a unit record, in member order.
    struct member_t {
        std::shared_ptr<unit_dat_t> data;
        const bt_unit_t* record;
    };
    // Members are gathered before any is installed, because the row shift below needs the party's
    // size and its least and greatest formation rows.
    std::vector<member_t> members;
    int32_t least_row = std::numeric_limits<int32_t>::max(), greatest_row = std::numeric_limits<int32_t>::min();
    if (battle.party)
        for (const auto& [race, data] : battle.party->units()) {
            if (!data || !data->exist()) continue;
            const bt_unit_t* r = find_first_bt_unit(data->race_id());
            if (!r) continue;
            members.push_back({data, r});
            least_row = std::min<int32_t>(least_row, r->formation_row);
            greatest_row = std::max<int32_t>(greatest_row, r->formation_row);
        }
    const int32_t size = int32_t(members.size());
    // The base row shift comes from configuration entries 19 to 24 for parties of one to six;
    // other sizes use 0.
    const int32_t base = size >= 1 && size <= 6 ? bt_config_int(size + 18, 0) : 0;
    // One shift serves the whole party, so relative rows are kept. With base -1 and formation rows
    // 1 to 3 it is -1 - 1 - 1 + 3 = 0, leaving rows 1 to 3; with base 0 it is 1, giving rows 2 to
    // 4. The 64-bit sum keeps extreme table values from overflowing.
    const int64_t offset =
        members.empty() ? 0 : int64_t(base) - (int64_t(greatest_row) - least_row) / 2 - least_row + 3;

    int32_t installed = 0;
    for (const member_t& m : members) {
        // The clamp keeps the row on the five rows 0 to 4, so members of a widely spread formation
        // can end up on the same row.
        const int32_t row = int32_t(std::clamp<int64_t>(offset + m.record->formation_row, 0, 4));
        const int32_t column = m.record->formation_column;
        // The race flags fill the upper 16 bits; the lower half, which carries the option bits for
        // enemies, stays 0 for party members.
        const uint32_t appearance = (m.data->race().flags & 0xFFFFu) << 16;
        if (make_battle_unit(battle, m.data, m.record, {column, row, 1}, appearance, 1.0f)) {
            ++installed;
            widen_area(battle.player_area, column, row);
        } else {
            const int32_t race = m.data->race_id();
            log_error_line(kLoadGroup, kPlayerLine,
                           "Can't install unit. #" + std::to_string(race) + ":" + race_name(race) + " player");
        }
    }
    // Counts units really made, not members found: three members with one failed install pass
    // false.
    e.continue_allowed = battle.party ? battle.party->continue_flag(installed >= 3) : false;
}

// Reads a command 3 line by position and always puts the cell on side 2. Positions 2 and 3 are not
// read here.
unit_install_t enemy_on_cell(const packed_value_t& line, grid_position_t& cell) {
    unit_install_t r;
    r.race = int_at(line, 1, 0);
    cell = {int_at(line, 4, 0), int_at(line, 5, 0), 2};
    r.option = u16_at(line, 6, 0);
    r.level = int_at(line, 7, 0);
    r.scale = real_at(line, 8, 1.0f);
    r.variant = int_at(line, 9, 0);
    return r;
}

// Columns have a lower limit of 1 only, while rows are held to 1 to 5; both default to 5.
void enemy_grid(system_t& battle, const packed_value_t& line) {
    const int32_t columns = std::max(int_at(line, 1, 5), 1);
    const int32_t rows = std::clamp(int_at(line, 2, 5), 1, 5);
    battle.encounter.enemy_columns = columns;
    battle.encounter.enemy_rows = rows;
    // With the flag set, the enemy area reaches the grid's last cell even if no enemy stands
    // there. Cells count from 0, so a 5 by 4 grid extends it to column 4 and row 3. The area's
    // least column and row are left alone.
    if (bool_at(line, 3, false)) {
        battle.enemy_area[2] = std::max(battle.enemy_area[2], columns - 1);
        battle.enemy_area[3] = std::max(battle.enemy_area[3], rows - 1);
    }
}

}  // namespace

// ---- the rules kept elsewhere (the defaults hand each on to its own code)

void group_rules_port::reset_reinforcement_rule(system_t&) { battle::reset_reinforcement_rule(); }
void group_rules_port::place_automatically(system_t& battle, const std::vector<packed_value_t>& lines) {
    place_enemies(battle, lines);
}
void group_rules_port::add_reinforcement(system_t& battle, const packed_value_t& line) {
    add_reinforcement_entry(battle, line);
}
void group_rules_port::set_reinforcement_rule(system_t&, const packed_value_t& line) {
    apply_reinforcement_rule(reinforcement_rule(), line);
}
void group_rules_port::add_hit_point_event(system_t& battle, const packed_value_t& line) {
    ronsel::battle::add_hit_point_event(battle.event_rules, line);
}
void group_rules_port::add_protected_race(system_t& battle, const packed_value_t& line) {
    ronsel::battle::add_protected_race(battle.event_rules, line);
}
void group_rules_port::set_bond_events(system_t& battle, const packed_value_t& line) {
    ronsel::battle::set_bond_events(battle.event_rules, line);
}
bool group_rules_port::has_bond_events(system_t& battle) { return battle.event_rules.bond != nullptr; }
void group_rules_port::link_bond_unit(system_t& battle) {
    for (const auto& u : battle.units) ronsel::battle::link_bond_unit(battle.event_rules, u);
}
// No battle is passed in, so the one in play is looked up. Without one the answer is infinity, the
// same as for an unprotected target.
float group_rules_port::protection_value(int32_t acting_race, int32_t target_race) {
    std::shared_ptr<system_t> battle = battle_in_play();
    if (!battle) return std::numeric_limits<float>::infinity();
    return ronsel::battle::protection_value(battle->event_rules, acting_race, target_race);
}

group_rules_port& group_rules() { return g_group_rules.get(); }
void install_group_rules(group_rules_port* port) { g_group_rules.set(port); }

// ---- loading

std::string group_file_name(int32_t group) {
    // Group 42 gives btG00042. The longest int32 text has 11 characters, so the name always fits
    // the buffer.
    char name[24];
    std::snprintf(name, sizeof name, "btG%05d", group);
    return name;
}

// The generator is taken by value, so a draw does not advance the caller's copy. Each entry keeps
// its original index, so skipped groups do not shift the result: weights {0, 30, 70} enter indices
// 1 and 2 with a total of 100.
std::optional<size_t> draw_group(const std::vector<int32_t>& weights, xorshift128_t rng) {
    lottery_t<size_t> lottery;
    lottery.rng = rng;
    for (size_t i = 0; i < weights.size(); ++i)
        if (weights[i] > 0) {
            lottery.entries.push_back({i, uint32_t(weights[i])});
            lottery.total_weight += uint32_t(weights[i]);
        }
    if (lottery.entries.empty()) return std::nullopt;
    return lottery.draw();
}

void load_group(system_t& battle, const battle_initialize_t& start) {
    // Must come before any line runs, since commands 9 and 10 build on the reinforcement rule,
    // which is not kept in the battle and could otherwise carry over from an earlier load.
    group_rules().reset_reinforcement_rule(battle);

    const std::string name = group_file_name(start.group);
    loaded_tree_t tree = load_value_tree({name.c_str(), false, true});
    const packed_value_t::array_t* root = tree.root.elements();
    if (!root) throw std::runtime_error("Can't load group. " + std::to_string(start.group));

    group_context_t context{battle, {}};
    struct group_t {
        int32_t weight;
        // These point into the loaded tree, so the tree has to outlive the dispatch of the drawn
        // group.
        std::vector<const packed_value_t*> lines;
    };
    std::vector<group_t> groups;
    for (const packed_value_t& line : *root) {
        if (!line.is_array() || line.size() == 0) continue;
        // A header is recognised only by a readable number 0, and its weight defaults to 100.
        // Every later line belongs to the latest header, so common lines cannot follow a group.
        auto [number, ok] = line.at(0).as_int32();
        if (ok && number == 0)
            groups.push_back({int_at(line, 1, 100), {}});
        else if (groups.empty())
            dispatch_group_command(context, line);
        else
            groups.back().lines.push_back(&line);
    }
    if (!groups.empty()) {
        std::vector<int32_t> weights;
        for (const group_t& g : groups) weights.push_back(g.weight);
        // When no group has a positive weight nothing is drawn, and the encounter consists of the
        // common lines alone.
        if (std::optional<size_t> drawn = draw_group(weights, xorshift128_t()))
            for (const packed_value_t* line : groups[*drawn].lines) dispatch_group_command(context, *line);
    }
    // Waits until both the common and the drawn lines have run, so enemies with fixed cells and
    // the grid size are already set, whichever order the file lists them in.
    if (!context.deferred.empty()) group_rules().place_automatically(battle, context.deferred);

    store_battle_area_bounds(battle);

    // Recounted from the unit list, so failed installs do not count; units on sides other than 1
    // and 2 are left out.
    battle.encounter.unit_count[0] = battle.encounter.unit_count[1] = 0;
    for (const auto& u : battle.units)
        if (u && (u->side == 1 || u->side == 2)) ++battle.encounter.unit_count[u->side - 1];

    // Linking walks the battle's units, so it has to follow both the fixed and the automatic
    // placement.
    if (group_rules().has_bond_events(battle)) group_rules().link_bond_unit(battle);

    set_camera_goal(battle, frame_sides(battle, 1, 3, false));
    set_camera_times(battle, {0, 0, 0, 0, 0, 0});

    phase::start_opening(battle);
}

void dispatch_group_command(group_context_t& context, const packed_value_t& line) {
    system_t& battle = context.battle;
    const int32_t number = int_at(line, 0, -1);
    switch (number) {
    case 1:
    case 6:
    case 7:
        break;
    case 2:
        field_and_party(battle, line);
        break;
    case 3: {
        grid_position_t cell;
        const unit_install_t record = enemy_on_cell(line, cell);
        install_unit(battle, record, cell, false);
        break;
    }
    case 4:
        enemy_grid(battle, line);
        break;
    case 5:
        // The line is copied into the queue, so it does not depend on the loaded tree.
        context.deferred.push_back(line);
        break;
    case 8:
        group_rules().add_hit_point_event(battle, line);
        break;
    case 9:
        group_rules().add_reinforcement(battle, line);
        break;
    case 10:
        group_rules().set_reinforcement_rule(battle, line);
        break;
    case 11:
        group_rules().add_protected_race(battle, line);
        break;
    case 12:
        group_rules().set_bond_events(battle, line);
        break;
    case 13:
        auto_command_factor() = real_at(line, 1, 1.0f);
        break;
    default:
        log_warning_line(kLoadGroup, kUnknownCommandLine, "Unknown command. #" + std::to_string(number));
        break;
    }
}

// ---- units

std::shared_ptr<unit::unit_t> make_battle_unit(system_t& battle, const std::shared_ptr<unit_dat_t>& data,
                                               const bt_unit_t* record, const grid_position_t& cell,
                                               uint32_t appearance, float scale) {
    if (!data || !record || !battle.unit_set) return nullptr;
    // The new unit receives shared ownership of the battle, so the battle must already be held by
    // a shared_ptr when this is called.
    std::shared_ptr<core::core_t> core = battle.shared_from_this();
    if (!core) return nullptr;
    std::shared_ptr<unit::unit_t> u = unit::unit_t::make(*battle.unit_set, core, data, record, scale, cell, appearance);
    if (u) battle.add_unit(u);
    return u;
}

std::shared_ptr<unit::unit_t> install_unit(system_t& battle, const unit_install_t& r, const grid_position_t& cell,
                                           bool summoned) {
    // Option bit 0x2 makes the level absolute. Otherwise it is added to the base level and kept at
    // 1 or more: base 40 with 5 gives 45, and with -50 gives 1. It is worked out before the
    // lookups so that the error line can show it.
    const int32_t level = (r.option & 2u) ? r.level : std::max(saturate(int64_t(battle.base_level) + r.level), 1);
    std::shared_ptr<unit::unit_t> made;
    // The unit data comes from the party object, so without a party no enemy can be made and the
    // error below is logged.
    if (const bt_unit_t* record = find_bt_unit(r.race, r.variant))
        if (std::shared_ptr<unit_dat_t> data = battle.party ? battle.party->unit_en(r.race, r.variant) : nullptr) {
            data->set_level(level);
            // The race's own bit 15 is dropped and replaced by the summoned mark. After the shift
            // that mark is bit 31 of the appearance, with the option bits in the lower 16.
            const uint32_t flags = (data->race().flags & 0x7FFFu) | (summoned ? 0x8000u : 0u);
            made = make_battle_unit(battle, data, record, cell, uint32_t(r.option) | (flags << 16), r.scale);
            if (made) {
                widen_area(battle.enemy_area, cell.x, cell.y);
                // Either the record's flag or a size above 100 counts as large. The maximum means
                // one such enemy is enough, and a greater margin already set is kept.
                if ((record->flag_byte() & 0x80u) || record->size > 100.0f)
                    battle.encounter.large_enemy_margin = std::max(battle.encounter.large_enemy_margin, 1);
            }
        }
    if (!made) {
        std::ostringstream option;
        option << std::hex << r.option;
        log_error_line(kLoadGroup, kEnemyLine,
                       "Can't install unit.  race:" + std::to_string(r.race) + ":" + std::to_string(r.variant) + ":" +
                           race_name(r.race) + " lv:" + std::to_string(level) + " grid:" + grid_position_text(cell) +
                           " option:" + option.str());
    }
    return made;
}

bool side_has_live_unit(const system_t& battle, int32_t side) {
    for (const auto& u : battle.units)
        if (u && u->side == side && u->is_alive()) return true;
    return false;
}

// Counts everything not on side 1, including the numbered groups from side 3 up, so it can exceed
// the live units of side 2.
int32_t count_live_foes(const system_t& battle) {
    int32_t n = 0;
    for (const auto& u : battle.units)
        if (u && u->side != 1 && u->is_alive()) ++n;
    return n;
}

}  // namespace ronsel::battle
