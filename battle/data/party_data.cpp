/*
 * Keeps the one live party in a set of process-wide globals and moves it to and from its save
 * form. First use or a load makes the object, stores it in the globals and only then runs the
 * script hook, so script code that asks for the party gets the same object. Members are created on
 * demand from race records, and item counts change through a few methods that keep owned, free and
 * held numbers in step. Writing and reading must agree on the position of each array element. The
 * retry snapshot lives beside the instance, so releasing or replacing the party does not lose it.
 */
#include "battle/data/party_data.h"

#include <algorithm>
#include <climits>
#include <string>

#include "battle/data/bt_config.h"
#include "battle/data/bt_log.h"
#include "battle/data/scenario_port.h"
#include "battle/data/script_object.h"
#include "contracts/scenario.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/cached_value.h"
#include "foundation/values/value_tree.h"

namespace ronsel {

namespace {

constexpr int32_t kDropProbabilityEntry = 56;
// Limits writing only; reading takes as many cards as the saved count announces.
constexpr size_t kSavedCards = 4;

struct party_globals_t {
    std::shared_ptr<user_dat_t> instance;
    // Incremented before use, so the first party of a run has serial 1.
    int32_t serials = 0;
    cached_value_t<float> power;  // for the party revision last seen
    std::vector<uint8_t> retry;
};

party_globals_t& globals() {
    static party_globals_t g;
    return g;
}

// A run starts with no party: the instance and what it holds of the battle
// data go, the counters start again.
const foundation::StateReset kPartyReset("battle.party", foundation::kSubsystemLayer, [] {
    party_globals_t& g = globals();
    if (g.instance) g.instance->reset();
    g = party_globals_t{};
});

int32_t int_or_zero(const packed_value_t& v) {
    auto r = v.as_int32();
    return r.second ? r.first : 0;
}

// Takes 64 bits so that callers can pass a sum that would overflow 32.
int32_t clamp_ep(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 99)); }

void refresh_difficulty() { (void)difficulty_record(); }

}  // namespace

// Advancing the revision makes values cached for the previous party, such as the encounter power,
// count as stale.
user_dat_t::user_dat_t(private_tag)
    : common_(acquire_common_info()),
      drop_deck_(bt_config_real(kDropProbabilityEntry, 0.0)),
      serial_(++globals().serials) {
    refresh_difficulty();
    advance_party_revision();
}

user_dat_t::~user_dat_t() = default;

// Hands the script a shared pointer to this object, so the party must already be owned by one; the
// constructor cannot call this.
void user_dat_t::raise_initialize_event() {
    lua_State* L = scenario_port::lua_state();
    if (!L) return;
    // Script hook `on_initialize_userdata(party)`: runs when the party is made:
    // the first user_data() of a run, the first battle or camp, and a load or
    // restart that brings no party of its own. The game's place to build its
    // party: the members (party:set_exist), their items (party:add_item). A game
    // with battles defines it; without it the party starts empty (said once in
    // the log, as information).
    //   party: the new party object (the party methods)
    if (!lua::global_defined(L, "on_initialize_userdata")) {
        log_information_once(btlog::kData, "the scripts define no on_initialize_userdata; the party starts empty");
        return;
    }
    lua::pcall_result_t r = lua::invoke_global(L, "on_initialize_userdata", shared_from_this());
    if (!r.ok) log_error_line(btlog::kData, __LINE__, printable_log_text(r.error_text()));
    // Puts the Lua stack back to its height before the call, on success and on error alike.
    lua_settop(L, r.base);
}

std::shared_ptr<user_dat_t> user_dat_t::instance() {
    party_globals_t& g = globals();
    if (!g.instance) {
        // Stored before the event is raised: a script that asks for the party inside the hook must
        // find this one instead of starting another.
        g.instance = std::make_shared<user_dat_t>(private_tag{});
        g.instance->raise_initialize_event();
    }
    return g.instance;
}

