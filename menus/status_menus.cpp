// The equipment menu with its choice and comparison panel, the status menu
// with its skill panel, the target member list and the money panel, with
// the texts of their rows.
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/system/safe_format.h"
#include "foundation/system/state_reset.h"
#include "menus/description_texts.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "platform/win32/text.h"

namespace menus {

namespace {

// The nine equipment rows: the weapon at 30 and up to eight slots after it. Row minus 31 is the
// slot number, so the weapon row gives -1, the slot number under which the store keeps the weapon.
constexpr int32_t kStWeaponRow = 30, kStFirstSlotRow = 31, kStLastSlotRow = 38;
constexpr int kStMostSlots = kStLastSlotRow - kStFirstSlotRow + 1;
// Row id of the "take off" row. It must differ from 0, which marks rows without a meaning, and
// from item ids, which are handled as positive.
constexpr int32_t kStRemove = -1;
constexpr int32_t kStWeaponKinds = 257, kStLapisKinds = 260;
// A member's row is 54 plus id / 10, so members 10 to 60 take rows 55 to 60 and a row leads back
// by (row - 54) * 10.
constexpr int32_t kStFirstMemberRow = 55, kStLastMemberRow = 60;
constexpr const char* kStRise = "[20ffff]";
constexpr const char* kStFall = "[ff8000]";

// The menus' texts are CP932 while the literals here are UTF-8. Format strings go through this
// before they are filled in, because the names put into them are already CP932.
std::string StSj(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// A double shown as an integer: truncated, held within the 32-bit range
// (a value that is no number shows 0).
int StInt(double v) {
    // Has to come first: a clamp leaves a NaN as it is, and converting that to int is undefined.
    if (std::isnan(v)) return 0;
    // The clamp works on the double, since converting a value outside the range is undefined too.
    // 1e12 becomes 2147483647, and -3.7 becomes -3.
    return int(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}
// Truncates instead of rounding: a rate of 0.255 shows as 25.
int StPercent(double rate) { return StInt(rate * 100.0); }

std::string StItemName(int32_t id) {
    SItemData d{};
    game_data_store().GetItemData(id, &d);
    return RecordText(d.name);
}

// The record is zeroed first, so fields the store does not fill read as 0.
SUnitData StMember(int32_t id) {
    SUnitData d{};
    game_data_store().GetUnitData(id, &d);
    return d;
}

// `with_item` chooses the query, not the item's value, because 0 is itself an item to compare
// with: the "take off" row passes it.
SUnitStatus StStatus(int32_t member, int32_t item, bool with_item) {
    SUnitStatus s;
    if (with_item) game_data_store().GetUnitStatus(&s, member, item);
    else game_data_store().GetUnitStatus(&s, member);
    return s;
}

// The member icon of the status title; no member query answers one here.
int32_t StMemberIcon(int32_t) { return -1; }

// One compared value: "label now", or "label now → colour with" (with
// `reset` the colour is ended by "[]"); changed tells which it was.
std::string StCompared(const std::string& label, double now, double with, bool reset, bool* changed) {
    // Compares the full values, so 10.2 and 10.7 count as changed although both show 10. Two NaNs
    // count as equal, which == alone would deny.
    const bool same = now == with || (std::isnan(now) && std::isnan(with));
    if (changed) *changed = !same;
    if (same) return foundation::safe_format("%s %s", {label, StatValueText(now)});
    return foundation::safe_format(StSj(reset ? "%s %s → %s%s[]" : "%s %s → %s%s"),
                                   {label, StatValueText(now), with > now ? kStRise : kStFall, StatValueText(with)});
}

std::string StComparedRate(const std::string& label, double now, double with, bool reset, bool* changed) {
    // Compares the percentages as shown, unlike StCompared: 0.251 and 0.259 are both 25 and count
    // as unchanged.
    const int a = StPercent(now), b = StPercent(with);
    if (changed) *changed = a != b;
    if (a == b) return foundation::safe_format("%s %3d%%", {label, a});
    return foundation::safe_format(StSj(reset ? "%s %3d%% → %s%3d%%[]" : "%s %3d%% → %s%3d%%"),
                                   {label, a, b > a ? kStRise : kStFall, b});
}

// The left half is padded by characters, mark-up included. A changed value carries eight
// characters of colour code and two of "[]", none of which take room on the screen, so its field
// is 28 instead of 18 and the right halves line up.
std::string StJoin(const std::string& left, bool left_changed, const std::string& right) {
    return foundation::safe_format(StSj(left_changed ? "%-28s　%s" : "%-18s　%s"), {left, right});
}

// The names in the member's weapon and lapis slots (empty: none).
std::vector<std::string> StEquipmentNames(int32_t member) {
    // Entry 0 is the weapon and entry i + 1 is slot i, so an index into the list plus 30 is the
    // row id. An empty slot still gets an entry, which is how later code tells it from a slot the
    // member does not have.
    const CGameDataStore& store = game_data_store();
    auto name_of = [](int32_t id) { return id == 0 ? std::string() : StItemName(id); };
    std::vector<std::string> names{name_of(store.GetEquipped(member, -1))};
    // Held to eight, so that the rows cannot run past 38 whatever the store answers.
    const int slots = std::clamp(store.GetEquipSlotCount(member), 0, kStMostSlots);
    for (int i = 0; i < slots; ++i) names.push_back(name_of(store.GetEquipped(member, i)));
    return names;
}

// The equipment rows 30 to 38 into a window; `selectable` makes the used
// rows list rows.
void StAddEquipmentRows(CFrameWindow* w, int32_t member, bool selectable) {
    const std::vector<std::string> names = StEquipmentNames(member);
    const std::vector<std::string> texts = EquipmentRowTexts(names);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Rows beyond the member's slots are added as well, blank but with their ids, so that
        // StSetEquipmentRows can address all nine later.
        const bool used = i < names.size();
        w->AddItem(MenuRow(used && selectable ? kRowList : kRowBlank, texts[i], kStWeaponRow + int32_t(i)));
    }
}

// Rewrites the texts in place and keeps the rows; those past the member's slots get empty texts.
void StSetEquipmentRows(CListMenu* menu, int32_t member) {
    const std::vector<std::string> texts = EquipmentRowTexts(StEquipmentNames(member));
    for (size_t i = 0; i < texts.size(); ++i) menu->SetItemTextById(kStWeaponRow + int32_t(i), texts[i].c_str());
}

// The item in an equipment row's slot (row 30 the weapon).
int32_t StItemInRow(int32_t member, int32_t row) {
    // The inverse of the row numbering. It expects a row that passed StUsedEquipmentRow, as other
    // row ids would give slot numbers that mean nothing.
    return game_data_store().GetEquipped(member, row == kStWeaponRow ? -1 : row - kStFirstSlotRow);
}


// Rows 30 .. 30 + slot count are equipment rows of the member; the others are blank.
bool StUsedEquipmentRow(int32_t member, int32_t value) {
    // With two slots rows 30, 31 and 32 count; with none, only the weapon row does. The limit is
    // the same as in StEquipmentNames, so both agree on which rows are used.
    const int slots = std::clamp(game_data_store().GetEquipSlotCount(member), 0, kStMostSlots);
    return value >= kStWeaponRow && value <= kStWeaponRow + slots;
}

// ---- the equipment menu

// The equipment row marked last, for the whole run: the cursor starts there.
int32_t& last_equipment_row() {
    // Outlives the menu, and its value may come from a member with more slots; OpenEquip therefore
    // checks it before use.
    static int32_t row = kStWeaponRow;
    return row;
}
const foundation::StateReset kLastEquipmentRowReset("menus.last_equipment_row", foundation::kSubsystemLayer,
                                                    [] { last_equipment_row() = kStWeaponRow; });

// user_word1 holds the member's id, set by OpenEquip. Deciding on a row marks it and opens the
// choice above this menu, which stays open and is refreshed by the choice when something was
// equipped.
int EquipCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const int32_t value = RowValue(window, argument);
        // A row without a slot swallows the input with no sound and no effect.
        if (!StUsedEquipmentRow(menu->user_word1, value)) return 1;
        PlaySe("se001");
        MarkRow(menu, window, argument);
        last_equipment_row() = value;
        // Turns the row into a slot: row 30 gives -1, the weapon, and row 33 gives 2.
        OpenEquipChoice(menu, value - kStFirstSlotRow, menu->user_word1);
        return 1;
    }
    case CFrameWindow::kEvCancel: return CancelMenu(menu);
    case CFrameWindow::kEvCursor: {
        if (!menu) return 1;
        const int32_t value = RowValue(window, argument);
        std::string help;
        if (StUsedEquipmentRow(menu->user_word1, value))
            if (const int32_t item = StItemInRow(menu->user_word1, value); item != 0) {
                SItemData d{};
                game_data_store().GetItemData(item, &d);
                help = ItemDescription(d);
            }
        // Also set when the text is empty, so that moving to an empty slot clears the description
        // of the row before.
        menu->SetHelpText(help.c_str());
        return 1;
    }
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window); return 1;
    default: return 0;
    }
}

