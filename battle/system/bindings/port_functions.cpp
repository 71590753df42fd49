/*
 * Answers the btl_ and camp_ script calls by fetching the current battle or camp from the port and
 * running an operation on it under a guard. With nothing running, the on_ helpers log the
 * not-started line and answer false or nothing. Start, result and release take their own path,
 * because they have to give another answer when no object runs. The remaining functions read
 * limits, texts and the difficulty from battle data, user data and the scenario, and need no
 * running battle.
 */
#include "battle/system/bindings/port_functions.h"

#include "battle/data/bt_text.h"

#include <string>

#include "battle/system/battle_system.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/port.h"
#include "battle/system/protect_call.h"
#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"
#include "foundation/values/logstream.h"

namespace script_binding {

namespace {

using ronsel::protect_call;
using ronsel::protect_call_void;

constexpr const char* kPortSource = "battle\\btPortImpl";

// "<Battle|Camp> is not started. <function>" at the line of the call's kind:
// the battle's flag calls 52, its other calls 51; the camp's 66 and 65.
void not_started(bool battle, bool flag_call, const char* function) {
    int line = battle ? (flag_call ? 52 : 51) : (flag_call ? 66 : 65);
    ronsel::log_error_line(kPortSource, line, std::string(battle ? "Battle" : "Camp") + " is not started. " + function);
}

// Runs op on the running battle (or camp) under the flag guard; false and the
// not-started line when there is none.
template <class Op>
bool on_battle(const char* function, Op op) {
    // The local shared_ptr keeps the battle alive until op returns, even if op makes the port drop
    // its own reference.
    std::shared_ptr<ronsel::battle::system_t> battle = ronsel::port::current_battle();
    if (!battle) {
        not_started(true, true, function);
        return false;
    }
    // The callers' lambdas take core_t&, which works because a system_t converts to its core_t
    // base. The bool cast gives the guard one return type whatever op answers.
    return protect_call([&] { return bool(op(*battle)); });
}

template <class Op>
void on_battle_void(const char* function, Op op) {
    std::shared_ptr<ronsel::battle::system_t> battle = ronsel::port::current_battle();
    if (!battle) return not_started(true, false, function);
    protect_call_void([&] { op(*battle); });
}

template <class Op>
bool on_camp(const char* function, Op op) {
    std::shared_ptr<ronsel::core::core_t> camp = ronsel::port::current_camp();
    if (!camp) {
        not_started(false, true, function);
        return false;
    }
    return protect_call([&] { return bool(op(*camp)); });
}

template <class Op>
void on_camp_void(const char* function, Op op) {
    std::shared_ptr<ronsel::core::core_t> camp = ronsel::port::current_camp();
    if (!camp) return not_started(false, false, function);
    protect_call_void([&] { op(*camp); });
}

}  // namespace

// Goes straight to the port instead of through on_battle, since this call is what brings a battle
// into being.
bool ScriptBtlInitialize(int32_t group, int32_t base_level, bool retry) {
    return ronsel::port::start_battle(group, base_level, retry);
}

// Works on the user data, so it needs no running battle. The answer is true whatever the erase
// did.
bool ScriptBtlEraseRetry() {
    protect_call_void([] { ronsel::user_dat_t::erase_retry(); });
    return true;
}

bool ScriptBtlIsVisible() {
    return on_battle("btl_is_visible", [](ronsel::core::core_t& c) { return c.is_visible(); });
}
bool ScriptBtlIsActive() {
    return on_battle("btl_is_active", [](ronsel::core::core_t& c) { return c.is_active(); });
}
void ScriptBtlSetVisible(bool on) {
    on_battle_void("btl_set_visible", [on](ronsel::core::core_t& c) { c.set_visible(c.process(), on); });
}
void ScriptBtlSetActive(bool on) {
    on_battle_void("btl_set_active", [on](ronsel::core::core_t& c) { c.set_active(c.process(), on); });
}
bool ScriptBtlRun() {
    return on_battle("btl_run_", [](ronsel::core::core_t& c) { return c.run(); });
}

// Unlike the other battle queries this one logs nothing without a battle: a script may ask after
// the teardown and then gets the last stored result. While a battle runs, kNoResult is turned into
// -2, so scripts must test for -2 and not for the core's own constant.
int32_t ScriptBtlResult() {
    std::shared_ptr<ronsel::battle::system_t> battle = ronsel::port::current_battle();
    if (!battle) return ronsel::core::last_result();
    int32_t result = protect_call([&] { return battle->result(); });
    return result == ronsel::core::core_t::kNoResult ? -2 : result;
}

bool ScriptBtlRelease(int32_t result) {
    std::shared_ptr<ronsel::battle::system_t> battle = ronsel::port::current_battle();
    if (!battle) {
        not_started(true, false, "btl_release_");
        return true;
    }
    protect_call_void([&] {
        // The result word takes the script's result only while undecided
        // (finish stores once), before the teardown.
        battle->finish(result, 0);
        battle->terminate();
    });
    return true;
}

// Tears down without calling finish first, so this path passes on no result of its own. Use the
// release call when the script has a result to hand over.
void ScriptBtlTerminate() {
    on_battle_void("btl_terminate", [](ronsel::core::core_t& c) { c.terminate(); });
}

bool ScriptBtlCapture(const char* name, int32_t priority, float scale) {
    return on_battle("btl_capture_", [&](ronsel::core::core_t& c) { return c.capture(name, priority, scale); });
}

bool ScriptCampInitialize(int32_t field_number) { return ronsel::port::start_camp(field_number); }

bool ScriptCampIsVisible() {
    return on_camp("camp_is_visible", [](ronsel::core::core_t& c) { return c.is_visible(); });
}
bool ScriptCampIsActive() {
    return on_camp("camp_is_active", [](ronsel::core::core_t& c) { return c.is_active(); });
}
void ScriptCampSetVisible(bool on) {
    on_camp_void("camp_set_visible", [on](ronsel::core::core_t& c) { c.set_visible(c.process(), on); });
}
void ScriptCampSetActive(bool on) {
    on_camp_void("camp_set_active", [on](ronsel::core::core_t& c) { c.set_active(c.process(), on); });
}
bool ScriptCampRun() {
    return on_camp("camp_run_", [](ronsel::core::core_t& c) { return c.run(); });
}

// Same shape as the battle's release, but the camp has no result from the script, so finish is
// given 0. It has to come before terminate.
bool ScriptCampRelease() {
    std::shared_ptr<ronsel::core::core_t> camp = ronsel::port::current_camp();
    if (!camp) {
        not_started(false, false, "camp_release");
        return true;
    }
    protect_call_void([&] {
        camp->finish(0, 0);
        camp->terminate();
    });
    return true;
}

void ScriptCampTerminate() {
    on_camp_void("camp_terminate", [](ronsel::core::core_t& c) { c.terminate(); });
}

bool ScriptCampCapture(const char* name, int32_t priority, float scale) {
    return on_camp("camp_capture_", [&](ronsel::core::core_t& c) { return c.capture(name, priority, scale); });
}

namespace {
// Only these categories of data id (the top byte) have battle texts: 0 to 2,
// 8 to 13 and 19.
bool IdHasText(int32_t id) {
    // The cast to unsigned comes before the shift, so a negative id gives a category from 128 to
    // 255 and is refused. For example 0x09000012 gives 9 and has a text, while 0x07000001 gives 7
    // and has none.
    const uint32_t category = static_cast<uint32_t>(id) >> 24;
    return category <= 2 || (category >= 8 && category <= 13) || category == 19;
}
}  // namespace

// The battle text of group 1 numbered by the id, and its second string.
const char* ScriptIdToName(int32_t id) { return IdHasText(id) ? ronsel::find_bt_text(1, id).c_str() : ""; }

// The returned pointer is the c_str of the string the lookup refers to, so it lasts no longer than
// that string does. An id outside the text categories gets an empty string, never null.
const char* ScriptIdToComment(int32_t id) {
    return IdHasText(id) ? ronsel::find_bt_text_item(1, id, 1).c_str() : "";
}

int32_t ScriptGetMaxLevel() { return ronsel::max_level(); }

// The experience limit is derived from the level limit, so the two cannot drift apart.
int32_t ScriptGetMaxExp() { return ronsel::experience_for_level(ronsel::max_level()); }

// The same 5 is the key of the lookup in ScriptGetMaxGemExp; change both together.
int32_t ScriptGetMaxGemLevel() { return 5; }

double ScriptGetMaxGemExp() {
    const ronsel::bt_gem_exp_t* record = ronsel::find_bt_gem_exp(5);
    // Without a record for that level the limit reads as 0.
    return record ? double(record->experience) : 0.0;
}

int32_t ScriptGetMaxItem(int32_t item) { return ronsel::user_dat_t::max_item(item); }

// The points are the record's kind itself when it is 1 to 3: kind 2 answers 2, kind 4 answers 0.
// Item 0 and items without a record also answer 0.
int32_t ScriptGetEquipPoint(int32_t item) {
    if (item == 0) return 0;
    const ronsel::bt_equip_t* record = ronsel::find_bt_equip(item);
    if (!record || record->kind < 1 || record->kind > 3) return 0;
    return record->kind;
}

float ScriptGetEncounterPower() { return ronsel::user_dat_t::instance()->encounter_power(); }

// Read from the scenario's variable on each call, so a change made by a script shows at once.
int32_t ScriptGetBtlDifficulty() { return contracts::scenario().GetScriptVariable("Difficulty"); }

}  // namespace script_binding
