// Menus as a data model: handles to item lists, the built-in menu resources,
// the window's menu bar and the menu loop.
#include "platform/win32/menu.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win {

namespace {

// One entry of a menu. An entry with a popup is the heading of a sub-menu: its id is kNotFound,
// and MF_POPUP is not kept in `state` but added by GetMenuState and MenuItems when they report it.
struct Item {
    UINT id = 0;
    std::string text;
    UINT state = 0;  // MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_DEFAULT
    HMENU popup = nullptr;
    // Null in every item MakeItem builds; SetMenuItemInfoA is what fills it in.
    HBITMAP bitmap = nullptr;
};

struct Menu {
    std::vector<Item> items;
    bool bar = false;
};

// Guards all the state below. It is recursive because functions that hold it call others that take
// it again, as GetSystemMenu does with DestroyMenu, NewMenu and AppendMenuA.
std::recursive_mutex g_lock;
// The one owner of every menu. Items refer to their sub-menus by handle, so a handle whose menu is
// gone is simply not found here.
std::map<HMENU, Menu> g_menus;
std::map<HWND, HMENU> g_window_menus;
std::map<HWND, HMENU> g_system_menus;
// Handles are numbers, not addresses: 0x20010, then 0x20020 and so on. The counter only goes up,
// so the handle of a destroyed menu is not given out again.
uintptr_t g_next_menu = 0x20010;
// The three hooks are installed through the backend setters. While a tracker is empty its menu
// does not open, and without a painter the due bars just stay in g_bars_due.
backend::MenuTracker g_tracker;
backend::PopupTracker g_popup_tracker;
backend::MenuBarPainter g_bar_painter;
// The windows whose strip shows an older menu bar than theirs.
std::set<HWND> g_bars_due;
// The window whose Alt key went down with nothing else pressed since.
HWND g_alt_alone = nullptr;
// The window whose F10 press reached the default window procedure (an
// accelerator that takes F10 leaves it unarmed).
HWND g_f10_down = nullptr;

// UINT(-1), the "no such item" answer of the lookups; it also stands in as the id of items that
// open a popup.
inline constexpr UINT kNotFound = 0xFFFFFFFFu;
inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The caller holds g_lock. The pointer survives the adding of other menus, since map nodes do not
// move, but not the erasing of this one.
Menu* Find(HMENU h) {
    auto it = g_menus.find(h);
    return it == g_menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool bar) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU h = reinterpret_cast<HMENU>(g_next_menu);
    g_next_menu += 0x10;
    g_menus[h].bar = bar;
    return h;
}

// The item that `item` names in `menu`: by position, or by command searching
// the sub-menus depth first. Returns the menu that holds it and its index.
bool Locate(HMENU menu, UINT item, UINT flags, HMENU* holder, size_t* index) {
    Menu* m = Find(menu);
    if (!m) return false;
    // A position counts within `menu` itself; the sub-menus are never searched for it.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return false;
        *holder = menu;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // Popups and separators carry no command. Without the separator test a search for command
        // 0 would stop at the first separator added with id 0.
        if (!it.popup && !(it.state & MF_SEPARATOR) && it.id == item) {
            *holder = menu;
            *index = i;
            return true;
        }
    }
    // The sub-menus come only after all of this menu's own items, so a command present at both
    // levels is found at the outer one.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (HMENU sub = m->items[i].popup)
            if (Locate(sub, item, flags, holder, index)) return true;
    return false;
}

// `flags` does two jobs here: the state bits are kept, while MF_POPUP only decides whether
// `id_or_popup` is read as a handle or as a command. The text is copied, so the caller's buffer
// may go away afterwards.
Item MakeItem(UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
    Item it;
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_DEFAULT);
    if (flags & MF_POPUP) {
        it.popup = reinterpret_cast<HMENU>(id_or_popup);
        it.id = kNotFound;
    } else {
        it.id = UINT(id_or_popup);
    }
    if (text && !(flags & MF_SEPARATOR)) it.text = text;
    return it;
}

