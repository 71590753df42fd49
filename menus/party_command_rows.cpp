// The party menus' rows of a command menu (items, magic, equipment,
// strength, titles, records, tutorial, leaving the dungeon, the members).
// The command menu that GM_Command builds lists none of them; a command menu
// that lists them opens the party menus from here. The equipment and status
// menus (rows 45 and 47, member modes 4 and 5) and the target member list
// (member modes 1 and 2, which only a running dungeon opens) are not built
// yet: their rows do nothing. Row 54 works only with its setting on.
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "shell/game_settings.h"
#include "foundation/system/settings.h"

namespace menus {

namespace {
constexpr int32_t kCommandItems = 39, kCommandUseItem = 40, kCommandWeapons = 41, kCommandLapis = 42,
                  kCommandMaterials = 43, kCommandMagic = 44, kCommandTitles = 48,
                  kCommandRecords = 49, kCommandTutorial = 50, kCommandEscape = 54, kFirstMember = 55,
                  kLastMember = 60;
constexpr int32_t kModeSkills = 3;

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
    if (member_row && (!menu || menu->user_word1 != kModeSkills)) return 0;
    switch (value) {
    case kCommandItems:
    case kCommandUseItem:
    case kCommandWeapons:
    case kCommandLapis:
    case kCommandMaterials:
    case kCommandMagic:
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
    case kCommandTitles: OpenTitles(menu); break;
    case kCommandRecords: OpenRecords(menu); break;
    default: OpenSkillList(menu, (value - 54) * 10, true); break;
    }
    return 1;
}

}  // namespace menus