// ---- the equipment choice

std::string StChoiceRowText(int32_t id, int32_t equipped) {
    // The worn item gets a yellow "E". Nothing closes that colour, so the name and the count after
    // it are yellow too.
    return foundation::safe_format("%s%-20s %2d", {id == equipped ? "[ffff00]E" : " ", StItemName(id),
                                                   game_data_store().GetItemCount(id)});
}

int32_t StEquippedIn(int32_t member, int32_t slot) { return game_data_store().GetEquipped(member, slot); }

// After a change of equipment: the panels, the status menu and the
// equipment rows show it; the equipment row stays marked.
void StRefreshAfterEquip(CListMenu* equip, int32_t member) {
    UpdateStatusMenu();
    if (!equip || !CListMenu::IsLive(equip)) return;
    FrameWindowItem* marked = equip->highlighted;
    // The mark is remembered by row id, 0 meaning that nothing is marked, then taken off and set
    // again once the texts are new.
    const int32_t marked_id = marked ? marked->id : 0;
    equip->ClearHighlight();
    StSetEquipmentRows(equip, member);
    if (marked_id) equip->HighlightItemById(marked_id);
}

// user_word1 is the slot (negative for the weapon) and user_word2 the member. Deciding changes the
// store first, then refreshes the texts from it, and closes menus last, because after that this
// menu may be gone.
int EquipChoiceCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (IsRefusedDecide(window, argument) || !menu) return 0;
        const int32_t chosen = RowValue(window, argument);
        // Id 0 is the "none" row of an empty list; it swallows the input.
        if (chosen == 0) return 1;
        const int32_t slot = menu->user_word1, member = menu->user_word2;
        const int32_t old = StEquippedIn(member, slot);
        // The item already there, or "はずす", empties the slot.
        const int32_t item = chosen == kStRemove || chosen == old ? 0 : chosen;
        CGameDataStore& store = game_data_store();
        // The weapon has its own call in the store; slot numbers from 0 go to the general one.
        if (slot < 0) store.EquipWeapon(member, item);
        else store.SetEquipped(member, slot, item);
        // Read back from the store, so the "E" shows what is worn now and not what was asked for.
        const int32_t now = StEquippedIn(member, slot);
        // Only the item taken off and the one put on can have a new count or mark. Replacing 5 by
        // 7 rewrites both rows; choosing the worn 5 empties the slot and rewrites row 5 alone.
        for (int32_t id : {old, item})
            if (id > 0) menu->SetItemTextById(id, StChoiceRowText(id, now).c_str());
        // Copied now, since the menu is destroyed further down and must not be read after that.
        CListMenu* equip = menu->parent;
        StRefreshAfterEquip(equip, member);
        PlaySe("se001");
        // The comparison panel was made without a parent, so it does not go with the choice and is
        // closed by its name.
        CloseMenuNamed("EmuStatus");
        // Opened from the status menu, the choice goes with it.
        if (equip && equip->name == "Status") {
            // This takes the choice along with its parent, so nothing may touch `menu` or `window`
            // afterwards and Destroy is not called on this path.
            CloseMenuNamed("Status");
            return 1;
        }
        CloseMenuNamed("Status");
        CListMenu::Destroy(menu);
        if (equip && CListMenu::IsLive(equip))
            if (CFrameWindow* w = equip->current_window()) {
                // With the choice gone, the row's mark comes off and the input goes back to the
                // equipment window.
                equip->ClearHighlight();
                w->Scroll(1);
                CFrameWindow::Activate(w);
            }
        return 1;
    }
    case CFrameWindow::kEvCancel: {
        // The status menu's equipment rows are its second window: the input
        // goes back there, not to its first one.
        CListMenu* parent = menu ? menu->parent : nullptr;
        CancelMenu(menu);
        if (parent && CListMenu::IsLive(parent) && parent->name == "Status")
            CFrameWindow::ActivateIfLive(parent->current_window());
        return 1;
    }
    case CFrameWindow::kEvCursor: {
        if (!menu) return 1;
        const int32_t id = RowValue(window, argument);
        std::string help;
        if (id == kStRemove) {
            help = StSj("はずす\n　装備をはずします。");
        } else if (id > 0) {
            SItemData d{};
            game_data_store().GetItemData(id, &d);
            help = ItemDescription(d);
        }
        menu->SetHelpText(help.c_str());
        // The "take off" row and the "none" row both pass 0, so the panel then compares with no
        // item.
        UpdateComparison(menu->user_word2, id > 0 ? id : 0);
        return 1;
    }
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window, {"EmuStatus"}); return 1;
    default: return 0;
    }
}

