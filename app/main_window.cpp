/*
 * Creates the game's main window, keeps its menu in step with the game, and turns window messages
 * into pauses, frames, screenshots, saves and shut-down. A message passes through main_window_proc
 * in stages: the disguise, an early switch, the pop-up hook, the top process, a late switch and
 * last the default procedure, and several stages can end its way. Menu choices arrive as
 * WM_COMMAND and go through MenuCommand, while InitMenuPopup sets the item states just before a
 * popup opens. Much of the state is shared through shell_state(), above all its paused, active,
 * windowed and quitting fields; lifting a pause here generally waits until the disguise is down.
 */
#include "app/main_window.h"

#include <cstring>
#include <string>
#include <utility>

#include "app/frame_step.h"
#include "app/screenshot.h"
#include "contracts/dialogs.h"
#include "contracts/menus.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "platform/win32/windows.h"
#include "scenario/scenario_services.h"
#include "shell/cursor.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/game_settings.h"
#include "shell/message_table.h"
#include "shell/process.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "shell/window_services.h"
#include "ui/popup_hook.h"

namespace app {

using namespace shell;
using foundation::seam_log_start;
using foundation::trace_step;

namespace {

// Without a sizing border or a maximize box the person cannot resize the window.
// create_main_window and kMsgRestoreSize both compute the outer size from this style, so a change
// here must suit both.
inline constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000
inline constexpr WORD kWindowMenuResource = 102;

// Window menu commands.
enum : WORD {
    kCmdQuickLoad = 41000,
    kCmdQuickSave = 41001,
    kCmdReturnToTitle = 41002,
    kCmdExit = 41003,
    kCmdWindowMode = 41004,
    kCmdScreenshot = kCmdSaveScreenshot,
    kCmdScreenshotPost = kCmdSaveAndPostScreenshot,
    kCmdOpenScreenshotFolder = 41010,
    kCmdSettingsFirst = 41011,
    kCmdSettings = 41012,
    kCmdSettingsLast = 41015,
    kCmdFrameRate = 41016,
    kCmdFastForward = 41021,
    kCmdAutoMode = 41022,
    kCmdBacklog = 41023,
    kCmdSystemMenu = 41024,
    kCmdMakerSite = 41025,
    kCmdProductSite = 41026,
    kCmdAppendSite = 41027,
    kCmdShopSite = 41029,
    kCmdSupportMail = 41032,
    kCmdDisguise = 41033,
    kCmdManual = 41034,
    kCmdVersion = 41035,
    kCmdTrayRestore = 41036,
    kCmdTrayExit = 41037,
    kCmdDisguiseRestore = 41038,
};
// The slot number is added to the base, so 40203 loads slot 3 and 40403 saves to it. The quick
// commands pass the bare base, which is slot 0.
inline constexpr WORD kSlotLoadCommand = 40200;  // + slot
inline constexpr WORD kSlotSaveCommand = 40400;  // + slot
// The button "ゲームを終了" of the mode-switch failure dialog.
inline constexpr int kModeFailureQuitButton = 7;
// Values for the high word of WM_COMMAND's WPARAM, which MenuCommand turns into 1 and -1 for the
// save and load dispatcher.
inline constexpr WORD kScriptPositiveNotify = 0x7F00, kScriptNegativeNotify = 0x7F01;

// Set when a mouse click activates the window and cleared by the next button press, which is
// swallowed, so the click that brings the window forward does not also act in the game.
int g_click_activation = 0;
// Guards the two coordinates below: until the first WM_MOUSEMOVE they hold no real position, and
// main_window_pointer refuses to give them out.
bool g_pointer_seen = false;
int g_pointer_x = 0, g_pointer_y = 0;
// Kept here even while no menu is attached to the window, because full screen and
// attach_window_menu take it off and put the same handle back.
HMENU g_window_menu = nullptr;
int g_append_found = -1;  // -1 not looked up yet

// The 10 ms timer of message 1044: once the application is active again, all
// input devices are acquired and refreshed and the timer stops.
void ReacquireInputTimer(HWND, UINT, UINT_PTR id, DWORD) {
    // With the input devices gone there is nothing left to acquire, so the timer ends itself
    // instead of firing for good.
    if (!g_DIApplication) {
        KillTimer(nullptr, id);
        return;
    }
    // The timer is left running here, so the check comes again at the next tick until the
    // application is active.
    if (!shell_state().active) return;
    DIApplication::SetAcquire(kInputAll, true);
    g_DIApplication->Refresh();
    KillTimer(nullptr, id);
}

void RefreshInput() {
    if (g_DIApplication) g_DIApplication->Refresh();
}

void CloseInputMethod(HWND hwnd) { close_ime(hwnd); }

// Draws outside the message loop, hence the 0 for no input polling. The repeat request is cleared
// before the second frame, so a request made during that frame stays set for later and one call
// draws two frames at most.
void RunPaintFrame() {
    frame_step(0);
    if (shell_state().repeat_step) {
        shell_state().repeat_step = 0;
        frame_step(0);
    }
}

// Ends the game without asking. DestroyWindow sends WM_DESTROY before it returns, and that handler
// posts the quit message that ends the message loop.
LRESULT QuitNow(HWND hwnd) {
    ShellState& s = shell_state();
    s.quitting = 1;
    // A minimized window's rectangle is not its place on the desktop, so the window is restored
    // and shown before save_window_rect runs.
    if (s.devices_ready && s.windowed) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
    }
    save_window_rect();
    ShowWindow(hwnd, SW_HIDE);
    DestroyWindow(hwnd);
    return 0;
}

// Decides whether the game goes on running after a change of focus. In a window, losing the focus
// stops it only when PauseInactive is set or the window is minimized; in full screen it always
// does. For example, windowed with PauseInactive 0 and not minimized, active false gives counted
// true: the safety pause is stored as 1, s.active stays 1 and the game keeps running, but its
// input devices are released.
void Activation(HWND hwnd, bool active) {
    ShellState& s = shell_state();
    // Activation messages that come while there is no Direct3D application change nothing.
    if (!D3DApplication::Get()) return;
    bool counted;
    if (s.windowed) {
        counted = !(!active && (game_settings().PauseInactive || IsIconic(hwnd)));
    } else if (active) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOW);
        counted = true;
    } else {
        ShowWindow(hwnd, contracts::menus().DisguiseShowCommand(SW_SHOWMINIMIZED));
        counted = false;
    }
    // The value is 1 in just one case: the focus is lost but the game still counts as active.
    store_safety_pause(counted && !active ? 1 : 0);
    s.active = counted ? 1 : 0;
    // Becoming active does not lift the pause while the disguise is up.
    if (!counted) s.paused = 1;
    else if (!contracts::menus().IsDisguiseActive()) s.paused = 0;
    Music_Pause(s.paused != 0);
    if (g_DIApplication) {
        // Acquisition follows the real focus and not `counted`, so a game running on in the
        // background does not hold the devices.
        DIApplication::SetAcquire(kInputAll, active);
        if (active) g_DIApplication->Refresh();
    }
}