std::shared_ptr<user_dat_t> user_dat_t::current() { return globals().instance; }

void user_dat_t::release_instance() {
    party_globals_t& g = globals();
    // Other holders of the shared pointer can keep the object alive, so its members and items are
    // emptied explicitly before the reference is dropped.
    if (g.instance) g.instance->reset();
    g.instance.reset();
}

// Leaves the continue flag and the serial as they are.
void user_dat_t::reset() {
    units_.clear();
    std::fill(std::begin(ep_), std::end(ep_), 0);
    items_.clear();
    drop_deck_ = chance_deck_t(bt_config_real(kDropProbabilityEntry, 0.0));
    second_drop_ = xorshift128_t();
    refresh_difficulty();
}

// ---- members ----

std::shared_ptr<unit_dat_t> user_dat_t::find_unit(int32_t race_id) const {
    auto it = units_.find(race_id);
    return it == units_.end() ? nullptr : it->second;
}

// Returns null for a missing record or one without flag bit 0. A member already stored under the
// same race id is replaced; older shared pointers still refer to the former unit. With a map the
// unit is built from its saved form.
std::shared_ptr<unit_dat_t> user_dat_t::create_unit(const bt_race_t* record, int32_t variant,
                                                    const packed_value_t* map) {
    if (!record || !(record->flags & 1u)) return nullptr;
    auto self = std::static_pointer_cast<user_dat_t>(shared_from_this());
    std::shared_ptr<unit_dat_t> unit = map ? unit_dat_t::make_unit_from(self, *record, variant, *map)
                                           : unit_dat_t::make_unit(self, *record, variant);
    units_[record->id] = unit;
    return unit;
}

// Creates the member when it is not there yet; use find_unit to look without that side effect.
std::shared_ptr<unit_dat_t> user_dat_t::unit(int32_t race_id) {
    if (std::shared_ptr<unit_dat_t> u = find_unit(race_id)) return u;
    return create_unit(find_bt_race(race_id, -1), -1, nullptr);
}

// The unit is not added to the members, so each call builds a separate one. Flag bit 0 of the
// record is not required here.
std::shared_ptr<unit_dat_t> user_dat_t::unit_en(int32_t race_id, int32_t variant) {
    const bt_race_t* record = find_bt_race(race_id, variant);
    if (!record) return nullptr;
    return unit_dat_t::make_unit(std::static_pointer_cast<user_dat_t>(shared_from_this()), *record, variant);
}

bool user_dat_t::is_exist(int32_t race_id) const {
    std::shared_ptr<unit_dat_t> u = find_unit(race_id);
    return u && u->exist();
}

bool user_dat_t::set_exist(int32_t race_id, bool flag) {
    if (std::shared_ptr<unit_dat_t> u = find_unit(race_id)) {
        u->set_exist(flag);
        return true;
    }
    // Clearing the flag of a unit that was never made succeeds without creating it.
    if (!flag) return true;
    std::shared_ptr<unit_dat_t> u = unit(race_id);
    if (!u) return false;
    u->set_exist(true);
    return true;
}

std::vector<std::shared_ptr<unit_dat_t>> user_dat_t::existing_units() const {
    std::vector<std::shared_ptr<unit_dat_t>> out;
    for (const auto& [id, u] : units_)
        if (u && u->exist()) out.push_back(u);
    return out;
}

// Race id 0 stands for all members. The existence flag is not consulted, so members marked as not
// existing are restored too.
void user_dat_t::repair(int32_t race_id) {
    for (const auto& [id, u] : units_) {
        if (!u || (race_id != 0 && id != race_id)) continue;
        const status_t& total = u->total_status();
        u->set_vitals({total.max_hp, total.max_mp});
    }
}

void user_dat_t::all_down() {
    for (const auto& u : existing_units()) u->set_hp(1.0f);
}