void DestroyTree(HMENU h) {
    Menu* m = Find(h);
    if (!m) return;
    // The sub-menu handles are collected first because the erase below ends the life of *m.
    std::vector<HMENU> subs;
    for (const Item& it : m->items)
        if (it.popup) subs.push_back(it.popup);
    // Erased before the descent, so a menu that is reached again through its own sub-menus is no
    // longer found and the recursion ends.
    g_menus.erase(h);
    for (HMENU s : subs) DestroyTree(s);
}

// ---- the built-in menu resources (texts UTF-8 here, CP932 in the model) ----

void AddText(HMENU menu, UINT id, const char* utf8) {
    AppendMenuA(menu, MF_STRING, id, text::Utf8ToCp932(utf8).c_str());
}
void AddSeparator(HMENU menu) { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); }
// The new popup belongs to `menu` from here on: DestroyMenu on the parent destroys it too.
HMENU AddPopup(HMENU menu, const char* utf8) {
    HMENU sub = CreatePopupMenu();
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text::Utf8ToCp932(utf8).c_str());
    return sub;
}

// Ten groups of ten slots plus the automatic slots 100 to 109; items read "00" to "109".
void AddSlotGroups(HMENU popup, const char* label, UINT first_command, bool with_auto) {
    for (int group = 0; group < 10; ++group) {
        // The '&' marks the access key: groups 0 to 8 read " &1" to " &9", and group 9 reads "
        // 1&0", so its key is 0.
        std::string name = std::string(label) + (group < 9 ? " &" + std::to_string(group + 1) : std::string(" 1&0"));
        HMENU sub = AddPopup(popup, name.c_str());
        for (int slot = group * 10; slot < group * 10 + 10; ++slot) {
            char text[12];
            std::snprintf(text, sizeof text, "%02d", slot);
            // The command is the base plus the slot: with base 40200, slot 37 sits in the fourth
            // group as "37" with command 40237.
            AppendMenuA(sub, MF_STRING, first_command + UINT(slot), text);
        }
    }
    if (!with_auto) return;
    HMENU sub = AddPopup(popup, (std::string(label) + " &Auto").c_str());
    // The automatic slots continue the same numbering, so with base 40200 they take 40300 to
    // 40309. A menu with them needs 110 free commands after its base.
    for (int slot = 100; slot < 110; ++slot) AppendMenuA(sub, MF_STRING, first_command + UINT(slot), std::to_string(slot).c_str());
}

// Builds the whole tree anew on each call and hands it to the caller. Command numbers must stay
// unique within it, since a lookup by command stops at the first match. The text after '\t' is
// only a label for the shortcut; no key is bound here.
HMENU BuildWindowMenu() {
    HMENU bar = CreateMenu();
    HMENU file = AddPopup(bar, "ファイル(&F)");
    // Loading uses 40200 to 40309 and saving 40400 to 40499, so the two ranges do not meet.
    AddSlotGroups(AddPopup(file, "ロード(&L)"), "ロード項目", 40200, true);
    AddSlotGroups(AddPopup(file, "セーブ(&S)"), "セーブ項目", 40400, false);
    AddSeparator(file);
    AddText(file, 41000, "クイックロード(&R)");
    AddText(file, 41001, "クイックセーブ(&W)");
    AddSeparator(file);
    AddText(file, 41002, "タイトルに戻る(&T)");
    AddSeparator(file);
    AddText(file, 41003, "終了(&X)\tAlt+F4");

    HMENU view = AddPopup(bar, "表示(&V)");
    AddText(view, 41004, "画面モード切替(&F)\tAlt+Enter");
    AddSeparator(view);
    AddText(view, 41005, "画像を保存する(&S)\tPrintScreen");
    AddText(view, 41006, "画像を保存して投稿する(&P)...\tCtrl+PrintScreen");
    HMENU format = AddPopup(view, "画像のフォーマット(&T)");
    AddText(format, 41007, "&JPEG");
    AddText(format, 41008, "&PNG");
    AddText(view, 41010, "画像フォルダを開く(&D)");

    HMENU settings = AddPopup(bar, "設定(&C)");
    AddText(settings, 41012, "環境設定(&E)...");
    AddSeparator(settings);
    AddText(settings, 41021, "早送りモード(&S)\tF3");
    AddText(settings, 41022, "自動送りモード(&A)\tF4");
    AddText(settings, 41023, "読み返し(&L)\tF5");
    AddSeparator(settings);
    AddText(settings, 41024, "システムメニュー(&M)\tF6");

    HMENU help = AddPopup(bar, "ヘルプ(&H)");
    HMENU web = AddPopup(help, "ウェブサイトに移動(&W)");
    AddText(web, 41025, "メーカー公式サイトへ移動(&O)");
    AddText(web, 41026, "製品の紹介ページへ移動(&P)");
    AddText(web, 41027, "アペンドの紹介ページへ移動(&A)");
    AddText(web, 41029, "公式通販サイトへ移動(&S)");
    // The mail carries the log, and the log names folders of this computer.
    AddText(help, 41032, "サポートにメールを送る(ログにPC内のパスを含みます)(&S)");
    AddSeparator(help);
    AddText(help, 41033, "画面偽装(&D)\tF1");
    AddSeparator(help);
    AddText(help, 41034, "マニュアルの表示(&M)");
    AddText(help, 41035, "バージョン情報(&A)...");
    return bar;
}