// In full screen the window menu appears while the pointer rests on the top
// row and goes away when the pointer comes back into the picture.
void FullScreenMenuOnMouseMove(HWND hwnd, WPARAM keys, LPARAM lp) {
    // No menu is attached yet: it appears only on client row 0 with neither the left nor the right
    // button down, so a drag to the top edge does not open it. EnableDialogBox(1) then stays in
    // force until the branch below removes the menu again.
    if (!GetMenu(hwnd)) {
        if (GET_Y_LPARAM(lp) != 0 || (keys & (MK_LBUTTON | MK_RBUTTON)) || !g_window_menu) return;
        EnableDialogBox(1);
        shell::show_hardware_cursor(false, false);
        SetMenu(hwnd, g_window_menu);
        DrawMenuBar(hwnd);
        RunPaintFrame();
        return;
    }
    // The position is converted while the menu is still attached. Once the menu is gone the client
    // area starts higher, and the same client coordinates would name another point of the screen.
    POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(hwnd, &screen);
    shell::show_hardware_cursor(true, false);
    SetMenu(hwnd, nullptr);
    SetCursorPos(int(screen.x), int(screen.y));  // the picture moved up by the strip; the pointer stays put
    DrawMenuBar(hwnd);
    EnableDialogBox(0);
}

