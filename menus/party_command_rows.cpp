// The party menus' rows of a command menu (items, magic, equipment,
// strength, titles, records, tutorial, leaving the dungeon, the members).
// The command menu that GM_Command builds lists none of them; a command menu
// that lists them opens the party menus from here. The member rows act by
// the menu's mode: the target of an item or skill use (the target list,
// which only a running dungeon opens), the member's skills, equipment or
// status. Row 54 works only with its setting on.
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "shell/game_settings.h"
#include "foundation/system/settings.h"

namespace menus {

namespace {
constexpr int32_t kCommandItems = 39, kCommandUseItem = 40, kCommandWeapons = 41, kCommandLapis = 42,
                  kCommandMaterials = 43, kCommandMagic = 44, kCommandEquipment = 45, kCommandStrength = 47,
                  kCommandTitles = 48,
                  kCommandRecords = 49, kCommandTutorial = 50, kCommandEscape = 54, kFirstMember = 55,
                  kLastMember = 60;
constexpr int32_t kModeItemTarget = 1, kModeSkillTarget = 2, kModeSkills = 3, kModeEquipment = 4, kModeStatus = 5;

// The member rows of the party (member id / 10 + 54).
std::vector<int32_t> MemberRows() {
    std::vector<int32_t> rows;
    for (int32_t id : game_data_store().GetPlayerIds())
        if (id >= 10 && id <= 60) rows.push_back(54 + id / 10);
    return rows;
}
}  // namespace

bool EscapeCommandEnabled() { return read_setting_dword(shell::kMainSection, "MenuEscapeCommand") != 0; }

int HandlePartyCommandRow(CListMenu* menu, CFrameWindow* window, intptr_t row, int32_t value) {
    if (value == kCommandEscape) {
        if (!EscapeCommandEnabled()) {
            PlaySe("se003");
            return 1;
        }
        PlaySe("se001");
        MarkRow(menu, window, row);
        ReturnChoice(9);
        return 1;
    }
    if (value == kCommandTutorial) {
        PlaySe("se001");
        MarkRow(menu, window, row);
        ReturnChoice(7);
        return 1;
    }
    const bool member_row = value >= kFirstMember && value <= kLastMember;
    const int32_t mode = menu ? menu->user_word1 : 0;
    if (member_row && (mode == kModeItemTarget || mode == kModeSkillTarget))
        return HandleTargetChoice(menu, window, row, (value - 54) * 10);
    if (member_row && mode != kModeSkills && mode != kModeEquipment && mode != kModeStatus) return 0;
    switch (value) {
    case kCommandItems:
    case kCommandUseItem:
    case kCommandWeapons:
    case kCommandLapis:
    case kCommandMaterials:
    case kCommandMagic:
    case kCommandEquipment:
    case kCommandStrength:
    case kCommandTitles:
    case kCommandRecords: break;
    default:
        if (!member_row) return 0;
    }
    PlaySe("se001");
    MarkRow(menu, window, row);
    switch (value) {
    case kCommandItems:
        OpenSubList(menu, 4, 5, -1, {kCommandUseItem, kCommandWeapons, kCommandLapis, kCommandMaterials}, 0,
                    &CommandMenuCallback, "ItemKinds");
        break;
    case kCommandUseItem: OpenItemList(menu, 16, true); break;
    case kCommandWeapons: OpenItemList(menu, 1, false); break;
    case kCommandLapis: OpenItemList(menu, 4, false); break;
    case kCommandMaterials: OpenItemList(menu, 8, false); break;
    case kCommandMagic: OpenSubList(menu, 4, 5, -1, MemberRows(), kModeSkills, &CommandMenuCallback, "Members"); break;
    case kCommandEquipment:
        OpenSubList(menu, 4, 5, -1, MemberRows(), kModeEquipment, &CommandMenuCallback, "Members");
        break;
    case kCommandStrength: OpenStatus(menu, mode, true); break;
    case kCommandTitles: OpenTitles(menu); break;
    case kCommandRecords: OpenRecords(menu); break;
    default: {
        const int32_t member = (value - 54) * 10;
        if (mode == kModeEquipment) OpenEquip(menu, member);
        else if (mode == kModeStatus) OpenStatus(menu, member, false);
        else OpenSkillList(menu, member, true);
        break;
    }
    }
    return 1;
}

}  // namespace menus
