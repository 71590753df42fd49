#include "battle/system/battle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "battle/system/auto_play.h"
#include "battle/system/battle_phases.h"
#include "battle/data/bt_config.h"
#include "battle/system/group_loader.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_steps.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle {

namespace {
constexpr const char* kMain = "battle\\btMain";

// The presentation's shared state (the serial tickets of its step channels),
// cleared around every battle.
void clear_presentation_state() { serial::reset_serials(); }

// The start record's flag word, which the field container needs before the
// constructor's body runs.
int32_t start_flag(const core::initialize_t* start) {
    auto* record = dynamic_cast<const initialize_t*>(start);
    return record ? record->flag : 0;
}

// Side 1's element points start from the party's energy points 1 to 5.
std::array<int32_t, 6> party_element_points(const user_dat_t* party) {
    std::array<int32_t, 6> points{};
    if (party)
        for (int32_t i = 1; i < 6; ++i) points[size_t(i)] = party->ep(i);
    return points;
}

// The speed of the automatic battle when the configuration gives none.
constexpr double kDefaultAutoSpeed = 1.0;

// The configured speed of the automatic battle. A speed of 0 or below, or
// one that is not a number, would stop the battle's clock for good (nothing
// moves and no order is given): it is refused with a log line and the
// default speed is used.
double automatic_speed(double configured) {
    if (std::isfinite(configured) && configured > 0.0) return configured;
    log_warning_line(kMain, __LINE__,
                     "the automatic battle's speed (btConfig 5) is " + std::to_string(configured) +
                         "; the default speed 1 is used.");
    return kDefaultAutoSpeed;
}

battle_screen_port& screen_stand_in() {
    static battle_screen_port s;
    return s;
}
contracts::ContractSwitch<battle_screen_port, screen_stand_in> g_screen;

const foundation::StateReset kReset("battle.battle_system", foundation::kSubsystemLayer, [] {
    auto_command_factor() = 1.0f;
    forget_battle_area_bounds();
    g_screen.set(nullptr);
});
}  // namespace

float& auto_command_factor() {
    static float factor = 1.0f;
    return factor;
}

namespace {
battle_area_bounds_t& battle_area_bounds_record() {
    static battle_area_bounds_t bounds{};
    return bounds;
}
bool& battle_area_bounds_kept() {
    static bool kept = false;
    return kept;
}
}  // namespace

void store_battle_area_bounds(const battle_area_bounds_t& bounds) {
    battle_area_bounds_record() = bounds;
    battle_area_bounds_kept() = true;
}

void forget_battle_area_bounds() {
    battle_area_bounds_record() = battle_area_bounds_t{};
    battle_area_bounds_kept() = false;
}

bool battle_area_bounds_stored() { return battle_area_bounds_kept(); }

void store_battle_area_bounds(const system_t& battle) {
    battle_area_bounds_t bounds;
    std::copy(std::begin(battle.player_area), std::end(battle.player_area), bounds.begin());
    std::copy(std::begin(battle.enemy_area), std::end(battle.enemy_area), bounds.begin() + 4);
    store_battle_area_bounds(bounds);
}

const battle_area_bounds_t& battle_area_bounds() { return battle_area_bounds_record(); }

std::shared_ptr<void> battle_screen_port::make_element_guide(core::core_t&) {
    foundation::seam_called("battle element guide");
    return nullptr;
}

std::shared_ptr<void> battle_screen_port::make_element_power(core::core_t&, const std::array<int32_t, 6>&) {
    return nullptr;
}

std::shared_ptr<void> battle_screen_port::make_auto_indicator(core::core_t&) {
    foundation::seam_called("battle auto indicator");
    return nullptr;
}

battle_screen_port& battle_screen() { return g_screen.get(); }
void install_battle_screen(battle_screen_port* port) { g_screen.set(port); }

pre_system_t::pre_system_t() {
    (void)difficulty_record();  // refreshes the difficulty cache
    clear_presentation_state();
    info = acquire_battle_info();
}