// In full screen, leaving for a browser or a folder first asks to go back to
// a window; false when the player declines.
bool LeaveFullScreenFirst(HWND hwnd) {
    // Already in a window there is nothing to ask. Otherwise "No" is the default button, so a
    // hasty Return keeps full screen and makes the caller drop its action.
    if (shell_state().windowed) return true;
    EnableDialogBox(1);
    int answer = MessageBoxA(hwnd, message_text(115), message_text(1), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    EnableDialogBox(0);
    if (answer != IDYES) return false;
    toggle_window_mode();
    return true;
}

void ToggleDisguiseCommand(HWND hwnd) {
    if (contracts::menus().CanToggleDisguise()) {
        // A playing movie is closed before the disguise changes, between the two EnableDialogBox
        // calls.
        if (IsMoviePlaying()) {
            EnableDialogBox(1);
            CloseMovie();
            EnableDialogBox(0);
        }
        contracts::menus().ToggleWindowDisguise();
        // The state is asked again after the toggle: only when the disguise has just come down is
        // the pause lifted and the input method closed.
        if (!contracts::menus().IsDisguiseActive()) {
            shell_state().paused = 0;
            CloseInputMethod(hwnd);
        }
    }
    RefreshInput();
}

void PlayMenuSound(const char* name) { ronsel::sound::play_engine_sound(name); }

// Returns true when the command was carried out in full; false sends it on to
// the default window procedure.
bool MenuCommand(HWND hwnd, WORD id, WORD notify) {
    // Commands in the first switch are handled even under the disguise; a new command that must
    // work there belongs in that switch, since the return after it refuses the rest.
    const bool disguised = contracts::menus().IsDisguiseActive();
    switch (id) {
        case kCmdExit:
            // Leaving by the menu takes the same way as the close box, so the disguise and the
            // quit confirmation get their say.
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            return true;
        case kCmdScreenshot:
        case kCmdScreenshotPost:
            take_screenshot(id == kCmdScreenshotPost);
            return true;
        case kCmdCaptureJpeg:
        case kCmdCapturePng:
            // The format numbers, 3 for PNG and 1 for JPEG, are the ones InitMenuPopup compares
            // with CaptureFormat to place the check mark.
            select_capture_format(id == kCmdCapturePng ? 3 : 1);
            return true;
        case kCmdSupportMail:
            if (LeaveFullScreenFirst(hwnd)) send_support_mail(hwnd);
            return false;
        case kCmdDisguise:
            ToggleDisguiseCommand(hwnd);
            return true;
        case kCmdDisguiseRestore:
            if (!disguised) return false;
            ToggleDisguiseCommand(hwnd);
            return true;
        case kCmdTrayRestore:
        case kCmdTrayExit:
            return false;  // the disguise's own
        default:
            break;
    }
    // Everything below is refused while the disguise is up.
    if (disguised) return false;
    switch (id) {
        case kCmdQuickLoad:
            contracts::menus().SaveLoadCommand(kSlotLoadCommand, 1, -1);
            return true;
        case kCmdQuickSave:
            contracts::menus().SaveLoadCommand(kSlotSaveCommand, -1, -1);
            return true;
        case kCmdReturnToTitle:
            contracts::menus().AskReturnToTitle();
            return true;
        case kCmdWindowMode:
            // The rectangle is saved before the switch, while the window still has the place it is
            // about to leave.
            save_window_rect();
            toggle_window_mode();
            return false;
        case kCmdOpenScreenshotFolder:
            if (LeaveFullScreenFirst(hwnd)) open_screenshot_folder();
            return true;
        case kCmdFrameRate:
            fps_overlay_switch() = fps_overlay_switch() ? 0 : 1;
            trace_step("toggle frame-rate overlay");
            return false;
        case kCmdFastForward:
            ToggleSkipMode();
            return true;
        case kCmdAutoMode:
            ToggleAutoMode();
            return true;
        case kCmdBacklog:
            LogAction();
            return true;
        case kCmdSystemMenu: {
            // A script may forbid opening the system menu; an open one still closes.
            const bool may_toggle = IsSystemMenuAllowed() || contracts::menus().IsSystemMenuActive();
            // ToggleSystemMenu is not called at all when toggling is forbidden. A refusal by
            // either side gives "se003", a successful toggle "se001".
            PlayMenuSound(may_toggle && contracts::menus().ToggleSystemMenu() ? "se001" : "se003");
            return true;
        }
        case kCmdMakerSite:
        case kCmdProductSite:
        case kCmdAppendSite:
        case kCmdShopSite:
            if (LeaveFullScreenFirst(hwnd)) {
                // The page numbers skip 4 and must agree with the command and page pairs in
                // InitMenuPopup, or an item would be enabled for one page and open another.
                int page = id == kCmdMakerSite ? 1 : id == kCmdProductSite ? 2 : id == kCmdAppendSite ? 3 : 5;
                open_web_site(page, nullptr);
            }
            return true;
        case kCmdManual:
            if (LeaveFullScreenFirst(hwnd)) shell::open_manual(hwnd);
            return true;
        case kCmdVersion:
            EnableDialogBox(1);
            contracts::dialogs().ShowVersionDialog();
            EnableDialogBox(0);
            RefreshInput();
            return true;
        default:
            break;
    }
    // The range takes in 41011 to 41015, so kCmdSettings (41012) lands here too. The identifier
    // itself is passed on, which lets the dialog tell the entries apart.
    if (id >= kCmdSettingsFirst && id <= kCmdSettingsLast) {
        contracts::dialogs().OpenSettingsDialog(id);
        RefreshInput();
        return true;
    }
    // Slots and every other identifier go to the save and load dispatcher;
    // F2's 41020 names no slot, so it answers with its refusal sound.
    int first = notify == kScriptNegativeNotify ? -1 : notify == kScriptPositiveNotify ? 1 : 0;
    // An ordinary menu choice has 0 in its high word and so passes 0; only the two script notify
    // codes give 1 or -1.
    contracts::menus().SaveLoadCommand(id, first, 0);
    return true;
}

UINT Enabled(bool on) { return on ? MF_ENABLED : MF_GRAYED; }

// ModifyMenuA replaces an item's state along with its text, so the greyed, disabled and checked
// bits are read first and handed back. An item missing from this popup reads as 0xFFFFFFFF and is
// left alone.
void SetItemText(HMENU popup, UINT id, const std::string& text) {
    UINT state = GetMenuState(popup, id, MF_BYCOMMAND);
    if (state == 0xFFFFFFFFu) return;
    ModifyMenuA(popup, id, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), id,
                text.c_str());
}

