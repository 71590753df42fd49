// The battle's master tables: fixed-record files ("FLD0"/"FLD1") loaded on
// first use, sorted in their buffers and searched by bisection. Every table
// has one registry entry that starts dirty; an unloaded table is loaded again
// by its next reader.
//
// The record structs mirror the file layouts byte for byte (little-endian,
// offsets asserted below); the records stay in the loaded file buffer.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ronsel {

// ---- record layouts ----

struct bt_race_t {
    int32_t id;
    int32_t variant;    // records of one id are ordered by variant
    int32_t element;    // 1 to 5
    float base[9];      // max HP, max MP, attack, intelligence, defense, resistance, agility, dexterity, evasion
    float growth[9];    // per level, same order
    float offensive[6]; // element percentages
    float defensive[6];
    int32_t position;   // file position, written by the loader
    uint32_t flags;     // bit 0: party race
};

struct bt_unit_skill_t {
    int32_t skill;
    int32_t level;  // required level
    float weight;   // weight in the automatic skill choice
};

struct bt_unit_t {
    int32_t race;
    int32_t variant;
    int16_t calculator_value;
    int16_t picture;          // the "unit\ch%03d" puppet
    float size;               // size factor (model scale)
    float shadow_size;
    float shadow_height;
    float half_width;
    float height;
    float hover_height;
    float approach_gap;
    int16_t formation_column;
    int16_t formation_row;
    float travel_factor[2];
    float wait_limit;
    int32_t front_counter;
    int32_t back_counter;
    bt_unit_skill_t skills[16];  // entry 0 is the normal attack
    uint16_t flags;  // bit 0 hover, 1 mirrored, 2 moves straight, 3/5 element attendants, 4 attendant 210,
                     // 6 half-resolution textures, 7 large unit (the low byte is the flag byte)
    uint16_t reserved;

    uint8_t flag_byte() const { return uint8_t(flags & 0xFF); }
};

struct bt_exp_t {
    int32_t level;
    int32_t experience;  // negative: the level does not exist
    double reward;       // what defeating a unit of this level is worth
};

struct bt_gem_exp_t {
    int32_t level;
    int32_t experience;
};

struct bt_skill_t {
    int32_t id;
    int32_t point_type;  // 1 to 5: element and kind of side points
    int32_t mp_cost;
    int32_t point_cost;
    float power_add;
    float power_scale;
    uint32_t flags;       // first flag word: low byte range, 0x100 own side, 0x200 both, 0x400 keeps side, 0x8000 physical
    uint32_t kind;        // kind word (0x10: attack kind of the usability test)
    int32_t gem;          // the gem the skill trains
    float gem_rate[4];    // gem experience per use at gem levels 1 to 4
    int32_t position;     // file position, written by the loader
    float reach_factor;   // how far from its target the actor stands, in its reach (0: the default distance)
    int32_t monster;      // btMonster id of the action presentation (<= 0: none)
    uint32_t flags2;      // second flag word
};

struct bt_gem_t {
    int32_t id;
    int32_t order;   // 32767 + file position, written by the loader
    int32_t kind;    // 4 half, 5 full, 6 jinn gem
    int32_t group;   // matched with a defeated race's element
    int32_t icon;
    float growth[4]; // per gem level 1 to 4
};

struct bt_equip_t {
    int32_t id;
    int32_t order;  // file position, written by the loader
    int32_t kind;   // 1 weapon, 2 protect, 3 accessory
    int32_t picture;
    int32_t attack_element;  // -1: none
    int32_t big_sockets;     // negative reads as 0, above kMaxGemSockets as that
    int32_t little_sockets;
    float status[9];
    float offensive[6];
    float defensive[6];
    int32_t race;  // the only race that may equip it

    // The most sockets of one kind an item has: a socket row is sized by the
    // counts and the camp shows each socket, so a count in the file past what
    // the equipment panel can show reads as this many.
    static constexpr int32_t kMaxGemSockets = 16;
    int32_t big_socket_count() const { return std::clamp(big_sockets, 0, kMaxGemSockets); }
    int32_t little_socket_count() const { return std::clamp(little_sockets, 0, kMaxGemSockets); }
};