int32_t user_dat_t::max_gem_level(int32_t gem_id) const {
    int32_t best = 0;
    for (const auto& u : existing_units()) best = std::max(best, u->gem_level(gem_id));
    return best;
}

// The result is the smallest scale among the kind 27 commands of the existing units, at most 1:
// scales 0.5, 0.8 and 1.5 give 0.5. It is recomputed when the party revision has moved on, so a
// change that affects it must advance the revision.
float user_dat_t::encounter_power() {
    return refresh_cached_value(globals().power, party_revision(), [this] {
        float value = 1.0f;
        for (const auto& u : existing_units()) {
            // Ends the walk over the units once a scale has forced the value to 0; the break
            // further down leaves only the inner loop.
            if (!(value > 0.0f)) break;
            passiveinf::command_counts_t counts;
            u->collect_kind(counts, 27);
            for (const auto& [command, n] : counts) {
                // The cast below is valid only for this kind, so the test must stay in front of
                // it. How often a command occurs does not matter, as the minimum is the same.
                if (command->kind != 27) continue;
                float scale = static_cast<const passiveinf::addscl_command_t<0>&>(*command).scale;
                // Written as a negated comparison so that NaN counts as zero too.
                if (!(scale > 0.0f)) {
                    value = 0.0f;
                    break;
                }
                value = std::min(value, scale);
            }
        }
        return value;
    });
}

// ---- energy points ----

int32_t user_dat_t::set_ep(int32_t index, int32_t value) {
    if (index < 1 || index > 5) return 0;
    return ep_[index] = clamp_ep(value);
}

// Returns the change that really took place, not the amount asked for: adding 10 to 95 stores 99
// and returns 4.
int32_t user_dat_t::add_ep(int32_t index, int32_t amount) {
    if (amount == 0 || index < 1 || index > 5) return 0;
    int32_t old = ep_[index];
    ep_[index] = clamp_ep(int64_t(old) + amount);
    return ep_[index] - old;
}

void user_dat_t::set_all_ep(const int32_t (&values)[5]) {
    // The array starts at 0 but the points start at 1, so values[0] goes to point 1 and point 0
    // stays untouched.
    for (int i = 0; i < 5; ++i) ep_[i + 1] = clamp_ep(values[i]);
}

// ---- inventory ----

int32_t user_dat_t::max_item(int32_t id) {
    switch (battle::data_id_kind(id)) {
        case 4: return 99;
        case 5: return 9;
        default: return 1;
    }
}

// Inserts a zero entry for an unknown id. The reference stays valid while other ids are added,
// until the entry is erased or the map is cleared.
item_count_t& user_dat_t::item_entry(int32_t id) { return items_[id]; }

const item_count_t& user_dat_t::find_item(int32_t id) const {
    // One shared zero entry answers for all unknown ids, so a lookup does not grow the map.
    static const item_count_t none;
    auto it = items_.find(id);
    return it == items_.end() ? none : it->second;
}

// Moves total and stock by the same amount, so the number held by units, total minus stock, is
// preserved. With a limit of 99, total 95 and stock 90, adding 10 gives 99 and 94.
item_count_t& user_dat_t::change_total(int32_t id, item_count_t& entry, int64_t delta, bool unlimited) {
    int64_t total = entry.total, stock = entry.stock;
    int64_t now = total + delta;
    if (delta > 0 && !unlimited && now > max_item(id)) now = max_item(id);
    // Items held by units cannot be taken away: with total 95 and stock 90, removing 95 stops at
    // total 5 and stock 0.
    if (stock - total + now < 0) now = total - stock;
    // Applies to unlimited changes as well, so the total fits its field.
    now = std::min<int64_t>(now, INT32_MAX);
    entry.stock = int32_t(std::clamp<int64_t>(stock + (now - total), INT32_MIN, INT32_MAX));
    entry.total = int32_t(now);
    return entry;
}

