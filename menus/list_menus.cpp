// The in-game list menus' shared parts: the script-filled lists, the label
// table, rows, sub-lists, the title caption, confirmations, the common
// cancel and destroy handling and the choice back to the script.
#include "menus/list_menus.h"

#include <algorithm>
#include <array>

#include "contracts/field.h"
#include "contracts/scenario.h"
#include "foundation/system/state_reset.h"
#include "media/sound/sound_names.h"
#include "menus/game_data_store.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

// The function-local static is built on its first use, so other static initialisers may call this
// without depending on the order in which source files are initialised.
GameMenuOffers& list_offers_storage() {
    static GameMenuOffers o;
    return o;
}
// The reset assigns a fresh value to the same object. References obtained from game_menu_offers()
// therefore stay valid, but the four lists behind them become empty.
const foundation::StateReset kListOffersReset("menus.game_menu_offers", foundation::kSubsystemLayer,
                                              [] { list_offers_storage() = GameMenuOffers{}; });

// The last entry of the table doubles as the answer for unknown ids and for rows without help, so
// its label and help must stay empty when entries are added.
struct MenuLabel {
    int32_t id;
    const char* label;  // UTF-8 here; handed out in CP932
    const char* help;
};

// Ids 0 to 80 in order; 55 to 60 name the six party members.
constexpr MenuLabel kMenuLabels[kLabelCount] = {
    {0, "", ""},
    {1, "フロア名", ""},
    {2, "レベル", ""},
    {3, "あと", ""},
    {4, "ＨＰ", ""},
    {5, "ＭＰ", ""},
    {6, "攻撃", ""},
    {7, "防御", ""},
    {8, "知力", ""},
    {9, "精神", ""},
    {10, "", ""},
    {11, "無攻", ""},
    {12, "火攻", ""},
    {13, "水攻", ""},
    {14, "木攻", ""},
    {15, "光攻", ""},
    {16, "闇攻", ""},
    {17, "無防", ""},
    {18, "火防", ""},
    {19, "水防", ""},
    {20, "木防", ""},
    {21, "光防", ""},
    {22, "闇防", ""},
    {23, "武器", ""},
    {24, "ラピス", ""},
    {25, "難易度", ""},
    {26, "所持金", ""},
    {27, "合計金額", ""},
    {28, "ラピスの欠片", ""},
    {29, "必要個数", ""},
    {30, "", ""},
    {31, "", ""},
    {32, "", ""},
    {33, "", ""},
    {34, "", ""},
    {35, "", ""},
    {36, "", ""},
    {37, "", ""},
    {38, "", ""},
    {39, "アイテム", "アイテムを使用したり閲覧したりします。"},
    {40, "使う", "消耗品を使用します。"},
    {41, "武器", "武器を閲覧します。"},
    {42, "ラピス", "ラピスを閲覧します。"},
    {43, "素材", "素材を閲覧します。"},
    {44, "まほう", "魔法を使用します。"},
    {45, "そうび", "武器やラピスを装備します。"},
    {46, "ステータス", "つよさの閲覧のほか、装備変更や呪法を使用します。"},
    {47, "つよさ", "つよさを閲覧します。"},
    {48, "称号", "称号を閲覧します。"},
    {49, "戦歴", "戦歴を閲覧します。"},
    {50, "説明", "チュートリアルを閲覧します。"},
    {51, "セーブ", "セーブメニューを開きます。"},
    {52, "ロード", "ロードメニューを開きます。"},
    {53, "システム", "システムメニューを開きます。"},
    {54, "脱出", "ダンジョンから脱出します。（デバッグ用）"},
    {55, "", ""},
    {56, "", ""},
    {57, "", ""},
    {58, "", ""},
    {59, "", ""},
    {60, "", ""},
    {61, "", ""},
    {62, "", ""},
    {63, "", ""},
    {64, "", ""},
    {65, "", ""},
    {66, "", ""},
    {67, "買う", "アイテムを購入します。"},
    {68, "装備品", "装備品を購入します。"},
    {69, "消耗品", "消耗品を購入します。"},
    {70, "素材", "素材を購入します。"},
    {71, "売る", "アイテムを売却します。"},
    {72, "武器", "武器を売却します。"},
    {73, "ラピス", "ラピスを売却します。"},
    {74, "消耗品", "消耗品を売却します。"},
    {75, "素材", "素材を売却します。"},
    {76, "準備する", "コマンドメニューを開きます。"},
    {77, "合成", "武器と素材を合成して新たな武器を生成します。"},
    {78, "買う", "武器を購入します。"},
    {79, "交換", "ラピスの欠片があれば、特別なアイテムと交換できます。"},
    {80, "", ""},
};

