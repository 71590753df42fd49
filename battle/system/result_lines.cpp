/*
 * Turns a battle's rewards into the pages of the result screen. Every group of lines is formatted
 * through the caller's text lookups and pushed to the front of one queue, so the groups are built
 * in reverse: items first and experience last, which puts experience at the head. A separate
 * function picks the side that speaks at the end.
 */
#include "battle/system/result_lines.h"

#include "battle/data/battle_ids.h"
#include "foundation/system/safe_format.h"

namespace ronsel::battle::phase {

namespace {

// A missing format text gives an empty line.
std::string line(const result_texts_t& texts, int32_t number, std::initializer_list<foundation::format_arg_t> args) {
    std::optional<std::string> format = texts.format ? texts.format(number) : std::nullopt;
    if (!format) return {};
    return foundation::safe_format(*format, args);
}

std::string name_of(const result_texts_t& texts, int32_t id) { return texts.name ? texts.name(id) : std::string(); }

// Tests the high byte alone, so key 0, the unit's own level, fails.
bool is_data_id(int32_t key) { return (uint32_t(key) & 0xFF000000u) == 0x0B000000u; }

}  // namespace

page_queue_t make_result_pages(const rewards_t& rewards, const result_texts_t& texts,
                               std::function<void()> refresh) {
    page_queue_t queue;

    std::vector<std::string> items;
    for (const auto& [id, count] : rewards.items) {
        if (id == 0 || count <= 0) continue;
        std::string item = name_of(texts, id);
        // Both formats get the same arguments; a count of 1 picks text 93, a larger one 94.
        items.push_back(line(texts, count == 1 ? 93 : 94, {item, count}));
    }
    push_pages(queue, std::move(items), std::nullopt);

    std::vector<std::string> gems;
    for (const unit_result_t& unit : rewards.units) {
        for (const auto& [key, levels] : unit.risen) {
            // Levels that did not rise give no line, and the unit's own level is reported further
            // down from level_before and level_after.
            if (levels.first >= levels.second || !is_data_id(key)) continue;
            std::string gem = texts.gem_name ? texts.gem_name(data_id_normalize(key)) : std::string();
            gems.push_back(line(texts, 92, {name_of(texts, unit.unit_id), gem, levels.second}));
        }
    }
    push_pages(queue, std::move(gems), std::string("se_levelup"));

    // `refresh` travels with this page: without a level-up no page is queued and it is dropped.
    std::vector<std::string> levels;
    for (const unit_result_t& unit : rewards.units) {
        if (unit.level_before >= unit.level_after) continue;
        levels.push_back(line(texts, 90, {name_of(texts, unit.unit_id), unit.level_after}));
        for (int32_t skill : unit.skills) levels.push_back(line(texts, 91, {name_of(texts, skill)}));
    }
    // The level-ups and the experience each make one page, however many lines.
    push_page(queue, std::move(levels), std::string("se_levelup"), std::move(refresh));

    std::vector<std::string> experience;
    for (const unit_result_t& unit : rewards.units)
        if (unit.experience > 0) experience.push_back(line(texts, 89, {name_of(texts, unit.unit_id), unit.experience}));
    push_page(queue, std::move(experience), std::nullopt);
    return queue;
}

std::optional<int32_t> result_voice_side(int32_t stored_result, double seconds_since_fall_voice, bool voice_on) {
    std::optional<int32_t> side;
    if (stored_result == kOutcomeLost) side = 2;
    // Written as a negated less-than, so exactly 2.0 seconds is already enough for side 1 to
    // speak.
    if (stored_result == kOutcomeWon && !(seconds_since_fall_voice < 2.0)) side = 1;
    if (!voice_on) return std::nullopt;
    return side;
}

}  // namespace ronsel::battle::phase