// The file is looked up once and the answer kept, so an archive that appears while the game runs
// goes unnoticed until reset_main_window sets the value back to -1.
bool AppendArchiveFound() {
    if (g_append_found < 0) g_append_found = locate_file(resource_path_t::program_built("append.pak")) ? 1 : 0;
    return g_append_found == 1;
}

// The states of the popup about to open.
void InitMenuPopup(HWND hwnd, HMENU popup) {
    // Finds the popup's place on the menu bar. A submenu or a popup that is not on the bar keeps
    // -1 and has its items set by command only; commands it does not hold are simply not found.
    HMENU bar = GetMenu(hwnd);
    int bar_index = -1;
    for (int i = 0, n = bar ? GetMenuItemCount(bar) : 0; i < n; ++i)
        if (GetSubMenu(bar, i) == popup) bar_index = i;
    const bool top_level = bar_index >= 0;
    const int count = GetMenuItemCount(popup);
    GameSettings& g = game_settings();

    if (contracts::menus().IsDisguiseActive()) {
        if (top_level)
            for (int i = 0; i < count; ++i) EnableMenuItem(popup, UINT(i), MF_BYPOSITION | MF_GRAYED);
        // Runs after the blanket greying to bring back the ways out. A search by command from the
        // bar also reaches items in other popups.
        for (UINT id : {UINT(kCmdExit), UINT(kCmdDisguise), UINT(kCmdDisguiseRestore)})
            EnableMenuItem(bar ? bar : popup, id, MF_BYCOMMAND | MF_ENABLED);
    } else {
        // Undoes the greying the disguise may have left behind. It has to come before the
        // individual states below, which it would otherwise overwrite.
        if (top_level)
            for (int i = 0; i < count; ++i) EnableMenuItem(popup, UINT(i), MF_BYPOSITION | MF_ENABLED);
        // An open system message box greys the items that use `base`, even where their own
        // condition holds. Quit, auto mode, skipping and the disguise do not use it and stay
        // reachable.
        const UINT base = Enabled(!contracts::menus().IsSystemMessageBoxOpen());
        // The first popup is addressed by position, so these numbers must follow the order of
        // items in the menu resource. With loading allowed, no save or load screen open and slot 0
        // unused, item 0 is enabled but item 3, which needs that slot, is greyed.
        if (bar_index == 0) {
            const bool screen = contracts::menus().IsSaveLoadScreenOpen();
            const bool load = IsLoadAllowed() && !screen, save = IsSaveAllowed() && !screen;
            EnableMenuItem(popup, 0, MF_BYPOSITION | (load ? base : MF_GRAYED));
            EnableMenuItem(popup, 1, MF_BYPOSITION | (save ? base : MF_GRAYED));
            EnableMenuItem(popup, 3, MF_BYPOSITION | (load && is_slot_used(0) ? base : MF_GRAYED));
            EnableMenuItem(popup, 4, MF_BYPOSITION | (save ? base : MF_GRAYED));
            EnableMenuItem(popup, 6, MF_BYPOSITION | (IsReturnToTitleAllowed() ? base : MF_GRAYED));
            EnableMenuItem(popup, 8, MF_BYPOSITION | Enabled(!contracts::menus().IsQuitConfirmationOpen()));
        }
        EnableMenuItem(popup, kCmdBacklog, MF_BYCOMMAND | (CanOpenBacklog() ? base : MF_GRAYED));
        // MenuCommand applies the same allowed-or-already-open rule, so the item stays enabled for
        // closing a menu that scripts no longer let open.
        const bool system_menu = contracts::menus().CanOpenSystemMenu() &&
                                 (IsSystemMenuAllowed() || contracts::menus().IsSystemMenuActive());
        EnableMenuItem(popup, kCmdSystemMenu, MF_BYCOMMAND | (system_menu ? base : MF_GRAYED));
        EnableMenuItem(popup, kCmdSettings, MF_BYCOMMAND | base);
        // A game without a manual shows the item greyed, not dead; so do the
        // web pages and the support mail without an address to go to.
        EnableMenuItem(popup, kCmdManual, MF_BYCOMMAND | (shell::manual_available() ? base : MF_GRAYED));
        for (auto [command, page] : {std::pair{kCmdMakerSite, 1}, std::pair{kCmdProductSite, 2},
                                     std::pair{kCmdAppendSite, 3}, std::pair{kCmdShopSite, 5}})
            EnableMenuItem(popup, UINT(command), MF_BYCOMMAND | (web_site_configured(page) ? base : MF_GRAYED));
        EnableMenuItem(popup, kCmdSupportMail, MF_BYCOMMAND | (support_mail_configured() ? base : MF_GRAYED));
        EnableMenuItem(popup, kCmdAutoMode, MF_BYCOMMAND | Enabled(CanAuto()));
        EnableMenuItem(popup, kCmdFastForward, MF_BYCOMMAND | Enabled(CanSkip()));
        EnableMenuItem(popup, kCmdDisguise, MF_BYCOMMAND | Enabled(contracts::menus().CanToggleDisguise()));
        if (bar_index == 0) update_slot_menu(popup, false);
        EnableMenuItem(popup, kCmdScreenshotPost, MF_BYCOMMAND | Enabled(g.ConnectNetwork != 0 && IsPostingAllowed()));
    }

    // Common to both.
    const bool windowed = shell_state().windowed != 0;
    // Switching modes is greyed in one case only: a movie playing in full screen.
    EnableMenuItem(popup, kCmdWindowMode, MF_BYCOMMAND | Enabled(!(IsMoviePlaying() && !windowed)));
    // The text names message 127 in a window and 126 in full screen. A missing message leaves just
    // the shortcut, as building a string from null must be avoided.
    const char* mode_text = message_text(windowed ? 127 : 126);
    SetItemText(popup, kCmdWindowMode, std::string(mode_text ? mode_text : "") + "\tAlt+Enter");
    auto check = [popup](UINT id, bool on) { CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(kCmdFastForward, IsSkipModeOn());
    check(kCmdAutoMode, IsAutoModeOn());
    check(kCmdDisguise, contracts::menus().IsDisguiseActive());
    check(kCmdCaptureJpeg, g.CaptureFormat == 1);
    check(kCmdCapturePng, g.CaptureFormat == 3);
    // Without the archive the item is deleted, not greyed; at the next opening this test no longer
    // finds it and the block is skipped.
    if (GetMenuState(popup, kCmdAppendSite, MF_BYCOMMAND) != 0xFFFFFFFFu) {
        if (AppendArchiveFound())
            SetItemText(popup, kCmdAppendSite, text::Utf8ToCp932("アペンドの紹介ページへ移動(&A)"));
        else
            DeleteMenu(popup, kCmdAppendSite, MF_BYCOMMAND);
    }
}

// Sleeps inside the window procedure, so this thread handles no other message until it returns.
// With while_foreground the wait also ends early once another window comes to the front.
void Wait(HWND hwnd, DWORD ms, bool while_foreground) {
    if (!while_foreground) {
        Sleep(ms);
        return;
    }
    // The time is rounded up to whole slices of 80 ms: 200 ms gives (200 + 79) / 80 = 3 slices, or
    // 240 ms, and 0 gives none.
    for (DWORD slices = (ms + 79) / 80; slices > 0; --slices) {
        Sleep(80);
        if (GetForegroundWindow() != hwnd) break;
    }
}

}  // namespace

