// The script methods of one character (unit_dat_t), registered in this order
// into the class's metatable. Every method runs through the common wrapper of
// battle/data/script_object.h: the object is taken out of argument 1, so the first
// script argument stands at index 1. Each body reads its arguments, clears the
// stack and pushes its results.
#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

#include "battle/data/bindings/method_args.h"
#include "battle/data/bt_text.h"
#include "battle/data/script_object.h"
#include "battle/data/unit_data.h"

namespace ronsel {

namespace {

using lua_args::check_float;
using lua_args::check_int;
using lua_args::check_number;
using lua_args::push_array;
using lua_args::set_number_field;

// Scripts count socket columns from 1; the unit data counts them from 0. A
// column that does not fit stays out of the row (-1).
int32_t socket_column(lua_State* L, int index) {
    int32_t column = check_int(L, index);
    return column >= 1 ? column - 1 : -1;
}

void push_pair(lua_State* L, item_result_t r) {
    lua_pushinteger(L, r.first);
    lua_pushinteger(L, r.second);
}

// ---- identity

void race(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.race_id());
}

void name(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    const basic_string_t<char>& text = find_bt_text(1, u.race_id());
    lua_pushlstring(L, text.c_str(), text.size());
}

void exist(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, u.exist());
}

// The flag is a one-bit signed field: set, it reads as -1.
void storable(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.is_party_race() ? -1 : 0);
}

// ---- level and experience

void get_level(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.level());
}

void set_level(unit_dat_t& u, lua_State* L) {
    int32_t level = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, u.set_level(level));
}

void get_exp(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.exp());
}

void set_exp(unit_dat_t& u, lua_State* L) {
    int32_t exp = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, u.set_exp(exp));
}

void add_exp(unit_dat_t& u, lua_State* L) {
    int32_t amount = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, u.add_exp(amount));
}

void next_exp(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.next_exp());
}

void remain_exp(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.remain_exp());
}

// ---- gem level and experience

void get_gem_level(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, u.gem_level(gem));
}

void set_gem_level(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    int32_t level = check_int(L, 2);
    lua_settop(L, 0);
    lua_pushinteger(L, u.set_gem_level(gem, level));
}

void get_gem_exp(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, u.gem_exp(gem));
}

void set_gem_exp(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    double exp = check_number(L, 2);
    lua_settop(L, 0);
    lua_pushnumber(L, u.set_gem_exp(gem, exp));
}

void add_gem_exp(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    double amount = check_number(L, 2);
    lua_settop(L, 0);
    lua_pushnumber(L, u.add_gem_exp(gem, amount));
}

void next_gem_exp(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, u.next_gem_exp(gem));
}

void remain_gem_exp(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, u.remain_gem_exp(gem));
}

// ---- equipment

void equip_slots(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_array(L, std::vector<int32_t>{u.equipment(1), u.equipment(2), u.equipment(3)});
}

void get_hard_point(unit_dat_t& u, lua_State* L) {
    int32_t item = check_int(L, 1);
    lua_settop(L, 0);
    push_pair(L, u.can_equip(item));
}

void can_equip(unit_dat_t& u, lua_State* L) {
    int32_t item = check_int(L, 1);
    lua_settop(L, 0);
    item_result_t r = u.can_equip(item);
    lua_pushboolean(L, r.first != 0);
    lua_pushinteger(L, r.second);
}

void equip(unit_dat_t& u, lua_State* L) {
    int32_t item = check_int(L, 1);
    lua_settop(L, 0);
    push_pair(L, u.equip(item, false));
}

void unequip(unit_dat_t& u, lua_State* L) {
    int32_t slot = check_int(L, 1);
    lua_settop(L, 0);
    push_pair(L, u.unequip(slot));
}

// ---- gems in sockets

void gem_slots(unit_dat_t& u, lua_State* L) {
    int32_t row = check_int(L, 1);
    lua_settop(L, 0);
    push_array(L, u.gem_row(row));
}

void gem_limit(unit_dat_t& u, lua_State* L) {
    int32_t row = check_int(L, 1);
    lua_settop(L, 0);
    std::pair<int32_t, int32_t> sockets = u.gem_slots(row);
    lua_createtable(L, 0, 3);
    set_number_field(L, "big", sockets.first);
    set_number_field(L, "little", sockets.second);
    set_number_field(L, "count", lua_Number(sockets.first) + sockets.second);
}