int32_t user_dat_t::add_item(int32_t id, int32_t delta, bool unlimited) {
    if (id == 0) return 0;
    item_count_t& e = item_entry(id);
    int64_t old = e.total;
    change_total(id, e, delta, unlimited);
    // The applied change, which is smaller than the request when a limit cut it.
    return int32_t(int64_t(e.total) - old);
}

int32_t user_dat_t::set_stock_item(int32_t id, int32_t count, bool unlimited) {
    if (id == 0) return 0;
    item_count_t& e = item_entry(id);
    // The count is a target for the free stock, turned into a difference. With total 3 and stock
    // 1, a target of 4 adds 3 and gives total 6 and stock 4 if the stack limit allows it. The
    // return value tells what was reached.
    change_total(id, e, int64_t(count) - e.stock, unlimited);
    return e.stock;
}

// The result pairs an id with a code: 0 for done, 3 for no free item, 6 for a unit that is not of
// a party race. A refusal returns new_id and changes nothing; a completed swap returns the id that
// was in the slot. A new_id of 0 just empties the slot.
item_result_t user_dat_t::swap_item(const unit_dat_t& unit, int32_t& slot, int32_t new_id, bool force) {
    if (!unit.is_party_race()) return {new_id, 6};
    if (new_id == slot) return {new_id, 0};
    // All refusals come before the first count is touched, so a swap is never left half done.
    if (new_id != 0 && !force && find_item(new_id).stock < 1) return {new_id, 3};
    int32_t old = slot;
    if (old != 0) {
        item_count_t& e = item_entry(old);
        e.rental -= 1;
        e.stock += 1;
        slot = 0;
    }
    if (new_id != 0) {
        item_count_t& e = item_entry(new_id);
        e.rental += 1;
        // A forced swap without free stock creates the item: total and rental both rise and stock
        // stays. In the normal case one item moves from stock to rental and the total stays.
        if (force && e.stock < 1)
            e.total += 1;
        else
            e.stock -= 1;
        slot = new_id;
    }
    return {old, 0};
}

std::vector<std::pair<int32_t, item_count_t>> user_dat_t::item_listing() const {
    std::vector<std::pair<int32_t, item_count_t>> out;
    for (const auto& [id, e] : items_)
        if (e.total != 0 || e.stock != 0 || e.rental != 0) out.emplace_back(id, e);
    return out;
}

bool user_dat_t::continue_flag(bool force) {
    // Once set, the flag stays set on later calls and the script variable is no longer read.
    if (continue_) return true;
    if (!force && contracts::scenario().GetScriptVariable("ContinueFlag") < 1) return false;
    continue_ = true;
    return true;
}

// ---- save form ----

void user_dat_t::write_tree(packed_writer_t& map) const {
    {
        // Each array is written in its own block, so its writer is gone before the next member
        // begins. Element 0 is the integer mark that saved_form_reads() demands, element 1 the
        // continue flag.
        packed_writer_t g = map.begin_member_array("g");
        g.write_int32(0);
        g.write_bool(continue_);
    }
    {
        // A flat list in which each race id is followed by the object of that unit, as in [3,
        // {...}, 7, {...}].
        packed_writer_t units = map.begin_member_array("units");
        for (const auto& [id, u] : units_) {
            if (!u) continue;
            units.write_int32(id);
            packed_writer_t m = units.begin_element_object();
            u->write(m);
        }
    }
    {
        // Both item arrays are written from this map, so position k in one matches position k in
        // the other. Only totals are saved, not the split into stock and rental.
        std::map<int32_t, int32_t> totals;
        for (const auto& [id, e] : items_)
            if (id != 0 && (e.total != 0 || e.stock != 0 || e.rental != 0)) totals[id] = e.total;
        packed_writer_t items = map.begin_member_object("items");
        {
            packed_writer_t i = items.begin_member_array("i");
            for (const auto& [id, total] : totals) i.write_int32(id);
        }
        packed_writer_t t = items.begin_member_array("t");
        for (const auto& [id, total] : totals) t.write_int32(total);
    }
    {
        // Layout: elements 0 to 3 are the deck generator, 4 to 7 the second generator, 8 the
        // number of cards, and the cards follow from 9. The reader uses the same fixed positions.
        packed_writer_t drop = map.begin_member_array("drop");
        for (const xorshift128_t* r : {&drop_deck_.rng, &second_drop_})
            for (uint32_t w : {r->x, r->y, r->z, r->w}) drop.write_uint32(w);
        // The first cards in deck order.
        size_t n = std::min(drop_deck_.deck.size(), kSavedCards);
        drop.write_uint32(uint32_t(n));
        for (size_t k = 0; k < n; ++k) drop.write_bool(drop_deck_.deck[k]);
    }
    packed_writer_t ep = map.begin_member_array("ep");
    for (int32_t v : ep_) ep.write_int32(v);
}

