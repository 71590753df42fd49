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

const lua_args::method_t kUnitMethods[] = {
    {"race", unit_method<race>},
    {"name", unit_method<name>},
    {"exist", unit_method<exist>},
    {"storable", unit_method<storable>},
    {"get_level", unit_method<get_level>},
    {"set_level", unit_method<set_level>},
    {"get_exp", unit_method<get_exp>},
    {"set_exp", unit_method<set_exp>},
    {"add_exp", unit_method<add_exp>},
    {"next_exp", unit_method<next_exp>},
    {"remain_exp", unit_method<remain_exp>},
    {"get_gem_level", unit_method<get_gem_level>},
    {"set_gem_level", unit_method<set_gem_level>},
    {"get_gem_exp", unit_method<get_gem_exp>},
    {"set_gem_exp", unit_method<set_gem_exp>},
    {"add_gem_exp", unit_method<add_gem_exp>},
    {"next_gem_exp", unit_method<next_gem_exp>},
    {"remain_gem_exp", unit_method<remain_gem_exp>},
    {"equip_slots", unit_method<equip_slots>},
    {"get_hard_point", unit_method<get_hard_point>},
    {"can_equip", unit_method<can_equip>},
    {"equip", unit_method<equip>},
    {"unequip", unit_method<unequip>},
    {"gem_slots", unit_method<gem_slots>},
    {"gem_limit", unit_method<gem_limit>},
    {"can_equip_gem", unit_method<can_equip_gem>},
    {"equip_gem", unit_method<equip_gem>},
    {"unequip_gem", unit_method<unequip_gem>},
    {"get_normal", unit_method<get_normal>},
    {"get_skills", unit_method<get_skills>},
    {"get_magics", unit_method<get_magics>},
    {"get_passive", unit_method<get_passive>},
    {"is_alive", unit_method<is_alive>},
    {"is_dead", unit_method<is_dead>},
    {"get_hp", unit_method<get_hp>},
    {"get_mp", unit_method<get_mp>},
    {"set_hp", unit_method<set_hp>},
    {"set_mp", unit_method<set_mp>},
    {"get_base_status", unit_method<get_base_status>},
    {"get_status", unit_method<get_status>},
    {"get_max_hp", unit_method<total_field<0>>},
    {"get_max_mp", unit_method<total_field<1>>},
    {"get_attack", unit_method<total_field<2>>},
    {"get_intelligence", unit_method<total_field<3>>},
    {"get_defense", unit_method<total_field<4>>},
    {"get_resistance", unit_method<total_field<5>>},
    {"get_agility", unit_method<total_field<6>>},
    {"get_dexterity", unit_method<total_field<7>>},
    {"get_evasion", unit_method<total_field<8>>},
    {"get_offensive", unit_method<get_offensive>},
    {"get_defensive", unit_method<get_defensive>},
};
static_assert(std::size(kUnitMethods) == 51);

}  // namespace

void unit_dat_t::register_methods(lua_State* L, int index) { lua_args::register_methods(L, index, kUnitMethods); }

}  // namespace ronsel
