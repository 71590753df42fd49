// Menus with the Win32 shape, kept as a data model: menu bars and popups of
// items (command id, CP932 text, greyed, checked, default, sub-menu). A window
// with a menu bar gives it a strip at the top of the window: the client area,
// AdjustWindowRectEx, mouse coordinates and presenting leave the strip out.
// The menu resources 102, 239 and 241 are built in.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace win {

struct MSG;

inline constexpr UINT MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008;
inline constexpr UINT MF_STRING = 0x0000, MF_POPUP = 0x0010, MF_SEPARATOR = 0x0800, MF_DEFAULT = 0x1000;
// WM_NCHITTEST answer for the menu strip (wParam of the non-client mouse messages).
inline constexpr WPARAM HTMENU = 5;
// The height of the menu strip in pixels (GetSystemMetrics(SM_CYMENU)).
inline constexpr int kMenuStripHeight = 22;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus; a window that shows it loses it.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// The program's menu resources 102 (window menu), 239 (tray menu) and 241
// (the editor disguise's menu bar); null for any other.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);

// id_or_popup is the command id, or the sub-menu with MF_POPUP.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text);
// DeleteMenu also destroys a sub-menu; RemoveMenu keeps it.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// The system's own item pictures (`hbmpItem` values): the window buttons of
// the pop-up menus.
inline const HBITMAP HBMMENU_POPUP_CLOSE = reinterpret_cast<HBITMAP>(intptr_t(8));
inline const HBITMAP HBMMENU_POPUP_RESTORE = reinterpret_cast<HBITMAP>(intptr_t(9));
inline const HBITMAP HBMMENU_POPUP_MAXIMIZE = reinterpret_cast<HBITMAP>(intptr_t(10));
inline const HBITMAP HBMMENU_POPUP_MINIMIZE = reinterpret_cast<HBITMAP>(intptr_t(11));

inline constexpr UINT MIIM_STATE = 0x0001, MIIM_ID = 0x0002, MIIM_SUBMENU = 0x0004, MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010, MIIM_DATA = 0x0020, MIIM_STRING = 0x0040, MIIM_BITMAP = 0x0080;
inline constexpr UINT MIIM_FTYPE = 0x0100;

struct MENUITEMINFOA {
    UINT cbSize = sizeof(MENUITEMINFOA);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    ULONG_PTR dwItemData = 0;
    LPSTR dwTypeData = nullptr;
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};
// Sets what `info->fMask` names of the item (by command, or by position when
// `by_position`). Only the item's picture (MIIM_BITMAP: hbmpItem, null for
// none) can be set; any other bit, a wrong cbSize or a missing item fails
// (FALSE, ERROR_INVALID_PARAMETER or ERROR_MENU_ITEM_NOT_FOUND) and changes nothing.
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info);
// Reads the item's command (MIIM_ID), state (MIIM_STATE: MF_GRAYED,
// MF_CHECKED, MF_DEFAULT), sub-menu (MIIM_SUBMENU) and picture (MIIM_BITMAP).
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA* info);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// 0xFFFFFFFF for a sub-menu or a position beyond the end.
UINT GetMenuItemID(HMENU menu, int position);
// The item's MF_ flags; 0xFFFFFFFF when there is no such item. By command the
// sub-menus are searched too.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// Return the previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), 0xFFFFFFFF when not found.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);

// Attaches the menu bar (null detaches it). The window keeps its outer size,
// so the client area shrinks or grows by the strip.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// The strip shows the window's menu bar as it is now. A changed bar (SetMenu,
// DrawMenuBar, its menu destroyed) is painted when the window's queue is
// next read, whether or not the program presents a frame meanwhile.
BOOL DrawMenuBar(HWND hwnd);

// TrackPopupMenuEx flags: where the popup lies against (x, y), and whether
// the chosen command is returned instead of sent.
inline constexpr UINT TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100;
// Shows `menu` as a popup at (x, y) in screen coordinates, owned by `hwnd`,
// and waits until an item is chosen or the popup is dismissed. The owner gets
// WM_ENTERMENULOOP, WM_INITMENUPOPUP for the popup, WM_EXITMENULOOP and then,
// for a chosen item that is not greyed, WM_COMMAND (notification 0) posted.
// With TPM_RETURNCMD the command is returned instead (0: none) and nothing
// is posted; without it the result is TRUE when an item was chosen. FALSE
// (and nothing shown) without a popup tracker, a menu or a window.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, const void* params);

