/*
 * Holds the battle's fixed-record tables in one static registry, loads a table when it is first
 * read and answers lookups by bisection. A read goes through bt_table_bytes, which has load_entry
 * fill a dirty entry; prepare_records then numbers and sorts the records, and the searches below
 * rely on that order. Lookups return pointers into the table buffers, so they end with the next
 * unload of the table. The item list and the difficulty copy are derived from tables and are
 * dropped by unload_bt_table. The common and battle info objects load tables when made and free
 * them when their last holder lets go.
 */
#include "battle/data/master_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <numeric>

#include "battle/data/bt_config.h"
#include "battle/data/bt_log.h"
#include "battle/data/bt_text.h"
#include "battle/data/motion_table.h"
#include "battle/data/passive.h"
#include "contracts/scenario.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/values/data_file.h"
#include "foundation/values/fld_table.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"
#include "media/sound/sound_names.h"

namespace ronsel {

namespace {

// Both keys are read as raw words: id compares the word at offset 0, id_variant then the word at
// offset 4. A record struct must therefore begin with its key fields.
enum class sort_key_t { id, id_variant };

struct registry_entry_t {
    registry_entry_t(bt_table_info_t info, sort_key_t sort, size_t position_offset, int32_t position_start)
        : info(info), sort(sort), position_offset(position_offset), position_start(position_start) {}

