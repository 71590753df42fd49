/*
 * Runs the camp's skill screen as a stack of menu phases: a command menu pushes a list of skills,
 * magics or castable magics, and choosing a castable magic pushes a target menu that applies it.
 * The phases share system->unit_memory, which keeps remembered rows, a scroll offset and a signed
 * unit_shift. On a page key a list writes unit_shift and ends itself; the command menu reads it on
 * its next activation, moves the unit selector and opens the same list again. Targets travel the
 * other way, as the data_t returned by one phase's deactivate and received by the next one's
 * activate.
 */
#include "camp/camp_skill_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "battle/data/bt_text.h"
#include "battle/data/party_data.h"
#include "battle/data/passive.h"
#include "battle/data/unit_data.h"
#include "battle/presentation/comment_area.h"
#include "battle/presentation/text_format.h"
#include "battle/system/calc/active_table.h"
#include "battle/system/calc/procedures.h"
#include "foundation/values/numeric.h"
#include "camp/camp_equip_phase.h"
#include "camp/camp_selectors.h"
#include "camp/camp_viewers.h"
#include "shell/cursor.h"

namespace ronsel::camp {

namespace {

// Our own fixed row formats; data texts only ever go in as arguments.
std::string skill_row_format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf returns the length the whole text would need, so a result of 600 must be cut to
    // the 511 characters that were really written.
    return std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

std::string bt_label(int32_t group, int32_t number) { return text_value_to_string(find_bt_text(group, number)); }

// The vital truncated to an integer and clamped to 0..max (0 below 1).
int32_t skill_target_vital(float value, float maximum) {
    // The negated comparison also sends NaN to 0, which a plain value < 1.0f would let through to
    // the integer conversion.
    if (!(value >= 1.0f)) return 0;
    return int32_t(std::min(value, maximum));
}

// Drops the fraction, so 12.9 gives 12. Infinity and NaN become 0 because converting them to an
// integer is undefined; a finite value must still fit in int32_t.
int32_t skill_trunc(float v) { return std::isfinite(v) ? int32_t(v) : 0; }

// Each viewer may be absent. The name viewer is left out on purpose of this set: skill_phase_t
// dims and restores it itself, and these four belong to the lists above it.
void set_viewer_brightness(system_t& camp, double value) {
    if (camp.status_viewer) camp.status_viewer->attributes.brightness = value;
    if (camp.elements_viewer) camp.elements_viewer->attributes.brightness = value;
    if (camp.gem_viewer) camp.gem_viewer->attributes.brightness = value;
    if (camp.equip_viewer) camp.equip_viewer->attributes.brightness = value;
}

// The page keys of the skill phases: +1 next, -1 previous, 0 none (or both).
int32_t skill_page_keys(inputter::state_t& state, bool active) {
    // A page key counts only while the phase is active and nobody has used up this frame's input.
    // The callers clear input_available once they act, so one press is not handled twice. The
    // wheel count goes in as 0, so wheel steps do not switch units here.
    if (!(state.on_top && state.window_active) || !active || !state.input_available) return 0;
    return unit_switch_input(0);
}

// The toolkit's page movements: these phases switch units with the page keys.
bool refuses_paging(menu2::Input_ID id) { return !(int(id) >= 5 && int(id) <= 8); }

// Rows are matched by unit address, so the pointer must be that of the very object the status row
// holds. A unit without a row or panel is passed over silently.
void refresh_panel_of(system_t& camp, const unit_dat_t* unit, bool flash) {
    if (!camp.statuss_viewer) return;
    for (const auto& row : camp.statuss_viewer->rows)
        if (row && row->unit.get() == unit && row->panel) {
            row->panel->update();
            if (flash) row->panel->flash();
        }
}

}  // namespace

// ---- skill records and text rows ---------------------------------------------------------

skill_t camp_skill_info(const unit_dat_t& unit, int32_t id) {
    // front() relies on the batch version giving back an entry for the single id.
    return camp_skill_infos(unit, {id}).front();
}

// The passives are searched once and the bonuses reused for the whole batch, so ask for a list in
// one call rather than id by id. Entries are created in the order of ids, duplicates included,
// before the unit fills in the attack elements.
std::vector<skill_t> camp_skill_infos(const unit_dat_t& unit, const std::vector<int32_t>& ids) {
    const auto bonuses = passiveinf::element_bonuses(collect_passives(unit, {7}));
    std::vector<skill_t> out;
    out.reserve(ids.size());
    for (int32_t id : ids) out.emplace_back(id, 100, bonuses, false);
    return unit.fill_attack_elements(std::move(out));
}

// A skill without a record counts as having no flags. With neither flag set the result is a
// default concerns_t, so its meaning rests on that type's own initial values and not on an
// explicit false pair.
concerns_t magic_concerns(const skill_t& info) {
    const uint32_t flags = info.record ? info.record->flags2 : 0u;
    const bool hp = (flags & kUseHp) != 0, mp = (flags & kUseMp) != 0;
    if (!hp && !mp) return {};
    return {hp, mp};
}

// The row is a plain menu_phase_t::item_t, not the item_t of the list phases. Their dynamic_casts
// therefore fail on it: it has no detail, row_skill reports 0 for it, and deciding on it in
// exec_magic_phase_t only plays the refusal sound.
std::unique_ptr<menu_phase_t::item_t> placeholder_row(int32_t text_number) {
    auto row = std::make_unique<menu_phase_t::item_t>();
    row->left.push_back("  ");
    row->left.push_back(skill_row_format("{%x}%s", neutral_element_icon(), bt_label(0, text_number).c_str()));
    row->colour = int32_t(kRowWhite);
    return row;
}

// Appends the cells of one target. On the right MP comes before HP, and within each the maximum
// comes before the current value. The header in magic_suffer_phase_t::make_list pushes its cells
// in the same order, two per vital, so both must change together.
menu_phase_t::item_t& fill_target_row(menu_phase_t::item_t& row, const unit_dat_t& target_c, concerns_t concerns,
                                      bool affordable, bool enabled) {
    unit_dat_t& target = const_cast<unit_dat_t&>(target_c);  // the vitals are read through caches
    const uint32_t name_colour = affordable ? kRowWhite : kRowGrey;
    const status_t& total = target.total_status();
    const float hp = target.current_hp(), mp = target.current_mp();
    uint32_t hp_colour, mp_colour;
    if (!enabled) {
        hp_colour = mp_colour = affordable ? kRowNothingToDo : kRowGrey;
    } else {
        // A vital counts as low at a quarter or less: 30 of 120 is low, 31 is not. Testing the
        // maximum first avoids a division by zero and shows a unit with no maximum as low.
        hp_colour = total.max_hp > 0 && hp / total.max_hp > 0.25f ? kRowWhite : kRowLow;
        mp_colour = total.max_mp > 0 && mp / total.max_mp > 0.25f ? kRowWhite : kRowLow;
    }
    row.left.push_back(skill_row_format("[%06x]%s", name_colour, bt_label(1, target.race_id()).c_str()));
    if (concerns.mp) {
        row.right.push_back(skill_row_format("[%06x]/%d", mp_colour, skill_trunc(total.max_mp)));
        row.right.push_back(skill_row_format("  [%06x]%d", mp_colour, skill_target_vital(mp, total.max_mp)));
    }
    if (concerns.hp) {
        row.right.push_back(skill_row_format("[%06x]/%d", hp_colour, skill_trunc(total.max_hp)));
        row.right.push_back(skill_row_format("  [%06x]%d", hp_colour, skill_target_vital(hp, total.max_hp)));
    }
    // The row's own colour stays white because each cell carries its colour code in its text.
    row.colour = int32_t(kRowWhite);
    return row;
}

// Puts the line together from left to right: a label with optional factors, the rate as a
// percentage, then the flat power. With power_scale 0.5, power_add 20 and a summary of factor 1
// and target factor 0, that is the label, 150 with the percent text, text 7 and 20. The variable
// joiner records whether something already stands before the flat power that text 7 has to link it
// to.
std::string skill_power_line(const skill_t& info, const battle::calculator::skill_summary_t& summary) {
    const bt_skill_t* record = info.record;
    if (!record) return std::string();
    const bool physical = (record->flags & kSkillPhysical) != 0;
    const bool restores = summary.level_based;
    const double f = summary.factor, a = summary.target_factor;
    const float r = record->power_scale;
    // A rate that is no finite number gives no percentage at all (it would
    // otherwise turn into an undefined integer).
    const bool rate_ok = std::isfinite(r);
    const int32_t power = trunc_to_int32(round_half_even(record->power_add));
    // The stored scale is an offset from 100 percent: 0.25 shows as 125, 0 as 100 and -1 as 0.
    const int32_t pct = rate_ok ? trunc_to_int32(round_half_even(float(double(r) * 100.0 + 100.0))) : 0;
    const bool modified = f != 1.0 || a != 0.0;
    // Next to a modified factor a rate of exactly 100 percent would multiply by one, so it is left
    // out. Without modifiers it is shown, as it is then the only figure beside the label.
    const bool show_pct = rate_ok && !(modified && r == 0.0f);
    const uint32_t colour = restores ? kPowerRestores : (physical ? kPowerPhysical : kPowerOther);

    std::string out = skill_row_format("[%06x]", colour);
    bool joiner = false;
    // A rate of 0 percent makes the label and factors pointless, so only the flat power is
    // printed, with no joining text before it.
    if (power != 0 && pct == 0 && rate_ok) {
        joiner = false;
    } else if (restores) {
        out += bt_label(0, 65) + bt_label(0, 9);
        // Level-based skills show a whole multiplier instead of a percentage. Ties round to the
        // even number: a scale of 1.5 gives 2.5 and prints 2, a scale of 2 prints 3.
        out += std::to_string(rate_ok ? trunc_to_int32(round_half_even(r + 1.0f)) : 0);
        joiner = true;
    } else {
        const std::string label = bt_label(3, physical ? 3 : 4);
        const std::string percent = bt_label(0, 11);
        if (!modified) {
            out += label;
        } else {
            if (f != 1.0) {
                // The bracket is needed only when two factor terms are added and a rate follows,
                // so that the rate is read as applying to the whole sum. The closing bracket below
                // tests the same three conditions; keep them in step.
                if (a != 0.0 && show_pct) out += "(";
                out += label + " " + std::to_string(trunc_to_int32(round_half_even(float(f * 100.0)))) + percent;
            }
            if (a != 0.0) {
                if (f != 1.0) out += bt_label(0, 7);
                out += bt_label(0, 54) + label;
                if (a != 1.0)
                    out += " " + std::to_string(trunc_to_int32(round_half_even(float(a * 100.0)))) + percent;
            }
            if (f != 1.0 && a != 0.0 && show_pct) out += ")";
        }
        if (show_pct) {
            out += " ";
            if (modified) out += bt_label(0, 9);
            out += std::to_string(pct) + percent;
            joiner = true;
        } else {
            // Reached when the percentage is not shown. With no flat power the line ends here,
            // without a trailing space. Otherwise the power needs the joining text after a factor,
            // but not after a bare label.
            if (power == 0) return out;
            out += " ";
            joiner = modified;
        }
    }
    if (power != 0) {
        if (power < 0)
            out += bt_label(0, 8);
        else if (joiner)
            out += bt_label(0, 7);
        // Widened to 64 bits before the sign is flipped, because the lowest int32_t has no
        // positive counterpart in 32 bits.
        out += std::to_string(power < 0 ? -int64_t(power) : int64_t(power));
    }
    return out;
}

// The power line is added only for records flagged with kUsePowerLine. The caller has to hold on
// to the returned pointer: magic_suffer_phase_t keeps it in detail_item while it is active and
// resets it in deactivate.
std::shared_ptr<comment_item_t> make_skill_detail(const skill_t& info) {
    comment_item_t item;
    item.add_comment_text(comment_item_t::kLeft, 0,
                          basic_string_t<char>(skill_row_format("{%02x}%s", element_icon(info.point_type),
                                                                bt_label(1, info.id).c_str())));
    item.add_comment_text(comment_item_t::kLeft, 2, 2,
                          basic_string_t<char>(text_value_to_string(find_bt_text_item(1, info.id, 1))));
    if (info.record && (info.record->flags2 & kUsePowerLine))
        item.right[0].emplace_back(
            basic_string_t<char>(skill_power_line(info, battle::calculator::skill_summary(info.id, 0))), kPowerLineX);
    return push_comment(std::move(item));
}

// ---- the command menu ---------------------------------------------------------------------

skill_phase_t::skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system, bool opened_by_character)
    : has_system_t(system), menu_phase_t(self, system), inputter::node_t(kInputOrder),
      opened_by_character(opened_by_character) {
    // The aliasing pointer refers to the inputter base but shares ownership with self, so a weak
    // reference to it expires together with the whole phase.
    system->input_root.add_weak(std::shared_ptr<inputter::node_t>(self, static_cast<inputter::node_t*>(this)));
}

