// The party menus: item and skill lists handing a use to the script, the
// titles, the records, and bringing the lists back afterwards.
#include "menus/party_menus.h"

#include <algorithm>

#include "contracts/field.h"
#include "contracts/scenario.h"
#include "foundation/system/safe_format.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/save_slot_services.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/menu_records.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

constexpr int32_t kResultItem = 3, kResultSkill = 4;
constexpr int32_t kKindWeapons = 1, kKindLapis = 4, kKindMaterials = 8;
constexpr uint32_t kItemUsable = 0x1, kItemNeedsTarget = 0x8;
constexpr int32_t kTargetOfItem = 1, kTargetOfSkill = 2;
constexpr int kListRows = 17, kListWidth = 14;

// The last item and skill decided on, 0 for none. They outlive the lists, so a reopened list can
// put its cursor back and the stock update knows which row to change.
struct PartyChoices {
    int32_t item = 0, skill = 0;
};
PartyChoices& party_choices() {
    static PartyChoices c;
    return c;
}
// Returns both choices to 0 on a state reset, so a remembered id does not carry over.
const foundation::StateReset kPartyChoicesReset("menus.party_choices", foundation::kSubsystemLayer,
                                                [] { party_choices() = PartyChoices{}; });

std::string PartySj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// The record starts zeroed and the lookup's outcome is not checked, so an item for which nothing
// is filled in has flags 0: neither usable nor in need of a target.
SItemData PartyItemRecord(int32_t id) {
    SItemData d{};
    game_data_store().GetItemData(id, &d);
    return d;
}

// No skill table answers here: an empty record (no name, no bits, 0 MP).
SSkillData PartySkillRecord(int32_t id) {
    SSkillData s{};
    s.id = id;
    return s;
}

// Stock plus equipped pieces. The sum is made in 64 bits and cut to INT32_MAX, so two large counts
// cannot overflow into a negative total.
int32_t ItemTotal(int32_t id) {
    return int32_t(std::min<int64_t>(int64_t(game_data_store().GetItemCount(id)) + game_data_store().GetEquippedCount(0, id),
                                     INT32_MAX));
}

// Picks the label number for the list's title; any other kind, such as the 16 of the usable items,
// gets 74.
int32_t KindLabel(int32_t kind) {
    switch (kind) {
    case kKindWeapons: return 72;
    case kKindLapis: return 73;
    case kKindMaterials: return 75;
    default: return 74;
    }
}

// Without a match the cursor stays where it is; with several matches the last one wins.
void PlaceCursorOn(CFrameWindow* w, int32_t value) {
    for (size_t i = 0; i < w->items.size(); ++i)
        if (w->items[i]->id == value) w->cursor = int(i);
}

// A use goes to the script: "Result" 3 (item) or 4 (skill), the same as
// the dungeon's result, with the target member (0: none) as its parameter 1.
void HandUseToScript(int32_t result, int32_t member) {
    contracts::scenario().SetScriptVariable("Result", result);
    contracts::field().SetDungeonResult(result);
    contracts::field().SetDungeonParam(1, member);
    // Comes last, so that the result and the target are already set when control goes back to the
    // script.
    CListMenu::ReturnToScript();
}

