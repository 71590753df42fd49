// The title screen: a script-driven screen of clickable picture items that
// runs as the process "Title". A title script makes the item list
// (InitTitle), loads the title data, adds the items of a page and starts the
// process (_ExecTitle). A choice goes back to the script twice at once: the
// script variable "Result" takes the item's value and the item's own script
// starts at its label. The title then steps aside for the scenario (its last
// picture becomes the scenario's background layer, its update and draw are
// switched off) until the script gives it the mouse again (ActiveMouse) or
// ends it (ExitTitle).
//
// The gallery's typed unlock word (every entry open, in memory only) is
// "quasbird"; the text setting "TitleUnlockWord" of section "main" names
// another, and storing it empty switches the word off.
#pragma once
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"
#include "shell/process.h"
#include "shell/process_names.h"

class CBalloon;

class CFrameWindow;

namespace menus {

class CTitleItemList;

inline constexpr const char* kTitleProcessName = process_names::kTitle;
// Typed while the title shows, opens every gallery entry for the rest of the run.
inline constexpr const char* kTitleUnlockWord = "quasbird";

class CTitleProcess : public CProcess {
public:
    CTitleProcess();
    ~CTitleProcess() override;
    bool Update(double seconds) override;
    bool Draw() override;
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
};

// The choice window of _MeMenu.
struct STitleMenu {
    CFrameWindow* window = nullptr;
    struct Entry {
        std::string text;
        uint32_t colour = 0xFFFFFFFFu;
        uint32_t flags = 0;  // 8 disabled
    } entries[8];
    int count = 0;
    int result = -1;
};

// The title-wide state.
struct STitleState {
    double inputLock = 0;
    CBalloon* hoverBalloon = nullptr;
    bool drawnThisUpdate = false;
    CTitleProcess* process = nullptr;
    CTitleItemList* items = nullptr;
    STitleMenu menu;
    // The script and label that the title's last choice started.
    std::string startedScript, startedLabel;
    // Where the pointer rested when the title took the input (at _ExecTitle
    // and ActiveMouse), until it moves: a pointer that another screen left
    // (or that no display shows) neither lights an item nor says where the
    // keys start.
    bool pointerResting = false;
    win::POINT restingPoint{};
};
STitleState& title_state();

// The item list, or null.
CTitleItemList* title_items();
void DeleteTitleHoverBalloon();
void CloseTitleMenu();
// Draws the item list (and, with `balloon`, the hover balloon) to the back buffer.
void DrawTitle(bool balloon);
// The 2-D drawing state of the full-screen menus: no fog, lighting or depth,
// alpha blending, texture times diffuse, clamped addressing; point sampling
// when `exact` (the window scale is 1), else linear.
void SetTitleDrawState(win::IDirect3DDevice9* d, bool exact);

// The operations behind the title script functions.
void ScriptInitTitle();
void ScriptExecTitle();
void ScriptExitTitle();
void ScriptActiveMouse();
void ScriptInitMouse();
void ScriptCaptureTitle();
void ScriptBeginAddTitleItem();
// Each pattern is formatted with `number` (when it is 0 or more) through the
// restricted formatter; the results are bare resource names.
void ScriptAddTitleItem(const char* itemPattern, int number, const char* animPattern);
void ScriptEndAddTitleItem();
bool ScriptCallVisual(int entry);
void ScriptMeMenu(int entry, const char* const texts[8]);
int ScriptMeCall(int k, const char* label);

// The hover from a client point (the press rule included).
void UpdateTitleHover(win::POINT point);

// Called when the title lies on top of the process list with its update
// switched off: the script its choice started has returned ("r") without
// ActiveMouse, and nothing else would ever switch it on again (no script runs
// while the title is on top). Says so in the log and switches it on as
// ActiveMouse does (a title that was asked to end then ends at its next
// update). False, doing nothing, when the top process is no such title.
bool TakeBackLeftTitle();

}  // namespace menus
