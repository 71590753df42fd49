// The system-menu layer: the modal layer above every game mode. While at
// least one top-level menu is open it runs as the process "SystemMenu",
// hides the game's sprites and balloons, blocks and dims the framed windows
// and routes window messages to the open menus, newest first. When the last
// menu closes the process leaves the stack and everything is restored.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "platform/win32/types.h"
#include "shell/process.h"
#include "ui/menu2_menu.h"

class CBalloon;
class CFrameWindow;
class D3DPlane;
class ISprite;

namespace menus {

// Window messages of the layer (main window).
inline constexpr win::UINT WM_TOPLEVEL_FRAME = 1104;       // to the hooks once a frame, lParam = double* seconds
inline constexpr win::UINT WM_SCREEN_MODE_CHANGED = 1109;  // posted by the system menu
inline constexpr win::UINT WM_MESSAGEBOX_RESULT = 1110;    // posted after a fallback message box returned

using HookFn = std::function<bool(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;

class toplevel_t;

// The planes that draw the frozen picture of the game behind the layer.
inline constexpr int kFaintCopies = 5;
using FaintCopies = std::array<D3DPlane*, kFaintCopies>;

// A registered hook; destroying it empties the hook in the layer.
class toplevel_hook_t {
public:
    toplevel_hook_t() = default;
    toplevel_hook_t(std::weak_ptr<toplevel_t> owner, int id) : owner_(std::move(owner)), id_(id) {}
    ~toplevel_hook_t();
    toplevel_hook_t(const toplevel_hook_t&) = delete;
    toplevel_hook_t& operator=(const toplevel_hook_t&) = delete;
    int id() const { return id_; }

private:
    std::weak_ptr<toplevel_t> owner_;
    int id_ = 0;
};

class toplevel_t : public CProcess, public std::enable_shared_from_this<toplevel_t> {
public:
    static std::shared_ptr<toplevel_t> Instance();
    // The living layer, or null.
    static std::shared_ptr<toplevel_t> Current();
    ~toplevel_t() override;

    std::unique_ptr<toplevel_hook_t> AddHook(HookFn function);
    bool DispatchHooks(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

    bool Update(double seconds) override;
    bool Draw() override;
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
    void Terminate() override;

    // Tests: the registered ids, newest first, empty ones included.
    std::vector<int> HookIds() const;
    // The frozen picture of the game, or null when it could not be taken.
    D3DPlane* background() const { return background_; }
    // The planes that draw it behind the menus (null where one could not be made).
    const FaintCopies& faint_copies() const { return faint_copies_; }
    // Those copies drawn once over black, in the layer's first frame, into a
    // picture of the screen's size, which each frame copies; null before that
    // frame and where it could not be made.
    D3DPlane* composed_copies() const { return composed_; }

private:
    toplevel_t();
    friend class toplevel_hook_t;

    struct WindowState {
        bool suspended = false;
        int bit_passive = 0, bit_suspended = 0;  // -1 was set, +1 was clear
        std::map<const void*, uint32_t> colours;  // item -> saved colour
    };
    void Freeze();
    void Restore();
    void CaptureBackground();
    void DrawBackground();

    int next_hook_id_ = 0;
    std::map<int, HookFn> hooks_;
    D3DPlane* background_ = nullptr;
    FaintCopies faint_copies_{};  // drawn over black in its place
    D3DPlane* composed_ = nullptr;  // the copies over black, drawn in the first frame
    bool composition_tried_ = false;
    CFrameWindow* saved_active_ = nullptr;
    std::map<CFrameWindow*, WindowState> windows_;
    menu2::Menu2Ptr modal_barrier_;
    std::map<CBalloon*, bool> balloons_;
    std::map<ISprite*, std::pair<bool, bool>> sprites_;
};

// One entry of the top-level menu stack.
class toplevel_menu_t : public std::enable_shared_from_this<toplevel_menu_t> {
public:
    explicit toplevel_menu_t(bool closable);
    virtual ~toplevel_menu_t();
    toplevel_menu_t(const toplevel_menu_t&) = delete;
    toplevel_menu_t& operator=(const toplevel_menu_t&) = delete;

    // Stores the result and removes the entry from the stack; false when it was not there.
    virtual bool Close(uint8_t result);
    virtual void OnInput(menu2::CMenu2& menu, bool confirmed, const menu2::GridT* position) = 0;

    bool closable() const { return closable_; }
    uint8_t result() const { return result_; }
    // The system menu and the save and load screens say what they are; the
    // layer's own tests (CanOpenSystemMenu, IsSaveLoadMenuOpen) ask this.
    virtual bool is_system_menu() const { return false; }
    virtual bool is_save_load_menu() const { return false; }
    menu2::CMenu2* menu() const { return menu_.get(); }

private:
    bool closable_;
    uint8_t result_ = 0;
    // Declared owner first, so the menu widget is released before the owner.
    std::shared_ptr<toplevel_t> owner_;
    menu2::Menu2Ptr menu_;
};

// A top-level menu that sees window messages through a hook.
class toplevel_menu_ex : public toplevel_menu_t {
public:
    explicit toplevel_menu_ex(bool closable);
    ~toplevel_menu_ex() override;
    // False: the message was consumed.
    virtual bool WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) = 0;
    int hook_id() const { return hook_ ? hook_->id() : 0; }

private:
    std::unique_ptr<toplevel_hook_t> hook_;
};

using MenuStack = std::deque<std::shared_ptr<toplevel_menu_t>>;
MenuStack& toplevel_menu_stack();

// Pushes a freshly made menu at the back of the stack.
void PushTopLevelMenu(std::shared_ptr<toplevel_menu_t> menu);

// The font of the layer's menus, sized for the view's scale.
menu2::FontPtr LayerMenuFont();

bool CloseTopLevelMenus(uint8_t result);
void CloseAllTopLevelMenus(uint8_t result);
bool IsSystemMenuActive();
// Whether the system menu may open now (or, when open, be toggled shut).
bool CanOpenSystemMenu();
// A save or load screen is on the stack.
bool IsSaveLoadMenuOpen();
void FlushKeyMessages();
void FlushMouseButtonMessages();

// The first entry (oldest first) of a dynamic type.
template <class T>
std::shared_ptr<T> FindTopLevelMenu() {
    for (const auto& entry : toplevel_menu_stack())
        if (auto typed = std::dynamic_pointer_cast<T>(entry)) return typed;
    return nullptr;
}

}  // namespace menus