// The table's entry for the id: the walk stops at the last entry.
const MenuLabel& LabelEntry(int32_t id) {
    // Ids are compared rather than used as an index, so a negative id or 81 cannot read outside
    // the table; both end at entry 80.
    for (const MenuLabel& e : kMenuLabels)
        if (e.id == id) return e;
    return kMenuLabels[kLabelCount - 1];
}

// The member rows 55 to 60 carry the party members' names (member id = (value - 54) * 10).
bool IsMemberLabel(int32_t id) { return id >= 55 && id <= 60; }

CListMenu* TitleCaptionMenu() { return FindMenu("Title"); }

}  // namespace

GameMenuOffers& game_menu_offers() { return list_offers_storage(); }

// Member ids map to steps of ten: 55 gives (55 - 54) * 10 = 10 and 60 gives 60. The party data's
// name is returned unconverted; only table texts go through the CP932 conversion.
std::string LabelOf(int32_t id) {
    if (IsMemberLabel(id)) return game_data_store().GetName((id - 54) * 10);
    return win::text::Utf8ToCp932(LabelEntry(id).label);
}

// Label, line break, full-width space and help are joined while all are still UTF-8 and converted
// once. Joining after LabelOf would mix two encodings in one string.
std::string HelpOf(int32_t id) {
    const MenuLabel& e = LabelEntry(id);
    if (!*e.help || IsMemberLabel(id)) return win::text::Utf8ToCp932(kMenuLabels[kLabelCount - 1].help);
    return win::text::Utf8ToCp932(std::string(e.label) + "\n　" + e.help);
}

// The kind lands in `flags`, where IsRefusedDecide tests bit 0, and the value in `id`, where
// RowValue reads it back.
FrameWindowItem MenuRow(uint32_t kind, const std::string& text, int32_t value, uint32_t colour) {
    FrameWindowItem item;
    item.flags = kind;
    item.text = text;
    item.colour = colour;
    item.id = value;
    return item;
}

CListMenu* MakeMenu(CListMenu* parent, const char* name, CListMenu::LayoutParams params) {
    auto* m = new CListMenu(parent);
    m->name = name ? name : "";
    // Set before Layout, because the windows take their user value from these parameters; `params`
    // is a by-value copy, so the caller's stays untouched.
    params.user = m;
    if (!m->Layout(params)) {
        CListMenu::Destroy(m);
        return nullptr;
    }
    return m;
}

// Names need not be unique. This finds only the first match in list order, which is why
// CloseMenuNamed and ShowTitle repeat the search until it fails.
CListMenu* FindMenu(const char* name) {
    if (!name) return nullptr;
    for (CListMenu* m : CListMenu::List())
        if (m && m->name == name) return m;
    return nullptr;
}

// The negative test has to come before the cast to size_t, which would turn -1 into a huge index.
FrameWindowItem* RowOf(CFrameWindow* window, intptr_t row) {
    if (!window || row < 0 || row >= intptr_t(window->items.size())) return nullptr;
    return window->items[size_t(row)];
}

// With the default, a missing row and a row whose value is 0 look the same; pass another
// `otherwise` where the difference matters.
int32_t RowValue(CFrameWindow* window, intptr_t row, int32_t otherwise) {
    const FrameWindowItem* item = RowOf(window, row);
    return item ? item->id : otherwise;
}

// Kinds 1 and 11 are odd and refused. Kinds 10, 14 and 24 are even and pass, so a callback has to
// deal with blank, title and header rows itself.
bool IsRefusedDecide(CFrameWindow* window, intptr_t row) {
    const FrameWindowItem* item = RowOf(window, row);
    return !item || (item->flags & 1u) != 0;
}

void MarkRow(CListMenu* menu, CFrameWindow* window, intptr_t row) {
    if (!menu) return;
    menu->ClearHighlight();
    menu->HighlightItem(RowOf(window, row));
}

// With a line height of 24 and a scroll of 48 the first visible row is 2, so row 6 gives 6 - 2 + 5
// = 9. The minimum height of 1 prevents a division by zero. Only the upper end is limited.
int MessageRowNextTo(const CFrameWindow* window, intptr_t row) {
    const int line = window ? std::max(1, window->line_height) : 1;
    const int first_visible = window ? window->scroll / line : 0;
    return int(std::min<intptr_t>(row - first_visible + 5, 18));
}