bool user_dat_t::write(std::vector<uint8_t>& out) {
    packed_writer_t root;
    root.begin_object();
    if (std::shared_ptr<user_dat_t> party = globals().instance) party->write_tree(root);
    root.end();
    root.finish(out, true);
    return true;
}

bool user_dat_t::saved_form_reads(const packed_value_t& map) {
    if (!map.is_object()) {
        log_error_line(btlog::kData, __LINE__, "party data: the root is not a map");
        return false;
    }
    if (map.size() == 0) return true;  // saved before any party existed
    const packed_value_t& g = map["g"];
    auto mark = g.at(0).as_int32();
    // The mark must be an integer that fits 32 bits and is not the lowest value; its value is
    // otherwise ignored.
    if (!g.is_array() || g.size() == 0 || !g.at(0).is_int() || !mark.second || mark.first == INT32_MIN) {
        log_error_line(btlog::kData, __LINE__, "party data: no valid \"g\" entry");
        return false;
    }
    return true;
}

// Overwrites only what the tree contains and does not clear the rest first, so it is meant for a
// new party, as load() provides. A refused tree leaves the members, items and points unchanged.
bool user_dat_t::read(const packed_value_t& map) {
    refresh_difficulty();
    if (!saved_form_reads(map)) return false;
    const packed_value_t& g = map["g"];
    if (g.size() > 1) {
        continue_ = g.at(1).is_bool() && g.at(1).as_bool().first;
    }

    const packed_value_t& items = map["items"];
    if (items.is_object()) {
        const packed_value_t& i = items["i"];
        const packed_value_t& t = items["t"];
        size_t n = i.is_array() ? i.size() : 0;
        size_t tn = t.is_array() ? t.size() : 0;
        if (n != 0) {
            // Arrays of different length are logged but still read as far as both reach; ids
            // beyond the totals only get their entry.
            if (tn != 0 && tn != n)
                log_error_line(btlog::kData, __LINE__,
                               "Item data deserialize error. t:" + std::to_string(tn) + ":" + std::to_string(n));
            for (size_t k = 0; k < n; ++k) {
                int32_t id = int_or_zero(i.at(k));
                if (id == 0) continue;
                item_count_t& e = item_entry(id);
                if (k < tn) {
                    // Saved totals come from the user's folder: a total the count cannot hold
                    // is refused; any other is kept as it stands, since a party may hold
                    // more than the stack limit.
                    auto saved = t.at(k).as_int64_ok();
                    // Stays 0 for a refused total and for one that is not readable as an integer;
                    // only the former is logged.
                    int32_t total = 0;
                    if (saved.second && saved.first >= 0 && saved.first <= INT32_MAX)
                        total = int32_t(saved.first);
                    else if (saved.second)
                        log_error_line(btlog::kData, __LINE__,
                                       "party data: item total " + std::to_string(saved.first) + " refused");
                    e.total = total;
                    // All items come back as free stock; rental is not touched here.
                    e.stock = total;
                }
            }
        }
    }

    if (const auto* units = map["units"].elements()) {
        // Steps by pairs of id and object; a last id without an object is ignored.
        for (size_t k = 0; k + 1 < units->size(); k += 2) {
            int32_t race = int_or_zero((*units)[k]);
            const packed_value_t& m = (*units)[k + 1];
            // An id without a race record gives a null record, which create_unit() turns down, so
            // that unit is skipped.
            if (m.is_object()) create_unit(find_bt_race(race, -1), -1, &m);
        }
    }

    const packed_value_t& drop = map["drop"];
    if (drop.is_array()) {
        xorshift128_t* rngs[2] = {&drop_deck_.rng, &second_drop_};
        for (size_t k = 0; k < 8; ++k) {
            auto w = drop.at(k).as_uint32();
            if (!w.second) continue;
            // Element 6, for example, is word 2 of generator 1, the z of the second generator. A
            // word that cannot be read keeps its present value.
            xorshift128_t& r = *rngs[k / 4];
            uint32_t* words[4] = {&r.x, &r.y, &r.z, &r.w};
            *words[k % 4] = w.first;
        }
        auto n = drop.at(8).as_uint32();
        // Without saved cards the deck made by the constructor stays.
        if (n.second && n.first != 0) {
            std::vector<bool> cards;
            // Stops at the announced count or the end of the array, whichever comes first, so a
            // count that is too large does no harm.
            for (size_t k = 9; k < drop.size() && cards.size() < n.first; ++k) {
                cards.push_back(drop.at(k).is_bool() && drop.at(k).as_bool().first);
            }
            drop_deck_.deck = std::move(cards);
        }
    }

    const packed_value_t& ep = map["ep"];
    // Covers index 0 too, unlike set_ep(), and clamps each value, since saved numbers may lie
    // outside 0 to 99.
    for (size_t k = 0; k < 6 && k < ep.size(); ++k) ep_[k] = clamp_ep(int_or_zero(ep.at(k)));
    return true;
}

