// The behaviour of the eight buttons of the lower message window (SKIP, AUTO,
// LOG, MENU, SAVE, QSAVE, LOAD, QLOAD): which are enabled, the bar hiding
// itself while the mouse is away ("MsgBtnAutoHide"), presses by mouse, the
// cursor moved along the bar by keys and pad, each button's action, and the
// cursor pushed off the bar when the player advances the text. The message
// window owns the sprites, rectangles, animations and placement.
#pragma once
#include "platform/win32/types.h"
#include "scenario/skip_auto.h"

namespace scenario {

inline constexpr int kNoButton = 8;

// What the bar asks of the menus and of the cursor, one virtual call each so
// tests can record them. The live answers use the menus' contract and the
// shell's cursor.
class ButtonBarPeers {
public:
    virtual ~ButtonBarPeers() = default;
    // Opens the system menu; true when it opened.
    virtual bool OpenSystemMenu();
    // Closes every top-level menu; true when one was closed.
    virtual bool CloseTopLevelMenus();
    virtual void OpenSaveScreen();
    virtual void OpenLoadScreen();
    // The window menu's save and load commands of slot 0.
    virtual void QuickSave();
    virtual void QuickLoad();
    // The cursor shape requested now (0: the game shows no shape).
    virtual int CursorShape();
    // "CursorAutoMove".
    virtual bool CursorAutoMoveOn();
    // The glide target in client coordinates; x < 0 stops the glide.
    virtual void SetCursorMoveTarget(int x, int y);
    // Moves the system cursor to a point of the client area at once.
    virtual void MoveSystemCursor(int x, int y);
};
ButtonBarPeers& button_bar_peers();
// nullptr restores the live peers. The caller keeps ownership.
void set_button_bar_peers(ButtonBarPeers* peers);

// The bar's own state.
struct ButtonBarState {
    // The button on which the left mouse button went down; kNoButton when none.
    int pressedButton = kNoButton;
    // Inside it the bar shows itself with "MsgBtnAutoHide"; left = kRectNotComputed: not computed.
    win::RECT barHoverRect{0x7FFFFFFF, 0, 0, 0};
    KeyRepeat barKeyRepeat;
};
ButtonBarState& button_bar_state();

// This frame's keys and pad as the bar reads them.
struct BarKeys {
    bool enterPressed = false;  // Return, numeric-pad Enter or the key of action 4
    bool rightHeld = false;     // Right or numeric-pad 6
    bool leftHeld = false;      // Left or numeric-pad 4
    bool leavePressed = false;  // Escape, Backspace or the key of action 5
    bool padPressPressed = false;  // pad button 0 or 3
    bool padLeavePressed = false;  // pad button 1 or 2
    int padX = 0;
    int threshold = 1;
    // The mouse's left button: went down this frame, is held.
    bool leftDown = false;
    bool leftHeldMouse = false;
};
// Reads the input object (all up without one).
BarKeys read_bar_keys();
// The bar's code for the keys: 28 press, 203 left, 205 right, 1 leave, 0 none.
int bar_key_code(const BarKeys& keys, double bar_show);

bool ButtonAction(int button, bool press);
// The LOG action of the window menu, the message box and the backlog key:
// opens the backlog view when it is closed, closes it when it is open.
bool LogAction();
void RefreshButtons();
bool SetButtonHover(int button, int state, bool force);
int HoverButtonAt(win::POINT pos, bool keyboard, bool any_button);
void RefreshButtonHover();
int ButtonBarSide();
win::RECT ButtonBarHoverRect();
// The frame changed: the hover rectangle is computed again.
void ForgetButtonBarHoverRect();
void UpdateButtonBarShow(win::POINT pos, double dt);
// A scenario reset: hidden with "MsgBtnAutoHide", else shown.
void ResetButtonBarShow();
void ButtonBarInput(win::POINT pos, double dt, const BarKeys& keys, bool* input_used, bool* in_client);
bool ButtonPushOffPoint(win::POINT* point, win::POINT cursor);
bool PushCursorOffButtons(win::POINT pos, bool* in_client);

}  // namespace scenario
