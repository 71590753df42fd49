// The in-game list menus that scripts open with the GM_ functions (command
// menu, shop, smith, quest board) and what their families share: the lists
// the scripts fill beforehand, the label table that names the entries, the
// entry kinds, opening a root menu, sub-lists, the title caption, yes/no
// confirmations, the common cancel and destroy handling, and how the
// player's choice goes back to the script ("Result" and "Code").
//
// A family builds its menu as a CListMenu (ui/list_menu.h) named for the
// family, fills its rows with MenuRow, and hands its callback the window
// events: 1 decide (row), 2 cancel, 14 cursor moved (row), 17 input poll,
// 19 drawing, 20 the window goes. Its callback starts with the shared
// handling it wants (IsRefusedDecide, CancelMenu, OnMenuWindowGone) and then
// does its own. The user values of a menu are user_word1..3 (mode, flags,
// context id); per-menu data lives in owner_data.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ui/list_menu.h"

namespace menus {

// ---- Entry kinds (the row item's kind bits; bit 0: decide does nothing).
inline constexpr uint32_t kRowList = 0;         // a list row
inline constexpr uint32_t kRowUnavailable = 1;  // a row the decide event ignores
inline constexpr uint32_t kRowCommand = 4;      // a command row
inline constexpr uint32_t kRowBlank = 10;       // a blank or information row
inline constexpr uint32_t kRowTextLine = 11;    // a text line
inline constexpr uint32_t kRowTitle = 14;       // a title text
inline constexpr uint32_t kRowGroupHeader = 24; // a group header
inline constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;  // the window's default colour (-1)
inline constexpr uint32_t kGreyColour = 0xFFA0A0A0u;     // unavailable rows

// ---- The lists scripts fill (GM_Add…List / GM_Clear…List), whole run.
struct GameMenuOffers {
    std::vector<int32_t> items, trades, alchemy, quests;  // in the order added, duplicates kept
};
GameMenuOffers& game_menu_offers();

// ---- The label table: 81 entries, ids 0 to 80, CP932 texts.
inline constexpr int32_t kLabelCount = 81;
// The label of the id; an id the table does not hold answers the last entry's (empty).
std::string LabelOf(int32_t id);
// "label\n　help" when the entry has a help text, otherwise empty.
std::string HelpOf(int32_t id);

// ---- Rows and menus.
// A row of a menu window: {kind, text, colour, flags 0, value}.
FrameWindowItem MenuRow(uint32_t kind, const std::string& text, int32_t value, uint32_t colour = kDefaultColour);
// A new menu named `name` under `parent` (none: a root menu), laid out by
// `params` with the menu as its windows' user value; null, and nothing
// left of it, when the toolkit could not make its windows.
CListMenu* MakeMenu(CListMenu* parent, const char* name, CListMenu::LayoutParams params);
// The first list menu with that name; null when none.
CListMenu* FindMenu(const char* name);
// The row's item of the window, null for a row it does not have.
FrameWindowItem* RowOf(CFrameWindow* window, intptr_t row);
// The value of the window's row; `otherwise` for a row it does not have.
int32_t RowValue(CFrameWindow* window, intptr_t row, int32_t otherwise = 0);

// Decide on a negative row, a missing one or one whose kind has bit 0 set does nothing.
bool IsRefusedDecide(CFrameWindow* window, intptr_t row);
// Marks the menu's chosen row (its colour kept, drawn 0xff00ffff until unmarked).
void MarkRow(CListMenu* menu, CFrameWindow* window, intptr_t row);
// The row for a message or confirmation next to a list: the chosen row's
// index minus the first visible row, plus 5, at most 18.
int MessageRowNextTo(const CFrameWindow* window, intptr_t row);

// A child menu of `parent` at the parent's position plus (column_offset,
// row), `width` wide (-1: as wide as its texts), one list row per value with
// the value's label; mode is its first user value; activated.
CListMenu* OpenSubList(CListMenu* parent, int column_offset, int row, int width, const std::vector<int32_t>& values,
                       int32_t mode, ListMenuCallback callback, const char* name);
// Replaces the "Title" caption at column 20, row 2 (half a cell right), 10
// characters wide, with the CP932 text; an empty text stands for the
// dungeon's full name, and with that empty too no caption shows.
CListMenu* ShowTitle(const std::string& text);
// A yes/no menu: the CP932 text as title, "はい" (1) and "いいえ" (-1) as
// command rows, the cursor on "いいえ". `width` in full-width characters;
// the offsets shift it by cells of 24 units.
CListMenu* Confirm(CListMenu* parent, int column, int row, int width, const std::string& text,
                   ListMenuCallback callback, float x_offset = 0.0f, float y_offset = 0.0f);

// ---- The shared event handling.
// Cancel: "se002", the parent's marked row gets its colour back and its
// current window is activated; the menu goes. A menu without parent closes
// every list menu. Returns 1.
int CancelMenu(CListMenu* menu);
// What cancel does after its sound; also for a list left by its "-やめる-" row.
void CloseToParent(CListMenu* menu);
// Event 20 of the menu's current window: the panels named go with it, its
// data goes and the parent's first window is activated.
void OnMenuWindowGone(CListMenu* menu, CFrameWindow* window, std::initializer_list<const char*> panels = {});
// Closes every list menu with that name.
void CloseMenuNamed(const char* name);

// ---- The choice back to the script.
// "Result" and, when given, "Code"; then the menus hide and "Script" comes to the top.
void ReturnChoice(int32_t result, std::optional<int32_t> code = std::nullopt);
// A sound effect by name at the sound-effect volume: "se001" decide, "se002"
// cancel, "se003" refusal, "se087" a completed purchase, sale, trade or synthesis.
void PlaySe(const char* name);

// ---- Root menus.
// What every root call does first: "Result" = 0 (and "Code" with
// with_code), every list menu closes, the dungeon-unit table is loaded when
// empty; then the title shows (title_or_dungeon: also when only the dungeon
// has a name).
void PrepareRootMenu(const char* title, bool with_code, bool title_or_dungeon);
// The command menu "Command" (under `parent` when the shop or smith opens
// it); null when the toolkit could not make it.
CListMenu* OpenCommandMenu(CListMenu* parent = nullptr);
// The command menu's callback; the party menus' rows (39 to 45, 47 to 50,
// 54 to 60) go to HandlePartyCommandRow.
int CommandMenuCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu);
// The rows of the party menus in a command menu; 0 when the row is not one
// they serve. Row 54 (leaving the dungeon, a debugging aid) answers only
// with the setting "MenuEscapeCommand" (main, a number, 0 by default) on.
int HandlePartyCommandRow(CListMenu* menu, CFrameWindow* window, intptr_t row, int32_t value);
// The setting that lets the command row 54 work.
bool EscapeCommandEnabled();

// The quest board with the level offset; null when the toolkit could not make it.
CListMenu* OpenQuestBoard(CListMenu* parent, int32_t level_offset);
CListMenu* ConfirmQuest(CListMenu* parent, int column, int row, int32_t quest_id);
// The row text of a quest id: "Lv%2d 『%s』" with the offset plus its level and its name.
std::string QuestRowText(int32_t quest_id, int32_t level_offset);

}  // namespace menus