    bt_table_info_t info;
    sort_key_t sort;
    size_t position_offset;  // 0: no position field
    int32_t position_start;
    bool dirty = true;       // (re)load before the next read
    uint32_t generation = 0;  // raised by every unload: older record pointers are stale
    fld_table_t table;
};

// In registry order; btImage and btSingly are kept in the same form.
std::array<registry_entry_t, size_t(bt_table::count)>& registry() {
    // The rows must stand in the order of bt_table, since entry() indexes by the enum value. A
    // missing row would not compile, as the entry has no default constructor, but two swapped rows
    // would compile and pair a table with the wrong file name and record size.
    static std::array<registry_entry_t, size_t(bt_table::count)> r = {
        registry_entry_t{{"btRace", sizeof(bt_race_t)}, sort_key_t::id_variant, offsetof(bt_race_t, position), 0},
        registry_entry_t{{"btUnit", sizeof(bt_unit_t)}, sort_key_t::id_variant, 0, 0},
        registry_entry_t{{"btExp", sizeof(bt_exp_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btGemExp", sizeof(bt_gem_exp_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btSkill", sizeof(bt_skill_t)}, sort_key_t::id, offsetof(bt_skill_t, position), 0},
        registry_entry_t{{"btGem", sizeof(bt_gem_t)}, sort_key_t::id, offsetof(bt_gem_t, order), 32767},
        registry_entry_t{{"btEquip", sizeof(bt_equip_t)}, sort_key_t::id, offsetof(bt_equip_t, order), 0},
        registry_entry_t{{"btCondition", sizeof(bt_condition_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btDifficulty", sizeof(bt_difficulty_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btField", sizeof(bt_field_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btMonster", sizeof(bt_monster_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btImage", sizeof(bt_image_t)}, sort_key_t::id, 0, 0},
        registry_entry_t{{"btSingly", sizeof(bt_singly_t)}, sort_key_t::id, 0, 0},
    };
    return r;
}

registry_entry_t& entry(bt_table t) { return registry()[size_t(t)]; }

// Copied with memcpy because the offset is only known at run time and the bytes are not an int32_t
// object to the compiler.
int32_t word_at(const uint8_t* record, size_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

// The duration ranges of btCondition records ({minimum, maximum} of unit
// class k at byte offsets 8k - 4 and 8k): a maximum below its minimum is
// reported, once for each range; such a range gives its minimum when a
// condition is applied.
void check_condition_ranges(const uint8_t* first, size_t n, size_t size) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = first + i * size;
        for (int32_t k = 1; k <= kConditionClasses; ++k) {
            // For k = 1 the offsets are 4 and 8 (min_turns, max_turns); for k = 3 they are 20 and
            // 24 (min_turns_3, max_turns_3).
            const int32_t lo = word_at(r, size_t(8 * k - 4)), hi = word_at(r, size_t(8 * k));
            if (hi < lo)
                log_error_line(btlog::kData, __LINE__,
                               "btCondition #" + std::to_string(word_at(r, 0)) + " range " + std::to_string(k) +
                                   ": maximum " + std::to_string(hi) + " below minimum " + std::to_string(lo) +
                                   "; the minimum is used");
        }
    }
}

// Numbers the records in file order, then sorts them stably in their buffer.
void prepare_records(registry_entry_t& e) {
    size_t n = e.table.count();
    size_t size = e.info.record_size;
    if (n == 0) return;
    uint8_t* first = const_cast<uint8_t*>(e.table.begin());  // the table owns its buffer
    // The range check reads offsets that have this meaning only in btCondition, so both the size
    // and the name must match.
    if (size == sizeof(bt_condition_t) && std::strcmp(e.info.name, "btCondition") == 0)
        check_condition_ranges(first, n, size);
    // Must come before the sort, after which an index no longer tells the file position. The third
    // btGem record, for example, gets 32767 + 2 = 32769.
    if (e.position_offset) {
        for (size_t i = 0; i < n; ++i) {
            int32_t position = e.position_start + int32_t(i);
            std::memcpy(first + i * size + e.position_offset, &position, 4);
        }
    }
    // Indexes are sorted instead of records, because the record size is a run-time value.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    bool by_variant = e.sort == sort_key_t::id_variant;
    auto key = [&](uint32_t i) {
        const uint8_t* r = first + size_t(i) * size;
        // With sort_key_t::id the second half is a constant 0, so records of one id tie and the
        // stable sort keeps them in file order. The lookups use this: find_exact takes the first
        // of equal ids, find_variant the last of equal variants.
        return std::make_pair(word_at(r, 0), by_variant ? word_at(r, 4) : 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    // A file already in order needs no second buffer and no copying.
    bool moved = false;
    for (size_t i = 0; i < n && !moved; ++i) moved = order[i] != i;
    if (!moved) return;
    // Gathered in a separate buffer, since moving records directly would overwrite ones still to
    // be read. The result is copied back, so the table keeps the buffer it owns.
    std::vector<uint8_t> sorted(n * size);
    for (size_t i = 0; i < n; ++i) std::memcpy(sorted.data() + i * size, first + size_t(order[i]) * size, size);
    std::memcpy(first, sorted.data(), sorted.size());
}

void load_entry(registry_entry_t& e) {
    // A game without battles has no battle tables: told once, read as empty.
    if (!data_file_exists(e.info.name)) {
        e.table.reset();
        // A missing file counts as loaded, so later reads return an empty span without looking for
        // the file again until the table is unloaded.
        e.dirty = false;
        log_information_once(btlog::kData, std::string("the game has no battle table \"") + e.info.name +
                                               "\" (only battles need it); it is read as empty");
        return;
    }
    e.table = load_fld_table(e.info.name, true, e.info.record_size);
    prepare_records(e);
    // Cleared last: an exception from the load or the sort leaves the entry dirty, and the next
    // read tries again.
    e.dirty = false;
}

std::vector<bt_item_ref_t>& item_list() {
    static std::vector<bt_item_ref_t> items;
    return items;
}

// Holds a copy of the record, not a pointer, so the values do not depend on the table's buffer.
// The number 0x7FFFFFFF marks a cache that must be filled again.
struct difficulty_cache_t {
    int32_t number = 0x7FFFFFFF;
    bt_difficulty_t record{};
};
difficulty_cache_t& difficulty_cache() {
    static difficulty_cache_t c;
    return c;
}

// Records of one id: [first, last) of a span sorted by id.
template <class R, class Id>
std::span<const R> records_of(std::span<const R> all, int32_t id, Id id_of) {
    // The second search starts at lo, where no id is smaller than the wanted one, so the equal ids
    // form a prefix. With ids 1, 3, 3, 7, a search for 3 gives indexes 1 to 3 (end excluded); a
    // search for 5 gives an empty span at 3.
    auto lo = std::partition_point(all.begin(), all.end(), [&](const R& r) { return id_of(r) < id; });
    auto hi = std::partition_point(lo, all.end(), [&](const R& r) { return id_of(r) == id; });
    return {lo, hi};
}

template <class R>
const R* find_exact(std::span<const R> all, int32_t id) {
    auto same = records_of(all, id, [](const R& r) { return r.id; });
    return same.empty() ? nullptr : &same.front();
}

template <class R, class Id>
const R* find_variant(std::span<const R> all, int32_t id, int32_t variant, Id id_of) {
    auto same = records_of(all, id, id_of);
    if (same.empty()) return nullptr;
    // Starts with the first record as the fallback, then lets each later match replace it. With
    // variants 0, 2, 5, a wanted 3 gives 2, a wanted 9 gives 5 and a wanted -1 gives 0.
    const R* found = &same.front();
    for (const R& r : same)
        if (r.variant <= variant) found = &r;
    return found;
}

template <class R>
const R* find_level(std::span<const R> all, int32_t level) {
    if (all.empty()) return nullptr;
    // With levels 1, 5, 10, level 7 gives the record of 10, and level 12 gives the last record,
    // again 10.
    auto it = std::partition_point(all.begin(), all.end(), [&](const R& r) { return r.level < level; });
    return it == all.end() ? &all.back() : &*it;
}

std::string checked_name(const char* field, size_t size, const char* table, int32_t id) {
    // A name may fill its field with no terminating zero, so strnlen holds the read to the field's
    // size.
    std::string name(field, strnlen(field, size));
    if (const char* problem = resource_name_problem(name, true)) {
        log_error_line(btlog::kData, __LINE__,
                       std::string("refused name in ") + table + ". #" + std::to_string(id) + " " + problem +
                           " \"" + printable_log_text(name) + "\"");
        return {};
    }
    return name;
}

// The eight words 0 to 7 cover the 32-byte record exactly. Words 1 to 6 are its reals; words 0 and
// 7 are integers whose bits are taken as a real. Any other n gives 0, which leaves an amplified
// value unchanged.
float difficulty_value(int n) {
    if (n < 0 || n > 7) return 0.0f;
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&difficulty_record()) + 4 * n, 4);
    return v;
}

}  // namespace

const bt_table_info_t& bt_table_info(bt_table t) { return entry(t).info; }

// Recursive because install_bt_table_bytes calls unload_bt_table while it already holds the lock.
std::recursive_mutex& battle_table_lock() {
    static std::recursive_mutex m;
    return m;
}

namespace {
// Made during static initialisation, so the lock exists before any thread does.
[[maybe_unused]] std::recursive_mutex& g_table_lock_at_start = battle_table_lock();
}  // namespace

void install_bt_table_bytes(bt_table t, void* buffer, size_t size, void (*free_fn)(void*)) {
    std::lock_guard<std::recursive_mutex> g(battle_table_lock());
    // Unloading first drops the caches made from the old records and raises the generation, so
    // holders of old pointers can notice the change.
    unload_bt_table(t);
    registry_entry_t& e = entry(t);
    e.table.attach(buffer, size, free_fn, e.info.name, true, e.info.record_size);
    prepare_records(e);
    // Marks the entry as loaded; otherwise the next read would replace these bytes with the data
    // file.
    e.dirty = false;
}

// The span points into the table's buffer and the lock is released on return, so the caller must
// not use it past an unload or install of the same table.
std::span<const uint8_t> bt_table_bytes(bt_table t) {
    std::lock_guard<std::recursive_mutex> g(battle_table_lock());
    registry_entry_t& e = entry(t);
    if (e.dirty) load_entry(e);
    if (e.table.empty()) return {};
    return {e.table.begin(), e.table.count() * e.info.record_size};
}

void unload_bt_table(bt_table t) {
    std::lock_guard<std::recursive_mutex> g(battle_table_lock());
    if (t == bt_table::gem || t == bt_table::equip) item_list().clear();  // it points into both
    // Forces difficulty_record to look the record up again even when the script variable has not
    // changed.
    if (t == bt_table::difficulty) difficulty_cache().number = 0x7FFFFFFF;
    registry_entry_t& e = entry(t);
    e.table.reset();
    e.dirty = true;
    ++e.generation;
}

bool bt_table_dirty(bt_table t) { return entry(t).dirty; }
uint32_t bt_table_generation(bt_table t) { return entry(t).generation; }

// These lookups load a dirty table on the way, through bt_records. A caller that keeps the pointer
// should compare bt_table_generation before using it again.
const bt_skill_t* find_bt_skill(int32_t id) { return find_exact(bt_skills(), id); }
const bt_gem_t* find_bt_gem(int32_t id) { return find_exact(bt_gems(), id); }
const bt_equip_t* find_bt_equip(int32_t id) { return find_exact(bt_equips(), id); }
const bt_condition_t* find_bt_condition(int32_t id) { return find_exact(bt_conditions(), id); }
const bt_difficulty_t* find_bt_difficulty(int32_t id) { return find_exact(bt_difficulties(), id); }
const bt_field_t* find_bt_field(int32_t id) { return find_exact(bt_fields(), id); }
const bt_monster_t* find_bt_monster(int32_t id) { return find_exact(bt_monsters(), id); }
const bt_image_t* find_bt_image(int32_t id) { return find_exact(bt_images(), id); }
const bt_singly_t* find_bt_singly(int32_t id) { return find_exact(bt_singlies(), id); }

const bt_race_t* find_bt_race(int32_t id, int32_t variant) {
    return find_variant(bt_races(), id, variant, [](const bt_race_t& r) { return r.id; });
}

// In btUnit the race number is the first word, so it takes the place of the id as sort and search
// key.
const bt_unit_t* find_bt_unit(int32_t race, int32_t variant) {
    return find_variant(bt_units(), race, variant, [](const bt_unit_t& r) { return r.race; });
}

const bt_unit_t* find_first_bt_unit(int32_t race) {
    auto same = records_of(bt_units(), race, [](const bt_unit_t& r) { return r.race; });
    return same.empty() ? nullptr : &same.front();
}

const bt_exp_t* find_bt_exp(int32_t level) { return find_level(bt_exps(), level); }
const bt_gem_exp_t* find_bt_gem_exp(int32_t level) { return find_level(bt_gem_exps(), level); }

// If levels 4 and 5 have experience -1, asking for level 5 walks back to level 3 and returns its
// experience. A level past the table starts from the last record. If no earlier record is valid,
// the first record's negative value is returned.
int32_t experience_for_level(int32_t level) {
    std::span<const bt_exp_t> all = bt_exps();
    const bt_exp_t* r = find_level(all, level);
    if (!r) return 0;
    while (r->experience < 0 && r != all.data()) --r;
    return r->experience;
}

int32_t max_level() {
    std::span<const bt_exp_t> all = bt_exps();
    // Searches from the highest level down, so trailing records with negative experience are
    // passed over.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->experience >= 0) return it->level;
    return 1;
}

std::string field_name(const bt_field_t& r) {
    return checked_name(r.field_name, sizeof r.field_name, "btField", r.id);
}
std::string camp_picture_name(const bt_field_t& r) {
    return checked_name(r.camp_picture, sizeof r.camp_picture, "btField", r.id);
}
std::string image_texture_name(const bt_image_t& r) {
    return checked_name(r.texture, sizeof r.texture, "btImage", r.id);
}

const std::vector<bt_item_ref_t>& bt_item_list() {
    std::vector<bt_item_ref_t>& items = item_list();
    if (items.empty()) {
        for (const bt_gem_t& g : bt_gems()) items.push_back({g.id, &g, nullptr});
        for (const bt_equip_t& e : bt_equips()) items.push_back({e.id, nullptr, &e});
        // Gems are added before equipment and the sort is stable, so a gem comes before an
        // equipment item of the same id. The entries point into both table buffers, which is why
        // unloading either table clears the list.
        std::stable_sort(items.begin(), items.end(),
                         [](const bt_item_ref_t& a, const bt_item_ref_t& b) { return a.id < b.id; });
    }
    return items;
}

const bt_difficulty_t& difficulty_record() {
    difficulty_cache_t& c = difficulty_cache();
    int32_t number = contracts::scenario().GetScriptVariable("Difficulty");
    // The script variable is read on every call, but the table is searched only when the number
    // changes. A number without a record is cached too, as zeros. The returned reference is to the
    // cache, so its contents change with the next difficulty.
    if (number != c.number) {
        const bt_difficulty_t* r = find_bt_difficulty(number);
        c.record = r ? *r : bt_difficulty_t{};
        c.number = number;
    }
    return c.record;
}

int32_t difficulty_cache_number() { return difficulty_cache().number; }

float difficulty_amplify(float x, int side, int kind) {
    // Written as a negated test so that NaN is returned unchanged as well as zero and negative
    // values.
    if (!(x > 0.0f)) return x;
    // Side 1 with kind 0 reads word 2, which is value[1] of the record; if that is 0.5, an x of
    // 100 becomes 150.
    return x * (1.0f + difficulty_value(2 * side + kind));
}

float divide_by_table_entry(std::span<const float> pairs, float x, int32_t row, int32_t column) {
    if (!(x > 0.0f)) return x;
    // The signs are tested before the casts, since a negative row or column would turn into a huge
    // size_t.
    if (row < 0 || column < 0 || column > 1 || size_t(row) * 2 + size_t(column) >= pairs.size()) return x;
    // Row 1, column 1 is pairs[3]; an entry of 0.25 turns 100 into 100 / 1.25 = 80. The division
    // is done in double and narrowed once at the end.
    return float(double(x) / (double(pairs[size_t(row) * 2 + size_t(column)]) + 1.0));
}

float difficulty_amplify_second(float x, int side) {
    if (!(x > 0.0f)) return x;
    return x * (1.0f + difficulty_value(2 * side + 1));
}

skill_t::skill_t(int32_t id, int32_t level, const passiveinf::element_bonus_map_t& bonuses, bool swap_side)
    : skill_t(find_bt_skill(id), level, bonuses, swap_side) {
    // Keeps the requested id even when no record was found, where the other constructor would
    // leave 0.
    this->id = id;
}

skill_t::skill_t(const bt_skill_t* record, int32_t level, const passiveinf::element_bonus_map_t& bonuses,
                 bool swap_side)
    : id(record ? record->id : 0), record(record), swap_side(swap_side), level(level) {
    // Without a record the costs and the point type keep their zero defaults.
    if (!record) return;
    point_type = record->point_type;
    mp_cost = record->mp_cost;
    point_cost = record->point_cost;
    // A skill that costs no MP is left out, so a bonus cannot give it a cost.
    if (mp_cost > 0 && point_type >= 1 && point_type <= 5) {
        auto it = bonuses.find(point_type);
        if (it != bonuses.end()) {
            float m = float(mp_cost);
            // The pair is (add, rate): a cost of 20 with add -2 and rate -0.25 gives -5 - 2 + 20 =
            // 13. The lower limit of 1 keeps reductions from making the skill free.
            float adjusted = round_half_even(m * it->second.second + it->second.first + m);
            mp_cost = std::max<int32_t>(1, trunc_to_int32(adjusted));
        }
    }
}

// The order of the tests matters: 0x400 returns the user's side before any swap, and 0x200 counts
// only together with 0x100. For a user on side 1, no flags give 2, no flags with swap_side give 1,
// 0x100 gives 1, and 0x100 with swap_side gives 2. A skill without a record is treated as having
// no flags.
int target_side(const skill_t& skill, int user_side) {
    uint32_t f = skill.record ? skill.record->flags : 0;
    int s = user_side;
    if (f & 0x400) return s;
    if (skill.swap_side && (s == 1 || s == 2)) s = 3 - s;
    if (!(f & 0x100)) return s == 1 ? 2 : 1;
    if (f & 0x200) return 3;
    return s == 1 ? 1 : 2;
}

int32_t element_icon(int32_t element) {
    // Elements 1 to 4 give 41 to 44 and element 5 wraps round to 40; anything else gives the
    // neutral 39.
    return element >= 1 && element <= 5 ? 40 + element % 5 : 39;
}

int32_t data_id_icon(int32_t id) {
    // Only ids whose top byte is 0x0B are looked up as gems, so other ids do not touch the gem
    // table. A gem id without a record falls through to 39.
    if ((uint32_t(id) >> 24) == 0x0B) {
        if (const bt_gem_t* g = find_bt_gem(id)) return g->icon;
    }
    return 39;
}

int32_t socket_icon(int32_t kind) { return kind == 1 ? 46 : kind == 2 ? 45 : 39; }

int32_t condition_is_shown(int32_t id) {
    // Id 0 is answered without loading the condition table.
    if (id == 0) return 0;
    const bt_condition_t* r = find_bt_condition(id);
    return r && (r->flags & 0x4) ? id : 0;
}

// ---- battle-data objects ----

void cleanup_list_t::add(std::function<void()> fn) { callbacks_.push_back(std::move(fn)); }

void cleanup_list_t::run() {
    while (!callbacks_.empty()) {
        // The callback is moved out and removed before it runs, because one that calls add() may
        // reallocate the vector. What it adds is run next, ahead of the older callbacks.
        std::function<void()> fn = std::move(callbacks_.back());
        callbacks_.pop_back();
        if (fn) fn();  // may add further callbacks
    }
}

namespace {

// Recursive because making a battle_info_t inside acquire() calls acquire_common_info(), which
// takes the same lock on the same thread.
std::recursive_mutex& shared_object_lock() {
    static std::recursive_mutex m;
    return m;
}

// Only a weak reference is kept here, so the holders alone decide how long the object lives.
std::weak_ptr<common_info_t>& common_weak() {
    static std::weak_ptr<common_info_t> w;
    return w;
}

std::weak_ptr<battle_info_t>& battle_weak() {
    static std::weak_ptr<battle_info_t> w;
    return w;
}

// The bytes are dropped; the call is made for its side effect of loading the table.
void load_if_dirty(bt_table t) { (void)bt_table_bytes(t); }

// Set by app/wiring.cpp (install_upper_table_hooks); the wiring's undoing
// empties them again.
upper_table_hooks_t& upper_tables() {
    static upper_table_hooks_t hooks;
    return hooks;
}

}  // namespace

void install_upper_table_hooks(const upper_table_hooks_t& hooks) { upper_tables() = hooks; }

common_info_t::common_info_t() {
    ensure_bt_config();
    load_if_dirty(bt_table::race);
}

common_info_t::~common_info_t() {
    // Runs while the tables are still loaded, so callbacks can read records; after the unload, a
    // lookup would load a table again.
    cleanups_.run();
    unload_battle_tables();
}

// The common info is acquired first, which brings in the configuration and btRace. Tables still
// loaded from an earlier battle are kept, as load_if_dirty reads only dirty ones. btExp and
// btGemExp are not requested here and can wait for their first lookup.
battle_info_t::battle_info_t() : common_(acquire_common_info()) {
    unload_bt_text();  // read again on next use
    load_if_dirty(bt_table::difficulty);
    load_if_dirty(bt_table::unit);
    load_if_dirty(bt_table::gem);
    load_if_dirty(bt_table::equip);
    (void)bt_item_list();
    load_if_dirty(bt_table::skill);
    if (upper_tables().load_effect_table) upper_tables().load_effect_table();
    load_if_dirty(bt_table::singly);
    load_if_dirty(bt_table::condition);
    load_if_dirty(bt_table::field);
    load_if_dirty(bt_table::monster);
    battle::load_motion_table();
    if (upper_tables().load_active_table) upper_tables().load_active_table();
    preload_passive_table();
    load_if_dirty(bt_table::image);
    ronsel::sound::reload_voice_table();
}

battle_info_t::~battle_info_t() {
    cleanups_.run();
    // Only these two tables and the voice table go with each battle; the others stay loaded while
    // anyone holds the common info.
    unload_bt_table(bt_table::difficulty);
    unload_bt_table(bt_table::image);
    ronsel::sound::unload_voice_table();
    // Released last: if this was the final holder, the common info's destructor runs here and
    // unloads the remaining tables.
    common_.reset();
}

namespace {

// The object the weak reference names, made when it is gone.
template <class T>
std::shared_ptr<T> acquire(std::weak_ptr<T>& weak) {
    // Covers both the test and the creation, so two threads asking at once get the same object.
    std::lock_guard<std::recursive_mutex> g(shared_object_lock());
    std::shared_ptr<T> object = weak.lock();
    if (!object) {
        object = std::make_shared<T>();
        weak = object;
    }
    return object;
}

}  // namespace

std::shared_ptr<common_info_t> acquire_common_info() { return acquire(common_weak()); }
std::shared_ptr<battle_info_t> acquire_battle_info() { return acquire(battle_weak()); }

void unload_battle_tables() {
    unload_bt_config();
    unload_bt_text();
    for (bt_table t : {bt_table::race, bt_table::unit, bt_table::exp, bt_table::gem_exp, bt_table::gem,
                       bt_table::equip})
        unload_bt_table(t);
    item_list().clear();
    unload_bt_table(bt_table::skill);
    // The hook takes over btSingly, so the table is unloaded directly only when no hook is
    // installed.
    if (upper_tables().unload_effect_table)
        upper_tables().unload_effect_table();  // also unloads btSingly
    else
        unload_bt_table(bt_table::singly);
    for (bt_table t : {bt_table::condition, bt_table::field, bt_table::monster}) unload_bt_table(t);
    unload_passive_table();
    battle::unload_motion_table();
    if (upper_tables().unload_active_table) upper_tables().unload_active_table();
    unload_bt_table(bt_table::image);
    ronsel::sound::unload_voice_table();
}

}  // namespace ronsel