// ---- the status menu

void StFillStatus(CListMenu* m, int32_t member, bool selectable) {
    const SUnitData data = StMember(member);
    const SUnitStatus status = StStatus(member, 0, false);
    CFrameWindow* first = m->column_windows[0];
    const std::vector<std::string> texts = StatusFirstRowTexts(data, status);
    // The ids of the thirteen rows from StatusFirstRowTexts in the same order, each the label
    // number of its first value; 0 marks rows that are not addressed later. StSetStatusTexts has
    // the same table, and both must change together with the texts.
    static constexpr int32_t kFirstIds[] = {2, 0, 4, 5, 0, 6, 7, 0, 12, 13, 14, 15, 16};
    for (size_t i = 0; i < texts.size(); ++i) first->AddItem(MenuRow(kRowBlank, texts[i], kFirstIds[i]));
    CFrameWindow* second = m->column_windows[1];
    // Id 3 is the label number of the remaining value. With this row and the spacer after it, the
    // equipment begins at index 2 of the window.
    second->AddItem(MenuRow(kRowBlank, StatusRemainingText(status), 3));
    second->AddItem(MenuRow(kRowBlank, "", 0));
    StAddEquipmentRows(second, member, selectable);
}

// Brings an open status menu up to date without rebuilding it, so the cursor and the marked row
// are not lost to new rows.
void StSetStatusTexts(CListMenu* m, int32_t member) {
    const SUnitData data = StMember(member);
    const SUnitStatus status = StStatus(member, 0, false);
    const std::vector<std::string> texts = StatusFirstRowTexts(data, status);
    static constexpr int32_t kFirstIds[] = {2, 0, 4, 5, 0, 6, 7, 0, 12, 13, 14, 15, 16};
    // Rows with id 0 are passed over: several share that id, so it does not name one row.
    for (size_t i = 0; i < texts.size(); ++i)
        if (kFirstIds[i]) m->SetItemTextById(kFirstIds[i], texts[i].c_str());
    m->SetItemTextById(3, StatusRemainingText(status).c_str());
    StSetEquipmentRows(m, member);
}