// The window's system menu (restore, minimise, close), made on first use; its
// items can be greyed like any menu's. revert TRUE puts back the default
// menu and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// A look at one menu's items, for drawing and tests.
struct MenuItemView {
    UINT id = 0;          // 0xFFFFFFFF for a sub-menu
    std::string text;     // CP932
    UINT state = 0;       // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, MF_DEFAULT
    HMENU popup = nullptr;
    HBITMAP bitmap = nullptr;  // the item's picture (SetMenuItemInfoA), null for none
};
std::vector<MenuItemView> MenuItems(HMENU menu);
// A 64-bit hash of what MenuItems(menu) gives but the pictures: each item's
// id, text and state. Read without copying the items, for a check made every
// frame of whether a menu still shows what it did.
uint64_t MenuItemsSignature(HMENU menu);
// The strip height of the window: kMenuStripHeight while it shows a menu bar, else 0.
int MenuStripHeight(HWND hwnd);

// The point a menu loop opened from the keyboard (WM_SYSCOMMAND SC_KEYMENU:
// F10, or Alt pressed and released alone) gives the menu tracker: the first
// menu of the bar opens and the arrows, Return and Escape work it.
inline constexpr POINT kKeyboardMenuPoint{-32768, -32768};
inline bool MenuLoopFromKeyboard(POINT client_point) {
    return client_point.x == kKeyboardMenuPoint.x && client_point.y == kKeyboardMenuPoint.y;
}

namespace menu_detail {
// The menu loop that a click on the strip (WM_SYSCOMMAND SC_MOUSEMENU) runs:
// WM_ENTERMENULOOP, WM_INITMENUPOPUP for each popup before it opens,
// WM_EXITMENULOOP, then WM_COMMAND (notification 0) with the chosen item.
void RunMenuLoop(HWND hwnd, POINT client_point);
// The accelerator rule for commands that the window menu holds: the popup
// that holds the command gets WM_INITMENUPOPUP first, and a greyed item sends nothing.
bool CommandAllowedByMenu(HWND hwnd, UINT command);
void DropWindowMenu(HWND hwnd);
// Keys and buttons as they leave the queue: Alt pressed alone arms the
// keyboard menu; any other key or button press, an activation change, a
// close request or a refused one (which reaches the window as WM_CANCELMODE)
// disarms it.
void NoteInputForKeyMenu(const MSG& msg);
// F10 pressed and not taken by an accelerator (the default window procedure saw it).
void NoteF10Down(HWND hwnd);
// Alt released while armed, or F10 released after NoteF10Down, on a window
// with a menu bar: true once, and the window should get WM_SYSCOMMAND SC_KEYMENU.
bool KeyMenuReleased(HWND hwnd, UINT msg, WPARAM key);
// Paints the strips of the windows whose menu bar changed since their last
// painting (those `hwnd` names, or all when null) through the installed
// painter; a hidden or minimised window waits until it shows.
void PaintChangedMenuBars(HWND hwnd);
// Tests: forget every menu.
void ResetForTests();
// The window's close command (SC_CLOSE) is greyed in its system menu: the
// default window procedure and a close from the window system then do nothing.
bool IsCloseGreyed(HWND hwnd);
}  // namespace menu_detail

namespace backend {
// Runs the native menu loop over the window's menu bar and returns the chosen
// command (0 = none). `opening(i)` runs before popup i of the bar is shown.
using MenuTracker = std::function<UINT(HWND hwnd, HMENU bar, POINT client_point,
                                       const std::function<void(int popup_index)>& opening)>;
// The backend that draws the strip installs its tracker; without one a click
// on the strip opens nothing.
void SetMenuTracker(MenuTracker tracker);
// Runs a popup menu at `client_point` (client coordinates of hwnd) with the
// TPM_ alignment `flags`; returns the chosen command (0 = none).
using PopupTracker = std::function<UINT(HWND hwnd, HMENU popup, POINT client_point, UINT flags)>;
void SetPopupTracker(PopupTracker tracker);
// Paints the window's strip with its menu bar as it is now, outside the
// program's frames. The backend that draws the strip installs it and reports
// each painting of a window (its own, or a frame it presents) by
// MenuBarPainted; a window not reported painted stays due.
using MenuBarPainter = std::function<void(HWND hwnd)>;
void SetMenuBarPainter(MenuBarPainter painter);
void MenuBarPainted(HWND hwnd);
}  // namespace backend

}  // namespace win
