// The lines of the battle's result screen made from its rewards: experience,
// level-ups with learned skills, gem level-ups and items, grouped into pages;
// and which side speaks the victory or defeat voice.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "battle/system/turn_chain.h"

namespace ronsel::battle::phase {

// What one unit gained.
struct unit_result_t {
    int32_t unit_id = 0;
    int32_t experience = 0;
    int32_t level_before = 0;
    int32_t level_after = 0;
    // key 0: the unit's own level; other keys: data ids of its gems.
    std::map<int32_t, std::pair<int32_t, int32_t>> risen;
    std::vector<int32_t> skills;
};

struct rewards_t {
    std::vector<unit_result_t> units;
    std::map<int32_t, int32_t> items;
};

// The battle texts the lines are made of: format texts of group 0 (data,
// never used as a printf format) and names of group 1.
struct result_texts_t {
    std::function<std::optional<std::string>(int32_t)> format;  // group 0 text by number
    std::function<std::string(int32_t)> name;                    // group 1 text by id
    std::function<std::string(int32_t)> gem_name;                // string 3 of the list of a normalised id
};

// The pages in showing order: experience, level-ups, gem level-ups, items.
// Every group is split at 15 lines; the level-up group's first page runs
// `refresh` when it is shown.
page_queue_t make_result_pages(const rewards_t& rewards, const result_texts_t& texts,
                               std::function<void()> refresh);

// The side whose voice of kind 2 ends the battle, or none: side 2 for a lost
// battle; side 1 for a won battle unless a fall voice was played less than
// 2.0 s ago; none for any other result or with the result voice switched off.
std::optional<int32_t> result_voice_side(int32_t stored_result, double seconds_since_fall_voice, bool voice_on);

}  // namespace ronsel::battle::phase