CListMenu* StOpenSkillPanel(int column, int row, int32_t member) {
    CListMenu::LayoutParams p;
    const std::string title = StSj("　こうげき・まほう一覧");
    p.title = title.c_str();
    p.x = column, p.y = row, p.width = 14, p.rows = 13;
    p.flags = CFrameWindow::kPassive;
    // Made without a parent, like the comparison panel. The status menu names it in its destroy
    // event for that reason.
    CListMenu* m = MakeMenu(nullptr, "SkillList", p);
    if (!m) return nullptr;
    std::vector<int32_t> ids;
    game_data_store().GetUsableSkills(&ids, 3, member);
    CFrameWindow* w = m->column_windows[0];
    // Gives an empty list one visible row.
    if (ids.empty()) w->AddItem(MenuRow(kRowBlank, StSj("　なし"), 0));
    for (int32_t id : ids) {
        // No skill table answers here: an empty record (no name, 0 MP).
        SSkillData s{};
        w->AddItem(MenuRow(kRowBlank, foundation::safe_format(" %s%-20s %2dMP", {IconCode(), RecordText(s.name), 0}),
                           id));
    }
    return m;
}

// The next party member after `member` (or before, with step -1), wrapping.
int32_t StNextMember(int32_t member, int step) {
    const std::vector<int32_t> ids = game_data_store().GetPlayerIds();
    if (ids.empty()) return member;
    const auto at = std::find(ids.begin(), ids.end(), member);
    const int n = int(ids.size());
    const int i = at == ids.end() ? 0 : int(at - ids.begin());
    // Adding n before the second remainder is needed because C++ keeps the sign: of 10, 20, 30,
    // stepping back from 10 gives -1, then 2, and so 30.
    return ids[size_t(((i + step) % n + n) % n)];
}

