// The command menu that GM_Command opens: status, save, load and system,
// with the party's mini indicators shown while it is open.
#include <memory>

#include "contracts/battle.h"
#include "contracts/menus.h"
#include "menus/list_menus.h"
#include "menus/system_menu.h"
#include "shell/shell_state.h"
#include "ui/view_scale.h"

namespace menus {

namespace {

constexpr int32_t kCommandStatus = 46, kCommandSave = 51, kCommandLoad = 52, kCommandSystem = 53;

// What the command menu keeps while it is open.
struct CommandMenuData {
    bool indicators_tried = false;
    std::shared_ptr<ronsel::mini_indicators_t> indicators;
};

CommandMenuData* CommandData(CListMenu* menu) {
    if (!menu) return nullptr;
    if (!menu->owner_data) menu->owner_data = std::make_shared<CommandMenuData>();
    return static_cast<CommandMenuData*>(menu->owner_data.get());
}

// Made on the first drawing at the middle of the screen, 144 scaled pixels
// below its top; drawn on each drawing after that.
void DrawCommandIndicators(CListMenu* menu) {
    CommandMenuData* d = CommandData(menu);
    if (!d) return;
    if (!d->indicators_tried) {
        d->indicators_tried = true;
        const RECT v = shell::shell_state().view_rect;
        const double s = ui::view_scale_or_one();
        d->indicators = contracts::battle().MakeMiniIndicators((v.left + v.right) / 2, v.top + int(144.0 * s));
    }
    if (d->indicators) d->indicators->draw();
}

}  // namespace

CListMenu* OpenCommandMenu(CListMenu* parent) {
    CListMenu::LayoutParams p;
    p.x = 23, p.y = 13, p.width = -1, p.rows = -1;
    p.callback = &CommandMenuCallback;
    CListMenu* m = MakeMenu(parent, "Command", p);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    for (int32_t value : {kCommandStatus, kCommandSave, kCommandLoad, kCommandSystem})
        w->AddItem(MenuRow(kRowCommand, LabelOf(value), value));
    m->SetHelpLines(13, 20, 26, 3);
    CFrameWindow::Activate(w);
    return m;
}

int CommandMenuCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument)) return 0;
        const int32_t value = RowValue(window, argument);
        switch (value) {
        case kCommandStatus:
        case kCommandSave:
        case kCommandLoad:
            PlaySe("se001");
            MarkRow(menu, window, argument);
            if (value == kCommandStatus) ReturnChoice(8);
            else ReturnChoice(10, value == kCommandSave ? 0 : 1);
            return 1;
        case kCommandSystem:
            PlaySe("se001");
            // Under the window disguise the system menu stays shut.
            if (contracts::menus().IsDisguiseActive()) {
                MarkRow(menu, window, argument);
                return 1;
            }
            CListMenu::CloseAll();
            ToggleSystemMenu();
            return 1;
        default:
            return HandlePartyCommandRow(menu, window, argument, value);
        }
    }
    case CFrameWindow::kEvCancel: return CancelMenu(menu);
    case CFrameWindow::kEvCursor:
        if (menu) menu->SetHelpText(HelpOf(RowValue(window, argument, kLabelCount - 1)).c_str());
        return 1;
    case CFrameWindow::kEvAllDrawn:
        // Only the command menu itself shows the indicators, not the party
        // sub-lists that share its callback.
        if (menu && menu->name == "Command" && window == menu->current_window()) DrawCommandIndicators(menu);
        return 1;
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

}  // namespace menus