// The unit classes of a btCondition record (1 to 3): each has a duration
// range and a chance.
inline constexpr int32_t kConditionClasses = 3;

// Duration range k (the unit class) lies at byte offsets 8k - 4 and 8k; the
// first one also times the record when it is a field condition. The chance
// row after the ranges has a chance for each class.
struct bt_condition_t {
    int32_t id;
    int32_t min_turns;       // range 1: units of class 1, and the field
    int32_t max_turns;
    int32_t min_turns_2;     // range 2: units of class 2
    int32_t max_turns_2;
    int32_t min_turns_3;     // range 3: units of class 3
    int32_t max_turns_3;
    float chance[3];         // unit classes 1 to 3 (class_chance)
    int32_t field_condition; // required field condition
    uint32_t flags;          // 0x2 hostile, 0x4 shown, 0x8 down pose, 0x10/0x20/0x40 side rule, 0x80 same-side rule

    // The chance of unit class k (1 to 3; others are held to that range).
    float class_chance(int32_t k) const { return chance[std::clamp(k, 1, kConditionClasses) - 1]; }
};

struct bt_difficulty_t {
    int32_t id;
    float value[6];  // values 1 to 6
    int32_t ep;      // value 7
};

struct bt_field_t {
    int32_t id;
    char field_name[32];    // zero-terminated unless full; read with field_name()
    char camp_picture[36];
};

struct bt_monster_t {
    int32_t id;
    int32_t reserved1[9];
    int32_t presentation;  // offset 40
    int32_t reserved2[30];
    uint32_t flags;        // offset 164
};

struct bt_image_t {
    int32_t id;
    float origin_x;  // NaN: the centre
    float origin_y;
    float rect[4];   // left, top, right, bottom
    int32_t reserved[2];
    char texture[64];
};

struct bt_singly_t {
    int32_t id;
    float value;
    float factor;
};

static_assert(sizeof(bt_race_t) == 140 && offsetof(bt_race_t, position) == 132);
static_assert(sizeof(bt_unit_t) == 260 && offsetof(bt_unit_t, formation_row) == 42 &&
              offsetof(bt_unit_t, skills) == 64 && offsetof(bt_unit_t, flags) == 256);
static_assert(sizeof(bt_exp_t) == 16 && sizeof(bt_gem_exp_t) == 8);
static_assert(sizeof(bt_skill_t) == 68 && offsetof(bt_skill_t, position) == 52 && offsetof(bt_skill_t, flags2) == 64);
static_assert(sizeof(bt_gem_t) == 36 && sizeof(bt_equip_t) == 116 && offsetof(bt_equip_t, race) == 112);
static_assert(sizeof(bt_condition_t) == 48 && offsetof(bt_condition_t, min_turns_2) == 12 &&
              offsetof(bt_condition_t, max_turns_3) == 24 && offsetof(bt_condition_t, chance) == 28);
static_assert(sizeof(bt_difficulty_t) == 32 && sizeof(bt_field_t) == 72);
static_assert(sizeof(bt_monster_t) == 168 && offsetof(bt_monster_t, presentation) == 40);
static_assert(sizeof(bt_image_t) == 100 && offsetof(bt_image_t, texture) == 36 && sizeof(bt_singly_t) == 12);

// ---- registry ----

enum class bt_table : int {
    race, unit, exp, gem_exp, skill, gem, equip, condition, difficulty, field, monster, image, singly,
    count
};

struct bt_table_info_t {
    const char* name;    // also the data file's name (path key 10)
    size_t record_size;
};
const bt_table_info_t& bt_table_info(bt_table t);

// The lock of the registry, held while a table loads, is installed or unloaded.
// Re-entrant; it exists before the entry point.
std::recursive_mutex& battle_table_lock();

// The sorted records of a table, loaded first when it is dirty.
std::span<const uint8_t> bt_table_bytes(bt_table t);
// Takes a whole table file already in memory (header included) in place of
// the data file: checked, numbered and sorted as a load does. The buffer is
// released with free_fn. For tools, tests and fuzzing.
void install_bt_table_bytes(bt_table t, void* buffer, size_t size, void (*free_fn)(void*));
// Frees a table's buffer and marks it dirty.
void unload_bt_table(bt_table t);
bool bt_table_dirty(bt_table t);
// Raised by every unload of the table: record pointers taken before are stale.
uint32_t bt_table_generation(bt_table t);

