// List menus: the menu engine of the town menus and of short message pop-ups.
// A list menu is a group of framed windows: one or two column windows holding
// the items and, for a titled menu, a backdrop frame and one label window per
// column. The menu routes its column windows' events to an owner callback,
// keeps parent/child links and rings of sibling menus, and may own a help
// balloon. Every live menu is in one list, in creation order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "ui/frame_window.h"

class CBalloon;
class D3DTexture;
class CListMenu;

// (window, event, argument, menu) -> int; nonzero means consumed.
using ListMenuCallback = int (*)(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu);

class CListMenu {
public:
    struct LayoutParams {
        const char* title = nullptr;  // null: no title; "" still builds the frame and labels
        int x = 0, y = 0;             // grid; -1 centres a titled menu
        int width = 0;                // grid columns
        int rows = 0;                 // lines
        ListMenuCallback callback = nullptr;
        void* user = nullptr;  // the column windows' user data: the menu, or null
        unsigned flags = 0;
        int column_count = 1;
        float font_scale = 1.0f;
        float x_offset = 0.0f, y_offset = 0.0f;  // units of 24 scaled pixels
    };

    explicit CListMenu(CListMenu* parent);
    ~CListMenu();
    CListMenu(const CListMenu&) = delete;
    CListMenu& operator=(const CListMenu&) = delete;

    // ---- building and layout
    CFrameWindow* Layout(const LayoutParams& p);
    // A one-shot message menu from a text split at CR, LF and '/'; its
    // window gets the pop-up flags (kPopupFlags: passive) or, from
    // CreateSimple, the flags given. -1, -1 centres it.
    static constexpr unsigned kPopupFlags = 2;
    static CListMenu* Create(CListMenu* parent, int x, int y, const char* text);
    static CListMenu* CreateSimple(int x, int y, const char* text, unsigned flags);
    static CListMenu* Link(CListMenu* p, CListMenu* q);
    void SetColumnState(int column, bool on, unsigned bits);
    void SetCurrent(int column);
    static void Destroy(CListMenu* menu);
    static void DestroyAll();
    static void CloseAll();
    static void ReturnToScript();
    static void Resume();
    // The engine idles while the process "SystemMenu" is on top.
    static bool IsEngineEnabled();
    // The engine is enabled and a list menu exists.
    static bool IsActive();
    static bool IsLive(const CListMenu* menu);
    static const std::vector<CListMenu*>& List();
    static int DrawGroupCounter();

    // ---- events
    static int HandleEvent(CFrameWindow* window, int event, intptr_t argument, void* menu);
    static int MessageCallback(CFrameWindow* window, int event, intptr_t argument, CListMenu* menu);
    // This frame's new left click, Enter or pad button 0 or 3: what closes
    // a pop-up or a panel that takes no other input.
    static bool ClickOrDecidePressed();

    // ---- items, highlight, help
    bool AddIcon(const resource_path_t* path);
    FrameWindowItem* FindItemById(int32_t id);
    void ReplaceItemById(int32_t id, const FrameWindowItem& item);
    void SetItemTextById(int32_t id, const char* text);
    void SetLabelText(const char* text, int column);
    void HighlightItem(FrameWindowItem* item);
    void HighlightItemById(int32_t id);
    void ClearHighlight();
    void ClearHighlightAndActivate();
    bool SetHelpLines(int x, int y, int width, int lines);
    void SetHelpText(const char* text);
    static void ShowSharedHelp(const char* text, int x, int y, int width, int lines);
    static void ClearSharedHelp();
    static CBalloon* SharedHelp();

    CFrameWindow* current_window() const;

    // ---- fields
    CListMenu* prev = nullptr;
    CListMenu* next = nullptr;
    CListMenu* parent = nullptr;
    CListMenu* child = nullptr;
    int column_count = 1;
    ListMenuCallback callback = nullptr;
    std::string name;
    int x = 0, y = 0, width = 0, rows = 0;
    CFrameWindow* frame_window = nullptr;
    std::vector<CFrameWindow*> label_windows;
    std::vector<CFrameWindow*> column_windows;
    int current = 0;
    std::unique_ptr<CBalloon*> help_balloon;
    FrameWindowItem* highlighted = nullptr;
    uint32_t saved_colour = 0;
    std::vector<D3DTexture*> icons;
    // The owner's three values (the in-game menus: mode, flags, context id).
    int32_t user_word1 = 0, user_word2 = 0, user_word3 = 0;
    // The owner's marker that its help texts include an item's attached skill.
    bool attached_skill_help = false;
    // What the owner keeps with the menu; released with it.
    std::shared_ptr<void> owner_data;

private:
    static CListMenu* CreatePopup(CListMenu* parent, int x, int y, const char* text, unsigned flags);
    void DeleteWindows();
    int Forward(CFrameWindow* window, int event, intptr_t argument);
};

namespace list_menu_detail {
// Splits a pop-up text into its lines at CR, LF and '/' (double-byte
// characters stepped whole); empty lines vanish. At most 4095 bytes are read.
std::vector<std::string> PopupTokens(const char* text);
// Makes or replaces the balloon in the cell (blank text of lines - 1 lines).
void CreateHelpBalloon(CBalloon** cell, int x, int y, int width, int lines);
}  // namespace list_menu_detail