// The item lists ("UseItem", usable in user value 1) and the skill lists
// ("UseSkill", usable in user value 2).
int UseListCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    // One callback serves both lists, and the name tells them apart, because the two user words
    // differ in meaning: an item list keeps usable and kind, a skill list keeps member and usable.
    const bool items = menu && menu->name == "UseItem";
    switch (event) {
    case CFrameWindow::kEvDecide: {
        // A list opened only for viewing has 0 in its usable word, so a decide there returns 0 and
        // records no choice.
        if (IsRefusedDecide(window, argument) || !menu || (items ? menu->user_word1 : menu->user_word2) == 0) return 0;
        const int32_t id = RowValue(window, argument);
        // Id 0 belongs to the placeholder row of an empty list: the decide counts as handled but
        // nothing is used.
        if (id == 0) return 1;
        (items ? party_choices().item : party_choices().skill) = id;
        contracts::scenario().SetScriptVariable("Code", id);
        bool needs_target = false;
        if (items) {
            needs_target = (uint32_t(PartyItemRecord(id).flags) & kItemNeedsTarget) != 0;
        } else {
            // For a skill, user value 1 is the member whose list this is, and it goes out as
            // parameter 2; parameter 1 stays free for the target.
            contracts::field().SetDungeonParam(2, menu->user_word1);
            needs_target = (PartySkillRecord(id).flags & SSkillData::kNeedsTarget) != 0;
        }
        // Outside a dungeon nothing needs a target member: the use goes to the script at once.
        if (contracts::field().DungeonRunning() && needs_target) {
            MarkRow(menu, window, argument);
            // The result is not set yet on this path: HandleTargetChoice sends it, with the
            // member, once a target row is chosen.
            OpenTargetList(menu, items ? kTargetOfItem : kTargetOfSkill);
        } else {
            HandUseToScript(items ? kResultItem : kResultSkill, 0);
            MarkRow(menu, window, argument);
        }
        PlaySe("se001");
        return 1;
    }
    case CFrameWindow::kEvCancel: return CancelMenu(menu);
    case CFrameWindow::kEvCursor: {
        if (!menu) return 1;
        const int32_t id = RowValue(window, argument);
        const std::string help =
            id <= 0 ? "" : items ? ItemDescription(PartyItemRecord(id)) : SkillDescription(PartySkillRecord(id));
        menu->SetHelpText(help.c_str());
        return 1;
    }
    case CFrameWindow::kEvDestroy:
        // Only the loss of the menu's current window pushes the game data, and the test comes
        // before OnMenuWindowGone handles the menu.
        if (menu && window == menu->current_window()) save_slot_services().PushGameData();
        OnMenuWindowGone(menu, window);
        return 1;
    default: return 0;
    }
}

// Titles and records close on decide or cancel.
int ClosingListCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide:
        if (!menu) return 0;
        PlaySe("se001");
        // The parent is read from the menu, so its highlight has to be cleared before the menu is
        // destroyed.
        if (CListMenu* p = menu->parent) p->ClearHighlight();
        CListMenu::Destroy(menu);
        return 1;
    case CFrameWindow::kEvCancel: return CancelMenu(menu);
    case CFrameWindow::kEvCursor: {
        if (!menu || menu->name != "Titles") return 1;
        // An id without a feat, such as the 0 of the placeholder row, clears the help text.
        const SFeatData* f = game_data_store().FindFeat(RowValue(window, argument));
        menu->SetHelpText(f ? FeatComment(*f).c_str() : "");
        return 1;
    }
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

// Brings the menus back to a list after the script applied a use.
void ResetToList(CListMenu* list) {
    list->ClearHighlight();
    if (CFrameWindow* w = list->current_window()) CFrameWindow::Activate(w);
    CListMenu::ReturnToScript();
}

}  // namespace

// Makes an empty list window placed relative to its parent: a parent at x 4 with an offset of 5
// gives x 9, and no parent counts as x 0. The result may be null, which the callers test before
// adding rows.
CListMenu* MakePartyList(CListMenu* parent, const char* name, const std::string& title, int rows,
                         ListMenuCallback callback, int column_offset, int column_count) {
    CListMenu::LayoutParams p;
    // Borrows the caller's string, which has to live until MakeMenu returns.
    p.title = title.c_str();
    p.x = (parent ? parent->x : 0) + column_offset, p.y = 5, p.width = kListWidth, p.rows = rows;
    p.column_count = column_count;
    p.callback = callback;
    CListMenu* m = MakeMenu(parent, name, p);
    if (m) m->SetHelpLines(13, 20, 26, 3);
    return m;
}

// Returned by reference, so a caller can change the remembered choice as well as read it.
int32_t& last_item() { return party_choices().item; }
int32_t& last_skill() { return party_choices().skill; }

std::vector<std::string> RecordRowTexts(int64_t wins, int64_t hit_chain, int64_t kill_chain, int64_t max_damage) {
    // Limits a value to what its row has room for: 120000 wins show as 99999, and a chain of 1000
    // hits as 999. The lower bound keeps it within 32 bits.
    auto cap = [](int64_t v, int64_t most) { return std::clamp<int64_t>(v, INT32_MIN, most); };
    return {foundation::safe_format(PartySj("戦闘勝利回数 …… %d回"), {(long long)cap(wins, 99999)}),
            foundation::safe_format(PartySj("連続ヒット数 …… %dHIT"), {(long long)cap(hit_chain, 999)}),
            foundation::safe_format(PartySj("連続KILL数 ……… %dKILL"), {(long long)cap(kill_chain, 999)}),
            foundation::safe_format(PartySj("最高ダメージ …… %d"), {(long long)cap(max_damage, 99999)})};
}

