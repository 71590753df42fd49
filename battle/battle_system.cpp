/*
 * Runs one battle's life around the core framework. Construction takes the battle info, copies the
 * start record's values and keeps the record; on_start then checks and consumes it. While the
 * battle runs, result() asks outcome(), which judges by the living units unless a result is
 * already set. Destruction releases the battle's objects before the shared presentation state is
 * cleared.
 */
#include "battle/battle_system.h"

#include <limits>

#include "battle/bt_config.h"
#include "battle/master_tables.h"
#include "battle/unit_body.h"
#include "battle/unit_steps.h"
#include "foundation/system/seam_log.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle {

namespace {
constexpr const char* kMain = "battle\\btMain";

// The presentation's shared state (the serial tickets of its step channels),
// cleared around every battle.
void clear_presentation_state() { serial::reset_serials(); }
}  // namespace

float& auto_command_factor() {
    static float factor = 1.0f;
    return factor;
}

pre_system_t::pre_system_t() {
    (void)difficulty_record();  // refreshes the difficulty cache
    clear_presentation_state();
    info = acquire_battle_info();
}

system_t::system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<core::initialize_t>& holder)
    : core_t(self, holder.get(), "Battle", &input, &drawing) {
    auto* record = dynamic_cast<initialize_t*>(holder.get());
    if (record) {
        party = record->party;
        flag = record->flag;
        base_level = record->base_level;
    }
    // The base constructor is given the record while the holder still owns it; from here the
    // battle owns it, until initialize() drops it.
    start = std::move(holder);
    // Index 2 is max x: with min x at 0 and this at the lowest value, no column lies inside either
    // area yet.
    player_area[2] = enemy_area[2] = std::numeric_limits<int32_t>::min();
    // A count turned into the last index: the fallback 1 gives max y 0.
    player_area[3] = bt_config_int(8, 1) - 1;
    enemy_area[3] = bt_config_int(14, 1) - 1;
    auto_command_factor() = 1.0f;
    if (dynamic_cast<battle_initialize_t*>(start.get()))
        foundation::seam_called("load_battle_group");
    else
        log_error_line(kMain, 75, "unknown initial data.");
    setup();
}

system_t::~system_t() {
    destroying = true;
    if (!results) foundation::seam_called("finalize_results");
    // Released by hand, because members would otherwise outlive this body and still exist when the
    // presentation state is cleared.
    results.reset();
    auto_controller.reset();
    start.reset();
    units.clear();
    party.reset();
    // The core base copies the result word into the last result; the battle
    // info goes after it (pre_system_t is the first base).
    (void)difficulty_record();
    clear_presentation_state();
}

int32_t system_t::outcome() {
    // Values from -1 up are settled results and win over the unit check; anything lower means
    // undecided.
    if (result_ >= -1) return result_;
    auto any_alive = [this](int32_t side) {
        for (const auto& u : units)
            if (u && u->side == side && u->is_alive()) return true;
        return false;
    };
    // Side 1 is checked first, so when both sides are dead, or there are no units, the answer is
    // -1.
    if (!any_alive(1)) return -1;
    if (!any_alive(2)) return 1;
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
        // Emptied before the call, so a callback may set a new one, which then waits for the next
        // hook.
        std::function<void()> call = std::move(pending_callback);
        pending_callback = nullptr;
        call();
    }
    core_t::invoke_callback();
}

void system_t::teardown() {
    // The field container is torn down with the core's trees.
    core_t::finalize();
}

// Drops the old controller in every mode. Turning play off keeps the current speed; reset_speed()
// restores it.
void system_t::set_auto(int32_t mode) {
    auto_controller.reset();
    if (mode == 0) return;
    foundation::seam_called("auto_t");
    if (mode == 1) speed = bt_config_real(5, 1.0);
}

}  // namespace ronsel::battle