// The bar is only a holder: the popup with the two commands is its item 0, which GetSubMenu
// returns.
HMENU BuildTrayMenu() {
    HMENU bar = CreateMenu();
    HMENU popup = AddPopup(bar, "Tray");
    AddText(popup, 41036, "元に戻す(&R)");
    AddText(popup, 41037, "終了(&X)");
    return bar;
}

HMENU BuildEditorMenu() {
    HMENU bar = CreateMenu();
    AddText(AddPopup(bar, "ファイル(&F)"), 41003, "終了(&X)");
    // These three sit directly on the bar without a popup and share one command, so a lookup by
    // command can reach only the first of them; the others need a position.
    AddText(bar, 65535, "編集(&E)");
    AddText(bar, 65535, "書式(&O)");
    AddText(bar, 65535, "表示(&V)");
    AddText(AddPopup(bar, "ヘルプ(&H)"), 41038, "元に戻す(&R)\tF1");
    return bar;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (!Find(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The windows that show this menu are noted as due before their links are dropped, because
    // afterwards nothing tells which windows they were.
    for (const auto& [window, shown] : g_window_menus)
        if (shown == menu) g_bars_due.insert(window);
    std::erase_if(g_window_menus, [menu](const auto& p) { return p.second == menu; });
    // Takes the sub-menus along. One that must outlive its parent has to be detached with
    // RemoveMenu first.
    DestroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return Find(menu) ? TRUE : FALSE;
}

// Only the numbered resources exist. Each call builds a separate menu with new handles, so a
// change to one loaded copy does not show in another.
HMENU LoadMenuA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    switch (uintptr_t(name)) {
        case 102: return BuildWindowMenu();
        case 239: return BuildTrayMenu();
        case 241: return BuildEditorMenu();
        default: SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); return nullptr;
    }
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Menu* m = Find(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->items.push_back(MakeItem(flags, id_or_popup, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder = menu;
    size_t index = 0;
    // The new item goes in front of the one found: at position 1 of three items it becomes item 1
    // and the old items 1 and 2 move to 2 and 3. By command, the place may lie inside a sub-menu,
    // which is why `holder` is used and not `menu`.
    if (!Locate(menu, position, flags, &holder, &index)) {
        // By position beyond the end (or -1) appends.
        Menu* m = Find(menu);
        // Only a position may miss and still append; an unknown command or menu fails.
        if (!m || !(flags & MF_BYPOSITION)) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        m->items.push_back(MakeItem(flags, id_or_popup, text));
        return TRUE;
    }
    Menu* m = Find(holder);
    m->items.insert(m->items.begin() + std::ptrdiff_t(index), MakeItem(flags, id_or_popup, text));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    if (!Locate(menu, position, flags, &holder, &index)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // The item is replaced whole, so a grey, check or default mark that `flags` does not repeat is
    // lost, and so is the bitmap.
    Find(holder)->items[index] = MakeItem(flags, id_or_popup, text);
    return TRUE;
}

namespace {
// The item an item-information call names (the caller holds the lock); null,
// with the error set, for a malformed structure or a missing item.
Item* ItemForInfo(HMENU menu, UINT item, BOOL by_position, UINT size, bool well_formed) {
    // The caller works out `well_formed` and passes size 0 for a null structure, so nothing is
    // read through a null pointer.
    if (!well_formed || size != sizeof(MENUITEMINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMENU holder;
    size_t index;
    if (!Locate(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &holder, &index)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return nullptr;
    }
    // Points into the item vector: good only while the lock is held and no item is added or
    // removed.
    return &Find(holder)->items[index];
}
}  // namespace

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA* info) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // The bitmap is the one field that can be set. Any other mask bit makes the structure
    // malformed, and the call fails with ERROR_INVALID_PARAMETER without changing the item.
    Item* it = ItemForInfo(menu, item, by_position, info ? info->cbSize : 0, info && !(info->fMask & ~MIIM_BITMAP));
    if (!it) return FALSE;
    if (info->fMask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA* info) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    const Item* found = ItemForInfo(menu, item, by_position, info ? info->cbSize : 0, info != nullptr);
    if (!found) return FALSE;
    const Item& it = *found;
    if (info->fMask & MIIM_ID) info->wID = it.id;
    // MF_SEPARATOR is left out of the state reported here, whereas GetMenuState includes it.
    if (info->fMask & MIIM_STATE) info->fState = it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.popup;
    if (info->fMask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
    return TRUE;
}

namespace {
BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy_popup) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    if (!Locate(menu, position, flags, &holder, &index)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    Menu* m = Find(holder);
    // Read before the erase, which destroys the item that holds the handle.
    HMENU popup = m->items[index].popup;
    m->items.erase(m->items.begin() + std::ptrdiff_t(index));
    // This is the whole difference between DeleteMenu and RemoveMenu: after RemoveMenu the popup
    // still exists, and the caller has to attach it elsewhere or destroy it.
    if (popup && destroy_popup) DestroyTree(popup);
    return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Menu* m = Find(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    // Null for an ordinary item as well as for a bad menu or position, so callers can use it to
    // test for a popup.
    return m->items[size_t(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Menu* m = Find(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return int(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Menu* m = Find(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return kNotFound;
    const Item& it = m->items[size_t(position)];
    return it.popup ? kNotFound : it.id;
}

// `flags` only selects lookup by position or by command. Callers must compare with kNotFound
// before testing bits, because that value has every bit set and would look greyed.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    if (!Locate(menu, item, flags, &holder, &index)) return kNotFound;
    const Item& it = Find(holder)->items[index];
    return it.state | (it.popup ? MF_POPUP : 0);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    if (!Locate(menu, item, flags, &holder, &index)) return 0;
    const std::string& t = Find(holder)->items[index].text;
    // Without a buffer the answer is the full length without the terminator, so a caller can size
    // its buffer as that plus one.
    if (!buffer || size <= 0) return int(t.size());
    // One byte is kept for the terminator: "Restore" with size 4 gives "Res" and the answer 3.
    size_t n = std::min(t.size(), size_t(size - 1));
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return int(n);
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    // `enable` carries both the lookup mode and the new grey bits.
    if (!Locate(menu, item, enable, &holder, &index)) return kNotFound;
    Item& it = Find(holder)->items[index];
    DWORD old = it.state & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so passing neither enables the item whichever of them was
    // set.
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    HMENU holder;
    size_t index;
    if (!Locate(menu, item, check, &holder, &index)) return kNotFound;
    Item& it = Find(holder)->items[index];
    DWORD old = it.state & MF_CHECKED;
    // Only the check bit changes; grey and default marks stay as they are.
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Menu* m = Find(menu);
    if (!m) return FALSE;
    // Clearing every item first keeps at most one default in the menu; kNotFound as `item` stops
    // after this step and leaves none.
    for (Item& it : m->items) it.state &= ~MF_DEFAULT;
    if (item == kNotFound) return TRUE;
    HMENU holder;
    size_t index;
    // A lookup by command may end in a sub-menu; such an item is refused, since the default
    // belongs to this menu's own items.
    if (!Locate(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &holder, &index) || holder != menu)
        return FALSE;
    m->items[index].state |= MF_DEFAULT;
    return TRUE;
}

// Links a menu to the window or, with null, takes the link away. The former menu is not destroyed,
// so its owner can attach it again later.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd)) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (menu && !Find(menu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        auto it = g_window_menus.find(hwnd);
        HMENU old = it == g_window_menus.end() ? nullptr : it->second;
        // Setting the same menu again stops here: the bar is not marked as due and no WM_SIZE goes
        // out.
        if (old == menu) return TRUE;
        if (menu) g_window_menus[hwnd] = menu;
        else g_window_menus.erase(hwnd);
        g_bars_due.insert(hwnd);
    }
    // The lock is released by now, so the window procedure reached by WM_SIZE below does not run
    // with it held.
    backend::windows().NoteCall(menu ? "SetMenu attach" : "SetMenu detach");
    // The client area changed by the strip.
    if (IsWindowVisible(hwnd) && !IsIconic(hwnd)) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(rc.right), WORD(rc.bottom)));
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_window_menus.find(hwnd);
    return it == g_window_menus.end() ? nullptr : it->second;
}

// Paints nothing itself: it marks the strip as due and invalidates the window, and
// PaintChangedMenuBars later calls the painter.
BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    backend::windows().NoteCall("DrawMenuBar");
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        g_bars_due.insert(hwnd);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

// Returns copies, so the caller can draw or walk the items without the lock. A snapshot does not
// follow later changes.
std::vector<MenuItemView> MenuItems(HMENU menu) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::vector<MenuItemView> out;
    if (Menu* m = Find(menu))
        for (const Item& it : m->items)
            out.push_back(MenuItemView{it.id, it.text, it.state | (it.popup ? MF_POPUP : 0), it.popup, it.bitmap});
    return out;
}

// A number for noticing that a menu's items changed. It covers id, state and text in order, but
// neither the bitmaps nor the contents of sub-menus. An unknown menu gives the same number as an
// empty one.
uint64_t MenuItemsSignature(HMENU menu) {
    // FNV-1a over the items, each field followed by a separator byte.
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    std::lock_guard<std::recursive_mutex> g(g_lock);
    const Menu* m = Find(menu);
    if (!m) return h;
    for (const Item& it : m->items) {
        const UINT state = it.state | (it.popup ? MF_POPUP : 0);
        add(&it.id, sizeof it.id);
        add(&state, sizeof state);
        add(it.text.data(), it.text.size());
        add("\n", 2);  // with the terminator: "ab"+"c" is not "a"+"bc"
    }
    return h;
}

int MenuStripHeight(HWND hwnd) { return GetMenu(hwnd) ? kMenuStripHeight : 0; }

namespace menu_detail {

// Runs the menu bar from start to finish: the enter message, the tracker, the exit message and
// then the chosen command. Does nothing when the window has no menu or no tracker is installed.
void RunMenuLoop(HWND hwnd, POINT client_point) {
    HMENU bar = GetMenu(hwnd);
    backend::MenuTracker tracker;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        // Copied so that the tracker runs without the lock; it lasts as long as the menu is open,
        // and other threads may need the menus meanwhile.
        tracker = g_tracker;
    }
    if (!bar || !tracker) return;
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    // The tracker calls back with the index of a bar item about to open, and WM_INITMENUPOPUP lets
    // the window update that popup's items before they are shown.
    UINT command = tracker(hwnd, bar, client_point, [hwnd, bar](int index) {
        if (HMENU sub = GetSubMenu(bar, index))
            SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(sub)), MAKELPARAM(WORD(index), FALSE));
    });
    // The window may have been destroyed by something that ran during the loop.
    if (!IsWindow(hwnd)) return;
    SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
    // A greyed item or one that vanished while the menu was open sends nothing.
    if (command && command != kNotFound) {
        // The state is read now, not when the menu opened, so a change made in between counts.
        UINT state = GetMenuState(bar, command, MF_BYCOMMAND);
        if (state != kNotFound && !(state & (MF_GRAYED | MF_DISABLED)))
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
    }
}

// Tells whether a command that came by another way than the menu, such as a shortcut, may run. A
// command that no popup of the bar holds is allowed.
bool CommandAllowedByMenu(HWND hwnd, UINT command) {
    HMENU bar = GetMenu(hwnd);
    if (!bar) return true;
    int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(bar, i);
        if (!sub || GetMenuState(sub, command, MF_BYCOMMAND) == kNotFound) continue;
        // The window gets the same chance to grey its items as when the popup really opens. The
        // state is therefore read again afterwards; the lookup above only found the popup.
        SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(sub)), MAKELPARAM(WORD(i), FALSE));
        UINT state = GetMenuState(sub, command, MF_BYCOMMAND);
        return state == kNotFound || !(state & (MF_GRAYED | MF_DISABLED));
    }
    return true;
}

