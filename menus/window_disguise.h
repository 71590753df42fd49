// The window disguise: at a key press (F1, command 41033) the game hides
// behind a black screen, a hidden window with a notification-area icon, or a
// look-alike of a text editor with the player's memo. The game pauses and is
// silent meanwhile; F1 again (or the disguise's own restore command) asks
// "戻しますか？" and brings the game back. The kind comes from the settings
// "WindowDisguiseType" (window mode) and "FullScreenDisguiseType":
// 0 none, 1 black, 2 editor, 3 hidden window, anything else black.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace menus {

// Resources of the disguise.
inline constexpr int kDisguiseIcon = 237;
inline constexpr int kEditorIcon = 243;
inline constexpr win::UINT kTrayCallbackMessage = 1035;
inline constexpr win::UINT kEditorCaretMessage = 1039;
inline constexpr win::UINT kQuitNowMessage = 1034;
inline constexpr int kEditBox = 1097;
inline constexpr int kCmdEditorExit = 41003;
inline constexpr int kCmdDisguiseToggle = 41033;
inline constexpr int kCmdTrayRestore = 41036;
inline constexpr int kCmdTrayExit = 41037;
inline constexpr int kCmdDisguiseRestore = 41038;
// The type a yes/no question of the disguise passes: MB_YESNO | MB_DEFBUTTON2.
inline constexpr win::UINT kDisguiseQuestionType = 260;

// The base of every disguise: it silences the sound and the music, replaces
// the main window's caption (when it has one) and class icon, and puts all of
// it back when it is destroyed.
class TDISGUISE {
public:
    TDISGUISE(const char* caption_cp932, int icon);
    virtual ~TDISGUISE();
    TDISGUISE(const TDISGUISE&) = delete;
    TDISGUISE& operator=(const TDISGUISE&) = delete;

    virtual bool NeedsConfirm() { return true; }
    // Destroys the active disguise and clears the pointer.
    virtual void End();
    // True when the player refused (answered No); false at once when no
    // question is needed.
    virtual bool AskReturn(win::HWND owner, const char* caption, int icon, win::UINT flags);
    virtual bool AskQuit(win::HWND owner, const char* caption, int icon, win::UINT flags);
    virtual int ShowCommand(int command) { return command; }
    // Whether the frame is presented; the base clears it to opaque black first.
    virtual bool PresentFrame();
    // False when the message was consumed.
    virtual bool WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

    const std::string& caption() const { return caption_; }
    bool has_caption() const { return has_caption_; }

protected:
    // The question asked by AskReturn and AskQuit; true when refused.
    bool Ask(const char* text, win::HWND owner, const char* caption, int icon, win::UINT flags);

private:
    int32_t saved_master_volume_ = 0;
    int saved_music_cap_ = 10000;
    bool has_caption_ = false;
    std::string caption_;
    win::HWND caption_window_ = nullptr;
    std::string previous_caption_;
    win::HWND icon_window_ = nullptr;
    win::ULONG_PTR previous_icon_ = 0;
};

// Interfaces the main window and the frame step use.
// Starts the configured disguise when none is active; else asks and ends it.
// True when a disguise started or ended.
bool ToggleWindowDisguise();
bool IsDisguiseActive();
// A disguise is active, or the setting for the current screen mode is not 0.
bool IsDisguiseAvailable();
bool DisguisePresentFrame();
// False when the active disguise consumed the message; true without one.
bool DisguiseWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
// 1 refused, 0 go on quitting at once; 2 when no disguise is active.
int DisguiseAskQuit();
int DisguiseShowCommand(int command);

// The yes/no question of the disguise (dialog 239, else a message box); the
// pressed button (6 yes, 7 no). Null caption: the disguise's, else the
// product description; icon 0: 237.
int DisguiseConfirm(const char* text_cp932, win::UINT type, win::HWND owner, const char* caption_cp932, int icon,
                    bool app_window);

// The master volume kept while there is no sound device (what the disguise
// saves and restores then).
int32_t& stored_master_volume();

// The kind running now, for tests and the log: 0 none, 1 black, 2 editor
// (window), 3 hidden window, 4 editor (full screen).
int ActiveDisguiseKind();

}  // namespace menus