bool typed_word_entered(const char* word) { return shell::typed_word_entered(word); }
bool typed_word_matches(const char* word, int clear) { return shell::typed_word_ends_with(word, clear != 0); }

// On false the two outputs are left untouched. The position is in client coordinates, as the last
// WM_MOUSEMOVE gave it.
bool main_window_pointer(int* x, int* y) {
    if (!g_pointer_seen) return false;
    *x = g_pointer_x;
    *y = g_pointer_y;
    return true;
}

HMENU main_window_menu() { return g_window_menu; }

void attach_window_menu(bool attach) {
    HWND hwnd = shell_state().main_window;
    if (!hwnd) return;
    SetMenu(hwnd, attach ? g_window_menu : nullptr);
    DrawMenuBar(hwnd);
}

// Looks for the same class and title that create_main_window gives its own window, so the two must
// change together.
bool other_instance_running() {
    return FindWindowA(kMainWindowClass, get_product_description().c_str()) != nullptr;
}

// Returns null when another instance runs, when the menu or the window class fails, or when the
// window itself cannot be made; the last two are logged, the first is not.
HWND create_main_window() {
    const std::string& title = get_product_description();
    if (other_instance_running()) return nullptr;
    if (!g_window_menu) g_window_menu = LoadMenuA(shell_state().instance, MAKEINTRESOURCEA(kWindowMenuResource));
    WNDCLASSEXA wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = shell_state().instance;
    wc.lpszClassName = kMainWindowClass;
    if (!g_window_menu || !RegisterClassExA(&wc)) {
        log_printf(g_window_menu ? "RegisterClassEx: %s" : "LoadMenu: %s", ErrorName(GetLastError()).c_str());
        return nullptr;
    }
    // Stored values can be anything: the arithmetic is 64-bit and the results
    // are held to what a window can have.
    int32_t size_w = game_settings().ScreenWidth, size_h = game_settings().ScreenHeight;
    clamp_screen_size(&size_w, &size_h, kMaxWindowSide, kMaxWindowSide);
    RECT rc{0, 0, size_w, size_h};
    // Grows the wanted picture size by the frame. FALSE leaves out a menu strip, because the
    // window is created without a menu; kMsgRestoreSize passes TRUE to allow for one.
    AdjustWindowRectEx(&rc, kWindowedStyle, FALSE, WS_EX_APPWINDOW);
    const int64_t width = int64_t(rc.right) - rc.left, height = int64_t(rc.bottom) - rc.top;
    // The monitor nearest the saved rectangle, the primary screen without one.
    RECT monitor{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Centres the window on the primary screen: 1920 wide with a window of 1286 gives a left edge
    // at (1920 - 1286) / 2 = 317.
    int64_t left = (int64_t(monitor.right) - width) / 2, top = (int64_t(monitor.bottom) - height) / 2;
    if (read_window_rect_setting()) {
        const RECT& saved = game_settings().WindowRect;
        MONITORINFO info;
        // If the query fails, `monitor` keeps the primary screen's bounds and the saved position
        // is held to those.
        if (GetMonitorInfoA(MonitorFromRect(&saved, MONITOR_DEFAULTTONEAREST), &info)) monitor = info.rcMonitor;
        left = saved.left;
        top = saved.top;
    }
    // Pulls the window wholly onto the monitor: a saved left of 3000 on a monitor from 0 to 1920
    // with width 1286 becomes 634. The right edge is applied last and wins, so a window of 1400 on
    // a monitor of 1280 starts at -120.
    left = std::min<int64_t>(std::max<int64_t>(left, monitor.left), int64_t(monitor.right) - width);
    top = std::min<int64_t>(std::max<int64_t>(top, monitor.top), int64_t(monitor.bottom) - height);
    HWND hwnd = CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, title.c_str(), kWindowedStyle, int(left),
                                int(top), int(width), int(height), nullptr, nullptr, shell_state().instance, nullptr);
    if (!hwnd) {
        log_printf("CreateWindowEx: %s", ErrorName(GetLastError()).c_str());
        // The class is given back so that a later call can register it again.
        UnregisterClassA(kMainWindowClass, shell_state().instance);
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOW);
    SetCursor(nullptr);
    presentation_parameters().hDeviceWindow = hwnd;
    return hwnd;
}