// user_word1 is the member shown and user_word2 tells whether the equipment rows can be chosen.
// Paging does not change this menu but opens a new one for the next member in its place.
int StatusCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu) {
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (!menu) return 0;
        const int32_t value = RowValue(window, argument);
        // With selection a used equipment row opens its choice; anything
        // else (a click, the decide input) closes the menu.
        if (menu->user_word2 && window == menu->column_windows[1] && StUsedEquipmentRow(menu->user_word1, value)) {
            PlaySe("se001");
            MarkRow(menu, window, argument);
            OpenEquipChoice(menu, value - kStFirstSlotRow, menu->user_word1);
            return 1;
        }
        PlaySe("se001");
        CloseToParent(menu);
        return 1;
    }
    case CFrameWindow::kEvCancel: return CancelMenu(menu);
    case CFrameWindow::kEvPageUp:
    case CFrameWindow::kEvPageDown: {
        if (!menu) return 1;
        const int32_t next = StNextMember(menu->user_word1, event == CFrameWindow::kEvPageUp ? -1 : 1);
        CListMenu* parent = menu->parent;
        // Parent and mode are copied here because OpenStatus closes the menu they are read from.
        const bool selectable = menu->user_word2 != 0;
        PlaySe("se001");
        // Moves the mark in the list underneath to the new member, for example to row 56 for
        // member 20. A parent without such a row is left alone.
        if (parent && CListMenu::IsLive(parent) && parent->FindItemById(54 + next / 10)) {
            parent->ClearHighlight();
            parent->HighlightItemById(54 + next / 10);
        }
        // Closes the menu this event came from; `menu` and `window` must not be used after it.
        OpenStatus(parent, next, selectable);
        return 1;
    }
    case CFrameWindow::kEvUpdate:
        // The first window has no row the cursor may stop on: a click or the
        // decide input there closes the menu.
        if (menu && window == menu->column_windows[0] && CListMenu::ClickOrDecidePressed())
            return CFrameWindow::SendEvent(window, CFrameWindow::kEvDecide, -1);
        return 0;
    case CFrameWindow::kEvDestroy: OnMenuWindowGone(menu, window, {"SkillList"}); return 1;
    default: return 0;
    }
}

// ---- the target member list

std::string StTargetRow(int32_t member) {
    return TargetMemberRowText(StMember(member), game_data_store().GetName(member), game_data_store().IsLeader(member));
}

}  // namespace

// ---- row texts

std::string HpColour(double hp, double max_hp, bool grey_when_full) {
    // Full health is grey only where the caller asks for it; the small status panel does not, and
    // shows it white.
    if (grey_when_full && hp == max_hp) return "[a0a0a0]";
    // Guards the division. A maximum of 0 falls through to white, unless grey was asked for and
    // the health is 0 too.
    if (max_hp > 0) {
        const double part = hp / max_hp;
        // The limits belong to the lower band: 25 of 100 is still the stronger orange, 50 of 100
        // the lighter one, and 51 is white.
        if (part <= 0.25) return "[ff8020]";
        if (part <= 0.5) return "[ffb030]";
    }
    return "[ffffff]";
}

// MP counts as full against the truncated maximum, the figure the row shows: 30 of 30.7 is grey.
std::string TargetMemberRowText(const SUnitData& m, const std::string& name, bool leader) {
    return foundation::safe_format(
        "%s%-8s  %sH%4d/%4d  %sM%3d/%3d",
        {leader ? "{14}" : "{00}", name, HpColour(m.hp, m.max_hp, true), m.hp, StInt(m.max_hp),
         m.mp == StInt(m.max_mp) ? "[a0a0a0]" : "[ffffff]", m.mp, StInt(m.max_mp)});
}

std::string StatValueText(double value) {
    // The sign is two columns wide in CP932, and the two blanks fill it up to the four columns of
    // the number format. Either infinity shows this way.
    if (std::isinf(value)) return StSj("∞  ");
    return foundation::safe_format("%4d", {StInt(value)});
}

// Gives eleven rows in the order of the id tables in OpenComparison and UpdateComparison: health
// and MP, a spacer, two rows of paired values, a spacer and one row per element. A row added here
// needs its id in both tables.
std::vector<std::string> ComparisonRowTexts(const SUnitStatus& now, const SUnitStatus& with) {
    std::vector<std::string> rows;
    rows.push_back(StCompared(LabelOf(4), now.hp, with.hp, false, nullptr));
    rows.push_back(StCompared(LabelOf(5), now.mp, with.mp, false, nullptr));
    rows.emplace_back();
    bool changed = false;
    // The left half asks for the closing "[]", or its colour would run on into the right half;
    // `changed` then tells StJoin which width to use.
    std::string left = StCompared(LabelOf(6), now.attack, with.attack, true, &changed);
    rows.push_back(StJoin(left, changed, StCompared(LabelOf(8), now.intelligence, with.intelligence, false, nullptr)));
    left = StCompared(LabelOf(7), now.defence, with.defence, true, &changed);
    rows.push_back(StJoin(left, changed, StCompared(LabelOf(9), now.spirit, with.spirit, false, nullptr)));
    rows.emplace_back();
    for (int e = 1; e < SUnitStatus::kElements; ++e) {
        // Element numbers start at 1, so the first row takes labels 12 and 18, and the row ids 12
        // to 16 match the left labels.
        left = StComparedRate(LabelOf(11 + e), now.element_attack[e], with.element_attack[e], true, &changed);
        rows.push_back(StJoin(left, changed,
                              StComparedRate(LabelOf(17 + e), now.element_defence[e], with.element_defence[e], false,
                                             nullptr)));
    }
    return rows;
}

