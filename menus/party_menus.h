// The party menus behind the command rows of a command menu that lists
// them: the item lists with item use, the skill lists with skill use, the
// target member list, the equipment menu with its comparison panel, the
// status menu with its skill panel, the titles and the records, the money
// panel, and the MENU_ functions that bring the menus back after the script
// applied a use. The row texts of the panels are free functions, so that
// they can be checked against any answers of the game-data store (which
// answers empty records here).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "menus/menu_records.h"
#include "ui/list_menu.h"

namespace menus {

// ---- Row texts (CP932).
// The colour of a member's HP: "[a0a0a0]" when full and `grey_when_full`,
// else "[ff8020]" at a quarter or less, "[ffb030]" at half or less,
// otherwise "[ffffff]".
std::string HpColour(double hp, double max_hp, bool grey_when_full);
// A row of the target member list.
std::string TargetMemberRowText(const SUnitData& member, const std::string& name, bool leader);
// A strength value: "%4d", or "∞  " for an infinite one.
std::string StatValueText(double value);
// The comparison panel's 11 rows (HP, MP, blank, attack with
// intelligence, defence with spirit, blank, the fire to dark rates): the
// member's strength now and with the item.
std::vector<std::string> ComparisonRowTexts(const SUnitStatus& now, const SUnitStatus& with);
// The equipment rows 30 to 38: the weapon's name (or "なし"), then one row
// per lapis slot, blank rows after them; at most 8 slots.
std::vector<std::string> EquipmentRowTexts(const std::vector<std::string>& names_weapon_first);
// The status menu's title and its two windows' rows (first: 2, blank, 4,
// 5, blank, 6, 7, blank, 12 to 16; second: 3, blank).
std::string StatusTitleText(int32_t icon, const std::string& name, bool leader);
std::vector<std::string> StatusFirstRowTexts(const SUnitData& member, const SUnitStatus& status);
std::string StatusRemainingText(const SUnitStatus& status);
// The money panel: member rows 55 to 60 and 61 to 66, the money row 26 and
// the price row 27 (`price` <= 0: dashes; `short_of` colours it).
std::string EasyStatusHpRowText(const std::string& name, const SUnitData& member);
std::string EasyStatusLevelRowText(const SUnitData& member);
std::string EasyStatusMoneyText(int32_t money);
std::string EasyStatusPriceText(int32_t price, bool short_of);

// ---- The menus.
// A titled party list named `name` at the parent's column plus the offset,
// row 5, 14 characters wide, with the help balloon at column 13, row 20.
CListMenu* MakePartyList(CListMenu* parent, const char* name, const std::string& title, int rows,
                         ListMenuCallback callback, int column_offset = 4, int column_count = 1);
// "Equip": the member's weapon and lapis slots.
CListMenu* OpenEquip(CListMenu* parent, int32_t member);
// The equipment choice for a slot (-1 the weapon) of the member, with the
// comparison panel beside it.
CListMenu* OpenEquipChoice(CListMenu* parent, int32_t slot, int32_t member);
// "EmuStatus" at (column, row) for the member and item; UpdateComparison
// refreshes it (nothing when it is not open).
CListMenu* OpenComparison(int column, int row, int32_t member, int32_t item);
void UpdateComparison(int32_t member, int32_t item);
// "Status" (an earlier one closes first), with the skill panel "SkillList".
CListMenu* OpenStatus(CListMenu* parent, int32_t member, bool selectable);
// "DefSelect": the party's member rows; mode 1 an item's target, 2 a skill's.
CListMenu* OpenTargetList(CListMenu* parent, int32_t mode);
// The money panel "EasyStatus": no menu of this system opens one, so the
// refresh finds nothing; `price` 0 hides the price row's value.
void UpdateEasyStatus(bool with_price, int32_t price, int32_t item, bool selling);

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
// The money panel without a price row, the status menu and the target member rows.
void UpdateStatusMenu();
// Decide on a member row of a target list (mode 1 an item's, 2 a skill's):
// the use goes to the script with the member; 0 for another mode.
int HandleTargetChoice(CListMenu* menu, CFrameWindow* window, intptr_t row, int32_t member);

}  // namespace menus