template <class R>
std::span<const R> bt_records(bt_table t) {
    std::span<const uint8_t> b = bt_table_bytes(t);
    return {reinterpret_cast<const R*>(b.data()), b.size() / sizeof(R)};
}

inline std::span<const bt_race_t> bt_races() { return bt_records<bt_race_t>(bt_table::race); }
inline std::span<const bt_unit_t> bt_units() { return bt_records<bt_unit_t>(bt_table::unit); }
inline std::span<const bt_exp_t> bt_exps() { return bt_records<bt_exp_t>(bt_table::exp); }
inline std::span<const bt_gem_exp_t> bt_gem_exps() { return bt_records<bt_gem_exp_t>(bt_table::gem_exp); }
inline std::span<const bt_skill_t> bt_skills() { return bt_records<bt_skill_t>(bt_table::skill); }
inline std::span<const bt_gem_t> bt_gems() { return bt_records<bt_gem_t>(bt_table::gem); }
inline std::span<const bt_equip_t> bt_equips() { return bt_records<bt_equip_t>(bt_table::equip); }
inline std::span<const bt_condition_t> bt_conditions() { return bt_records<bt_condition_t>(bt_table::condition); }
inline std::span<const bt_difficulty_t> bt_difficulties() { return bt_records<bt_difficulty_t>(bt_table::difficulty); }
inline std::span<const bt_field_t> bt_fields() { return bt_records<bt_field_t>(bt_table::field); }
inline std::span<const bt_monster_t> bt_monsters() { return bt_records<bt_monster_t>(bt_table::monster); }
inline std::span<const bt_image_t> bt_images() { return bt_records<bt_image_t>(bt_table::image); }
inline std::span<const bt_singly_t> bt_singlies() { return bt_records<bt_singly_t>(bt_table::singly); }

// ---- lookups ----

// Exact lookups: the record of that id, or null.
const bt_skill_t* find_bt_skill(int32_t id);
const bt_gem_t* find_bt_gem(int32_t id);
const bt_equip_t* find_bt_equip(int32_t id);
const bt_condition_t* find_bt_condition(int32_t id);
const bt_difficulty_t* find_bt_difficulty(int32_t id);
const bt_field_t* find_bt_field(int32_t id);
const bt_monster_t* find_bt_monster(int32_t id);
const bt_image_t* find_bt_image(int32_t id);
const bt_singly_t* find_bt_singly(int32_t id);

// Variant lookups: among the records of the id, the last whose variant is at
// most the wanted one; the first of the id when all are above it (a wanted
// variant of -1 always); null when the id has none.
const bt_race_t* find_bt_race(int32_t id, int32_t variant);
const bt_unit_t* find_bt_unit(int32_t race, int32_t variant);
const bt_unit_t* find_first_bt_unit(int32_t race);

// Level lookups: the first record whose level is not below the given one;
// past the end, the last record; null for an empty table.
const bt_exp_t* find_bt_exp(int32_t level);
const bt_gem_exp_t* find_bt_gem_exp(int32_t level);
// The experience needed for a level, walking back to the nearest record whose
// experience is not negative (the first record when none); 0 for an empty table.
int32_t experience_for_level(int32_t level);
// The level of the last btExp record with experience not negative; 1 when none.
int32_t max_level();

// Names kept in fixed-size fields, read within the field. A name that is no
// bare resource name gives "" and one log line.
std::string field_name(const bt_field_t& r);
std::string camp_picture_name(const bt_field_t& r);
std::string image_texture_name(const bt_image_t& r);

// Every btGem record followed by every btEquip record, ordered by id; built
// once when empty, emptied by the unload of all tables.
struct bt_item_ref_t {
    int32_t id;
    const bt_gem_t* gem;      // one of the two is set
    const bt_equip_t* equip;
};
const std::vector<bt_item_ref_t>& bt_item_list();