// Forgets what is kept under this window handle for the bar and the key presses, so a later window
// with the same handle value starts with no menu and nothing armed. The menu itself is not
// destroyed.
void DropWindowMenu(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_window_menus.erase(hwnd);
    g_bars_due.erase(hwnd);
    if (g_alt_alone == hwnd) g_alt_alone = nullptr;
    if (g_f10_down == hwnd) g_f10_down = nullptr;
}

// Sees input messages before they are handled and keeps track of whether Alt was pressed alone.
// Alt down arms the window; another key, a button, an activation or a close request disarms it, so
// Alt+F then Alt up opens no menu.
void NoteInputForKeyMenu(const MSG& msg) {
    const bool key_down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool button_down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                             msg.message == WM_MBUTTONDOWN || msg.message == WM_XBUTTONDOWN ||
                             msg.message == WM_NCLBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                             msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDBLCLK;
    // Switching to another window (Alt+Tab) ends the Alt press as well, and
    // so does a close request, let through or refused: a window manager that
    // takes Alt+F4 for itself passes on Alt and the request, never the F4
    // between them.
    const bool activation = msg.message == WM_ACTIVATEAPP || msg.message == WM_ACTIVATE;
    const bool close = msg.message == WM_CLOSE || msg.message == WM_CANCELMODE;
    if (!key_down && !button_down && !activation && !close) return;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // F10's own key-down clears this too, so NoteF10Down has to come after this call for the same
    // press.
    g_f10_down = nullptr;
    if (key_down && msg.wParam == VK_MENU) {
        // Held down, Alt repeats: only its first press arms.
        const bool repeat = (DWORD(msg.lParam) & (1u << 30)) != 0;
        // A repeat leaves the mark as it is: once another key has disarmed Alt, holding it on does
        // not arm it again.
        if (!repeat) g_alt_alone = msg.hwnd;
        return;
    }
    g_alt_alone = nullptr;
}

