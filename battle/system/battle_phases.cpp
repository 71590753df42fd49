#include "battle/system/battle_phases.h"

#include <cmath>
#include <map>

#include "battle/system/battle_system.h"
#include "battle/data/bt_config.h"
#include "battle/system/camera_framing.h"
#include "battle/system/event_rules.h"
#include "battle/system/field_state.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/data/unit_data.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/seam_log.h"
#include "media/sound/sound_names.h"
#include "script/lua_script.h"

namespace ronsel::battle::phase {

namespace {

constexpr int kScriptPathKey = 12;
constexpr int32_t kCallerRace = 1110;            // the unit the upkeep's special rule looks for
constexpr int32_t kCallerCondition = 0x2000104;  // the condition it gets
constexpr int32_t kMpRateConfig = 48;            // fraction of the maximum MP a side-1 unit recovers per turn
constexpr int32_t kDefendMpConfig = 49;          // that fraction's factor for a unit that defended
constexpr float kCameraRate = 10.0f;
constexpr int32_t kVitalEffectEntry = 26;  // the battle effect of a special recovery

// Every live unit of the roster, in roster order.
std::vector<std::shared_ptr<unit::unit_t>> roster_units(system_t& battle) {
    std::vector<std::shared_ptr<unit::unit_t>> out;
    if (battle.unit_set)
        battle.unit_set->roster().walk([&](const std::shared_ptr<unit::unit_t>& u) { out.push_back(u); });
    return out;
}

// Frames the battle camera on the sides [first, end) and moves it there smoothly.
void frame_battle_camera(system_t& battle, int32_t first_side, int32_t end_side, bool with_unit_heights) {
    set_camera_goal(battle, frame_sides(battle, first_side, end_side, with_unit_heights));
    camera_goal_t rates;
    rates.fill(kCameraRate);
    set_camera_times(battle, rates);
}

// A field status snapshot of the condition now, numbered by the field
// state's counter (which also numbers the snapshots of the actions that lay
// a condition, so a later one is never taken for an older one).
std::shared_ptr<const field_status_t> next_field_status(field_state_t& field) {
    auto status = std::make_shared<field_status_t>();
    status->sequence = ++field.field_serial();
    status->condition = field.field_condition();
    return status;
}

// The vital step's view of a battle unit.
class unit_vitals_t : public vital_unit_t {
public:
    explicit unit_vitals_t(std::shared_ptr<unit::unit_t> unit) : unit_(std::move(unit)) {}