// In the early switch `break` passes a message on to the later stages, while `return` hides it
// from the pop-ups and the top process. The choice matters for any case added there.
LRESULT main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ShellState& s = shell_state();

    // The window disguise first.
    if (!contracts::menus().DisguiseWndProc(hwnd, msg, wp, lp)) return 0;

    // Early handling.
    switch (msg) {
        case WM_SIZE:
            // Activation is sent and takes effect at once, but the size correction is posted, so
            // it runs only after the present size change has been dealt with.
            if (wp == SIZE_MINIMIZED) {
                SendMessageA(hwnd, kMsgActivation, 0, 0);
            } else if (wp == SIZE_RESTORED) {
                SendMessageA(hwnd, kMsgActivation, 1, 0);
                PostMessageA(hwnd, kMsgRestoreSize, 0, 0);
            }
            // The view follows the back buffer, which the picture fills.
            if (wp != SIZE_MINIMIZED && s.devices_ready) {
                const D3DPRESENT_PARAMETERS& pp = presentation_parameters();
                if (pp.BackBufferWidth && pp.BackBufferHeight)
                    set_view_size(int(pp.BackBufferWidth), int(pp.BackBufferHeight));
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_CLICKACTIVE) g_click_activation = 1;
            if (LOWORD(wp) != WA_INACTIVE && !contracts::menus().IsDisguiseActive()) CloseInputMethod(hwnd);
            break;
        case WM_ACTIVATEAPP:
            SendMessageA(hwnd, kMsgActivation, wp ? 1 : 0, 0);
            break;
        case WM_GETMINMAXINFO:
            if (auto* mm = reinterpret_cast<MINMAXINFO*>(lp)) {
                // Lifts the system's usual limit of about the desktop's size, so that a window for
                // a picture larger than the screen is not cut down.
                mm->ptMaxSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
                mm->ptMaxTrackSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
            }
            return 0;
        case WM_NCMOUSEMOVE:
            shell::cursor_over_frame();
            return 0;
        case WM_INPUT:
            if (g_DIApplication)
                if (LRESULT r = g_DIApplication->OnRawInput(reinterpret_cast<HRAWINPUT>(lp))) return r;
            break;
        case WM_SYSCOMMAND: {
            // The system uses the low four bits of the command for itself: a move begun with the
            // mouse may come as 0xF012 and only matches SC_MOVE, 0xF010, once they are masked off.
            WPARAM cmd = wp & 0xFFF0;
            if (cmd == SC_SCREENSAVE || cmd == SC_MONITORPOWER) return 0;
            // A visible full-screen window takes no system commands except closing and the mouse
            // menu, so it cannot be moved or minimized through them.
            if (!s.windowed && IsWindowVisible(hwnd) && !IsIconic(hwnd) && cmd != SC_CLOSE && cmd != SC_MOUSEMENU)
                return 0;
            break;
        }
        case WM_MOUSEMOVE: {
            shell::cursor_mouse_moved();
            g_pointer_seen = true;
            g_pointer_x = GET_X_LPARAM(lp);
            g_pointer_y = GET_Y_LPARAM(lp);
            if (!s.windowed) FullScreenMenuOnMouseMove(hwnd, wp, lp);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (g_click_activation) {
                g_click_activation = 0;
                RefreshInput();
                return 0;
            }
            break;
        case WM_ENTERSIZEMOVE:
            s.paused = 1;
            break;
        case WM_EXITSIZEMOVE:
            if (!contracts::menus().IsDisguiseActive()) s.paused = 0;
            break;
        case WM_IME_NOTIFY:
            if (wp == IMN_OPENSTATUSWINDOW || wp == IMN_SETOPENSTATUS) PostMessageA(hwnd, kMsgCloseIme, 0, 0);
            break;
        case kMsgActivation:
            Activation(hwnd, wp != 0);
            break;
        case kMsgMovieEvent:
            if (IsMoviePlaying()) {
                trace_step("OnMovieNotify");
                OnMovieNotify(hwnd);
            }
            break;
        case kMsgRestoreSize:
            if (s.windowed) {
                int32_t w = game_settings().ScreenWidth, h = game_settings().ScreenHeight;
                clamp_screen_size(&w, &h, kMaxWindowSide, kMaxWindowSide);
                RECT want{0, 0, w, h};
                AdjustWindowRectEx(&want, kWindowedStyle, TRUE, WS_EX_APPWINDOW);
                RECT now;
                GetWindowRect(hwnd, &now);
                // Resizing brings another WM_SIZE, which posts this message again. The comparison
                // ends that circle, since the second time the size already fits.
                if (now.right - now.left != want.right - want.left || now.bottom - now.top != want.bottom - want.top)
                    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, want.right - want.left, want.bottom - want.top,
                                 SWP_NOMOVE | SWP_FRAMECHANGED);
            }
            break;
        case kMsgReacquireInput:
            if (g_DIApplication) SetTimer(nullptr, 0, 10, ReacquireInputTimer);
            return 0;
        case kMsgCloseIme:
            if (!contracts::menus().IsDisguiseActive()) CloseInputMethod(hwnd);
            return 1;
        default:
            break;
    }

    // The pop-up windows, then the top process.
    popup_message_hook(hwnd, msg, wp, lp);
    // A process that returns 0 consumes the message, and the late handling below, painting and
    // closing included, does not happen for it.
    if (CProcess* top = top_process())
        if (!top->WndProc(hwnd, msg, wp, lp)) return 0;

    // Late handling.
    switch (msg) {
        case WM_DESTROY:
            // Set here as well as in QuitNow, which covers a window destroyed in some other way.
            s.quitting = 1;
            PostQuitMessage(0);
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            // BeginPaint and EndPaint run even when nothing is drawn: they mark the area as
            // painted, and without them the system would keep sending WM_PAINT.
            if (s.main_loop_running) {
                if (IsMoviePlaying()) {
                    trace_step("RepaintMovie");
                    RepaintMovie(hwnd, ps.hdc);
                }
                else RunPaintFrame();
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CLOSE: {
            // An answer of 1 drops the request, 2 opens the confirmation, and anything else quits
            // at once. Before the confirmation opens the window is restored and shown, since the
            // question could not be seen in a hidden one.
            int answer = contracts::menus().DisguiseAskQuit();
            if (answer == 1) return 0;
            if (answer == 2) {
                if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
                if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
                contracts::menus().OpenQuitConfirmation(hwnd);
                return 0;
            }
            return QuitNow(hwnd);
        }
        case kMsgQuitNow:
            return QuitNow(hwnd);
        case WM_KEYDOWN:
            if (wp == VK_PAUSE) {
                if (!contracts::menus().IsDisguiseActive()) {
                    // A pending single step is dropped, so that Pause switches cleanly between
                    // running and paused.
                    frame_clock().single_step = 0;
                    s.paused = s.paused ? 0 : 1;
                }
                return 0;
            }
            if (wp == VK_SPACE) {
                // Space has an effect only while paused: it marks a single step in the frame clock
                // and lifts the pause so that a frame can run.
                if (s.paused && !contracts::menus().IsDisguiseActive()) {
                    frame_clock().single_step = 1;
                    s.paused = 0;
                }
                return 0;
            }
            break;
        case WM_KEYUP:
            // Windows reports Print Screen on its release only, so the key is handled here and not
            // in WM_KEYDOWN. Shift is tested first and wins over Control.
            if (wp == VK_SNAPSHOT) {
                if (GetKeyState(int(VK_SHIFT)) < 0) {
                    DumpStateToLog();
                    return 0;
                }
                PostMessageA(hwnd, WM_COMMAND, GetKeyState(int(VK_CONTROL)) < 0 ? kCmdScreenshotPost : kCmdScreenshot,
                             0);
            }
            break;
        case WM_CHAR:
            typed_word_append(char(wp & 0xFF));
            return 0;
        case WM_COMMAND:
            if (MenuCommand(hwnd, LOWORD(wp), HIWORD(wp))) return 0;
            break;
        case WM_INITMENUPOPUP:
            InitMenuPopup(hwnd, reinterpret_cast<HMENU>(wp));
            return 0;
        case kMsgWait:
            Wait(hwnd, DWORD(wp), lp == 1);
            return 0;
        case WM_ENTERMENULOOP:
            s.paused = 1;
            DIApplication::SetAcquire(kInputAll, false);
            DrawMenuBar(hwnd);
            return 0;
        case WM_EXITMENULOOP:
            if (!contracts::menus().IsDisguiseActive()) s.paused = 0;
            RefreshInput();
            return 0;
        case kMsgModeSwitchFailed:
            EnableDialogBox(1);
            // The quit is posted, not sent, so EnableDialogBox(0) still runs before the window is
            // destroyed.
            if (contracts::dialogs().ShowModeFailureDialog(int(lp)) == kModeFailureQuitButton) PostMessageA(hwnd, kMsgQuitNow, 0, 0);
            EnableDialogBox(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

namespace {
void reset_main_window() {
    g_click_activation = 0;
    g_pointer_seen = false;
    g_append_found = -1;
    // Destroying a window also destroys the menu attached to it, but not a detached one. A handle
    // that is still valid is kept for the next create_main_window; a dead one is cleared so that
    // the menu is loaded again.
    if (g_window_menu && !IsMenu(g_window_menu)) g_window_menu = nullptr;
}
const foundation::StateReset kMainWindowReset("app.main_window", foundation::kAppLayer, reset_main_window);
}  // namespace

}  // namespace app