void NoteF10Down(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_f10_down = hwnd;
}

// Answers whether this key release should open the menu bar. The mark is used up whatever the
// answer, so one press opens the menu at most once.
bool KeyMenuReleased(HWND hwnd, UINT msg, WPARAM key) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    bool armed = false;
    if (key == VK_MENU && msg == WM_SYSKEYUP) {
        // The release must reach the window that saw the press; if the focus moved in between, the
        // handles differ and nothing opens.
        armed = g_alt_alone == hwnd;
        g_alt_alone = nullptr;
    } else if (key == VK_F10) {
        armed = g_f10_down == hwnd;
        g_f10_down = nullptr;
    }
    return armed && GetMenu(hwnd);
}

// A window whose system menu was never requested has no entry and counts as not greyed. Looking in
// the map directly avoids building a menu just to ask.
bool IsCloseGreyed(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_system_menus.find(hwnd);
    if (it == g_system_menus.end()) return false;
    const UINT state = GetMenuState(it->second, UINT(SC_CLOSE), MF_BYCOMMAND);
    return state != kNotFound && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

// The handle counter is not set back, so a handle kept from an earlier test cannot name a new
// menu.
void ResetForTests() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_menus.clear();
    g_window_menus.clear();
    g_system_menus.clear();
    g_tracker = nullptr;
    g_popup_tracker = nullptr;
    g_bar_painter = nullptr;
    g_bars_due.clear();
    g_alt_alone = nullptr;
    g_f10_down = nullptr;
}

