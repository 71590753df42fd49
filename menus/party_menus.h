// The party menus behind the command rows of a command menu that lists
// them: the item lists with item use, the skill lists with skill use, the
// titles and the records, and the MENU_ functions that bring the item and
// skill lists back after the script applied a use. The equipment and status
// menus and their panels are not built yet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/list_menu.h"

namespace menus {

// The item and skill chosen last; they place the cursor when the lists open
// again, for the whole run.
int32_t& last_item();
int32_t& last_skill();

// The four record rows, each counter capped: battle wins and the maximum
// damage at 99999, the hit and kill chains at 999.
std::vector<std::string> RecordRowTexts(int64_t wins, int64_t hit_chain, int64_t kill_chain, int64_t max_damage);

// "UseItem": the party's items of the kind (1 weapons, 4 lapis, 8 materials,
// 16 consumables); with `usable` the items may be used.
CListMenu* OpenItemList(CListMenu* parent, int32_t kind, bool usable);
// "UseSkill": the member's skills usable here.
CListMenu* OpenSkillList(CListMenu* parent, int32_t member, bool usable);
CListMenu* OpenTitles(CListMenu* parent);
CListMenu* OpenRecords(CListMenu* parent);

// The MENU_ functions; each does nothing while its menu is not open.
void ResetUseItemMenu();
void ResetUseSkillMenu();
void UpdateUseItemMenu();

}  // namespace menus