// dimmed is set only in activate, so a phase that never ran leaves the brightness alone. Clearing
// unit_shift keeps a pending page request from reaching the next command menu.
skill_phase_t::~skill_phase_t() {
    if (dimmed && system->name_viewer) system->name_viewer->attributes.brightness = 1.0;
    system->unit_memory.unit_shift = 0;
}

// Also runs when a list above has ended. A shift of 0 means a plain return to the menu; -2 means
// that list 2 closed on the previous-unit key, so the selector moves back by one and command 2 is
// opened again for the new unit.
void skill_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    dimmed = true;
    active = true;
    if (system->name_viewer) system->name_viewer->attributes.brightness = kDimmed;
    menu_phase_t::activate(hold);
    const int32_t shift = system->unit_memory.unit_shift;
    if (shift == 0) return;
    // Cleared before open pushes a phase, otherwise the next return to this menu would page once
    // more.
    system->unit_memory.unit_shift = 0;
    if (!system->unit_selector) return;
    // The result is ignored because the list has already closed itself and must reopen even when
    // the unit did not change.
    system->unit_selector->move(shift > 0, 1);
    if (open(std::abs(shift), inputter::device::keyboard)) play_camp_sound("se001");
}

// The name viewer is not brightened here: it stays dim while lists lie above this menu and is
// restored by the destructor. Clearing active stops the page keys.
std::shared_ptr<virtual_t> skill_phase_t::deactivate() {
    active = false;
    close_menu();
    return nullptr;
}