// Returns nine rows for any input. An empty name means an empty slot and shows "なし", while a
// missing name means no such slot and leaves the row blank.
std::vector<std::string> EquipmentRowTexts(const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    const std::string none = StSj("なし");
    const size_t used = std::min<size_t>(names.size(), kStMostSlots + 1);
    for (size_t i = 0; i < used; ++i) {
        const std::string& name = names[i].empty() ? none : names[i];
        // Only the weapon and the first slot carry a label. The rows after them begin with three
        // full-width blanks, as wide as the six columns of the label.
        if (i < 2) rows.push_back(foundation::safe_format(StSj("%-6s：%s"), {LabelOf(i == 0 ? 23 : 24), name}));
        else rows.push_back(foundation::safe_format(StSj("　　　：%s"), {name}));
    }
    // Fills up to nine rows, so callers can go through the result without asking how many slots
    // there are.
    rows.resize(kStMostSlots + 1);
    return rows;
}

std::string StatusTitleText(int32_t icon, const std::string& name, bool leader) {
    // A member without an icon shows none (the icon mark-up takes two digits).
    const std::string icon_code = icon >= 0 && icon <= 0xff ? foundation::safe_format("{%02x}", {icon}) : "";
    return foundation::safe_format("%s%s %s", {icon_code, name, leader ? "{14}" : ""});
}

std::vector<std::string> StatusFirstRowTexts(const SUnitData& m, const SUnitStatus& s) {
    auto stat = [](int32_t label, double v) {
        // Infinity needs its own format, since the integer conversion would show it as the largest
        // 32-bit number.
        return std::isinf(v) ? foundation::safe_format(StSj(" %s ∞"), {LabelOf(label)})
                             : foundation::safe_format(" %s %3d", {LabelOf(label), StInt(v)});
    };
    auto pair = [&](int32_t a, double va, int32_t b, double vb) {
        // Pads the left value to twelve columns so that the right ones stand under each other.
        return foundation::safe_format(StSj("%-12s　%s"), {stat(a, va), stat(b, vb)});
    };
    std::vector<std::string> rows;
    rows.push_back(foundation::safe_format("%s %d %s", {LabelOf(2), m.level, ""}));
    rows.emplace_back();
    rows.push_back(foundation::safe_format(StSj(" %s %d／%d"), {LabelOf(4), m.hp, StInt(m.max_hp)}));
    rows.push_back(foundation::safe_format(StSj(" %s %d／%d"), {LabelOf(5), m.mp, StInt(m.max_mp)}));
    rows.emplace_back();
    rows.push_back(pair(6, s.attack, 8, s.intelligence));
    rows.push_back(pair(7, s.defence, 9, s.spirit));
    rows.emplace_back();
    for (int e = 1; e < SUnitStatus::kElements; ++e)
        rows.push_back(foundation::safe_format(StSj(" %s%3d％　　%s%3d％"),
                                               {LabelOf(11 + e), StPercent(s.element_attack[e]), LabelOf(17 + e),
                                                StPercent(s.element_defence[e])}));
    return rows;
}

std::string StatusRemainingText(const SUnitStatus& s) {
    return foundation::safe_format("%s %d", {LabelOf(3), s.remaining});
}

std::string EasyStatusHpRowText(const std::string& name, const SUnitData& m) {
    return foundation::safe_format("%-8s %sHP%4d/%4d", {name, HpColour(m.hp, m.max_hp, false), m.hp, StInt(m.max_hp)});
}

std::string EasyStatusLevelRowText(const SUnitData& m) {
    return foundation::safe_format(StSj("%sLv%2d　 MP%4d/%4d"), {"", m.level, m.mp, StInt(m.max_mp)});
}

std::string EasyStatusMoneyText(int32_t money) {
    return foundation::safe_format(StSj("%s：　%7d%s"), {LabelOf(26), money, StSj("Ｇ")});
}

// A price of 0 or less shows seven dashes, as wide as the number field, so the row keeps its
// shape. The flag only picks the colour; UpdateEasyStatus decides what it means.
std::string EasyStatusPriceText(int32_t price, bool short_of) {
    if (price <= 0) return foundation::safe_format(StSj("%s：-------%s"), {LabelOf(27), StSj("Ｇ")});
    return foundation::safe_format(StSj("%s：%s%7d%s"),
                                   {LabelOf(27), short_of ? "[ff7040]" : "[40b0ff]", price, StSj("Ｇ")});
}

