// The party menus' rows of a command menu (items, magic, equipment,
// strength, titles, records, tutorial, leaving the dungeon, the members).
// The command menu that GM_Command builds lists none of them; the party
// menus that answer them are not built yet, except the debugging row 54,
// which works only with its setting on.
#include "menus/list_menus.h"
#include "shell/game_settings.h"
#include "foundation/system/settings.h"

namespace menus {

namespace {
constexpr int32_t kCommandEscape = 54;
}  // namespace

bool EscapeCommandEnabled() { return read_setting_dword(shell::kMainSection, "MenuEscapeCommand") != 0; }

int HandlePartyCommandRow(CListMenu* menu, CFrameWindow* window, intptr_t row, int32_t value) {
    if (value != kCommandEscape) return 0;
    if (!EscapeCommandEnabled()) {
        PlaySe("se003");
        return 1;
    }
    PlaySe("se001");
    MarkRow(menu, window, row);
    ReturnChoice(9);
    return 1;
}

}  // namespace menus