// Calls the painter for the bars that are due: all of them with a null window, else just that
// window's.
void PaintChangedMenuBars(HWND hwnd) {
    // The painting may read the queue again (a window procedure it reaches):
    // the bars are not painted inside their own painting.
    thread_local bool painting = false;
    if (painting) return;
    backend::MenuBarPainter painter;
    // A copy, because the painter may lead to MenuBarPainted, which erases from g_bars_due while
    // this loop runs.
    std::vector<HWND> due;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        if (!g_bar_painter || g_bars_due.empty()) return;
        painter = g_bar_painter;
        for (HWND window : g_bars_due)
            if (!hwnd || window == hwnd) due.push_back(window);
    }
    painting = true;
    for (HWND window : due) {
        // Checked for each window in turn, since painting one may destroy another.
        if (!IsWindow(window)) {
            std::lock_guard<std::recursive_mutex> g(g_lock);
            g_bars_due.erase(window);
            continue;
        }
        // A hidden or minimised window stays in g_bars_due, so its bar is painted on a later call
        // once it can be seen.
        if (IsWindowVisible(window) && !IsIconic(window)) painter(window);
    }
    painting = false;
}

}  // namespace menu_detail

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_system_menus.find(hwnd);
    if (revert) {
        if (it != g_system_menus.end()) {
            // Erasing the entry as well makes the next request without `revert` build a fresh
            // menu, which undoes all changes such as a greyed Close.
            DestroyMenu(it->second);
            g_system_menus.erase(it);
        }
        return nullptr;
    }
    // The caller may have destroyed the menu through its handle; the stale entry is then replaced
    // by a new menu below.
    if (it != g_system_menus.end() && IsMenu(it->second)) return it->second;
    HMENU menu = NewMenu(false);
    AppendMenuA(menu, MF_STRING, UINT_PTR(SC_RESTORE), "Restore");
    AppendMenuA(menu, MF_STRING, UINT_PTR(SC_MINIMIZE), "Minimize");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, UINT_PTR(SC_CLOSE), "Close");
    g_system_menus[hwnd] = menu;
    return menu;
}