// ---- difficulty ----

// The cached btDifficulty record of the current "Difficulty" script variable
// (all zeros when it has no record).
const bt_difficulty_t& difficulty_record();
// The difficulty number the cache was made for (0x7FFFFFFF: none).
int32_t difficulty_cache_number();
// x unchanged when x <= 0; else x * (1 + value[2 * side + kind]) (or divided),
// value[n] being word n of the cached record read as a real.
float difficulty_amplify(float x, int side, int kind);
// x / (pairs[row][column] + 1) when x > 0, x itself otherwise (a zero entry
// gives x back). pairs is read as rows of two reals, e.g. the values of a
// difficulty record: row 0 the damage bonuses, rows 1 and 2 the recovery
// factors (HP, MP) of sides 1 and 2. A row or column outside the table
// leaves x as it is.
float divide_by_table_entry(std::span<const float> pairs, float x, int32_t row, int32_t column);
float difficulty_amplify_second(float x, int side);

// ---- skills ----

namespace passiveinf {
// Element (1 to 5) -> (add, rate).
using element_bonus_map_t = std::map<int32_t, std::pair<float, float>>;
}  // namespace passiveinf

struct skill_t {
    int32_t id = 0;
    const bt_skill_t* record = nullptr;
    bool swap_side = false;
    int32_t point_type = 0;
    int32_t mp_cost = 0;
    int32_t point_cost = 0;
    int32_t level = 0;

    skill_t() = default;
    skill_t(int32_t id, int32_t level, const passiveinf::element_bonus_map_t& bonuses, bool swap_side);
    skill_t(const bt_skill_t* record, int32_t level, const passiveinf::element_bonus_map_t& bonuses, bool swap_side);
};

// 1, 2 or 3 (both sides).
int target_side(const skill_t& skill, int user_side);

// ---- small functions ----

int32_t element_icon(int32_t element);
inline int32_t neutral_element_icon() { return 39; }
int32_t data_id_icon(int32_t id);
int32_t socket_icon(int32_t kind);
// The id when its btCondition record has flag 0x4, else 0.
int32_t condition_is_shown(int32_t id);

// ---- battle-data objects ----

// Callbacks run when the object goes, newest first, until none is left.
class cleanup_list_t {
public:
    void add(std::function<void()> fn);
    void run();

private:
    std::vector<std::function<void()>> callbacks_;
};

class common_info_t {
public:
    common_info_t();
    ~common_info_t();
    common_info_t(const common_info_t&) = delete;
    common_info_t& operator=(const common_info_t&) = delete;
    cleanup_list_t& cleanups() { return cleanups_; }

private:
    cleanup_list_t cleanups_;
};

class battle_info_t {
public:
    battle_info_t();
    ~battle_info_t();
    battle_info_t(const battle_info_t&) = delete;
    battle_info_t& operator=(const battle_info_t&) = delete;
    cleanup_list_t& cleanups() { return cleanups_; }
    const std::shared_ptr<common_info_t>& common() const { return common_; }

private:
    std::shared_ptr<common_info_t> common_;
    cleanup_list_t cleanups_;
};

// The process-wide objects, created on first request; the tables they keep
// loaded go when the last holder lets go.
std::shared_ptr<common_info_t> acquire_common_info();
std::shared_ptr<battle_info_t> acquire_battle_info();

// Frees every battle table (the last holder of the common info does this).
void unload_battle_tables();

// The tables of the battle system ("btActive") and of the battle presentation
// ("btEffect" with "btSingly") load with the battle info and go with the
// other battle tables. Those rooms lie above the data: their loaders are
// hooks that app/wiring.cpp installs. An empty hook loads nothing (the table
// then loads on its first lookup); without an unload hook of the effect table
// "btSingly" is still unloaded.
struct upper_table_hooks_t {
    void (*load_effect_table)() = nullptr;
    void (*unload_effect_table)() = nullptr;  // also unloads "btSingly"
    void (*load_active_table)() = nullptr;
    void (*unload_active_table)() = nullptr;
};
void install_upper_table_hooks(const upper_table_hooks_t& hooks);

}  // namespace ronsel
