// The data globals of every script state: the party object and the lists of
// data ids, each built anew on every call and handed over as an array table.
#include <lua.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "battle/data/bindings/method_args.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/data/party_port.h"
#include "foundation/values/lua_helpers.h"

namespace ronsel::port {

namespace {

constexpr char kBinderKey[] = "_ronsel::bind_to_global_for_lua";

// The optional argument n: read first, then the stack is cleared (reading it
// after the clear would always find nothing).
std::optional<int32_t> take_optional_n(lua_State* L) {
    std::optional<int32_t> n;
    if (lua_gettop(L) >= 1) n = lua_args::check_int(L, 1);
    lua_settop(L, 0);
    return n;
}

void push_ids(lua_State* L, const std::vector<int32_t>& ids) { lua_args::push_array(L, ids); }

// Records ordered by their order field, as ids.
template <class R>
std::vector<int32_t> ids_by_order(std::vector<const R*> records) {
    std::stable_sort(records.begin(), records.end(), [](const R* a, const R* b) { return a->order < b->order; });
    std::vector<int32_t> ids;
    ids.reserve(records.size());
    for (const R* r : records) ids.push_back(r->id);
    return ids;
}

int user_data(lua_State* L) {
    lua_settop(L, 0);
    std::shared_ptr<user_dat_t> party = user_dat_t::instance();
    party->push(L);
    return 1;
}

// Each id once, represented by its record of the lowest variant, in the file
// order of those records. mask/want filter on the party-race flag.
int race_list(lua_State* L, uint32_t mask, uint32_t want) {
    lua_settop(L, 0);
    std::vector<const bt_race_t*> records;
    for (const bt_race_t& r : bt_races())
        if ((r.flags & mask) == want) records.push_back(&r);
    std::stable_sort(records.begin(), records.end(), [](const bt_race_t* a, const bt_race_t* b) {
        return a->id != b->id ? a->id < b->id : a->variant < b->variant;
    });
    records.erase(std::unique(records.begin(), records.end(),
                              [](const bt_race_t* a, const bt_race_t* b) { return a->id == b->id; }),
                  records.end());
    std::stable_sort(records.begin(), records.end(),
                     [](const bt_race_t* a, const bt_race_t* b) { return a->position < b->position; });
    std::vector<int32_t> ids;
    for (const bt_race_t* r : records) ids.push_back(r->id);
    push_ids(L, ids);
    return 1;
}

int race_ids(lua_State* L) { return race_list(L, 0, 0); }
int pc_race_ids(lua_State* L) { return race_list(L, 1, 1); }
int en_race_ids(lua_State* L) { return race_list(L, 1, 0); }

int item_ids(lua_State* L) {
    lua_settop(L, 0);
    struct ordered_t {
        int32_t id;
        int32_t order;
    };
    std::vector<ordered_t> items;
    for (const bt_item_ref_t& ref : bt_item_list()) {
        if (ref.gem) items.push_back({ref.id, ref.gem->order});
        else if (ref.equip) items.push_back({ref.id, ref.equip->order});
    }
    std::stable_sort(items.begin(), items.end(), [](const ordered_t& a, const ordered_t& b) { return a.order < b.order; });
    std::vector<int32_t> ids;
    for (const ordered_t& i : items) ids.push_back(i.id);
    push_ids(L, ids);
    return 1;
}

// btEquip records of the kind (0: every kind), of the equipping race n when given.
int equip_list(lua_State* L, int32_t kind) {
    std::optional<int32_t> race = take_optional_n(L);
    std::vector<const bt_equip_t*> records;
    for (const bt_equip_t& e : bt_equips())
        if ((kind == 0 || e.kind == kind) && (!race || e.race == *race)) records.push_back(&e);
    push_ids(L, ids_by_order(std::move(records)));
    return 1;
}

int equip_ids(lua_State* L) { return equip_list(L, 0); }
int weapon_ids(lua_State* L) { return equip_list(L, 1); }
int protect_ids(lua_State* L) { return equip_list(L, 2); }
int accessory_ids(lua_State* L) { return equip_list(L, 3); }

// btGem records of the gem kind (0: every kind).
int gem_list(lua_State* L, int32_t kind) {
    lua_settop(L, 0);
    std::vector<const bt_gem_t*> records;
    for (const bt_gem_t& g : bt_gems())
        if (kind == 0 || g.kind == kind) records.push_back(&g);
    push_ids(L, ids_by_order(std::move(records)));
    return 1;
}

int gem_ids(lua_State* L) { return gem_list(L, 0); }
int half_gem_ids(lua_State* L) { return gem_list(L, 4); }
int full_gem_ids(lua_State* L) { return gem_list(L, 5); }
int jinn_gem_ids(lua_State* L) { return gem_list(L, 6); }

// The battle data's globals, set in every script state.
const luaL_Reg kGlobals[] = {
    // The party: the one party object, made (and the hook on_initialize_userdata run) on first use.
    //   returns: the party object (its methods: party methods below)
    {"user_data", user_data},
    // Every race of btRace, once each, in the file's order.
    //   returns: an array of race ids
    {"race_ids", race_ids},
    // The party races of btRace (flags bit 0), in the file's order.
    //   returns: an array of race ids
    {"pc_race_ids", pc_race_ids},
    // The other races of btRace (the enemies), in the file's order.
    //   returns: an array of race ids
    {"en_race_ids", en_race_ids},
    // Every item: the equipment of btEquip, then the gems of btGem, each in its file's order.
    //   returns: an array of item ids
    {"item_ids", item_ids},
    // The equipment of btEquip, in the file's order.
    //   race: only the items this race may equip (btEquip race); left out: every item
    //   returns: an array of item ids
    {"equip_ids", equip_ids},
    // The weapons of btEquip (kind 1).
    //   race: only the weapons this race may equip; left out: every weapon
    //   returns: an array of item ids
    {"weapon_ids", weapon_ids},
    // The protections of btEquip (kind 2).
    //   race: only those this race may equip; left out: all
    //   returns: an array of item ids
    {"protect_ids", protect_ids},
    // The accessories of btEquip (kind 3).
    //   race: only those this race may equip; left out: all
    //   returns: an array of item ids
    {"accessory_ids", accessory_ids},
    // The gems of btGem, in the file's order.
    //   returns: an array of gem ids
    {"gem_ids", gem_ids},
    // The half gems of btGem (kind 4).
    //   returns: an array of gem ids
    {"half_gem_ids", half_gem_ids},
    // The full gems of btGem (kind 5).
    //   returns: an array of gem ids
    {"full_gem_ids", full_gem_ids},
    // The jinn gems of btGem (kind 6).
    //   returns: an array of gem ids
    {"jinn_gem_ids", jinn_gem_ids},
};

}  // namespace

void set_data_globals(lua_State* L) {
    if (!L) return;
    for (const luaL_Reg& g : kGlobals) {
        lua_pushcfunction(L, g.func);
        lua_setfield(L, LUA_GLOBALSINDEX, g.name);
    }
}

void bind_to_global(lua_State* L) {
    lua::bind_once(L, kBinderKey, [](lua_State* state, const char*) { set_data_globals(state); });
}

}  // namespace ronsel::port