// The numbers given to add are the cases of open. With a single unit, commands 4 and 3 are left
// out, and command 4 also needs the menu to have been opened through a character.
menu_phase_t::list_t skill_phase_t::make_list() {
    list_t list;
    auto add = [&list](int32_t command, int32_t text) {
        auto row = std::make_unique<item_t>();
        row->command = command;
        row->left.push_back(bt_label(0, text));
        row->colour = int32_t(kRowWhite);
        list.items.push_back(std::move(row));
    };
    if (!system->single_unit && opened_by_character) add(4, 76);
    if (!system->single_unit) add(3, 75);
    add(2, 74);
    add(1, 73);
    return list;
}

void skill_phase_t::place(menu2::CMenu2& m, int32_t) {
    // The offset is added to the y the menu already has, so y must be set afresh before each call
    // or the menu creeps downwards. At scale 1.5 a y of 100 becomes 190.
    const float y = std::floor(m.y + float(60.0 * camp_window_scale()));
    if (y != m.y) {
        m.y = y;
        m.dirty |= menu2::MENU_DIRTY_POSITION;
    }
}

bool skill_phase_t::is_initial(const menu_phase_t::item_t& row) {
    const auto* r = dynamic_cast<const item_t*>(&row);
    return r && r->command == system->unit_memory.skill_position;
}

