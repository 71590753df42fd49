/*
 * Keeps one unit's growth, equipment, gems and vitals, and derives its statuses, skills, magics
 * and passives from them. Experience and level are kept in step: setting either adjusts the other.
 * Items and gems move through the owning party's stock, which the unit reaches by a weak pointer.
 * Statuses are computed on demand and cached, so a change to anything they depend on has to drop
 * the cache. For party races most such changes also advance a global revision number. Saving
 * writes the raw state, and reading replays it through the same setters in a fixed order.
 */
#include "battle/data/unit_data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

#include "battle/data/bt_log.h"
#include "battle/data/party_data.h"
#include "battle/data/scenario_port.h"
#include "battle/data/script_object.h"
#include "foundation/values/value_tree.h"

namespace ronsel {

// The index must be 0 to 8; it is not checked. The order has to match the base, growth and
// equipment status arrays, and a status command's value is this index plus 1.
float& status_t::field(int i) {
    float* fields[9] = {&max_hp, &max_mp, &attack, &intelligence, &defense, &resistance, &agility, &dexterity, &evasion};
    return *fields[i];
}

namespace {

constexpr int32_t kMaxUnitLevel = 999;
constexpr int32_t kMaxExp = 999999999;
constexpr int32_t kMaxGemLevel = 5;
// Stored as the current hp or mp, this means full: the getters cut it down to the maximum, so the
// unit stays full even when its maximum rises.
constexpr float kFull = FLT_MAX;

int32_t g_party_revision = 1;

// The btExp record for a level: lower bound (the last past the end), then back
// to the nearest record whose experience is not negative.
const bt_exp_t* exp_record(int32_t level) {
    std::span<const bt_exp_t> all = bt_exps();
    const bt_exp_t* r = find_bt_exp(level);
    if (!r) return nullptr;
    // Subtracting the pointers relies on find_bt_exp returning an element of the bt_exps() span.
    size_t i = size_t(r - all.data());
    while (i > 0 && all[i].experience < 0) --i;
    return &all[i];
}

int32_t exp_of(const bt_exp_t* r) { return r ? r->experience : 0; }

int32_t gem_exp_of(int32_t level) {
    const bt_gem_exp_t* r = find_bt_gem_exp(level);
    return r ? r->experience : 0;
}

// Walks the records in table order and stops at the first one out of reach, so they must ascend.
// With requirements 0, 100 and 300 for levels 1 to 3, 250 gives level 2 and exactly 300 gives
// level 3.
int32_t level_from_exp(int32_t exp) {
    int32_t level = 1;
    for (const bt_exp_t& r : bt_exps()) {
        if (r.experience < 0 || r.experience > exp) break;
        level = r.level;
    }
    return level;
}

// Compares as double because gem experience can carry fractions.
int32_t gem_level_from_exp(double exp) {
    int32_t level = 1;
    for (const bt_gem_exp_t& r : bt_gem_exps()) {
        if (r.experience < 0 || double(r.experience) > exp) break;
        level = r.level;
    }
    return level;
}

// A level moved from old to now: a rise lifts the experience to the new
// level's requirement (record at_now), a fall lowers it below the next one's
// (record above, when it is a higher level).
template <class X, class R>
void follow_level(X& exp, int32_t old, int32_t now, const R* at_now, const R* above) {
    // If level 4 needs 300, falling from 5 to 3 turns 450 into 299, while 200 stays as it is.
    // Rising to level 4 lifts 200 to 300 but keeps 350. Without this the next recomputation from
    // experience would undo the level change.
    if (now > old)
        exp = std::max(exp, X(at_now ? at_now->experience : 0));
    else if (now < old && above && above->level > now)
        exp = std::min(exp, X(int64_t(above->experience) - 1));
}

// Expects an id that has already been normalized, as all callers here pass.
bool is_gem(int32_t normalized) { return battle::data_id_kind(normalized) == 4; }

}  // namespace

int32_t party_revision() { return g_party_revision; }
// Party-race units call this when their equipment, gems or presence change, so a reader can
// compare numbers to see whether the party moved on.
void advance_party_revision() { ++g_party_revision; }

unit_dat_t::unit_dat_t(private_tag, const std::shared_ptr<user_dat_t>& owner, const bt_race_t& race, int32_t variant)
    : race_id_(race.id), variant_(variant), race_(race), hp_(kFull), mp_(kFull), owner_(owner) {}

unit_dat_t::~unit_dat_t() = default;

std::shared_ptr<unit_dat_t> unit_dat_t::make_unit(const std::shared_ptr<user_dat_t>& owner, const bt_race_t& race,
                                                  int32_t variant) {
    // Only units of a party race run the hook, and only when a script host has a state. The unit
    // is complete before the call, so the script can use its methods at once.
    auto unit = std::make_shared<unit_dat_t>(private_tag{}, owner, race, variant);
    if (unit->is_party_race()) {
        if (lua_State* L = scenario_port::lua_state()) {
            // Script hook `on_initialize_unit(unit)`: runs when a unit of a party race is
            // made (party:unit, party:set_exist, party:unit_en of a party race), before
            // it joins: the game's place to give a new member its level, equipment and
            // gems (unit:set_level, unit:equip). A game with battles defines it (a
            // missing one is logged as an error).
            //   unit: the new unit object (the unit methods)
            lua::pcall_result_t r = lua::invoke_global(L, "on_initialize_unit", unit);
            // A failing hook is logged and the unit is still returned, with whatever the script
            // had set by then.
            if (!r.ok) log_error_line(btlog::kData, __LINE__, printable_log_text(r.error_text()));
            // The call leaves its results or its error value on the stack; going back to the base
            // removes them.
            lua_settop(L, r.base);
        }
    }
    return unit;
}

std::shared_ptr<unit_dat_t> unit_dat_t::make_unit_from(const std::shared_ptr<user_dat_t>& owner,
                                                       const bt_race_t& race, int32_t variant,
                                                       const packed_value_t& map) {
    // Runs no script hook, so the game's starting set-up is not applied on top of the saved state.
    auto unit = std::make_shared<unit_dat_t>(private_tag{}, owner, race, variant);
    unit->read(map);
    return unit;
}

// ---- level and experience ----

void unit_dat_t::recompute_level() {
    // The level follows from the experience alone here; the cache is dropped only when the level
    // really changed.
    int32_t level = level_from_exp(growth_.exp);
    if (level != growth_.level) {
        growth_.level = level;
        drop_status_cache_quietly();
    }
}

// Applies the upper cap first and the floor of 1 last, so even a cap below 1 gives level 1. Party
// races are held to their own maximum level, other races to 999. Returns the level actually set.
int32_t unit_dat_t::set_level(int32_t level) {
    int32_t cap = is_party_race() ? std::min(kMaxUnitLevel, max_level()) : kMaxUnitLevel;
    int32_t now = std::max(std::min(level, cap), 1);
    int32_t old = growth_.level;
    follow_level(growth_.exp, old, now, exp_record(now), now < old ? exp_record(now + 1) : nullptr);
    growth_.level = now;
    if (now != old) drop_status_cache_quietly();
    return now;
}

// Returns the change actually made, which may be smaller than asked: at 990 with a limit of 1000,
// adding 50 returns 10. Taking away stops at 0, so 30 less 50 returns -30.
int32_t unit_dat_t::add_exp(int32_t amount) {
    if (!is_party_race() || amount == 0) return 0;
    int64_t old = growth_.exp;
    int64_t limit = exp_of(exp_record(max_level()));
    // Summed in 64 bits, so a large amount cannot overflow before it is clamped.
    int64_t exp = old + amount;
    // The outer maximum keeps a gain from lowering experience that already lies above the limit:
    // 1200 with a limit of 1000 stays 1200.
    if (amount > 0) exp = std::max(std::min(exp, limit), old);
    exp = std::max<int64_t>(std::min<int64_t>(exp, kMaxExp), 0);
    if (exp != old) {
        growth_.exp = int32_t(exp);
        recompute_level();
    }
    return int32_t(exp - old);
}

// Clamps to 0 to 999999999, not to the maximum level's requirement as add_exp does. Other races
// keep their experience, which is returned unchanged.
int32_t unit_dat_t::set_exp(int32_t exp) {
    if (!is_party_race()) return growth_.exp;
    int32_t now = std::max(std::min(exp, kMaxExp), 0);
    if (now != growth_.exp) {
        growth_.exp = now;
        recompute_level();
    }
    return growth_.exp;
}

// The total the next level requires, not the distance to it; 0 at the maximum level. With 250
// gained and 300 required this gives 300, and remain_exp gives 50.
int32_t unit_dat_t::next_exp() const {
    if (!is_party_race() || growth_.level >= max_level()) return 0;
    return exp_of(exp_record(growth_.level + 1));
}

int32_t unit_dat_t::remain_exp() const {
    if (!is_party_race() || growth_.level >= max_level()) return 0;
    return int32_t(std::max<int64_t>(int64_t(exp_of(exp_record(growth_.level + 1))) - growth_.exp, 0));
}

// ---- gem growth ----

void unit_dat_t::recompute_gem_level(gem_growth_t& g, bool) {
    // Gem levels select the magics and passives, so a change of level must drop the cached
    // statuses.
    int32_t level = std::min(gem_level_from_exp(g.exp), kMaxGemLevel);
    if (level != g.level) {
        g.level = level;
        drop_status_cache();
    }
}

// Growth is stored under the normalized id, so ids that normalize alike share one level. A gem
// without an entry counts as level 1.
int32_t unit_dat_t::gem_level(int32_t id) const {
    int32_t n = battle::data_id_normalize(id);
    if (!is_gem(n)) return 1;
    auto it = gems_.find(n);
    return it == gems_.end() ? 1 : it->second.level;
}

int32_t unit_dat_t::set_gem_level(int32_t id, int32_t level) {
    int32_t n = battle::data_id_normalize(id);
    if (!is_gem(n)) return 1;
    // Creates the entry when it is missing; from then on next_gem_exp can report a next level for
    // the gem.
    gem_growth_t& g = gems_[n];
    int32_t now = std::max(std::min(level, kMaxGemLevel), 1);
    int32_t old = g.level;
    follow_level(g.exp, old, now, find_bt_gem_exp(now), now < old ? find_bt_gem_exp(now + 1) : nullptr);
    g.level = now;
    if (now != old) drop_status_cache();
    return now;
}

double unit_dat_t::gem_exp(int32_t id) const {
    int32_t n = battle::data_id_normalize(id);
    auto it = gems_.find(n);
    return it == gems_.end() || !is_gem(n) ? 0.0 : it->second.exp;
}

double unit_dat_t::set_gem_exp(int32_t id, double exp) {
    int32_t n = battle::data_id_normalize(id);
    if (!is_gem(n)) return 0.0;
    gem_growth_t& g = gems_[n];
    if (is_party_race()) {
        // The requirement of level 5 is the ceiling, so no experience is stored beyond the last
        // level.
        double now = std::max(std::min(exp, double(gem_exp_of(kMaxGemLevel))), 0.0);
        if (now != g.exp) {
            g.exp = now;
            recompute_gem_level(g, true);
        }
    }
    return g.exp;
}

// Returns the change actually made. It is less than the amount when the floor of 0 or the level 5
// requirement cuts it short.
double unit_dat_t::add_gem_exp(int32_t id, double amount) {
    int32_t n = battle::data_id_normalize(id);
    if (!is_gem(n)) return 0.0;
    gem_growth_t& g = gems_[n];
    if (!is_party_race() || amount == 0.0) return 0.0;
    double old = g.exp, limit = gem_exp_of(kMaxGemLevel);
    double exp = old + amount;
    if (amount > 0) exp = std::max(std::min(exp, limit), old);
    exp = std::max(std::min(exp, limit), 0.0);
    if (exp != old) {
        g.exp = exp;
        recompute_gem_level(g, true);
    }
    return exp - old;
}

// Only a gem the unit has an entry for grows towards a next level.
double unit_dat_t::next_gem_exp(int32_t id) const {
    int32_t n = battle::data_id_normalize(id);
    auto it = gems_.find(n);
    if (!is_gem(n) || it == gems_.end() || !is_party_race() || it->second.level >= kMaxGemLevel) return 0.0;
    return gem_exp_of(it->second.level + 1);
}

double unit_dat_t::remain_gem_exp(int32_t id) const {
    int32_t n = battle::data_id_normalize(id);
    auto it = gems_.find(n);
    if (!is_gem(n) || it == gems_.end() || !is_party_race() || it->second.level >= kMaxGemLevel) return 0.0;
    return std::max(double(gem_exp_of(it->second.level + 1)) - it->second.exp, 0.0);
}

// Gives the bounds of the present level, as for a progress bar: at level 2 with requirements 100
// and 300 it is {100, 300}. At level 5 the upper bound is 0, as there is no next level. Both are 0
// for other races.
std::pair<double, double> unit_dat_t::gem_exp_range(int32_t id) const {
    int32_t n = battle::data_id_normalize(id);
    auto it = gems_.find(n);
    if (!is_gem(n) || it == gems_.end()) return {0.0, 0.0};
    int32_t level = it->second.level;
    bool party = is_party_race();
    double low = party && level >= 1 && level <= 5 ? gem_exp_of(level) : 0.0;
    double high = party && level < 5 ? gem_exp_of(level + 1) : 0.0;
    return {low, high};
}

// Counts how often each gem id is socketed, so two copies grow twice as fast. Two copies with a
// growth of 1.5 and a multiplier of 2 add 6. A gem that climbs several levels at once is still
// listed once.
std::vector<int32_t> unit_dat_t::gain_gem_exp(double multiplier) {
    std::map<int32_t, int32_t> counts;
    for (const auto& row : gem_rows_)
        for (int32_t id : row) ++counts[id];
    std::vector<int32_t> rose;
    for (const auto& [id, count] : counts) {
        int32_t level = gem_level(id);
        // Growth has a rate for levels 1 to 4, indexed from 0; a level 5 gem has nothing left to
        // gain.
        if (level < 1 || level > 4) continue;
        const bt_gem_t* record = find_bt_gem(id);
        if (!record) continue;
        float per = float(count) * record->growth[level - 1];
        add_gem_exp(id, double(per) * multiplier);
        if (gem_level(id) > level) rose.push_back(id);
    }
    return rose;
}

// Works from a given rate rather than from the sockets, so the gem need not be equipped. Returns
// the normalized id if the level rose, otherwise 0.
int32_t unit_dat_t::gain_gem_exp_from(const gem_rate_t& rate, int32_t count, double multiplier) {
    int32_t n = battle::data_id_normalize(rate.gem);
    if (!is_gem(n)) return 0;
    int32_t level = gem_level(n);
    if (level < 1 || level > 4) return 0;
    add_gem_exp(n, double(count) * double(rate.rate[level - 1]) * multiplier);
    return gem_level(n) > level ? n : 0;
}

// ---- equipment ----

item_result_t unit_dat_t::equip_slot_of(int32_t id) {
    // The result pairs the slot, 1 to 3, with a code that is 0 on success. Slot 0 marks a refusal:
    // code 2 for no id, 7 for no record and 4 for a kind that has no slot.
    if (id == 0) return {0, 2};
    const bt_equip_t* r = find_bt_equip(id);
    if (!r) return {0, 7};
    if (r->kind >= 1 && r->kind <= 3) return {r->kind, 0};
    return {0, 4};
}

item_result_t unit_dat_t::can_equip(int32_t id) const {
    item_result_t r = equip_slot_of(id);
    if (r.first == 0) return r;
    const bt_equip_t* e = find_bt_equip(id);
    if (!e) return {0, 7};
    // Each piece of equipment belongs to one race, and only a party race can wear any.
    if (!is_party_race() || e->race != race_id_) return {0, 6};
    return r;
}

// Moves one piece from rental to stock and leaves the total alone. Id 0 is accepted and ignored,
// so callers can pass empty sockets. Without a living party nothing is counted.
void unit_dat_t::return_to_stock(int32_t id) {
    if (id == 0 || !is_party_race()) return;
    if (std::shared_ptr<user_dat_t> party = owner_.lock()) {
        item_count_t& e = party->item_entry(id);
        e.rental -= 1;
        e.stock += 1;
    }
}

// The row must hold as many entries as the item has big and little sockets together. When
// shrinking, empty sockets go first, from the back: {5, 0, 7} cut to two becomes {5, 7}. Only a
// full row loses its last gem, which goes back to stock.
void unit_dat_t::resize_row(int32_t slot) {
    std::vector<int32_t>& row = gem_rows_[slot - 1];
    size_t n = size_t(gem_capacity_[slot - 1].first) + size_t(gem_capacity_[slot - 1].second);
    while (row.size() > n) {
        auto empty = std::find(row.rbegin(), row.rend(), 0);
        if (empty != row.rend()) {
            // A reverse iterator's base() points one past its element, so it is advanced once to
            // erase the empty socket itself.
            row.erase(std::next(empty).base());
        } else {
            return_to_stock(row.back());
            row.pop_back();
        }
    }
    row.resize(n, 0);
}

// On success the first value is the item that was taken off; on failure it is the id that was
// asked for.
item_result_t unit_dat_t::equip(int32_t id, bool force) {
    item_result_t r = can_equip(id);
    if (r.first == 0) return {id, r.second};
    int32_t slot = r.first;
    int32_t& held = equipment_[slot - 1];
    if (held == id) return {id, 0};
    std::shared_ptr<user_dat_t> party = owner_.lock();
    if (!party) return {id, 3};  // no inventory to take the item from
    // The slot is handed over for the swap, and equip stores no id itself. Sockets are touched
    // only after the swap succeeds, so a refusal leaves the gems in place.
    item_result_t swapped = party->swap_item(*this, held, id, force);
    if (swapped.second != 0) return {id, swapped.second};
    const bt_equip_t* e = find_bt_equip(id);
    gem_capacity_[slot - 1] = e ? std::make_pair(e->big_socket_count(), e->little_socket_count())
                                : std::make_pair(0, 0);
    resize_row(slot);
    drop_status_cache();
    return {swapped.first, 0};
}

// Taking an item off also returns all its gems. The row is left empty, so can_equip_gem refuses
// each column until something is equipped there again.
item_result_t unit_dat_t::unequip(int32_t slot) {
    if (slot < 1 || slot > 3) return {0, 4};
    int32_t id = equipment_[slot - 1];
    if (id == 0) return {0, 0};
    if (!is_party_race()) return {0, 6};
    return_to_stock(id);
    equipment_[slot - 1] = 0;
    gem_capacity_[slot - 1] = {0, 0};
    std::vector<int32_t>& row = gem_rows_[slot - 1];
    while (!row.empty()) {
        return_to_stock(row.back());
        row.pop_back();
    }
    drop_status_cache();
    return {id, 0};
}

int32_t unit_dat_t::equipment(int32_t slot) const { return slot >= 1 && slot <= 3 ? equipment_[slot - 1] : 0; }

std::pair<int32_t, int32_t> unit_dat_t::gem_slots(int32_t slot) const {
    return slot >= 1 && slot <= 3 ? gem_capacity_[slot - 1] : std::make_pair(0, 0);
}

const std::vector<int32_t>& unit_dat_t::gem_row(int32_t slot) const {
    // A static empty row keeps the returned reference valid for a slot outside 1 to 3.
    static const std::vector<int32_t> none;
    return slot >= 1 && slot <= 3 ? gem_rows_[slot - 1] : none;
}

// The row counts from 1 like the equipment slots, the column from 0. Only ids with the top byte
// 0x0B fit a socket, and the column must lie within the sockets of the equipped item.
std::pair<bool, int32_t> unit_dat_t::can_equip_gem(int32_t id, int32_t row, int32_t column) const {
    if (id == 0) return {false, 2};
    if ((uint32_t(id) >> 24) != 0x0B) return {false, 8};
    if (!is_party_race()) return {false, 6};
    if (row < 1 || row > 3) return {false, 4};
    if (column < 0 || size_t(column) >= gem_rows_[row - 1].size()) return {false, 9};
    return {true, 0};
}

item_result_t unit_dat_t::equip_gem(int32_t id, int32_t row, int32_t column, bool force) {
    auto check = can_equip_gem(id, row, column);
    if (!check.first) return {id, check.second};
    int32_t& socket = gem_rows_[row - 1][size_t(column)];
    if (socket == id) return {id, 0};
    std::shared_ptr<user_dat_t> party = owner_.lock();
    if (!party) return {id, 3};
    item_result_t swapped = party->swap_item(*this, socket, id, force);
    if (swapped.second == 0) drop_status_cache();
    return swapped;
}

item_result_t unit_dat_t::unequip_gem(int32_t row, int32_t column) {
    if (!is_party_race()) return {0, 6};
    if (row < 1 || row > 3) return {0, 4};
    std::vector<int32_t>& r = gem_rows_[row - 1];
    if (column < 0 || size_t(column) >= r.size()) return {0, 9};
    int32_t id = r[size_t(column)];
    if (id == 0) return {0, 0};
    return_to_stock(id);
    // Writes 0 instead of erasing, so the other gems keep their columns; passives depends on the
    // column.
    r[size_t(column)] = 0;
    drop_status_cache();
    return {id, 0};
}

// ---- statuses ----

void unit_dat_t::drop_status_cache() {
    // Also advances the party revision, so the change shows outside this unit. The quiet form,
    // used for levels and experience, resets only this unit's cache.
    status_cache_.reset();
    if (is_party_race()) advance_party_revision();
}

void unit_dat_t::drop_status_cache_quietly() { status_cache_.reset(); }

const unit_dat_t::status_pair_t& unit_dat_t::statuses() {
    // Once the extra passive source is gone, a cache built with its bonuses is stale. Clearing the
    // flag makes this check fire once.
    if (cache_bound_ && passive_source_.expired()) {
        cache_bound_ = false;
        status_cache_.reset();
    }
    if (status_cache_) return *status_cache_;
    auto pair = std::make_unique<status_pair_t>();
    status_t& base = pair->first;
    // Level 1 has no growth steps. With a base of 100 and a growth of 0.1, level 11 gives 100 + 10
    // * 10 = 200.
    float steps = float(growth_.level - 1);
    for (int i = 0; i < 9; ++i) {
        float b = race_.base[i];
        base.field(i) = b + steps * (b * race_.growth[i]);
    }
    std::copy(std::begin(race_.offensive), std::end(race_.offensive), base.offensive);
    std::copy(std::begin(race_.defensive), std::end(race_.defensive), base.defensive);
    // The base alone is kept as the first of the pair; equipment and passives go into the second.
    status_t total = base;
    for (int32_t id : equipment_) {
        const bt_equip_t* e = id ? find_bt_equip(id) : nullptr;
        if (!e) continue;
        for (int i = 0; i < 9; ++i) total.field(i) += e->status[i];
        for (int k = 0; k < 6; ++k) {
            total.offensive[k] += e->offensive[k];
            total.defensive[k] += e->defensive[k];
        }
    }
    // Race and equipment give the element values in hundredths, so they are summed first and
    // scaled once: 100 plus 50 becomes 1.5.
    for (status_t* s : {&base, &total})
        for (int k = 0; k < 6; ++k) {
            s->offensive[k] *= 0.01f;
            s->defensive[k] *= 0.01f;
        }
    // Every command scales this copy, not the running total, so bonuses add up instead of
    // compounding. An attack of 100 with scale 0.1, add 5 and count 2 gains (10 + 5) * 2 and ends
    // at 130.
    const status_t snapshot = total;
    passiveinf::command_counts_t counts = collect_passives(*this, {11, 3, 4});
    for (const auto& [command, n] : counts) {
        float count = float(n);
        if (command->kind == 11) {
            const auto& c = static_cast<const passiveinf::status_command_t<0>&>(*command);
            if (c.status < 1 || c.status > 9) continue;
            int i = int(c.status) - 1;
            total.field(i) += (snapshot.field(i) * c.scale + c.add) * count;
        } else if (command->kind == 3 || command->kind == 4) {
            const auto& c = static_cast<const passiveinf::element_command_t<0>&>(*command);
            // Commands touch elements 1 to 5; index 0 keeps the value from race and equipment.
            if (c.element < 1 || c.element > 5) continue;
            if (command->kind == 3)
                total.offensive[c.element] += (snapshot.offensive[c.element] * c.scale + c.add) * count;
            else
                total.defensive[c.element] += (snapshot.defensive[c.element] * c.scale + c.add) * count;
        }
    }
    // Maximum hp and mp become whole numbers, hp at least 1 and mp at least 0; the other statuses
    // keep their fractions.
    total.max_hp = float(std::max(std::floor(double(total.max_hp)), 1.0));
    total.max_mp = float(std::max(std::floor(double(total.max_mp)), 0.0));
    pair->second = total;
    status_cache_ = std::move(pair);
    return *status_cache_;
}

// Twelve values: indexes 0 to 5 are offensive, 6 to 11 defensive.
std::vector<float> unit_dat_t::elements() {
    const status_t& t = total_status();
    std::vector<float> out(t.offensive, t.offensive + 6);
    out.insert(out.end(), t.defensive, t.defensive + 6);
    return out;
}

// Less than one point counts as 0, so 0.6 reads as 0. The stored value is not changed by the cut
// to the maximum.
float unit_dat_t::current_hp() {
    if (hp_ < 1.0f) return 0.0f;
    return std::min(hp_, std::max(total_status().max_hp, 1.0f));
}

float unit_dat_t::current_mp() {
    if (mp_ < 1.0f) return 0.0f;
    return std::min(mp_, std::max(total_status().max_mp, 1.0f));
}

std::pair<float, float> unit_dat_t::current_vitals() { return {current_hp(), current_mp()}; }

void unit_dat_t::set_exist(bool exist) {
    if (exist == exist_) return;
    exist_ = exist;
    if (is_party_race()) advance_party_revision();
}

// ---- abilities ----

const bt_unit_t* unit_dat_t::unit_record() const { return find_bt_unit(race_id_, variant_); }

std::vector<int32_t> unit_dat_t::skills() const {
    std::vector<int32_t> out;
    const bt_unit_t* u = unit_record();
    if (!u) return out;
    // For party races entry 0 is left out of the list; normal_attack_skill returns it separately.
    // Other races list it with the rest.
    for (int k = is_party_race() ? 1 : 0; k < 16; ++k)
        if (u->skills[k].skill != 0 && growth_.level >= u->skills[k].level) out.push_back(u->skills[k].skill);
    return out;
}

int32_t unit_dat_t::normal_attack_skill() const {
    const bt_unit_t* u = unit_record();
    return u ? u->skills[0].skill : 0;
}

// Each gem gives one magic per level reached, from 1 up to its own level. The set removes
// duplicates from gems that give the same id.
std::vector<int32_t> unit_dat_t::magics() const {
    std::set<int32_t> ids;
    for (const auto& row : gem_rows_)
        for (int32_t g : row) {
            if (g == 0) continue;
            int32_t n = battle::data_id_normalize(g);
            int32_t level = gem_level(n);
            bool half = battle::data_id_kind(g) == 4;
            for (int32_t i = 1; i <= level; ++i) {
                // A half gem stops at level 3: at gem level 5 it still gives the magics of levels
                // 1 to 3.
                if (half && i >= 4) break;
                if (int32_t id = battle::make_data_id(n, i)) ids.insert(id);
            }
        }
    std::vector<const bt_skill_t*> records;
    for (int32_t id : ids) records.push_back(find_bt_skill(id));
    // Ids without a record sort to the end and are dropped below. Records at equal positions keep
    // ascending id order, because the set was ordered and the sort is stable.
    std::stable_sort(records.begin(), records.end(), [](const bt_skill_t* a, const bt_skill_t* b) {
        if (!a || !b) return a && !b;
        return a->position < b->position;
    });
    std::vector<int32_t> out;
    for (const bt_skill_t* r : records)
        if (r) out.push_back(r->id);
    return out;
}

std::vector<int32_t> unit_dat_t::passives() const {
    std::vector<int32_t> out;
    for (int32_t r = 1; r <= 3; ++r) {
        const std::vector<int32_t>& row = gem_rows_[r - 1];
        // Big sockets are the first columns of a row, and only gems in them give a passive; little
        // sockets serve magics alone.
        size_t big = size_t(std::max(gem_capacity_[r - 1].first, 0));
        for (size_t k = 0; k < row.size() && k < big; ++k) {
            int32_t g = row[k];
            if (g == 0) continue;
            int32_t n = battle::data_id_normalize(g);
            int32_t level = gem_level(n);
            if (battle::data_id_kind(g) == 4 && level >= 4) level = 3;
            // The row is part of the id, along with the gem and its level. Duplicates stay in the
            // list, since each occurrence raises the command counts.
            if (int32_t id = battle::make_data_id(n, r, level)) out.push_back(id);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The item in slot 1 decides unless its element is -1, which leaves the choice to the race.
int32_t unit_dat_t::attack_element() const {
    if (const bt_equip_t* e = equipment_[0] ? find_bt_equip(equipment_[0]) : nullptr)
        if (e->attack_element != -1) return e->attack_element;
    return race_.element;
}

// A point type of -1 is a placeholder for the unit's own attack element; any other value is kept.
skill_t unit_dat_t::normal_attack(const skill_t& info) const {
    skill_t out = info;
    if (out.point_type == -1) out.point_type = attack_element();
    return out;
}

std::vector<skill_t> unit_dat_t::fill_attack_elements(std::vector<skill_t> list) const {
    for (skill_t& s : list)
        if (s.point_type == -1) s.point_type = attack_element();
    return list;
}

int32_t unit_dat_t::picture_id() const {
    if (const bt_equip_t* e = equipment_[0] ? find_bt_equip(equipment_[0]) : nullptr)
        if (e->picture != 0) return e->picture;
    const bt_unit_t* u = find_first_bt_unit(race_id_);
    return u ? u->picture : 0;
}

void unit_dat_t::set_passive_source(const std::weak_ptr<has_passive_t>& source) {
    // Compares ownership rather than locked pointers, so two expired sources of different objects
    // are still told apart.
    bool same = !source.owner_before(passive_source_) && !passive_source_.owner_before(source);
    if (!same) {
        passive_source_ = source;
        cache_bound_ = !source.expired();
        status_cache_.reset();
    } else if (source.expired() && cache_bound_) {
        passive_source_.reset();
        cache_bound_ = false;
        status_cache_.reset();
    }
}

void unit_dat_t::collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const {
    if (kinds.empty()) return;
    if (kinds.size() == 1) return collect_kind(counts, kinds[0]);
    for (int32_t id : passives()) add_passive_commands(counts, id, kinds);
    // Locked just for this call; the unit does not keep its source alive, and an expired one adds
    // nothing.
    if (std::shared_ptr<has_passive_t> source = passive_source_.lock()) source->collect(counts, kinds);
}

void unit_dat_t::collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const {
    for (int32_t id : passives()) add_passive_commands(counts, id, {kind});
    if (std::shared_ptr<has_passive_t> source = passive_source_.lock()) source->collect_kind(counts, kind);
}

// ---- save form ----

void unit_dat_t::write(packed_writer_t& map) const {
    map.write_string("lv");
    map.write_int32(growth_.level);
    map.write_string("exp");
    map.write_int32(growth_.exp);
    map.write_string("exist");
    map.write_bool(exist_);
    map.write_string("hp");
    map.write_float(hp_);
    map.write_string("mp");
    map.write_float(mp_);
    {
        packed_writer_t gem = map.begin_member_array("gem");
        // Saved as a flat run of id and experience; the level is left out because reading derives
        // it from the experience.
        for (const auto& [id, g] : gems_) {
            gem.write_int32(id);
            gem.write_double(g.exp);
        }
    }
    {
        packed_writer_t equip = map.begin_member_array("equip");
        for (int32_t id : equipment_) equip.write_int32(id);
    }
    packed_writer_t rows = map.begin_member_array("gem_equip");
    // Empty sockets are written as 0, so each gem keeps its column when read back.
    for (const auto& row : gem_rows_) {
        packed_writer_t r = rows.begin_element_array();
        for (int32_t id : row) r.write_int32(id);
    }
}

namespace {

// A value that does not convert becomes 0, which the equip methods refuse without changing
// anything.
int32_t saved_int_or_zero(const packed_value_t& v) {
    auto r = v.as_int32();
    return r.second ? r.first : 0;
}

}  // namespace

void unit_dat_t::read(const packed_value_t& map) {
    auto exp = map["exp"].as_int32();
    // Experience takes precedence; "lv" is used when it is missing or -1.
    if (exp.second && exp.first != -1) {
        // The unsigned cast sends other negative values to the top: -2 becomes 4294967294 and is
        // cut to 999999999.
        set_exp(int32_t(std::min<uint32_t>(uint32_t(exp.first), uint32_t(kMaxExp))));
    } else {
        auto lv = map["lv"].as_int32();
        int32_t level = lv.second ? lv.first : 1;
        // Level 0 makes set_level see a rise even to level 1, so the experience is lifted to that
        // level's requirement.
        growth_.level = 0;
        set_level(std::max(std::min(level, kMaxUnitLevel), 1));
    }
    if (const auto* gem = map["gem"].elements()) {
        // Reads pairs, so an odd last element is ignored.
        for (size_t k = 0; k + 1 < gem->size(); k += 2) {
            int32_t id = saved_int_or_zero((*gem)[k]);
            auto x = (*gem)[k + 1].as_double_ok();
            if (id != 0 && x.second && x.first > 0.0) set_gem_exp(id, x.first);
        }
    }
    // Equipment comes before the socketed gems, because the item determines how many sockets a row
    // has. The item's record selects its slot, so the order in the array does not matter.
    if (const auto* equip = map["equip"].elements())
        for (const packed_value_t& e : *equip) this->equip(saved_int_or_zero(e), true);
    if (const auto* rows = map["gem_equip"].elements()) {
        for (size_t k = 0; k < rows->size(); ++k) {
            const auto* row = (*rows)[k].elements();
            if (!row) continue;
            for (size_t c = 0; c < row->size(); ++c) {
                int32_t id = saved_int_or_zero((*row)[c]);
                // Gems that lie beyond the three rows or the present sockets are skipped.
                if (k < 3 && c < gem_rows_[k].size()) equip_gem(id, int32_t(k + 1), int32_t(c), true);
            }
        }
    }
    auto hp = map["hp"].as_float();
    // Stored as read; current_hp cuts it to the maximum later. A missing value means full.
    hp_ = hp.second ? hp.first : kFull;
    auto mp = map["mp"].as_float();
    mp_ = mp.second ? mp.first : kFull;
    const packed_value_t& exist = map["exist"];
    // Reading can only switch presence on; a saved false leaves the flag as it was.
    if (exist.is_bool() && exist.as_bool().first && !exist_) set_exist(true);
    drop_status_cache();
}

}  // namespace ronsel
