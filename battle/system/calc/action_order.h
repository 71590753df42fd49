// The order of a turn's actions: each command becomes a command entry, each
// command entry an order entry that carries every key the order reads.
// Ordering B compares the keys alone, ordering A puts priority skills and
// the player's input order first, ordering C orders references by a list.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/system/calc/logical_user.h"
#include "battle/system/calc/records.h"

namespace ronsel::battle::calculator {

// One command of the turn.
struct command_entry_t {
    std::shared_ptr<logical_user_t> user;
    int32_t prev_turn_flag = 0;
    const bt_skill_t* skill_record = nullptr;
    int32_t point_type = 0;
    uint32_t input_order = 0xFFFFFFFFu;  // no input number
    int32_t flow_flag = 0;
    std::vector<std::shared_ptr<unit::unit_t>> targets;  // sorted by identity
};

// Makes the entry of a command whose skill has a record and whose user still
// exists; false and nothing made otherwise. A side-1 command without a forced
// byte takes the next input number. The entry's logical user joins users.
bool make_command_entry(const command_t& command, int32_t flow_flag,
                        std::vector<std::shared_ptr<unit::unit_t>> targets, uint32_t& input_counter,
                        std::vector<std::shared_ptr<logical_user_t>>& users, command_entry_t& out);

// A command entry with the keys of the order.
struct order_entry_t {
    std::shared_ptr<logical_user_t> user;
    int32_t prev_turn_flag = 0;
    const bt_skill_t* skill_record = nullptr;
    int32_t point_type = 0;
    uint32_t input_order = 0xFFFFFFFFu;
    int32_t flow_flag = 0;
    std::vector<std::shared_ptr<unit::unit_t>> targets;
    std::shared_ptr<unit::unit_t> unit_owner;
    unit::unit_t* unit = nullptr;
    int32_t side = 0;
    int32_t quick = 0;           // has a quick passive
    int32_t priority_skill = 0;  // bit 0x80 of the skill's second flag word
    int32_t can_act = 0;         // any of the three action permissions
    int32_t agility = 0;         // total agility, truncated
    uint8_t player_controlled = 0;
    uint8_t fixed = 0;  // flow flag or an input number
};

order_entry_t make_order_entry(const command_entry_t& entry);

// Ordering B: the larger flow flag, permission, priority, quick, previous
// turn flag, agility first, in that order; then the smaller unit number.
bool order_by_keys(const order_entry_t& a, const order_entry_t& b);

// Ordering A: priority skills first, then the smaller input number, then
// ordering B.
bool order_full(const order_entry_t& a, const order_entry_t& b);

// Ordering C: by position in a reference list; an object not in the list
// comes right after the listed ones, an empty reference after all.
template <typename T>
class order_by_list_t {
public:
    explicit order_by_list_t(const std::vector<std::shared_ptr<T>>& list) : list_(&list) {}
    bool operator()(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) const { return rank(a) < rank(b); }

private:
    size_t rank(const std::shared_ptr<T>& p) const {
        if (!p) return list_->size() + 1;
        return size_t(std::find(list_->begin(), list_->end(), p) - list_->begin());
    }
    const std::vector<std::shared_ptr<T>>* list_;
};

}  // namespace ronsel::battle::calculator