system_t::system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<core::initialize_t>& holder)
    : core_t(self, holder.get(), "Battle", &input, &field),
      field(*this, start_flag(holder.get()) != 0, field::container_t::kBattleDrawerPriority,
            field::container_t::kBattleEffectPriority) {
    auto* record = dynamic_cast<initialize_t*>(holder.get());
    if (record) {
        party = record->party;
        flag = record->flag;
        base_level = record->base_level;
    }
    unit_set = std::make_unique<field_state_t>(party_element_points(party.get()));
    start = std::move(holder);
    player_area[2] = enemy_area[2] = std::numeric_limits<int32_t>::min();
    player_area[3] = bt_config_int(8, 1) - 1;
    enemy_area[3] = bt_config_int(14, 1) - 1;
    auto_command_factor() = 1.0f;
    // The stages start with the group's load: they answer from this battle.
    phases = std::make_unique<phase::battle_phases_t>(*this);
    phase::install_turn_phases(phases.get());
    phase::install_vital_services(phases.get());
    try {
        if (auto* battle_start = dynamic_cast<battle_initialize_t*>(start.get()))
            load_group(*this, *battle_start);
        else
            log_error_line(kMain, 75, "unknown initial data.");
        setup();
    } catch (...) {
        // No destructor runs for a battle that was never made.
        uninstall_phases();
        throw;
    }
}

void system_t::uninstall_phases() {
    // A later battle may have put its own answers in place of this one's.
    if (!phases) return;
    if (&phase::turn_phases() == phases.get()) phase::install_turn_phases(nullptr);
    if (&phase::vital_services() == phases.get()) phase::install_vital_services(nullptr);
}

system_t::~system_t() {
    destroying = true;
    uninstall_phases();
    // A battle ended any way still writes its results into the party.
    finalize_results(*this);
    results.reset();
    element_power.reset();
    element_guide.reset();
    auto_controller.reset();
    start.reset();
    units.clear();
    unit_set.reset();
    party.reset();
    // The core base copies the result word into the last result; the battle
    // info goes after it (pre_system_t is the first base).
    (void)difficulty_record();
    clear_presentation_state();
}

int32_t system_t::outcome() {
    if (result_ >= -1) return result_;
    if (!side_has_live_unit(*this, 1)) return -1;
    if (!side_has_live_unit(*this, 2)) return 1;
    return result_;
}

bool system_t::initialize() {
    bool ok = dynamic_cast<battle_initialize_t*>(start.get()) != nullptr;
    if (!ok) log_error_line(kMain, 89, "unknown initial data.");
    start.reset();
    return ok;
}

void system_t::invoke_callback() {
    if (pending_callback) {
        std::function<void()> call = std::move(pending_callback);
        pending_callback = nullptr;
        call();
    }
    core_t::invoke_callback();
}

void system_t::teardown() {
    // The field container is the drawing root: the core's finalize clears it
    // with the other trees.
    core_t::finalize();
}

void system_t::add_unit(const std::shared_ptr<unit::unit_t>& unit) {
    if (!unit) return;
    units.push_back(unit);
    if (unit_set) unit_set->add_unit(unit);
}

void system_t::remove_unit(const unit::unit_t& unit) {
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.get() == &unit; });
    if (it == units.end()) return;
    // Moved out first: the list is consistent again before the unit goes.
    std::shared_ptr<unit::unit_t> leaving = std::move(*it);
    units.erase(it);
}

void system_t::show_element_displays(bool show) {
    if (!show) {
        element_guide.reset();
        element_power.reset();
        return;
    }
    if (!element_guide) element_guide = battle_screen().make_element_guide(*this);
    const std::array<int32_t, 6> points = unit_set ? unit_set->element_points(1) : std::array<int32_t, 6>{};
    // A gauge that is already shown takes the points as they are now.
    if (element_power)
        battle_screen().set_element_power(points);
    else
        element_power = battle_screen().make_element_power(*this, points);
}

void system_t::pop_element_points(const std::vector<int32_t>& values) {
    if (!element_power) return;
    std::array<int32_t, 6> points{};
    for (size_t i = 1; i < points.size() && i < values.size(); ++i) points[i] = values[i];
    battle_screen().set_element_power_popping(*this, points);
}

void system_t::number_units_once() {
    if (units_numbered) return;
    units_numbered = true;
    std::vector<std::shared_ptr<unit::unit_t>> party_units;
    for (const auto& u : units)
        if (u && u->side == 1) party_units.push_back(u);
    std::stable_sort(party_units.begin(), party_units.end(),
                     [](const auto& a, const auto& b) { return a->unit_id < b->unit_id; });
    const int32_t n = int32_t(party_units.size());
    for (int32_t i = 0; i < n; ++i) party_units[size_t(i)]->make_faced_indicator(i, n);
}

void system_t::set_auto(int32_t mode) {
    if (auto old = auto_controller.lock()) old->stop();
    auto_controller.reset();
    if (mode == 0) return;
    auto controller = std::make_shared<auto_t>(*this, mode);
    auto_controller = controller;
    suicidable_t::attach(owned, controller);
    input.add_weak(std::static_pointer_cast<inputter::node_t>(controller));
    if (mode == 1) speed = automatic_speed(bt_config_real(5, kDefaultAutoSpeed));
}

}  // namespace ronsel::battle