CListMenu* OpenItemList(CListMenu* parent, int32_t kind, bool usable) {
    std::vector<int32_t> ids;
    game_data_store().GetItemsOfKind(&ids, kind, 0);
    // Kinds other than materials lose the items of which none is in stock or equipped; materials
    // with a total of 0 stay and appear grey.
    if (kind != kKindMaterials) std::erase_if(ids, [](int32_t id) { return ItemTotal(id) == 0; });
    const std::string title = foundation::safe_format(PartySj("　%-20s総数"), {LabelOf(KindLabel(kind))});
    CListMenu* m = MakePartyList(parent, "UseItem", title, kListRows, &UseListCallback);
    if (!m) return nullptr;
    m->user_word1 = usable ? 1 : 0;
    m->user_word2 = kind;
    CFrameWindow* w = m->column_windows[0];
    // An empty list still gets one row, with id 0, which UseListCallback treats as no choice.
    if (ids.empty()) w->AddItem(MenuRow(kRowUnavailable, PartySj("なし"), 0, kGreyColour));
    for (int32_t id : ids) {
        const SItemData d = PartyItemRecord(id);
        const int32_t total = ItemTotal(id);
        // In a usable list an item with a total of 3 but no usable bit is grey; in a viewing list
        // only the total counts, so the same item is selectable.
        const bool off = total < 1 || (usable && (uint32_t(d.flags) & kItemUsable) == 0);
        w->AddItem(MenuRow(off ? kRowUnavailable : kRowList,
                           foundation::safe_format(" %-20s %3d", {RecordText(d.name), total}), id,
                           off ? kGreyColour : kDefaultColour));
    }
    // The cursor is placed once the rows exist, since it is found by searching them; viewing lists
    // leave it alone.
    if (usable) PlaceCursorOn(w, last_item());
    CFrameWindow::Activate(w);
    return m;
}

CListMenu* OpenSkillList(CListMenu* parent, int32_t member, bool usable) {
    std::vector<int32_t> ids;
    game_data_store().GetUsableSkills(&ids, 3, member);
    const std::string title = foundation::safe_format(PartySj("　%sの魔法"), {game_data_store().GetName(member)});
    CListMenu* m = MakePartyList(parent, "UseSkill", title, kListRows, &UseListCallback);
    if (!m) return nullptr;
    // The member and the usable flag sit in the opposite places from an item list's, and
    // UseListCallback depends on that.
    m->user_word1 = member;
    m->user_word2 = usable ? 1 : 0;
    CFrameWindow* w = m->column_windows[0];
    if (ids.empty()) w->AddItem(MenuRow(kRowUnavailable, PartySj("ここで使える魔法はありません"), 0, kGreyColour));
    for (int32_t id : ids) {
        const SSkillData s = PartySkillRecord(id);
        const bool off = usable && (s.flags & SSkillData::kUsableHere) == 0;
        w->AddItem(MenuRow(off ? kRowUnavailable : kRowList,
                           foundation::safe_format(" %s%-20s %2dMP", {IconCode(), RecordText(s.name), 0}), id,
                           off ? kGreyColour : kDefaultColour));
    }
    if (usable) PlaceCursorOn(w, last_skill());
    CFrameWindow::Activate(w);
    return m;
}

CListMenu* OpenTitles(CListMenu* parent) {
    const CGameDataStore& store = game_data_store();
    std::vector<int32_t> held;
    // Ids without a feat are left out, so the title's count matches the rows and the name lookup
    // below can follow FindFeat's pointer untested.
    for (int32_t id : store.award_feats)
        if (store.FindFeat(id)) held.push_back(id);
    const std::string title = foundation::safe_format(PartySj("　%s　　　　　　　　　[ffffff]%3d個"),
                                                      {LabelOf(48), int(held.size())});
    CListMenu* m = MakePartyList(parent, "Titles", title, kListRows, &ClosingListCallback);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    if (held.empty()) w->AddItem(MenuRow(kRowList, PartySj("なし"), 0, kGreyColour));
    for (int32_t id : held) w->AddItem(MenuRow(kRowList, " " + RecordText(store.FindFeat(id)->name), id));
    CFrameWindow::Activate(w);
    return m;
}

