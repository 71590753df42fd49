// Description texts of the in-game menus' help balloons: an item with its
// bonuses, a feat, a quest with its request, a skill with its power. The
// texts are CP932 in the window text mark-up: "[rrggbb]" switches the colour,
// "[]" returns to the default one, "{nn}" draws icon nn, "\n" breaks the
// line. Each line taken from a record text is followed by "\n　", so that the
// next line is indented by one full-width space. Record texts are read within
// their fields; the builders never fail (an empty record gives the fixed parts).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "menus/game_data_store.h"
#include "menus/menu_records.h"

namespace menus {

// The lines of a record text: split at CR, LF and "/" (double-byte
// characters stepped whole), empty pieces dropped, read within the field.
std::vector<std::string> RecordTextLines(const char* field, size_t width);
template <size_t N>
std::vector<std::string> RecordTextLines(const char (&field)[N]) {
    return RecordTextLines(field, N);
}
// A text field up to its terminator or its width.
std::string RecordText(const char* field, size_t width);
template <size_t N>
std::string RecordText(const char (&field)[N]) {
    return RecordText(field, N);
}

// "{00}": the icon every skill shows.
std::string IconCode();

std::string FeatComment(const SFeatData& feat);
// attached_skill: every caller passes 0; a skill the store cannot look up adds nothing.
std::string ItemDescription(const SItemData& item, int32_t attached_skill = 0);
// The level shown is the quest's level plus the offset the quest board was opened with.
std::string QuestDescription(const SQuestData& quest, int32_t level_offset);
// prefix: null for none.
std::string SkillLines(const SSkillData& skill, const char* prefix, bool with_icon);
std::string SkillDescription(const SSkillData& skill);

}  // namespace menus