void can_equip_gem(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    int32_t row = check_int(L, 2);
    int32_t column = socket_column(L, 3);
    lua_settop(L, 0);
    std::pair<bool, int32_t> r = u.can_equip_gem(gem, row, column);
    lua_pushboolean(L, r.first);
    lua_pushinteger(L, r.second);
}

void equip_gem(unit_dat_t& u, lua_State* L) {
    int32_t gem = check_int(L, 1);
    int32_t row = check_int(L, 2);
    int32_t column = socket_column(L, 3);
    lua_settop(L, 0);
    push_pair(L, u.equip_gem(gem, row, column, false));
}

void unequip_gem(unit_dat_t& u, lua_State* L) {
    int32_t row = check_int(L, 1);
    int32_t column = socket_column(L, 2);
    lua_settop(L, 0);
    push_pair(L, u.unequip_gem(row, column));
}

// ---- abilities

void get_normal(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.normal_attack_skill());
}

void get_skills(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_array(L, u.skills());
}

void get_magics(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_array(L, u.magics());
}

void get_passive(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_array(L, u.passives());
}

// ---- vitals

void is_alive(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, u.stored_hp() >= 1.0f);
}

void is_dead(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, !(u.stored_hp() >= 1.0f));
}

void get_hp(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, u.current_hp());
}

void get_mp(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, u.current_mp());
}

void set_hp(unit_dat_t& u, lua_State* L) {
    float hp = check_float(L, 1);
    lua_settop(L, 0);
    u.set_hp(hp);
}

void set_mp(unit_dat_t& u, lua_State* L) {
    float mp = check_float(L, 1);
    lua_settop(L, 0);
    u.set_mp(mp);
}

// ---- status

// {"hp" = a, "mp" = b} and the like, as a new table.
void push_two(lua_State* L, const char* ka, float a, const char* kb, float b) {
    lua_createtable(L, 0, 2);
    set_number_field(L, ka, a);
    set_number_field(L, kb, b);
}

void push_elements(lua_State* L, const float (&values)[6]) {
    push_array(L, std::vector<float>(std::begin(values), std::end(values)));
}

void push_status_table(lua_State* L, const status_t& r) {
    lua_createtable(L, 0, 3);
    push_two(L, "hp", r.max_hp, "mp", r.max_mp);
    lua_setfield(L, -2, "max");
    lua_createtable(L, 0, 4);
    push_two(L, "hp", r.max_hp, "mp", r.max_mp);
    lua_setfield(L, -2, "vital");
    push_two(L, "physical", r.attack, "magical", r.intelligence);
    lua_setfield(L, -2, "offensive");
    push_two(L, "physical", r.defense, "magical", r.resistance);
    lua_setfield(L, -2, "defensive");
    lua_createtable(L, 0, 3);
    set_number_field(L, "agility", r.agility);
    set_number_field(L, "dexterity", r.dexterity);
    set_number_field(L, "evasion", r.evasion);
    lua_setfield(L, -2, "velocity");
    lua_setfield(L, -2, "status");
    lua_createtable(L, 0, 2);
    push_elements(L, r.offensive);
    lua_setfield(L, -2, "offensive");
    push_elements(L, r.defensive);
    lua_setfield(L, -2, "defensive");
    lua_setfield(L, -2, "elements");
}

void get_base_status(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_status_table(L, u.statuses().first);
}

void get_status(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_status_table(L, u.statuses().second);
}

// One field of the total status record.
template <int Field>
void total_field(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, u.total_status().field(Field));
}

void get_offensive(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_elements(L, u.total_status().offensive);
}

void get_defensive(unit_dat_t& u, lua_State* L) {
    lua_settop(L, 0);
    push_elements(L, u.total_status().defensive);
}

template <void (*Body)(unit_dat_t&, lua_State*)>
constexpr lua_CFunction unit_method = &lua::lua_method<unit_dat_t, Body>;