void skill_phase_t::decide(const menu_phase_t::item_t* row, inputter::device device) {
    const auto* r = dynamic_cast<const item_t*>(row);
    if (!r) return;
    // The phase is opened first because the sound depends on the outcome: open fails when there is
    // no current unit or the command is unknown.
    play_camp_sound(open(r->command, device) ? "se001" : "se003");
}

// True for every id except 5 to 8, so the menu does not act on page movements that input turns
// into unit switches.
bool skill_phase_t::accepts(menu2::Input_ID id) { return refuses_paging(id); }

// Here the menu stays open and only the selector moves, since open looks up the current unit when
// a command is chosen. The key is used up even if the unit does not change.
bool skill_phase_t::input(inputter::state_t& state) {
    const int32_t s = skill_page_keys(state, active);
    if (s == 0 || !system->unit_selector) return true;
    state.input_available = false;
    if (system->unit_selector->move(s > 0, 1)) play_camp_sound("se001");
    return true;
}

bool skill_phase_t::open(int32_t command, inputter::device device) {
    if (!system->unit_selector || !system->unit_selector->current) return false;
    std::shared_ptr<unit_dat_t> unit = system->unit_selector->current;
    std::shared_ptr<phase_t> next;
    // Commands 1 to 3 must equal the kind that each list's constructor passes to
    // show_any_skill_phase_t: a list stores its kind in unit_shift, and activate hands that number
    // back to this switch.
    switch (command) {
    case 1: next = pre_shared_make<show_skill_phase_t>(system, unit); break;
    case 2: next = pre_shared_make<show_magic_phase_t>(system, unit); break;
    case 3: next = pre_shared_make<exec_magic_phase_t>(system, unit); break;
    case 4: next = pre_shared_make<equip_phase_t>(system); break;
    default: return false;
    }
    // Written only once a phase has been made, so a failed command does not disturb the remembered
    // row.
    system->unit_memory.skill_position = command;
    system->last_device = device;
    system->master->push(next);
    return true;
}

// ---- the lists --------------------------------------------------------------------------------

show_any_skill_phase_t::show_any_skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                               std::shared_ptr<unit_dat_t> unit_, int32_t kind)
    : has_system_t(system), menu_phase_t(self, system), inputter::node_t(kInputOrder), unit(std::move(unit_)),
      kind(kind), unit_ptr(unit.get()) {
    system->input_root.add_weak(std::shared_ptr<inputter::node_t>(self, static_cast<inputter::node_t*>(this)));
}

// Brightness comes back when the list is destroyed, not when it is deactivated, so the viewers
// stay dim while a target menu lies on top.
show_any_skill_phase_t::~show_any_skill_phase_t() {
    if (dimmed) set_viewer_brightness(*system, 1.0);
}

void show_any_skill_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    dimmed = true;
    active = true;
    set_viewer_brightness(*system, kDimmed);
    menu_phase_t::activate(hold);
}

// The menu is left open here; exec_magic_phase_t closes its own in its override.
std::shared_ptr<virtual_t> show_any_skill_phase_t::deactivate() {
    active = false;
    return nullptr;
}

std::shared_ptr<void> show_any_skill_phase_t::make_detail(const menu_phase_t::item_t* row) {
    const auto* r = dynamic_cast<const item_t*>(row);
    if (!r) return nullptr;
    return make_skill_detail(r->info);
}