    bool is_alive() const override { return unit_->is_alive(); }
    int32_t side() const override { return unit_->side; }
    int32_t faction() const override { return unit_->faction(); }
    double vital_value(int32_t vital) const override { return unit_->vital_value(vital); }
    double vital_maximum(int32_t vital) const override {
        if (!unit_->data) return 0.0;
        const status_t total = unit_->total_status();
        return vital == 1 ? total.max_hp : vital == 2 ? total.max_mp : 0.0;
    }
    void set_vital(int32_t vital, double value) override {
        unit_->change_vital(vital, float(value));
        unit_->apply_visual_status(unit_->snapshot_visual_status());
    }
    void popup(int32_t vital, bool damage, int32_t shown) override {
        if (presentation_hooks().popup_unit_value) presentation_hooks().popup_unit_value(unit_, vital, damage, shown);
    }
    // The battle effect entry on this unit alone, from its own cell.
    void play_special_effect() override {
        if (presentation_hooks().play_unit_effect) presentation_hooks().play_unit_effect(kVitalEffectEntry, unit_);
    }
    void collect_voice(int32_t kind, std::vector<voice_entry_t>& voices) override { unit_->collect_voice(voices, kind); }
    void fade_out() override {
        if (presentation_hooks().fade_out_unit) presentation_hooks().fade_out_unit(unit_);
    }
    void tick_conditions() override {
        if (unit::conditions_ti* c = unit_->conditions()) (void)c->tick();
    }
    // The calculator's one-turn flag of the defend command.
    bool defended_this_turn() const override { return unit_->turn_flag; }
    std::vector<std::pair<std::shared_ptr<const turn_vital_t>, uint32_t>> turn_vitals() const override {
        std::vector<std::pair<std::shared_ptr<const turn_vital_t>, uint32_t>> out;
        passiveinf::command_counts_t counts;
        unit_->collect_kind(counts, 14);
        for (const auto& [command, count] : counts) {
            auto* passive = dynamic_cast<const passiveinf::turn_vital_t*>(command.get());
            if (!passive || count <= 0) continue;
            auto record = std::make_shared<turn_vital_t>();
            record->passive_id = passive->value;
            record->vital = int32_t(passive->group);
            for (size_t k = 0; k < 3; ++k) record->pairs[k] = {passive->vitals[k][0], passive->vitals[k][1]};
            out.emplace_back(std::move(record), uint32_t(count));
        }
        return out;
    }

private:
    std::shared_ptr<unit::unit_t> unit_;
};

}  // namespace

vital_unit_ref make_vital_unit(const std::shared_ptr<unit::unit_t>& unit) {
    if (!unit) return nullptr;
    return std::make_shared<unit_vitals_t>(unit);
}

void begin_battle_turn(system_t& battle) {
    ++battle.turn_number;
    std::vector<std::shared_ptr<unit::unit_t>> units = roster_units(battle);
    for (const auto& u : units) u->reseed();
    if (battle.unit_set && battle.unit_set->tick_field_condition())
        battle.unit_set->apply_field_status(battle, next_field_status(*battle.unit_set));
    // The special rule: the last live foe with the caller's unit id gets the condition.
    std::shared_ptr<unit::unit_t> caller;
    for (const auto& u : units)
        if (u->side != 1 && u->is_alive() && u->unit_id == kCallerRace) caller = u;
    const bt_condition_t* record = caller ? find_bt_condition(kCallerCondition) : nullptr;
    if (record && caller->conditions() && caller->conditions()->add_condition(*record, caller->faction()))
        caller->conditions()->show_condition_icons(caller->conditions()->condition_ids());
}

// ---- the outcome and the script calls

int32_t battle_phases_t::outcome() { return battle_.outcome(); }
int32_t battle_phases_t::stored_result() { return battle_.result_; }
void battle_phases_t::finish(int32_t outcome) { battle_.finish(outcome, 0); }

bool battle_phases_t::script_has_entry(const std::string& name) { return script_has_entry(std::string(), name); }

// An entry of a named script, or of the script the battle was started from.
bool battle_phases_t::script_has_entry(const std::string& script, const std::string& entry) {
    LuaScript* host = LuaScript::Instance();
    if (!host) return false;
    if (script.empty()) {
        const std::string fallback(battle_.script->default_script().view());
        return host->LabelExists(fallback.empty() ? nullptr : fallback.c_str(), entry.c_str());
    }
    const std::string path(make_path(kScriptPathKey, script.c_str()));
    return host->LabelExists(path.c_str(), entry.c_str());
}

void battle_phases_t::queue_script_call(const std::string& target, const std::string& argument) {
    core::script_context_t::request_t request;
    request.script = basic_string_t<char>(target.c_str());
    request.entry = basic_string_t<char>(argument.c_str());
    battle_.script->queue(std::move(request));
}

// ---- the stages

void battle_phases_t::show_element_indicators(bool shown) { battle_.show_element_displays(shown); }

bool battle_phases_t::play_side_voice(int32_t side, int32_t kind) {
    if (!battle_.unit_set) return false;
    std::vector<voice_entry_t> candidates;
    for (const auto& u : roster_units(battle_))
        if (u->side == side) u->collect_voice(candidates, kind);
    return unit::play_voice_list(candidates);
}

void battle_phases_t::begin_turn() { begin_battle_turn(battle_); }

void battle_phases_t::prune_cursor_requests() { battle_.prune_cursor_requests(true); }

// The events of the turn that ends now: the bond events count it as the next turn.
std::vector<due_event_t> battle_phases_t::collect_due_events() {
    std::vector<due_event_t> events;
    for (event_pair_t& pair : collect_turn_events(battle_, battle_.turn_number, true))
        events.push_back({std::move(pair.first), std::move(pair.second)});
    return events;
}

// The call's presentation on the caller (battle/system/presentation_hooks.h).
void battle_phases_t::present_call(const std::shared_ptr<unit::unit_t>& caller,
                                   const std::vector<std::weak_ptr<unit::unit_t>>& added) {
    if (!caller || !caller->body) return;
    std::vector<std::shared_ptr<unit::unit_t>> newcomers;
    for (const std::weak_ptr<unit::unit_t>& w : added)
        if (std::shared_ptr<unit::unit_t> u = w.lock()) newcomers.push_back(std::move(u));
    if (presentation_hooks().present_call) presentation_hooks().present_call(battle_, caller, newcomers);
}

bool battle_phases_t::is_busy(const std::shared_ptr<unit::unit_t>& u) {
    return u && u->body && u->body->driving();
}

std::shared_ptr<common::phase::phase_t> battle_phases_t::build_vital_phase(const top_ref& top, device by) {
    int32_t now = outcome();
    settle_outcome(*this, now);
    std::vector<vital_unit_ref> roster;
    for (const auto& u : roster_units(battle_)) roster.push_back(make_vital_unit(u));
    vital_collection_t c = collect_vitals(roster, bt_config_float(kMpRateConfig, 0.0f),
                                          bt_config_float(kDefendMpConfig, 0.0f), !is_decided(now));
    return pre_shared_make<vital_phase_t>(top, by, std::move(c.kept), std::move(c.groups));
}

int32_t battle_phases_t::element_point_gain() { return difficulty_record().ep; }

std::vector<int32_t> battle_phases_t::element_points() {
    if (!battle_.unit_set) return std::vector<int32_t>(6, 0);
    std::array<int32_t, 6> points = battle_.unit_set->element_points(1);
    return {points.begin(), points.end()};
}

void battle_phases_t::set_element_point(int32_t index, int32_t value) {
    if (battle_.unit_set) battle_.unit_set->set_element_point(1, index, value);
}

// The element power gauge, when shown, takes the new points and pops the
// numbers that changed.
void battle_phases_t::update_element_power(const std::vector<int32_t>& values) {
    battle_.pop_element_points(values);
}

void battle_phases_t::frame_party_camera() { frame_battle_camera(battle_, 1, 2, true); }

double battle_phases_t::voice_seconds_since(int32_t kind) { return unit::voice_seconds_since(kind); }

bool battle_phases_t::result_voice_on() { return battle_.encounter.phase_option; }

void battle_phases_t::reset_speed() { battle_.reset_speed(); }

int32_t battle_phases_t::measure_line(const std::string& line) {
    if (!presentation_hooks().measure_result_line) return 0;
    return presentation_hooks().measure_result_line(result_font_, line);
}

std::shared_ptr<void> battle_phases_t::show_balloon(const balloon_layout_t& layout,
                                                    const std::vector<std::string>& lines) {
    if (!presentation_hooks().show_result_balloon) return nullptr;
    return presentation_hooks().show_result_balloon(battle_, result_font_, layout, lines);
}

void battle_phases_t::play_se(const std::string& name) { sound::play_se(name.c_str(), 1.0, 0.0); }

// ---- the vital step

void battle_phases_t::frame_camera() { frame_battle_camera(battle_, 1, 3, false); }

// Fields 3 to 6 of the difficulty record: side 1 HP and MP, side 2 HP and MP.
double battle_phases_t::recovery_factor(int32_t side, int32_t vital) {
    if ((side != 1 && side != 2) || (vital != 1 && vital != 2)) return 0.0;
    return difficulty_record().value[size_t(side * 2 + vital - 1)];
}

void battle_phases_t::play_voice_list(const std::vector<voice_entry_t>& voices) { unit::play_voice_list(voices); }

}  // namespace ronsel::battle::phase
