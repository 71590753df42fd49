// Passive abilities: the data file "btPassive" gives every passive id (top
// byte 0x13) a list of typed commands (kinds 1 to 29). Holders of passives
// collect the commands of the kinds a reader handles, each distinct command
// with the number of times the holder has it.
//
// Command lists hold shared owners: a command lives as long as any list, cache
// or collected map still holds it, so commands taken before an unload stay
// valid and the old ones go once nothing holds them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "battle/data/master_tables.h"

namespace ronsel {

class packed_value_t;

namespace passiveinf {

class command_t {
public:
    explicit command_t(int32_t kind = 0) : kind(kind) {}
    virtual ~command_t() = default;
    int32_t kind = 0;   // set by the class
    int32_t value = 0;  // element 1; read by no operation
};

template <int N>
class addscl_command_t;

template <>
class addscl_command_t<0> : public command_t {
public:
    explicit addscl_command_t(int32_t kind = 0) : command_t(kind) {}
    float add = 0.0f;    // element 2
    float scale = 0.0f;  // element 3
};

template <int N>
class addscl_command_t : public addscl_command_t<0> {
public:
    addscl_command_t() : addscl_command_t<0>(N) {}
};

template <int N>
class condition_command_t;
template <>
class condition_command_t<0> : public addscl_command_t<0> {
public:
    explicit condition_command_t(int32_t kind = 0) : addscl_command_t<0>(kind) {}
    int32_t condition = 0;  // element 4
};
template <int N>
class condition_command_t : public condition_command_t<0> {
public:
    condition_command_t() : condition_command_t<0>(N) {}
};

template <int N>
class element_command_t;
template <>
class element_command_t<0> : public addscl_command_t<0> {
public:
    explicit element_command_t(int32_t kind = 0) : addscl_command_t<0>(kind) {}
    int32_t element = 0;  // element 4
};
template <int N>
class element_command_t : public element_command_t<0> {
public:
    element_command_t() : element_command_t<0>(N) {}
};

template <int N>
class pm_type_command_t;
template <>
class pm_type_command_t<0> : public addscl_command_t<0> {
public:
    explicit pm_type_command_t(int32_t kind = 0) : addscl_command_t<0>(kind) {}
    int32_t type = 0;  // element 4: 1 physical, 2 non-physical, 3 both
};
template <int N>
class pm_type_command_t : public pm_type_command_t<0> {
public:
    pm_type_command_t() : pm_type_command_t<0>(N) {}
};

template <int N>
class status_command_t;
template <>
class status_command_t<0> : public addscl_command_t<0> {
public:
    explicit status_command_t(int32_t kind = 0) : addscl_command_t<0>(kind) {}
    uint32_t status = 0;  // element 4: status value 1 to 9
};
template <int N>
class status_command_t : public status_command_t<0> {
public:
    status_command_t() : status_command_t<0>(N) {}
};

// Kinds 5 and 6: factors indexed by the holder's class index - 1.
class modify_offensive_d_t : public command_t {
public:
    modify_offensive_d_t() : command_t(5) {}
    int32_t element = 0;
    float factors[3] = {};
};
class modify_defensive_d_t : public command_t {
public:
    modify_defensive_d_t() : command_t(6) {}
    int32_t element = 0;
    float factors[3] = {};
};

class turn_vital_t : public command_t {
public:
    turn_vital_t() : command_t(14) {}
    uint32_t group = 0;
    float vitals[3][2] = {};
};

class multiple_t : public command_t {
public:
    multiple_t() : command_t(22) {}
};

class counter_t : public command_t {
public:
    counter_t() : command_t(23) {}
    bool magical = false;
    bool block = false;
    float probability = 1.0f;
    int32_t first_skill = 0;
    int32_t second_skill = 0;
};

class automatic_t : public command_t {
public:
    automatic_t() : command_t(24) {}
    bool flag = false;  // element 5
};

class permission_t : public command_t {
public:
    permission_t() : command_t(25) {}
    bool permits[3] = {};
};

class quickly_t : public command_t {
public:
    quickly_t() : command_t(26) {}
};
class charge_t : public command_t {
public:
    charge_t() : command_t(29) {}
};

using command_ptr_t = std::shared_ptr<const command_t>;
using command_list_t = std::vector<command_ptr_t>;
// Command -> count, keyed by command identity.
using command_counts_t = std::map<command_ptr_t, int32_t>;

// The command a command array describes, or null (kind not 1 to 29).
command_ptr_t make_command(const packed_value_t& command);

// The command list of the passive 0x13000000 | (id & 0xFFFFFF); 0 stays 0.
std::shared_ptr<const command_list_t> condition_passive_commands(int32_t id);

// Element (1 to 5) -> (sum of count * add, sum of count * scale) over the kind 7 commands.
element_bonus_map_t element_bonuses(const command_counts_t& commands);

}  // namespace passiveinf

// Loads "btPassive" when no tree is loaded.
void load_passive_table();
void preload_passive_table();
// Drops the cache, the index and the tree.
void unload_passive_table();
bool passive_table_loaded();
// The cached list of the passive id, built on first request; a shared empty
// list (not cached) when the id has no entry.
std::shared_ptr<const passiveinf::command_list_t> build_passive_commands(int32_t passive_id);

// Everything that carries passive abilities.
class has_passive_t {
public:
    virtual ~has_passive_t() = default;
    // Adds the commands of the kinds in `kinds` (sorted ascending).
    virtual void collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const = 0;
    virtual void collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const = 0;
};

// Adds 1 for every command of the passive whose kind is in `kinds` (sorted).
void add_passive_commands(passiveinf::command_counts_t& counts, int32_t passive_id,
                          const std::vector<int32_t>& kinds);
// Sorts the kinds and asks the holder.
passiveinf::command_counts_t collect_passives(const has_passive_t& holder, std::vector<int32_t> kinds);

}  // namespace ronsel