bool show_any_skill_phase_t::accepts(menu2::Input_ID id) { return refuses_paging(id); }

bool show_any_skill_phase_t::input(inputter::state_t& state) {
    const int32_t s = skill_page_keys(state, active);
    if (s == 0) return true;
    state.input_available = false;
    // The sign carries the direction and the size tells which list to reopen: the magic list, kind
    // 2, stores -2 for the previous unit.
    system->unit_memory.unit_shift = s > 0 ? kind : -kind;
    suicide();  // may end this phase: nothing after it
    return true;
}

// Called through the make_detail overrides, so the row whose detail was last built becomes the one
// is_initial selects next time. The placeholder row is not stored.
std::shared_ptr<void> show_any_skill_phase_t::detail_remembering(int32_t& memory, const menu_phase_t::item_t* row) {
    // A cursor glided there automatically is no choice of the player's.
    if (!shell::is_cursor_auto_move_active() && dynamic_cast<const item_t*>(row)) memory = row_skill(row);
    // The qualified call avoids virtual dispatch, which would lead back into the override that
    // called this method and never end.
    return show_any_skill_phase_t::make_detail(row);
}

// Gives 0 for a null row or the placeholder, so an is_initial comparison also accepts the
// placeholder while the remembered id is 0.
int32_t show_any_skill_phase_t::row_skill(const menu_phase_t::item_t* row) {
    const auto* r = dynamic_cast<const item_t*>(row);
    return r ? r->info.id : 0;
}

menu_phase_t::list_t show_any_skill_phase_t::build_rows(const std::vector<int32_t>& ids) const {
    list_t list;
    if (!unit) return list;
    const std::vector<skill_t> infos = camp_skill_infos(*unit, ids);
    // A first pass finds out which cost columns are needed at all. If one skill costs 12 MP, every
    // row gets an MP cell, even if it reads 0, so all rows have the same number of cells.
    bool has_first = false, has_second = false;
    for (const skill_t& info : infos) {
        has_first = has_first || info.mp_cost > 0;
        has_second = has_second || info.point_cost > 0;
    }
    for (const skill_t& info : infos) {
        auto row = std::make_unique<item_t>();
        row->info = info;
        row->colour = int32_t(kRowWhite);
        row->left.push_back("  ");
        row->left.push_back(skill_row_format("{%x}%s", element_icon(info.point_type), bt_label(1, info.id).c_str()));
        row->right.push_back("");
        if (has_second) row->right.push_back(skill_row_format(" %d", info.point_cost));
        if (has_first) row->right.push_back(skill_row_format(" %d", info.mp_cost));
        list.items.push_back(std::move(row));
    }
    // The header follows the cell order of the rows: a blank, then the point cost, then MP. On the
    // left only the blank is added; the derived make_list appends its title next to it, above the
    // names.
    list.header.left.push_back("");
    list.header.right.push_back("  ");
    if (has_second) {
        const std::string label = bt_label(0, 61);
        list.header.right.push_back(has_first ? skill_row_format(" %s", label.c_str()) : label);
    }
    if (has_first) list.header.right.push_back(bt_label(0, 63));
    return list;
}

// Centres the list in the client area with a height fixed by rows, not by the number of items. The
// width is at least 314 units at scale 1, or 471 at scale 1.5, and shift is scaled too. Dirty
// flags are raised only on a real change, to spare needless layout.
void show_any_skill_phase_t::place_list(menu2::CMenu2& m, int32_t width, int32_t rows, double shift) {
    const double scale = camp_window_scale();
    const float w = float(std::max<double>(width, std::floor(314.0 * scale)));
    // Adding 0.9 before the floor rounds most fractions up: six rows of 20.25 make 121.5 and give
    // 122.
    const float h = std::floor(float(rows) * m.GetCellSize().y + 0.9f);
    if (m.size.x != w || m.size.y != h) {
        m.size = {w, h};
        m.dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_GEOMETRY;
    }
    const float x = std::floor(float((camp_client_width() - w) * 0.5));
    const float y = std::floor(float((camp_client_height() - h) * 0.5 + shift * scale));
    if (m.x != x || m.y != y) {
        m.x = x;
        m.y = y;
        m.dirty |= menu2::MENU_DIRTY_POSITION;
    }
}

show_skill_phase_t::show_skill_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                       std::shared_ptr<unit_dat_t> unit)
    : has_system_t(system), show_any_skill_phase_t(self, system, std::move(unit), 1) {}

std::vector<int32_t> show_skill_phase_t::skill_ids() { return unit ? unit->skills() : std::vector<int32_t>{}; }

menu_phase_t::list_t show_skill_phase_t::make_list() {
    list_t list = build_rows(skill_ids());
    list.header.left.push_back(bt_label(0, 67));
    // An empty list still gets one row, which explains itself but cannot be remembered or shown in
    // detail.
    if (list.items.empty()) list.items.push_back(placeholder_row(103));
    return list;
}

