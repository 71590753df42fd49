// Fuzz target: the description texts of item, skill, quest and feat records
// made of hostile bytes (texts without terminators, any numbers, odd
// double-byte characters). The bytes fill each record in turn (repeated when
// short); the first byte also gives the quest board's level offset. Every
// text stays within a bound that the records' field widths set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "menus/description_texts.h"

namespace {

template <class T>
T FuzzRecordFrom(const uint8_t* data, size_t size) {
    T record;
    auto* out = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) out[i] = data[i % size];
    return record;
}

// Fixed parts plus every field's bytes, each line at most doubled by its indent.
constexpr size_t kTextBound = 8192;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto item = FuzzRecordFrom<menus::SItemData>(data, size);
    const auto skill = FuzzRecordFrom<menus::SSkillData>(data, size);
    const auto quest = FuzzRecordFrom<menus::SQuestData>(data, size);
    const auto feat = FuzzRecordFrom<menus::SFeatData>(data, size);
    const int32_t offset = int32_t(int8_t(data[0]));
    const size_t lengths[] = {
        menus::ItemDescription(item).size(),
        menus::SkillDescription(skill).size(),
        menus::SkillLines(skill, "[707070]", true).size(),
        menus::QuestDescription(quest, offset).size(),
        menus::FeatComment(feat).size(),
    };
    for (size_t n : lengths)
        if (n > kTextBound) __builtin_trap();
    return 0;
}