// A unit's methods: a script calls them on a unit object that the party's
// unit(), unit_en() and units() give and the hook on_initialize_unit
// receives, as unit:set_level(5).
const lua_args::method_t kUnitMethods[] = {
    // The unit's race id.
    //   returns: the id (its btRace record)
    {"race", unit_method<race>},
    // The unit's name: btText group 1, number = the race id.
    //   returns: the name; empty when btText has none
    {"name", unit_method<name>},
    // Tells whether the unit is a member of the party.
    //   returns: the exist flag
    {"exist", unit_method<exist>},
    // Tells whether the unit's race is a party race (btRace flags bit 0).
    //   returns: -1 for a party race, 0 otherwise
    {"storable", unit_method<storable>},
    // The unit's level.
    //   returns: the level, from 1
    {"get_level", unit_method<get_level>},
    // Sets the unit's level; its experience moves into that level's range and its status follows.
    //   level: the level, held to 1 and the top level of btExp (at most 999)
    //   returns: the level set
    {"set_level", unit_method<set_level>},
    // The unit's experience.
    //   returns: the experience
    {"get_exp", unit_method<get_exp>},
    // Sets a party unit's experience; the level follows from btExp.
    //   exp: the experience, held to 0 to 999999999
    //   returns: the experience
    {"set_exp", unit_method<set_exp>},
    // Adds experience to a party unit; the level follows from btExp.
    //   amount: the experience to add (negative takes away)
    //   returns: the change made
    {"add_exp", unit_method<add_exp>},
    // The experience the next level needs.
    //   returns: its btExp experience; 0 at the top level or for a unit that is no party unit
    {"next_exp", unit_method<next_exp>},
    // The experience still missing to the next level.
    //   returns: the experience, at least 0; 0 at the top level
    {"remain_exp", unit_method<remain_exp>},
    // The unit's level in a gem.
    //   gem: the gem's id (btGem)
    //   returns: the level, 1 to 5; 1 when never trained
    {"get_gem_level", unit_method<get_gem_level>},
    // Sets the unit's level in a gem.
    //   gem: the gem's id
    //   level: the level, held to 1 to 5
    //   returns: the level set; 1 when the id is no gem
    {"set_gem_level", unit_method<set_gem_level>},
    // The unit's experience in a gem.
    //   gem: the gem's id
    //   returns: the experience; 0 when never trained
    {"get_gem_exp", unit_method<get_gem_exp>},
    // Sets a party unit's experience in a gem; the gem level follows from btGemExp.
    //   gem: the gem's id
    //   exp: the experience, held to 0 and level 5's
    //   returns: the experience
    {"set_gem_exp", unit_method<set_gem_exp>},
    // Adds experience in a gem to a party unit; the gem level follows from btGemExp.
    //   gem: the gem's id
    //   amount: the experience to add
    //   returns: the change made
    {"add_gem_exp", unit_method<add_gem_exp>},
    // The experience the gem's next level needs.
    //   gem: the gem's id
    //   returns: its btGemExp experience; 0 at level 5
    {"next_gem_exp", unit_method<next_gem_exp>},
    // The experience in a gem still missing to its next level.
    //   gem: the gem's id
    //   returns: the experience, at least 0
    {"remain_gem_exp", unit_method<remain_gem_exp>},
    // The items in the unit's three equipment slots (1 weapon, 2 protection, 3 accessory).
    //   returns: a table {1 to 3 = the item's id, 0 for an empty slot}
    {"equip_slots", unit_method<equip_slots>},
    // The slot an item would go to on this unit.
    //   item: the item's id (btEquip)
    //   returns: the slot (1 to 3) and 0; or 0 and the reason: 2 id 0, 7 no btEquip record, 4 no slot of that
    //     kind, 6 made for another race or no party unit
    {"get_hard_point", unit_method<get_hard_point>},
    // Tells whether this unit may carry an item.
    //   item: the item's id (btEquip)
    //   returns: true and 0, or false and the reason as get_hard_point gives it
    {"can_equip", unit_method<can_equip>},
    // Puts an item from the party's stock into its slot; the item that was there goes back to the stock.
    //   item: the item's id (btEquip; the party must have it in its stock, add_item)
    //   returns: the item that was in the slot (0: none) and 0; or the item and the reason: 3 not in the stock,
    //     and those of get_hard_point
    {"equip", unit_method<equip>},
    // Takes the item out of a slot, with the gems in its sockets, back to the party's stock.
    //   slot: the slot, 1 to 3
    //   returns: the item taken out (0: none) and 0; or 0 and 4 (no such slot) or 6 (no party unit)
    {"unequip", unit_method<unequip>},
    // The gems in the sockets of one equipment slot's item.
    //   row: the equipment slot, 1 to 3
    //   returns: a table {1, 2, ... = the gem's id, 0 for an empty socket}
    {"gem_slots", unit_method<gem_slots>},
    // How many sockets one equipment slot's item has.
    //   row: the equipment slot, 1 to 3
    //   returns: a table {big = big sockets, little = little sockets, count = both}
    {"gem_limit", unit_method<gem_limit>},
    // Tells whether a gem may go into a socket.
    //   gem: the gem's id (btGem)
    //   row: the equipment slot, 1 to 3
    //   column: the socket, counted from 1
    //   returns: true and 0, or false and the reason: 2 id 0, 8 no item id, 6 no party unit, 4 no such slot, 9 no
    //     such socket
    {"can_equip_gem", unit_method<can_equip_gem>},
    // Puts a gem from the party's stock into a socket; the gem that was there goes back to the stock.
    //   gem: the gem's id (btGem)
    //   row: the equipment slot, 1 to 3
    //   column: the socket, counted from 1
    //   returns: the gem that was there (0: none) and 0; or the gem and the reason as can_equip_gem gives it (3:
    //     not in the stock)
    {"equip_gem", unit_method<equip_gem>},
    // Takes the gem out of a socket back to the party's stock.
    //   row: the equipment slot, 1 to 3
    //   column: the socket, counted from 1
    //   returns: the gem taken out (0: none) and 0; or 0 and the reason (6, 4, 9)
    {"unequip_gem", unit_method<unequip_gem>},
    // The unit's normal attack: the first skill of its btUnit record.
    //   returns: the skill's id; 0 without a btUnit record
    {"get_normal", unit_method<get_normal>},
    // The skills of the unit's btUnit record that its level allows (a party unit's normal attack left out).
    //   returns: an array of skill ids
    {"get_skills", unit_method<get_skills>},
    // The magics the gems in the unit's sockets give.
    //   returns: an array of skill ids
    {"get_magics", unit_method<get_magics>},
    // The passive abilities the gems in the unit's sockets give.
    //   returns: an array of passive ids
    {"get_passive", unit_method<get_passive>},
    // Tells whether the unit has at least 1 HP.
    //   returns: true when it can fight
    {"is_alive", unit_method<is_alive>},
    // Tells whether the unit has fallen (below 1 HP).
    //   returns: true when it has fallen
    {"is_dead", unit_method<is_dead>},
    // The unit's HP, at most its maximum.
    //   returns: the HP; 0 for a fallen unit
    {"get_hp", unit_method<get_hp>},
    // The unit's MP, at most its maximum.
    //   returns: the MP
    {"get_mp", unit_method<get_mp>},
    // Sets the unit's HP (a new unit starts full).
    //   hp: the HP; below 1 the unit has fallen and does not fight
    {"set_hp", unit_method<set_hp>},
    // Sets the unit's MP.
    //   mp: the MP
    {"set_mp", unit_method<set_mp>},
    // The unit's status from its race and level alone.
    //   returns: a table {max = {hp, mp}, status = {vital, offensive, defensive, velocity}, elements = {offensive,
    //     defensive}}
    {"get_base_status", unit_method<get_base_status>},
    // The unit's status with its equipment and gems.
    //   returns: a table as get_base_status gives it
    {"get_status", unit_method<get_status>},
    // The unit's maximum HP with its equipment and gems.
    //   returns: the value
    {"get_max_hp", unit_method<total_field<0>>},
    // The unit's maximum MP with its equipment and gems.
    //   returns: the value
    {"get_max_mp", unit_method<total_field<1>>},
    // The unit's attack with its equipment and gems.
    //   returns: the value
    {"get_attack", unit_method<total_field<2>>},
    // The unit's intelligence (magic attack) with its equipment and gems.
    //   returns: the value
    {"get_intelligence", unit_method<total_field<3>>},
    // The unit's defense with its equipment and gems.
    //   returns: the value
    {"get_defense", unit_method<total_field<4>>},
    // The unit's resistance (magic defense) with its equipment and gems.
    //   returns: the value
    {"get_resistance", unit_method<total_field<5>>},
    // The unit's agility (its place in the turn's order) with its equipment and gems.
    //   returns: the value
    {"get_agility", unit_method<total_field<6>>},
    // The unit's dexterity (hitting) with its equipment and gems.
    //   returns: the value
    {"get_dexterity", unit_method<total_field<7>>},
    // The unit's evasion with its equipment and gems.
    //   returns: the value
    {"get_evasion", unit_method<total_field<8>>},
    // The unit's six offensive element values with its equipment and gems.
    //   returns: a table {1 to 6}
    {"get_offensive", unit_method<get_offensive>},
    // The unit's six defensive element values with its equipment and gems.
    //   returns: a table {1 to 6}
    {"get_defensive", unit_method<get_defensive>},
};
static_assert(std::size(kUnitMethods) == 51);

}  // namespace

void unit_dat_t::register_methods(lua_State* L, int index) { lua_args::register_methods(L, index, kUnitMethods); }

}  // namespace ronsel