void show_skill_phase_t::place(menu2::CMenu2& m, int32_t width) { place_list(m, width, 6, 0.0); }

bool show_skill_phase_t::is_initial(const menu_phase_t::item_t& row) {
    return row_skill(&row) == system->unit_memory.skill_list_position;
}

std::shared_ptr<void> show_skill_phase_t::make_detail(const menu_phase_t::item_t* row) {
    return detail_remembering(system->unit_memory.skill_list_position, row);
}

show_magic_phase_t::show_magic_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                       std::shared_ptr<unit_dat_t> unit)
    : has_system_t(system), show_any_skill_phase_t(self, system, std::move(unit), 2) {}

std::vector<int32_t> show_magic_phase_t::skill_ids() { return unit ? unit->magics() : std::vector<int32_t>{}; }

menu_phase_t::list_t show_magic_phase_t::make_list() {
    list_t list = build_rows(skill_ids());
    list.header.left.push_back(bt_label(0, 68));
    if (list.items.empty()) list.items.push_back(placeholder_row(104));
    return list;
}

void show_magic_phase_t::place(menu2::CMenu2& m, int32_t width) {
    place_list(m, width, 11, -35.0);
    const float scroll = system->unit_memory.magic_list_scroll;
    // An offset of 0 needs no call. Others are rounded to whole units, 35.6 to 36.
    if (scroll != 0.0f) m.UpdateScroll(menu2::Float2{0.0f, std::nearbyint(scroll)});
    // The scroll offset is kept in the camp's memory as it changes; the
    // callback holds the camp only by its plain pointer and close_menu drops
    // it before the phase goes, so no reference cycle keeps the camp alive.
    system_t* camp = system;
    m.OnScrolled = [camp](menu2::CMenu2&, menu2::Float2 target, menu2::Float2) {
        camp->unit_memory.magic_list_scroll = target.y;
    };
}

bool show_magic_phase_t::is_initial(const menu_phase_t::item_t& row) {
    return row_skill(&row) == system->unit_memory.magic_list_position;
}

std::shared_ptr<void> show_magic_phase_t::make_detail(const menu_phase_t::item_t* row) {
    return detail_remembering(system->unit_memory.magic_list_position, row);
}

// ---- magic use --------------------------------------------------------------------------------

exec_magic_phase_t::exec_magic_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                       std::shared_ptr<unit_dat_t> unit)
    : has_system_t(system), show_any_skill_phase_t(self, system, std::move(unit), 3) {}

std::vector<int32_t> exec_magic_phase_t::skill_ids() { return unit ? unit->magics() : std::vector<int32_t>{}; }

// The possible targets come from the party that owns the unit. Without a unit or an owner the list
// stays empty, and the previous content is dropped in either case.
void exec_magic_phase_t::collect_candidates() {
    candidates.clear();
    if (!unit) return;
    if (std::shared_ptr<user_dat_t> party = unit->owner()) candidates = party_units_in_order(*party);
}

void exec_magic_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    // Gathered anew on each activation, so the targets handed back by a target menu are not needed
    // here.
    collect_candidates();
    show_any_skill_phase_t::activate(hold);
}

// The returned data becomes the hold that magic_suffer_phase_t::activate looks for; without it the
// target menu would have nobody to list.
std::shared_ptr<virtual_t> exec_magic_phase_t::deactivate() {
    show_any_skill_phase_t::deactivate();
    auto data = std::make_shared<data_t>();
    data->targets = candidates;
    close_menu();
    return data;
}

menu_phase_t::list_t exec_magic_phase_t::make_list() {
    list_t list = build_rows(skill_ids());
    list.header.left.push_back(bt_label(0, 68));
    // This also removes rows that are not item_t, which is what makes the static_cast in the loop
    // below valid. The placeholder is of another type and so must be added after that loop.
    std::erase_if(list.items, [](const std::unique_ptr<menu_phase_t::item_t>& row) {
        const auto* r = dynamic_cast<const item_t*>(row.get());
        return !r || !r->info.record || !(r->info.record->flags2 & kUseInField);
    });
    // MP is truncated before the comparison: 11.9 counts as 11 and does not pay for a cost of 12.
    const int32_t mp = unit ? skill_trunc(unit->current_mp()) : 0;
    for (const auto& row : list.items) {
        auto& r = static_cast<item_t&>(*row);
        // A magic with a point cost above 0 is never usable from this list. Unusable rows stay
        // visible in grey and decide refuses them.
        r.usable = r.info.mp_cost <= mp && r.info.point_cost <= 0;
        r.colour = int32_t(r.usable ? kRowWhite : kRowGrey);
    }
    if (list.items.empty()) list.items.push_back(placeholder_row(105));
    return list;
}

void exec_magic_phase_t::place(menu2::CMenu2& m, int32_t width) { place_list(m, width, 6, 37.0); }