CListMenu* OpenRecords(CListMenu* parent) {
    const CGameDataStore& store = game_data_store();
    const std::string title = foundation::safe_format(PartySj("　%s"), {LabelOf(49)});
    // The four rows match the four lines that RecordRowTexts returns.
    CListMenu* m = MakePartyList(parent, "Records", title, 4, &ClosingListCallback);
    if (!m) return nullptr;
    CFrameWindow* w = m->column_windows[0];
    // The arguments must keep the order wins, hit chain, kill chain, damage: all four are plain
    // numbers, so a swap would compile and show under the wrong label.
    for (const std::string& row : RecordRowTexts(store.GetRecord("BattleWins"), store.GetRecord("HitChain"),
                                                 store.GetRecord("KillChain"), store.GetRecord("MaxDamage")))
        w->AddItem(MenuRow(kRowList, row, 0));
    CFrameWindow::Activate(w);
    return m;
}

namespace {

// After a use on a member (the dungeon's parameter 1) the menus go back to
// the target list; for an item that ran out the target list goes and the
// item list is the one to go back to.
void ResetUseList(const char* name, bool drop_targets_when_out) {
    CListMenu* list = FindMenu(name);
    if (!list) return;
    // Parameter 1 is 0 when the use had no target member, and then the named list itself is the
    // one to return to.
    if (contracts::field().DungeonParam(1) != 0) {
        CListMenu* targets = FindMenu("DefSelect");
        if (!targets) {
            // With a target set but no target list open, neither list is activated; the script
            // just goes on.
            CListMenu::ReturnToScript();
            return;
        }
        // Using the last piece on a member leaves a stock of 0, so the target list is destroyed
        // and the item list stays chosen; with one piece left the target list comes back for
        // another use. Skills do not run out, so their call passes false.
        if (drop_targets_when_out && game_data_store().GetItemCount(last_item()) < 1) CListMenu::Destroy(targets);
        else list = targets;
    }
    ResetToList(list);
}

}  // namespace

void ResetUseItemMenu() { ResetUseList("UseItem", true); }
void ResetUseSkillMenu() { ResetUseList("UseSkill", false); }

// Finishes a use whose item or skill UseListCallback already stored in "Code". Any mode but the
// two target modes, or a null menu, returns 0 and sends nothing.
int HandleTargetChoice(CListMenu* menu, CFrameWindow* window, intptr_t row, int32_t member) {
    const int32_t mode = menu ? menu->user_word1 : 0;
    if (mode != kTargetOfItem && mode != kTargetOfSkill) return 0;
    HandUseToScript(mode == kTargetOfItem ? kResultItem : kResultSkill, member);
    MarkRow(menu, window, row);
    PlaySe("se001");
    return 1;
}

void UpdateUseItemMenu() {
    CListMenu* list = FindMenu("UseItem");
    if (!list) return;
    const int32_t id = last_item();
    FrameWindowItem* row = list->FindItemById(id);
    // With no item remembered the id is 0, which could match the placeholder row, so that row is
    // left as it is.
    if (!row || id == 0) return;
    const int32_t stock = game_data_store().GetItemCount(id);
    const bool out = stock < 1;
    // The marked row is unmarked around the change, so that the mark keeps
    // the new colour and never points at a replaced row.
    const bool marked = list->highlighted == row;
    if (marked) list->ClearHighlight();
    // An item that ran out keeps its row, greyed and unavailable, instead of being removed. The
    // new row is built before the replacement because it takes its colour from the old one.
    FrameWindowItem item = MenuRow(out ? kRowUnavailable : kRowList,
                                   foundation::safe_format("%s %-20s %3d", {out ? "[a0a0a0]" : "",
                                                                            RecordText(PartyItemRecord(id).name), stock}),
                                   id, out ? kGreyColour : row->colour);
    list->ReplaceItemById(id, item);
    // The row is looked up again by id, since the pointer from before may no longer be the list's
    // row.
    if (marked) list->HighlightItem(list->FindItemById(id));
}

}  // namespace menus