CListMenu* OpenSubList(CListMenu* parent, int column_offset, int row, int width, const std::vector<int32_t>& values,
                       int32_t mode, ListMenuCallback callback, const char* name) {
    CListMenu::LayoutParams p;
    p.x = (parent ? parent->x : 0) + column_offset;
    p.y = (parent ? parent->y : 0) + row;
    p.width = width;
    p.rows = int(values.size());
    p.callback = callback;
    CListMenu* m = MakeMenu(parent, name, p);
    if (!m) return nullptr;
    // The mode is stored after the layout, so it is not yet set while MakeMenu runs.
    m->user_word1 = mode;
    CFrameWindow* w = m->column_windows[0];
    for (int32_t v : values) w->AddItem(MenuRow(kRowList, LabelOf(v), v));
    CFrameWindow::Activate(w);
    return m;
}

// Old captions go first, even when no new one follows. The caption is looked up by name instead of
// through a kept pointer, which would dangle once CloseAll had removed the menu.
CListMenu* ShowTitle(const std::string& text) {
    while (CListMenu* old = TitleCaptionMenu()) CListMenu::Destroy(old);
    const std::string shown = text.empty() ? contracts::field().DungeonFullName() : text;
    if (shown.empty()) return nullptr;
    CListMenu::LayoutParams p;
    p.x = 20, p.y = 2, p.width = 10, p.rows = 1;
    p.flags = CFrameWindow::kPassive;
    p.x_offset = 0.5f;
    CListMenu* m = MakeMenu(nullptr, "Title", p);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    w->AddItem(MenuRow(kRowTitle, shown, 1));
    return m;
}

CListMenu* Confirm(CListMenu* parent, int column, int row, int width, const std::string& text,
                   ListMenuCallback callback, float x_offset, float y_offset) {
    CListMenu::LayoutParams p;
    // The title points into the caller's string, which stays alive throughout the layout.
    p.title = text.c_str();
    p.x = column, p.y = row, p.width = width, p.rows = 2;
    p.callback = callback;
    p.x_offset = x_offset, p.y_offset = y_offset;
    CListMenu* m = MakeMenu(parent, "Confirm", p);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    w->AddItem(MenuRow(kRowCommand, win::text::Utf8ToCp932("はい"), 1));
    w->AddItem(MenuRow(kRowCommand, win::text::Utf8ToCp932("いいえ"), -1));
    // Index 1 is the second row, so this follows both AddItem calls; a decide pressed by reflex
    // then answers -1.
    w->cursor = 1;
    CFrameWindow::Activate(w);
    return m;
}

int CancelMenu(CListMenu* menu) {
    PlaySe("se002");
    CloseToParent(menu);
    return 1;
}

// The parent is fetched and its window activated before the menu is destroyed, since `menu` must
// not be touched afterwards.
void CloseToParent(CListMenu* menu) {
    if (!menu) return;
    if (CListMenu* p = menu->parent) {
        p->ClearHighlight();
        if (CFrameWindow* w = p->current_window()) CFrameWindow::Activate(w);
        CListMenu::Destroy(menu);
    } else {
        CListMenu::CloseAll();
    }
}

void CloseMenuNamed(const char* name) {
    while (CListMenu* m = FindMenu(name)) CListMenu::Destroy(m);
}

// A menu can have several windows; the comparison ignores the end of one that is not current, so
// the panels and data survive it.
void OnMenuWindowGone(CListMenu* menu, CFrameWindow* window, std::initializer_list<const char*> panels) {
    if (!menu || window != menu->current_window()) return;
    for (const char* panel : panels) CloseMenuNamed(panel);
    menu->owner_data.reset();
    // The parent may already be gone when several menus close together, so IsLive is asked before
    // its windows are read. Unlike CloseToParent, this activates the first column, not the current
    // one.
    if (CListMenu* p = menu->parent; p && CListMenu::IsLive(p) && !p->column_windows.empty())
        CFrameWindow::ActivateIfLive(p->column_windows[0]);
}

// The variables are written before control returns, so the script finds them set. Without a code,
// "Code" keeps its earlier value, such as the 0 from PrepareRootMenu.
void ReturnChoice(int32_t result, std::optional<int32_t> code) {
    contracts::scenario().SetScriptVariable("Result", result);
    if (code) contracts::scenario().SetScriptVariable("Code", *code);
    CListMenu::ReturnToScript();
}

void PlaySe(const char* name) { ronsel::sound::play_se(name); }

// Zeroing "Result" first means that a menu left without a choice reads as 0. CloseAll must precede
// ShowTitle, or it would remove the new caption too. A failed table load does not stop the menu
// from opening.
void PrepareRootMenu(const char* title, bool with_code, bool title_or_dungeon) {
    contracts::scenario().SetScriptVariable("Result", 0);
    if (with_code) contracts::scenario().SetScriptVariable("Code", 0);
    CListMenu::CloseAll();
    game_data_store().EnsureDunUnits(false);
    const std::string text = title ? title : "";
    if (!text.empty() || title_or_dungeon) ShowTitle(text);
}

}  // namespace menus