bool exec_magic_phase_t::is_initial(const menu_phase_t::item_t& row) {
    return row_skill(&row) == system->unit_memory.magic_use_position;
}

std::shared_ptr<void> exec_magic_phase_t::make_detail(const menu_phase_t::item_t* row) {
    const auto* r = dynamic_cast<const item_t*>(row);
    // Stricter than detail_remembering: a greyed row is not remembered, so the cursor comes back
    // to a magic that could be cast.
    if (!shell::is_cursor_auto_move_active() && r && r->usable) system->unit_memory.magic_use_position = r->info.id;
    return show_any_skill_phase_t::make_detail(row);
}

void exec_magic_phase_t::decide(const menu_phase_t::item_t* row, inputter::device device) {
    const auto* r = dynamic_cast<const item_t*>(row);
    if (!r || !r->usable || !unit) {
        play_camp_sound("se003");
        return;
    }
    play_camp_sound("se001");
    system->last_device = device;
    system->unit_memory.magic_use_position = r->info.id;
    // Forgets the target of an earlier cast, so a fresh target menu does not start on it.
    system->unit_memory.magic_phase_memory = 0;
    system->master->push(pre_shared_make<magic_suffer_phase_t>(system, unit, skill_t(r->info)));
}

// ---- the targets ------------------------------------------------------------------------------

magic_suffer_phase_t::magic_suffer_phase_t(const std::shared_ptr<menu_phase_t>& self, system_t* system,
                                           std::shared_ptr<unit_dat_t> caster_, const skill_t& info)
    : has_system_t(system), menu_phase_t(self, system), caster(std::move(caster_)), caster_ptr(caster.get()),
      info(info) {
    // Settled once at construction: either the skill itself hits everyone or the caster has a
    // passive of kind 22. It decides which of the two menus make_list builds.
    all_targets = info.record && (info.record->flags & kSkillAllTargets) != 0;
    if (!all_targets && caster) all_targets = !collect_passives(*caster, {22}).empty();
}

void magic_suffer_phase_t::activate(const std::shared_ptr<virtual_t>& hold) {
    // The hold comes from the magic list or from the target menu this one replaces. With any other
    // hold the targets already stored are kept.
    if (auto data = std::dynamic_pointer_cast<exec_magic_phase_t::data_t>(hold)) {
        targets = std::move(data->targets);
        detail_item = make_skill_detail(info);
    }
    menu_phase_t::activate(hold);
}

std::shared_ptr<virtual_t> magic_suffer_phase_t::deactivate() {
    auto data = std::make_shared<exec_magic_phase_t::data_t>();
    // Passed on so that the fresh menu pushed by use_on starts with the same targets.
    data->targets = targets;
    detail_item.reset();
    close_menu();
    return data;
}

// Reads the caster's MP at each call, so the answer can change after a cast. A missing caster
// cannot pay.
bool magic_suffer_phase_t::affordable() const {
    return caster && info.mp_cost <= skill_trunc(caster->current_mp());
}

// Compares the truncated figures, as the row shows them: 99.2 of 99.9 reads 99/99 and needs
// nothing. Only vitals the skill concerns are looked at.
bool magic_suffer_phase_t::needs(const unit_dat_t& target_c) const {
    unit_dat_t& target = const_cast<unit_dat_t&>(target_c);
    const concerns_t c = magic_concerns(info);
    const status_t& total = target.total_status();
    return (c.hp && skill_trunc(target.current_hp()) < skill_trunc(total.max_hp)) ||
           (c.mp && skill_trunc(target.current_mp()) < skill_trunc(total.max_mp));
}

menu_phase_t::list_t magic_suffer_phase_t::make_list() {
    list_t list;
    const bool can_pay = affordable();
    const concerns_t c = magic_concerns(info);
    const std::string name = bt_label(1, info.id);
    if (!all_targets) {
        for (const auto& target : targets) {
            if (!target) continue;
            auto row = std::make_unique<item_t>();
            row->target = target;
            row->enabled = can_pay && needs(*target);
            fill_target_row(*row, *target, c, can_pay, row->enabled);
            list.items.push_back(std::move(row));
        }
        list.header.left.push_back(name + " ");
        if (c.mp) {
            // Each vital takes two header cells, a label and a blank, to match the maximum and
            // current cells from fill_target_row.
            list.header.right.push_back(bt_label(0, 63));
            list.header.right.push_back("");
        }
        if (c.hp) {
            list.header.right.push_back(bt_label(0, 62));
            list.header.right.push_back("");
        }
        return list;
    }
    list.header.left.push_back(name);
    list.header.plain = true;
    // For a skill that hits everyone, one target in need is enough to enable the command; it is
    // then applied to the whole list, full units included.
    bool someone_needs = false;
    for (const auto& target : targets)
        if (target && needs(*target)) {
            someone_needs = true;
            break;
        }
    auto execute = std::make_unique<cmd_t>();
    execute->execute = true;
    execute->enabled = can_pay && someone_needs;
    execute->plain = true;
    // Grey means the caster cannot pay; kRowNothingToDo means the cost is covered but nobody would
    // gain. fill_target_row draws the same distinction.
    const uint32_t colour = execute->enabled ? kRowWhite : (can_pay ? kRowNothingToDo : kRowGrey);
    execute->left.push_back(skill_row_format("[%06x]%s", colour, bt_label(0, 77).c_str()));
    execute->colour = int32_t(kRowWhite);
    list.items.push_back(std::move(execute));
    auto cancel = std::make_unique<cmd_t>();
    cancel->enabled = true;
    cancel->plain = true;
    cancel->left.push_back(bt_label(0, 78));
    cancel->colour = int32_t(kRowWhite);
    list.items.push_back(std::move(cancel));
    return list;
}

