// The quest board that GM_Quest opens: the quests of the script's quest
// list with level and name, the description of the one under the cursor in
// a large help balloon, and a yes/no confirmation; an accepted quest's id
// goes to the script as "Result".
#include <algorithm>

#include "contracts/scenario.h"
#include "foundation/system/safe_format.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

// The two special ids are negative and the separator is 0, so an entry of the quest list that is 0
// draws a divider and any other entry counts as a quest.
constexpr int32_t kQuestLeave = -1, kQuestNone = -2, kQuestSeparator = 0;
constexpr int kBoardColumn = 28, kBoardRow = 4, kBoardWidth = 17, kBoardRows = 18;

// The record of a quest id; a quest the table does not hold shows as an empty record.
SQuestData QuestRecord(int32_t id) {
    // The record is returned by value, so callers need no null check; for an unknown id just the
    // id is filled in.
    if (const SQuestData* q = game_data_store().FindQuest(id)) return *q;
    SQuestData empty{};
    empty.id = id;
    return empty;
}

// Both tests are needed: the leave row and the "no quests" row have ids other than 0 but not the
// list flag, while a divider has the flag but id 0.
bool IsQuestRow(const FrameWindowItem* item) {
    return item && item->flags == kRowList && item->id != kQuestSeparator;
}

// Runs the yes/no window above the board. Here `user_word1` holds the quest id that ConfirmQuest
// stored, whereas on the board the same field holds the level offset.
int ConfirmQuestCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        PlaySe("se001");
        if (RowValue(window, argument) == 1) {
            // The id is read from the menu before CloseAll takes the menus down. Row value 1
            // accepts; any other row falls through and returns to the board.
            contracts::scenario().SetScriptVariable("Result", menu->user_word1);
            CListMenu::CloseAll();
            return 1;
        }
        // Undoes the MarkRow of the board's callback. The parent has to be fetched before Destroy,
        // since `menu` must not be touched afterwards.
        if (CListMenu* board = menu->parent) board->ClearHighlight();
        CListMenu::Destroy(menu);
        return 1;
    }
    case CFrameWindow::kEvCancel:
        PlaySe("se002");
        if (!menu) return 1;
        if (CListMenu* board = menu->parent) board->ClearHighlight();
        CListMenu::Destroy(menu);
        return 1;
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

int QuestBoardCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const FrameWindowItem* item = RowOf(window, argument);
        if (item->id == kQuestLeave) {
            PlaySe("se001");
            // Leaving reports 0, which the script can tell from an accepted quest because 0 is the
            // separator and cannot be chosen.
            contracts::scenario().SetScriptVariable("Result", 0);
            CListMenu::CloseAll();
            return 1;
        }
        // A divider or the "no quests" row counts as handled, but opens nothing and makes no
        // sound.
        if (!IsQuestRow(item)) return 1;
        MarkRow(menu, window, argument);
        ConfirmQuest(menu, kBoardColumn + 2, MessageRowNextTo(window, argument) + 2, item->id);
        PlaySe("se001");
        return 1;
    }
    case CFrameWindow::kEvCancel:
        PlaySe("se002");
        contracts::scenario().SetScriptVariable("Result", 0);
        CListMenu::CloseAll();
        return 1;
    case CFrameWindow::kEvCursor: {
        if (!menu) return 0;
        const FrameWindowItem* item = RowOf(window, argument);
        // Rows that are not quests set an empty text, so the description of the previous quest
        // does not stay in the balloon.
        const std::string text = IsQuestRow(item) ? QuestDescription(QuestRecord(item->id), menu->user_word1) : "";
        menu->SetHelpText(text.c_str());
        return 1;
    }
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

}  // namespace

std::string QuestRowText(int32_t quest_id, int32_t level_offset) {
    // The offset shifts the shown level only: level 12 with offset -3 gives "Lv 9", padded to two
    // places.
    const SQuestData q = QuestRecord(quest_id);
    return foundation::safe_format(win::text::Utf8ToCp932("Lv%2d 『%s』"),
                                   {int(int64_t(q.level) + level_offset), RecordText(q.name)});
}

CListMenu* OpenQuestBoard(CListMenu* parent, int32_t level_offset) {
    const std::vector<int32_t> ids = game_menu_offers().quests;
    // True for an empty list and also for one that holds nothing but separators.
    const bool empty = std::none_of(ids.begin(), ids.end(), [](int32_t id) { return id != kQuestSeparator; });
    const std::string title = win::text::Utf8ToCp932("　　　　　クエスト一覧");
    CListMenu::LayoutParams p;
    p.title = title.c_str();
    p.x = kBoardColumn, p.y = kBoardRow, p.width = kBoardWidth, p.rows = kBoardRows;
    p.callback = &QuestBoardCallback;
    CListMenu* m = MakeMenu(parent, "Quest", p);
    if (!m) return nullptr;
    // The cursor event reads the offset from here for the description, so it is stored before the
    // window is activated.
    m->user_word1 = level_offset;
    CFrameWindow* w = m->column_windows[0];
    if (empty) {
        w->AddItem(MenuRow(kRowBlank, win::text::Utf8ToCp932("クエストがありません"), kQuestNone, kGreyColour));
    } else {
        // A separator in last place is dropped: the ids 3, 0, 7, 0 give quest 3, a divider and
        // quest 7, and then the leave row follows directly.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != kQuestSeparator) w->AddItem(MenuRow(kRowList, QuestRowText(ids[i], level_offset), ids[i]));
            else if (i + 1 < ids.size())
                w->AddItem(MenuRow(kRowList, "----------------------------------", kQuestSeparator));
        }
    }
    // Added in both cases, so a board without quests still has a row that can be decided on.
    w->AddItem(MenuRow(kRowCommand, win::text::Utf8ToCp932("-やめる-"), kQuestLeave));
    m->SetHelpLines(2, 4, 24, 16);
    CFrameWindow::Activate(w);
    return m;
}

CListMenu* ConfirmQuest(CListMenu* parent, int column, int row, int32_t quest_id) {
    CListMenu* m = Confirm(parent, column, row, 13, win::text::Utf8ToCp932("このクエストを受けますか？"),
                           &ConfirmQuestCallback, -0.5f, 0.5f);
    // The callback takes the accepted id from here; without it the script would not learn which
    // quest was confirmed.
    if (m) m->user_word1 = quest_id;
    return m;
}

}  // namespace menus