std::shared_ptr<user_dat_t> user_dat_t::load(const uint8_t* first, const uint8_t* end, bool* read_ok) {
    release_instance();
    party_globals_t& g = globals();
    // The new party becomes the current one before it is read and remains so when reading fails,
    // so the caller gets a party either way.
    g.instance = std::make_shared<user_dat_t>(private_tag{});
    std::shared_ptr<user_dat_t> party = g.instance;
    const uint8_t* cursor = first;
    deserialize_status_t status = deserialize_status_t::ok;
    // A null or empty range skips decoding and passes a default value on to read().
    packed_value_t root = first && end && first < end ? deserialize(cursor, end, false, &status) : packed_value_t();
    bool ok = false;
    if (status != deserialize_status_t::ok)
        log_error_line(btlog::kData, __LINE__, "party data: the saved bytes do not decode");
    else
        ok = party->read(root);
    // A party saved before any existed comes back new, as the first use makes it.
    if (!ok || (root.is_object() && root.size() == 0)) party->raise_initialize_event();
    if (read_ok) *read_ok = ok;
    return party;
}

bool user_dat_t::save_retry() {
    std::vector<uint8_t> bytes;
    if (!write(bytes)) return false;
    // The previous snapshot is replaced only after writing has succeeded.
    globals().retry.swap(bytes);
    return true;
}

bool user_dat_t::restore_retry() {
    const std::vector<uint8_t>& retry = globals().retry;
    if (retry.empty()) return false;
    // Loading works on a copy, so its bytes stay in place even if the stored snapshot changes
    // while scripts run.
    std::vector<uint8_t> copy = retry;
    return load(copy.data(), copy.data() + copy.size()) != nullptr;
}

void user_dat_t::erase_retry() { globals().retry.clear(); }

const std::vector<uint8_t>& user_dat_t::retry_snapshot() { return globals().retry; }

}  // namespace ronsel