// Opens `menu` as a popup at a screen position and either returns the choice or posts it,
// depending on TPM_RETURNCMD. Without an installed tracker it fails before any message is sent.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, const void*) {
    backend::PopupTracker tracker;
    {
        std::lock_guard<std::recursive_mutex> g(g_lock);
        tracker = g_popup_tracker;
    }
    if (!IsMenu(menu) || !IsWindow(hwnd) || !tracker) return FALSE;
    POINT at{x, y};
    ScreenToClient(hwnd, &at);
    // TRUE marks the loop of a popup; RunMenuLoop sends FALSE for the menu bar.
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the tracker runs, so the items already have their updated state when the popup
    // is drawn.
    SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(menu)), MAKELPARAM(0, FALSE));
    UINT command = tracker(hwnd, menu, at, flags);
    if (!IsWindow(hwnd)) return FALSE;
    SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    // A greyed item or one that vanished while the popup was open counts as none.
    if (command == kNotFound) command = 0;
    if (command) {
        const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
        if (state == kNotFound || (state & (MF_GRAYED | MF_DISABLED))) command = 0;
    }
    // With this flag nothing is posted; 0 means that no usable item was chosen.
    if (flags & TPM_RETURNCMD) return BOOL(command);
    if (!command) return FALSE;
    // Posted, not sent, so the command is handled from the message queue after this call has
    // returned.
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
    return TRUE;
}

namespace backend {
// Replaces the hook for later menu loops; one that is already running keeps the copy it took.
void SetMenuTracker(MenuTracker tracker) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_tracker = std::move(tracker);
}
void SetPopupTracker(PopupTracker tracker) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_popup_tracker = std::move(tracker);
}
void SetMenuBarPainter(MenuBarPainter painter) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_bar_painter = std::move(painter);
}
// Until this is called the window stays due, and each pass of PaintChangedMenuBars calls the
// painter for it again while it is visible.
void MenuBarPainted(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    g_bars_due.erase(hwnd);
}
}  // namespace backend

}  // namespace win