void magic_suffer_phase_t::place(menu2::CMenu2& m, int32_t width) {
    const double scale = camp_window_scale();
    const float w = float(width);
    // Unlike place_list, the height follows the real number of rows plus the header: four targets
    // and a header at 20 units each give 100.
    const size_t rows = m.CurrentGroupItems().size() + (has_header ? 1 : 0);
    const float h = std::floor(float(rows) * m.GetCellSize().y + 0.9f);
    if (m.size.x != w || m.size.y != h) {
        m.size = {w, h};
        m.dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_GEOMETRY;
    }
    const float x = std::floor(float((camp_client_width() - w) * 0.5));
    const float y = std::floor(float((camp_client_height() - h) * 0.5 + 37.0 * scale));
    if (m.x != x || m.y != y) {
        m.x = x;
        m.y = y;
        m.dirty |= menu2::MENU_DIRTY_POSITION;
    }
}

// The execute and cancel rows carry no target, so neither is ever picked here. After a cast the
// cursor returns to the same target.
bool magic_suffer_phase_t::is_initial(const menu_phase_t::item_t& row) {
    const auto* r = dynamic_cast<const item_t*>(&row);
    return r && r->target && r->target->race_id() == system->unit_memory.magic_phase_memory;
}

// Applies the magic, refreshes the status panels, then replaces this menu with a new one for the
// same skill, so that its rows are built from the vitals and MP left after the cast.
void magic_suffer_phase_t::use_on(const std::vector<std::shared_ptr<unit_dat_t>>& chosen, inputter::device device) {
    play_camp_sound("ef071");
    system->last_device = device;
    battle::calculator::apply_field_magic(caster, chosen, info, info.mp_cost);
    system->set_current_unit(*caster, 0);
    if (all_targets) {
        if (system->statuss_viewer)
            for (const auto& row : system->statuss_viewer->rows)
                if (row && row->panel) {
                    row->panel->update();
                    row->panel->flash();
                }
    } else {
        for (const auto& t : chosen) refresh_panel_of(*system, t.get(), true);
    }
    // The caster's panel has to show the spent MP, but it flashes only if the caster was among the
    // targets.
    refresh_panel_of(*system, caster.get(), false);
    // Holds a reference to this phase until the method returns, because the stack may let go of it
    // during the push or suicide below.
    std::shared_ptr<menu_phase_t> keep = std::static_pointer_cast<menu_phase_t>(shared_from_this());
    system->master->push(pre_shared_make<magic_suffer_phase_t>(system, caster, info));
    suicide();  // may end this phase: nothing after it
}

void magic_suffer_phase_t::decide(const menu_phase_t::item_t* row, inputter::device device) {
    // Rows made here are item_t or cmd_t, both derived from base_item_t, so one test covers a null
    // row, a foreign row and a disabled one.
    const auto* base = dynamic_cast<const base_item_t*>(row);
    if (!base || !base->enabled) {
        play_camp_sound("se003");
        return;
    }
    if (const auto* cmd = dynamic_cast<const cmd_t*>(row)) {
        if (!cmd->execute) {
            play_camp_sound("se002");
            system->last_device = device;
            suicide();
            return;
        }
        // Checked again at the moment of use, since enabled was worked out when the rows were
        // built.
        if (!affordable() || !caster) {
            play_camp_sound("se003");
            return;
        }
        use_on(targets, device);
        return;
    }
    // Valid because cmd_t has been dealt with above and item_t is the other row type make_list
    // creates; a third type would need its own branch.
    const auto* item = static_cast<const item_t*>(base);
    if (!affordable() || !caster || !item->target) {
        play_camp_sound("se003");
        return;
    }
    // Must be stored before use_on, whose new menu reads it in is_initial.
    system->unit_memory.magic_phase_memory = item->target->race_id();
    use_on({item->target}, device);
}

}  // namespace ronsel::camp