// ---- menus

CListMenu* OpenEquip(CListMenu* parent, int32_t member) {
    const std::string title = foundation::safe_format(StSj("　%sの装備"), {game_data_store().GetName(member)});
    CListMenu* m = MakePartyList(parent, "Equip", title, 9, &EquipCallback);
    if (!m) return nullptr;
    m->user_word1 = member;
    CFrameWindow* w = m->column_windows[0];
    StAddEquipmentRows(w, member, true);
    // The remembered row may lie past this member's slots, and the cursor is then left where it
    // is. Since the rows are added from 30 upwards, row 33 is index 3.
    if (StUsedEquipmentRow(member, last_equipment_row())) w->cursor = last_equipment_row() - kStWeaponRow;
    CFrameWindow::Activate(w);
    return m;
}

CListMenu* OpenEquipChoice(CListMenu* parent, int32_t slot, int32_t member) {
    std::vector<int32_t> ids;
    const CGameDataStore& store = game_data_store();
    store.GetItemsOfKind(&ids, slot < 0 ? kStWeaponKinds : kStLapisKinds, member);
    CListMenu* m = MakePartyList(parent, "EquipChoice", StSj("　装備品　　　　　　　所持"), 17, &EquipChoiceCallback, 10);
    if (!m) return nullptr;
    m->user_word1 = slot, m->user_word2 = member;
    CFrameWindow* w = m->column_windows[0];
    const int32_t equipped = store.GetEquipped(member, slot);
    // Without anything to choose there is one unavailable row with id 0, which the callback
    // ignores, and no "take off" row.
    if (ids.empty()) {
        w->AddItem(MenuRow(kRowUnavailable, StSj("なし"), 0, kGreyColour));
    } else {
        w->AddItem(MenuRow(kRowList, StSj(" はずす"), kStRemove));
        for (int32_t id : ids) {
            const int32_t stock = store.GetItemCount(id);
            // An item with none left in the bag cannot be chosen, except the one worn in this
            // slot, because choosing that one takes it off.
            const bool none_free = stock < 1 && id != equipped;
            // Added in 64 bits, so two large counts cannot overflow. Grey is for items with
            // neither stock nor a wearer; one with no stock that someone wears keeps the default
            // colour.
            const bool none_held = int64_t(stock) + store.GetEquippedCount(0, id) == 0;
            w->AddItem(MenuRow(none_free ? kRowUnavailable : kRowList, StChoiceRowText(id, equipped), id,
                               none_held ? kGreyColour : kDefaultColour));
        }
        // Looks through the rows instead of the ids, since the "take off" row shifts the positions
        // by one.
        for (size_t i = 0; i < w->items.size(); ++i)
            if (equipped != 0 && w->items[i]->id == equipped) w->cursor = int(i);
    }
    // Opened before the window is activated, because UpdateComparison does nothing when a cursor
    // event finds no panel.
    OpenComparison(m->x + 17, 5, member, 0);
    CFrameWindow::Activate(w);
    return m;
}

namespace {
// The comparison panel's title: the member's name (none in a shop) and "のつよさ".
std::string ComparisonTitle(int32_t member) {
    return foundation::safe_format(StSj("%sのつよさ"), {game_data_store().GetName(member)});
}
}  // namespace

CListMenu* OpenComparison(int column, int row, int32_t member, int32_t item) {
    // There is one panel at a time, found by name; an older one has to go before UpdateComparison
    // looks it up.
    CloseMenuNamed("EmuStatus");
    const std::string title = ComparisonTitle(member);
    CListMenu::LayoutParams p;
    p.title = title.c_str();
    p.x = column, p.y = row, p.width = 18, p.rows = 11;
    p.flags = CFrameWindow::kPassive;
    CListMenu* m = MakeMenu(nullptr, "EmuStatus", p);
    if (!m) return nullptr;
    static constexpr int32_t kIds[] = {4, 5, 0, 6, 7, 0, 12, 13, 14, 15, 16};
    // The rows start out empty and with ids only; UpdateComparison fills them here and again at
    // each cursor move.
    for (int32_t id : kIds) m->column_windows[0]->AddItem(MenuRow(kRowBlank, "", id));
    UpdateComparison(member, item);
    return m;
}

