/*
 * Finds the running battle or camp by process name at each call, then starts, queries or ends it.
 * Starting a battle settles the party's retry state, fills an initialize record and gives the
 * finished core to a new process; starting a camp goes through the Camp contract. Calls into
 * either mode run under the guard, so an exception becomes the fallback result. The reset ends
 * both modes before it drops the party.
 */
#include "battle/system/port.h"

#include <lua.hpp>

#include "battle/system/battle_system.h"
#include "battle/data/party_data.h"
#include "battle/data/scenario_port.h"
#include "battle/system/protect_call.h"
#include "contracts/camp.h"
#include "shell/process.h"

namespace ronsel::port {

namespace {

// The cast gives null for a missing process and for one that is no core::process_t; both end as an
// empty pointer.
std::shared_ptr<core::core_t> core_of(const char* name) {
    auto* process = dynamic_cast<core::process_t*>(find_process(name));
    return process ? process->core() : nullptr;
}

}  // namespace

std::shared_ptr<battle::system_t> current_battle() {
    return std::dynamic_pointer_cast<battle::system_t>(core_of("Battle"));
}

std::shared_ptr<core::core_t> current_camp() { return core_of("Camp"); }

bool start_battle(int32_t group, int32_t base_level, bool retry) {
    return protect_call([&] {
        if (retry)
            user_dat_t::restore_retry();
        else
            user_dat_t::save_retry();
        auto record = std::make_unique<battle::battle_initialize_t>();
        // Read after the save or restore above, so that a retry starts with the restored party.
        record->party = user_dat_t::instance();
        record->flag = 0;
        record->base_level = base_level;
        record->group = group;
        std::unique_ptr<core::initialize_t> holder = std::move(record);
        std::shared_ptr<battle::system_t> battle = pre_shared_make<battle::system_t>(holder);
        // The process owns the battle from here on.
        core::process_t::create(std::move(battle));
        return true;
    });
}

bool start_camp(int32_t field_number) {
    return protect_call([&] { return contracts::camp().StartCamp(nullptr, field_number); });
}

bool start_camp_for_unit(const std::shared_ptr<unit_dat_t>& unit, int32_t field_number) {
    if (!unit) return false;
    return protect_call([&] { return contracts::camp().StartCamp(unit, field_number); });
}

bool system_visible() {
    std::shared_ptr<battle::system_t> battle = current_battle();
    if (!battle) return true;
    // With true as the fallback, a battle that throws here counts as visible.
    if (protect_call([&] { return battle->is_visible(); }, true)) return true;
    std::shared_ptr<core::core_t> camp = current_camp();
    if (!camp) return true;
    return protect_call([&] { return camp->is_visible(); }, true);
}

void terminate_all_silently() {
    if (std::shared_ptr<core::core_t> camp = current_camp()) protect_call_void([&] { camp->terminate(); });
    // Each mode has its own guard, so a throw from the camp's terminate still lets the battle end.
    if (std::shared_ptr<battle::system_t> battle = current_battle()) protect_call_void([&] { battle->terminate(); });
}

void reset_battle_state() {
    terminate_all_silently();
    lua_State* L = scenario_port::lua_state();
    // A null state skips only the collections; the party is dropped all the same.
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
    user_dat_t::release_instance();
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace ronsel::port