void UpdateComparison(int32_t member, int32_t item) {
    CListMenu* m = FindMenu("EmuStatus");
    if (!m) return;
    // The title depends on the member alone, so it is left as it is while only the item changes.
    if (m->user_word1 != member) m->SetLabelText(ComparisonTitle(member).c_str(), 0);
    m->user_word1 = member, m->user_word2 = item;
    const std::vector<std::string> rows =
        ComparisonRowTexts(StStatus(member, 0, false), StStatus(member, item, true));
    static constexpr int32_t kIds[] = {4, 5, 0, 6, 7, 0, 12, 13, 14, 15, 16};
    for (size_t i = 0; i < rows.size(); ++i)
        if (kIds[i]) m->SetItemTextById(kIds[i], rows[i].c_str());
}

CListMenu* OpenStatus(CListMenu* parent, int32_t member, bool selectable) {
    // Closes a status menu that is already open, even when the call comes from its own callback,
    // so callers must hold copies of what they need from it.
    CloseMenuNamed("Status");
    const CGameDataStore& store = game_data_store();
    const std::string title = StatusTitleText(StMemberIcon(member), store.GetName(member), store.IsLeader(member));
    CListMenu* m = MakePartyList(parent, "Status", title, 13, &StatusCallback, 4, 2);
    if (!m) return nullptr;
    m->user_word1 = member;
    m->user_word2 = selectable ? 1 : 0;
    StFillStatus(m, member, selectable);
    // Comes after the old status menu was closed, since that menu's destroy event deals with a
    // skill panel of the same name.
    StOpenSkillPanel(m->x + 31, 5, member);
    if (selectable) {
        CFrameWindow* second = m->column_windows[1];
        // Puts the cursor on the first row that can be chosen, past the remaining value and the
        // spacer: index 2, the weapon.
        for (size_t i = 0; i < second->items.size(); ++i)
            if (second->items[i]->flags == kRowList) {
                second->cursor = int(i);
                break;
            }
        m->SetCurrent(1);
    } else {
        m->SetCurrent(0);
    }
    return m;
}

CListMenu* OpenTargetList(CListMenu* parent, int32_t mode) {
    std::vector<int32_t> members;
    // Members outside 10 to 60 are left out, because the row numbering has places for these six
    // only.
    for (int32_t id : game_data_store().GetPlayerIds())
        if (id >= 10 && id <= 60) members.push_back(id);
    CListMenu::LayoutParams p;
    // At least one row, so that an empty party still gives a window with a height.
    p.x = (parent ? parent->x : 0) + 14, p.y = 5, p.width = 17, p.rows = int(std::max<size_t>(1, members.size()));
    p.callback = &CommandMenuCallback;
    CListMenu* m = MakeMenu(parent, "DefSelect", p);
    if (!m) return nullptr;
    m->user_word1 = mode;
    CFrameWindow* w = m->column_windows[0];
    for (int32_t id : members) w->AddItem(MenuRow(kRowList, StTargetRow(id), 54 + id / 10));
    CFrameWindow::Activate(w);
    return m;
}

void UpdateEasyStatus(bool with_price, int32_t price, int32_t item, bool selling) {
    CListMenu* m = FindMenu("EasyStatus");
    if (!m) return;
    CGameDataStore& store = game_data_store();
    // Goes through six fixed member ids, whoever is in the party. Member 10 has its health in row
    // 55 and its level in row 61, member 60 has rows 60 and 66.
    for (int32_t id = 10; id <= 60; id += 10) {
        const SUnitData d = StMember(id);
        m->SetItemTextById(54 + id / 10, EasyStatusHpRowText(store.GetName(id), d).c_str());
        m->SetItemTextById(60 + id / 10, EasyStatusLevelRowText(d).c_str());
    }
    m->SetItemTextById(26, EasyStatusMoneyText(store.GetMoney()).c_str());
    // Without a price the price row keeps its text, so a refresh from UpdateStatusMenu does not
    // wipe what a shop shows there.
    if (with_price) {
        // When selling, the warning colour means that none of the item is left in the bag; when
        // buying, that the money is below the price.
        const bool short_of = selling ? store.GetItemCount(item) < 1 : store.GetMoney() < price;
        m->SetItemTextById(27, EasyStatusPriceText(price, short_of).c_str());
    }
}

// The one call to make after members or their equipment have changed. It refreshes whichever of
// the three menus are open and skips the others.
void UpdateStatusMenu() {
    UpdateEasyStatus(false, 0, 0, false);
    if (CListMenu* status = FindMenu("Status")) StSetStatusTexts(status, status->user_word1);
    if (CListMenu* targets = FindMenu("DefSelect"))
        for (int32_t row = kStFirstMemberRow; row <= kStLastMemberRow; ++row)
            if (targets->FindItemById(row)) targets->SetItemTextById(row, StTargetRow((row - 54) * 10).c_str());
}

}  // namespace menus
