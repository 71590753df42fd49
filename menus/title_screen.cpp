/*
 * Runs the title as a process driven by window messages, per-frame updates and script calls.
 * WndProc records hover, press and choice in the item list and puts the value into the script
 * variable Result; Update later starts the chosen item's script. While another process is on top,
 * the title freezes on a captured picture until ScriptActiveMouse wakes it. Scripts call
 * ScriptInitTitle for an empty list, add items in a batch and call ScriptExecTitle;
 * ScriptExitTitle asks Update to end the title. All parts share one STitleState, which owns the
 * list, while the process destructor deletes it.
 */
#include "menus/title_screen.h"

#include <cmath>
#include <cstring>

#include "contracts/effects.h"
#include "contracts/scenario.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/safe_format.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/sound/sound_names.h"
#include "menus/title_data.h"
#include "menus/title_items.h"
#include "foundation/files/save_slots.h"
#include "media/d3d/d3d_application.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"
#include "scenario/frame_input.h"
#include "scenario/script_stack.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"
#include "shell/window_services.h"
#include "ui/balloon.h"
#include "ui/frame_window.h"
#include "ui/pointer.h"

namespace menus {

namespace {

constexpr size_t kTitlePatternLimit = 259;
constexpr int kSkipAction = 6;

// A local static is built on first use, so it is ready even for code that runs during static
// initialisation.
STitleState& title_state_storage() {
    static STitleState s;
    return s;
}

std::string& unlock_word() {
    static std::string w;
    return w;
}

void ResetTitleState() {
    STitleState& s = title_state_storage();
    // The running title leaves the process list (its destructor clears the pointer).
    if (CTitleProcess* p = s.process) p->Release();
    if (CBalloon::IsListed(s.hoverBalloon)) delete s.hoverBalloon;
    s.hoverBalloon = nullptr;
    delete s.items;
    // Must follow the deletes, since overwriting the pointers first would leak what they own.
    s = STitleState{};
    unlock_word().clear();
}
const foundation::StateReset kTitleStateReset("menus.title_screen", foundation::kSubsystemLayer, ResetTitleState);

// The gallery's typed unlock word: "quasbird" unless the setting stores
// another; a stored empty word switches it off.
std::string ReadUnlockWord() {
    return read_setting_text_or(shell::kMainSection, "TitleUnlockWord", kTitleUnlockWord);
}

win::POINT TitleMousePoint() {
    // Reads the cursor's current position, not the one stored in a message, and gives it in client
    // coordinates as the item rectangles need.
    win::POINT p{0, 0};
    win::GetCursorPos(&p);
    win::ScreenToClient(shell::main_window_handle(), &p);
    return p;
}

// Sets the cursor at its own position: a move that refreshes the hover. The
// title takes the input with the pointer where it rests: until it moves, the
// lit item stays and the keys start from it (or from the first row).
void ResetCursorInPlace() {
    STitleState& s = title_state_storage();
    s.pointerResting = true;
    // The resting point is kept in client coordinates, which WndProc compares with, while
    // SetCursorPos needs screen coordinates; hence the second reading below.
    s.restingPoint = TitleMousePoint();
    win::POINT p{0, 0};
    win::GetCursorPos(&p);
    win::SetCursorPos(p.x, p.y);
}

void CaptureBackBuffer(const char* name) { contracts::scenario().CaptureLayer(name, nullptr, 0, 1.0f); }

// Starts a script of the title by its bare name at a label.
bool StartTitleScript(const std::string& script, const std::string& label) {
    const resource_path_t path = resource_path_t::from_key(12, script.c_str());
    // An empty path means the name was refused, and the call counts as not started.
    if (path.empty()) return false;
    return contracts::scenario().CallScript(path.c_str(), label.c_str());
}

bool TitleScriptHasLabel(const std::string& script, const char* label) {
    const resource_path_t path = resource_path_t::from_key(12, script.c_str());
    return !path.empty() && ScriptExists(path.c_str(), label);
}

// The pattern with the number, or as it stands for a negative number.
std::string TitlePatternName(const char* pattern, int number) {
    const std::string text = pattern ? pattern : "";
    std::string out = number < 0 ? text : foundation::safe_format(text, {number});
    if (out.size() > kTitlePatternLimit) out.resize(kTitlePatternLimit);
    return out;
}

bool FastMotion() {
    // The high bit of GetAsyncKeyState means the key is down now; the low bit is left out because
    // it does not tell that.
    if (win::GetAsyncKeyState(int(win::VK_CONTROL)) & 0x8000) return true;
    const scenario::FrameInput in(g_DIApplication);
    if (in.ActionKeyPressed(kSkipAction)) return true;
    return in.PadDown(get_pad_button_of_action(kSkipAction));
}

// The window pointer is cleared before the window is deleted, so CloseTitleMenu cannot delete it a
// second time. A decision leaves its line number in result for Update to pick up; a cancel leaves
// result alone.
int TitleMenuCallback(CFrameWindow* window, int event, intptr_t argument, void*) {
    STitleMenu& m = title_state_storage().menu;
    if (event == CFrameWindow::kEvDecide) {
        const int k = int(argument);
        if (k < 0 || k >= m.count) return 0;
        if (m.entries[k].flags & FrameWindowItem::kDisabled) {
            ronsel::sound::play_se("se003");
            return 0;
        }
        m.window = nullptr;
        CFrameWindow::Delete(window);
        m.result = k;
        ronsel::sound::play_se("se001");
        return 1;
    }
    if (event == CFrameWindow::kEvCancel) {
        m.window = nullptr;
        CFrameWindow::Delete(window);
        ronsel::sound::play_se("se002");
        // Right presses are ignored from here until WM_RBUTTONUP, so a right press that belongs to
        // closing the menu does not also choose an item.
        if (CTitleItemList* list = title_state_storage().items) list->rightSuppress = true;
        return 1;
    }
    return 0;
}

// Expects ScriptMeMenu to have filled the first count entries. An older menu is closed and result
// returns to -1 before the count is checked, so a failed call leaves no menu and no pending
// choice.
bool OpenTitleMenu(int count) {
    STitleMenu& m = title_state_storage().menu;
    CloseTitleMenu();
    m.result = -1;
    if (count > 8) return false;
    CFrameWindow* w = CFrameWindow::Create(CFrameWindow::kAuto, CFrameWindow::kAuto, CFrameWindow::kAuto,
                                           CFrameWindow::kAuto, 29, &TitleMenuCallback, nullptr, 0);
    if (!w) return false;
    w->SetSkin("frame.png");
    for (int k = 0; k < count; ++k) {
        FrameWindowItem item;
        item.text = m.entries[k].text;
        item.colour = m.entries[k].colour;
        item.flags = m.entries[k].flags;
        item.id = k;
        w->AddItem(item);
    }
    w->Layout();
    CFrameWindow::Activate(w);
    m.window = w;
    m.count = count;
    return true;
}

}  // namespace

STitleState& title_state() { return title_state_storage(); }
CTitleItemList* title_items() { return title_state_storage().items; }

void DeleteTitleHoverBalloon() {
    STitleState& s = title_state_storage();
    // The balloon may already have been deleted elsewhere, so the list is asked before the pointer
    // is used.
    if (CBalloon::IsListed(s.hoverBalloon)) delete s.hoverBalloon;
    s.hoverBalloon = nullptr;
}

void CloseTitleMenu() {
    STitleMenu& m = title_state_storage().menu;
    // The check with Exists covers a window that was destroyed by other means; calling this
    // without an open menu does nothing.
    if (m.window && CFrameWindow::Exists(m.window)) CFrameWindow::Delete(m.window);
    m.window = nullptr;
}

// ---- the process

CTitleProcess::CTitleProcess() : CProcess(kTitleProcessName) {}

// Takes the balloon, the menu and the item list along with the process. The pointer is cleared
// only if it still names this process, so a successor is not forgotten.
CTitleProcess::~CTitleProcess() {
    STitleState& s = title_state_storage();
    DeleteTitleHoverBalloon();
    CloseTitleMenu();
    s.menu = STitleMenu{};
    delete s.items;
    s.items = nullptr;
    if (s.process == this) s.process = nullptr;
}

bool CTitleProcess::Draw() {
    title_state_storage().drawnThisUpdate = true;
    DrawTitle(true);
    return true;
}

bool CTitleProcess::Update(double dt) {
    STitleState& s = title_state_storage();
    // The lock runs on real time, as it is lowered before the fast factor applies. Animations, pad
    // polling and scenario effects get the multiplied time.
    s.inputLock -= dt;
    if (s.inputLock < 0) s.inputLock = 0;
    if (FastMotion()) dt *= 10;
    s.drawnThisUpdate = false;
    if (!unlock_word().empty() && shell::typed_word_entered(unlock_word().c_str()))
        for (uint8_t& f : title_data().flags) f = 0xFF;

    // Pad input is posted as key presses, so it passes through WndProc under the same locks as the
    // keyboard.
    for (int key : TitlePadPoll(title_pad_poll_state(), dt, ReadTitlePadInput()))
        win::PostMessageA(shell::main_window_handle(), win::WM_KEYDOWN, win::WPARAM(key), 0);

    CTitleItemList* list = s.items;
    if (list) list->Step(dt);
    contracts::effects().StepScenarioEffects(dt);

    if (list && list->exitRequested) {
        // The last picture is drawn and captured while the items still exist, because Release
        // takes them away. Neither the members nor list may be used after it, hence the immediate
        // return.
        s.drawnThisUpdate = true;
        DrawTitle(true);
        CaptureBackBuffer(nullptr);
        s.process = nullptr;
        Release();  // destroys this process and the item list
        return true;
    }
    // Choices wait while another process is on top, so no second script starts above a running
    // one.
    if (is_top_process(kTitleProcessName)) {
        bool item_started = false, menu_started = false;
        if (list && list->chosen >= 0 && size_t(list->chosen) < list->items.size()) {
            const CTitleItem& item = *list->items[size_t(list->chosen)];
            // An item without a label starts nothing here and its index stays in chosen.
            if (!item.label.empty()) {
                item_started = StartTitleScript(item.script, item.label);
                s.startedScript = item.script;
                s.startedLabel = item.label;
                list->lastChosen = list->chosen;
                list->chosen = -1;
            }
        }
        if (s.menu.result != -1) {
            // Result is set before the script starts so that it can read the chosen line. The menu
            // is then reset, or the same choice would start the script again on the next update.
            contracts::scenario().SetScriptVariable("Result", s.menu.result);
            DeleteTitleHoverBalloon();
            CloseTitleMenu();
            s.menu = STitleMenu{};
            menu_started = StartTitleScript("title", "_mecall");
            s.startedScript = "title";
            s.startedLabel = "_mecall";
        }
        // Draws at once so the picture shows the state after the choice. drawnThisUpdate also puts
        // off the freeze below to a later update.
        if (item_started || menu_started) {
            s.drawnThisUpdate = true;
            DrawTitle(true);
            if (item_started) CaptureBackBuffer(nullptr);
        }
    }
    // With another process on top, the title draws and captures one last picture and then switches
    // itself off. The system menu is excepted, so the title keeps running beneath it.
    // ScriptActiveMouse switches both back on.
    if (!s.drawnThisUpdate && !is_top_process(kTitleProcessName) && !is_top_process(process_names::kSystemMenu)) {
        Draw();
        CaptureBackBuffer(nullptr);
        update_enabled = 0;
        draw_enabled = 0;
    }
    return true;
}

void UpdateTitleHover(win::POINT point) {
    CTitleItemList* list = title_state_storage().items;
    if (!list) return;
    int hover = -1;
    // While a button is held, only the item it went down on can be lit; dragging onto a neighbour
    // lights nothing, and coming back lights the first item again.
    if (list->pressCandidate == -1) {
        hover = list->HitTest(point, false);
    } else if (size_t(list->pressCandidate) < list->items.size() &&
               win::PtInRect(&list->items[size_t(list->pressCandidate)]->rect, point)) {
        hover = list->pressCandidate;
    }
    // The time restarts only on a change, so moving within one item neither restarts it nor
    // removes its balloon.
    if (hover != list->hover) {
        list->hover = hover;
        list->time = 0;
        DeleteTitleHoverBalloon();
    }
}

// A press on a disabled line of the gallery menu plays "se003"; the menu stays open.
static void RefuseClosedTitleMenuLine(const STitleMenu& m) {
    const win::POINT pointer = ui::PointerPosition();
    // The caller has checked that the window exists. The loop stops at the smaller of the two
    // counts, and the first row under the pointer settles the matter, disabled or not.
    for (int k = 0; k < m.count && k < m.window->item_count(); ++k) {
        win::RECT row{};
        if (!CFrameWindow::GetItemRect(m.window, &row, k) || !win::PtInRect(&row, pointer)) continue;
        if (m.entries[k].flags & FrameWindowItem::kDisabled) ronsel::sound::play_se("se003");
        return;
    }
}

// The window menu's load menu (the first sub-menu of the File menu) as a
// popup at the pointer, with fresh slot entries; a choice reaches the main
// window's save and load handling as the window menu's would. The device's
// cursor is hidden and the game held in dialog-box mode while it shows.
static void ShowTitleLoadPopup() {
    const win::HWND main = shell::main_window_handle();
    const shell::WindowModeHooks& hooks = shell::window_mode_hooks();
    const win::HMENU menu = hooks.window_menu ? hooks.window_menu() : nullptr;
    if (!main || !menu) return;
    const win::HMENU file = win::GetSubMenu(menu, 0);
    if (!file) return;
    update_slot_menu(file, false);
    // The sub-menu is fetched after the refresh, so its handle belongs to the updated menu.
    const win::HMENU load = win::GetSubMenu(file, 0);
    if (!load) return;
    if (IDirect3DDevice9* dev = D3D_CurrentDevice()) dev->ShowCursor(win::FALSE);
    // Every early return lies before this call, so dialog-box mode is always left again.
    // TrackPopupMenuEx returns once the popup has closed, which keeps the mode on for the whole
    // time it shows.
    shell::EnableDialogBox(1);
    win::POINT at{};
    win::GetCursorPos(&at);
    win::TrackPopupMenuEx(load, win::TPM_CENTERALIGN, at.x, at.y, main, nullptr);
    shell::EnableDialogBox(0);
}

win::BOOL CTitleProcess::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM) {
    STitleState& s = title_state_storage();
    if (shell::shell_state().paused) return win::TRUE;
    // An open gallery menu keeps all messages from the items, so nothing behind it lights up or
    // gets chosen.
    if (s.menu.window && CFrameWindow::Exists(s.menu.window)) {
        // The menu's window refuses a click on a line that is not open yet;
        // the gallery answers it with the refusal sound.
        if (msg == win::WM_LBUTTONDOWN) RefuseClosedTitleMenuLine(s.menu);
        return win::TRUE;
    }
    CTitleItemList* list = s.items;
    if (!list) return win::TRUE;
    const win::POINT point = TitleMousePoint();
    switch (msg) {
    case win::WM_KEYDOWN: {
        // ScriptActiveMouse sets this lock for a moment; key presses and left button presses
        // during it are dropped, not queued.
        if (s.inputLock > 0) return win::TRUE;
        int key = int(wp);
        // With an active frame window, the up and down keys belong to that window and must not
        // move the title's cursor as well.
        if (CFrameWindow::GetActive() && (key == int(win::VK_UP) || key == int(win::VK_DOWN))) return win::TRUE;
        // The menu key acts as Escape.
        if (key == int(win::VK_APPS)) key = int(win::VK_ESCAPE);
        // The keys move from the lit item; with none, from the pointer once
        // it has moved, else from the first row.
        const bool lit = list->hover >= 0 && list->items[size_t(list->hover)]->Clickable();
        list->cursor.OnKeyFrom(hwnd, s.pointerResting ? nullptr : &point, key, lit ? list->hover : -1);
        return win::TRUE;
    }
    case win::WM_MOUSEMOVE: {
        // The pointer where it rested when the title took the input has not
        // moved: it lights nothing.
        if (s.pointerResting && point.x == s.restingPoint.x && point.y == s.restingPoint.y) return win::FALSE;
        s.pointerResting = false;
        const int before = list->hover;
        const bool was_clickable = before >= 0 && list->items[size_t(before)]->Clickable();
        UpdateTitleHover(point);
        const bool clickable = list->hover >= 0 && list->items[size_t(list->hover)]->Clickable();
        shell::set_cursor_shape(clickable ? 2 : 1);
        if (!clickable) return win::FALSE;
        // The sound marks entering a clickable item: moving within item 3 is silent, while going
        // from 3 to 4, or from an unclickable item to 3, plays it.
        if (was_clickable && before == list->hover) return win::FALSE;
        ronsel::sound::play_se("se004");
        return win::FALSE;
    }
    case win::WM_LBUTTONDOWN: {
        if (s.inputLock > 0) return win::TRUE;
        // An unclickable item on top takes the press too. If item 5 is such a picture over button
        // 2, the press marks 5, the release finds 2, and nothing is chosen.
        const int hit = list->HitTest(point, false);
        if (hit >= 0) list->hover = list->pressCandidate = hit;
        else list->pressCandidate = -1;
        return win::FALSE;
    }
    case win::WM_LBUTTONUP: {
        const int hit = list->HitTest(point, true);
        if (hit < 0) {
            list->pressCandidate = -1;
            UpdateTitleHover(point);
            return win::FALSE;
        }
        // A choice needs press and release on the same item, so dragging off before letting go
        // cancels it.
        const bool complete = list->pressCandidate == hit;
        list->hover = hit;
        list->pressCandidate = -1;
        if (complete) {
            // Update uses up chosen when it starts the script, while pressed stays until
            // ScriptActiveMouse, so the item can be drawn pressed meanwhile.
            list->pressed = list->chosen = hit;
            contracts::scenario().SetScriptVariable("Result", list->items[size_t(hit)]->leftValue);
            ronsel::sound::play_se("se001");
        }
        return win::FALSE;
    }
    case win::WM_RBUTTONDOWN: {
        if (list->rightSuppress) return win::FALSE;
        for (size_t i = list->items.size(); i-- > 0;) {
            const CTitleItem& item = *list->items[i];
            // The right button answers on the press, not the release, and takes the last added
            // item under the pointer that has a right value. An item that is not left-clickable
            // can still answer.
            if (item.rightValue == -1 || !win::PtInRect(&item.rect, point)) continue;
            list->chosen = int(i);
            contracts::scenario().SetScriptVariable("Result", item.rightValue);
            ronsel::sound::play_se("se002");
            break;
        }
        return win::FALSE;
    }
    case win::WM_RBUTTONUP:
        list->rightSuppress = false;
        return win::FALSE;
    case win::WM_USER:
        ShowTitleLoadPopup();
        return win::FALSE;
    default:
        return win::TRUE;
    }
}

// ---- the script operations

void ScriptInitTitle() {
    STitleState& s = title_state_storage();
    if (s.process) {
        CTitleProcess* p = s.process;
        // The destructor of the old process deletes the old list and clears the pointer, so the
        // delete below matters when there was a list but no process.
        s.process = nullptr;
        p->Release();
    }
    delete s.items;
    s.items = new CTitleItemList();
}

void ScriptExecTitle() {
    STitleState& s = title_state_storage();
    // A second call while the title runs changes nothing, so the unlock word is read once for each
    // start.
    if (s.process) return;
    unlock_word() = ReadUnlockWord();
    s.process = new CTitleProcess();
    log_printf("Title: the process \"%s\" starts.", kTitleProcessName);
    if (s.items) {
        // Clears the value of an earlier choice, so the script does not take it for a new one.
        contracts::scenario().SetScriptVariable("Result", 0);
        ResetCursorInPlace();
    }
}

void ScriptExitTitle() {
    // Only sets a flag; the title ends in its next Update, which needs the process to be enabled.
    if (CTitleItemList* list = title_state_storage().items) list->exitRequested = true;
}

void ScriptActiveMouse() {
    STitleState& s = title_state_storage();
    if (!s.process) return;
    // The title takes the input again: the choice that led away (a dialog,
    // a question) is over, and its item is no longer drawn pressed.
    if (s.items) s.items->pressed = -1;
    ResetCursorInPlace();
    // Must be above zero to block input at all; the first update of at least 0.01 seconds brings
    // it back to zero.
    s.inputLock = 0.01;
    s.process->update_enabled = 1;
    s.process->draw_enabled = 1;
}

bool TakeBackLeftTitle() {
    STitleState& s = title_state_storage();
    // A disabled process on top means that whatever covered the title has gone without waking it.
    // In other cases nothing is done.
    if (!s.process || s.process->update_enabled || !is_top_process_object(s.process)) return false;
    const bool ending = s.items && s.items->exitRequested;
    if (ending)
        log_printf("Title: the script \"%s\" returned to the title at \"%s\" after ExitTitle but without "
                   "ActiveMouse; the title ends now.",
                   s.startedScript.c_str(), s.startedLabel.c_str());
    else
        log_printf("Title: the script \"%s\" returned to the title at \"%s\" without ActiveMouse or ExitTitle; "
                   "the title takes the input again (call ActiveMouse to give it back, ExitTitle to end it).",
                   s.startedScript.c_str(), s.startedLabel.c_str());
    // Waking the process is needed even for an ending title, because Update is where exitRequested
    // is carried out.
    ScriptActiveMouse();
    return true;
}

void ScriptInitMouse() {
    if (CTitleItemList* list = title_state_storage().items) list->ResetIndices();
}

void ScriptCaptureTitle() {
    if (!title_state_storage().items) return;
    // The picture is drawn before it is captured under the name "title"; without a list there is
    // nothing to draw, and the earlier capture stays.
    DrawTitle(false);
    CaptureBackBuffer("title");
}

void ScriptBeginAddTitleItem() {
    if (CTitleItemList* list = title_state_storage().items) list->BeginAdd();
}

void ScriptAddTitleItem(const char* itemPattern, int number, const char* animPattern) {
    CTitleItemList* list = title_state_storage().items;
    if (!list) return;
    // Both patterns take the same number, so the item and animation files stay paired. A failure
    // is logged and the script goes on with the items placed so far.
    const std::string item = TitlePatternName(itemPattern, number);
    const std::string anim = TitlePatternName(animPattern, number);
    if (!list->AddItem(item.c_str(), anim.c_str())) log_printf("Title: AddItem error.");
}

void ScriptEndAddTitleItem() {
    if (CTitleItemList* list = title_state_storage().items) list->EndAdd();
}

bool ScriptCallVisual(int entry) {
    STitleData& d = title_data();
    if (entry < 0 || size_t(entry) >= d.names.size()) return false;
    DeleteTitleHoverBalloon();
    // The label "normal" is required even when the entry has its own label, since it is the
    // fallback for each entry.
    if (!TitleScriptHasLabel("title_cg", "normal")) return false;
    std::string first = d.names[size_t(entry)].substr(0, 63);
    // The label is the part before the first plus sign: "abc+def" gives "abc", and a name without
    // one is used whole. If the script lacks that label, or the name is not valid, "normal" runs.
    first = first.substr(0, first.find('+'));
    const bool named = !first.empty() && resource_name_problem(first) == nullptr &&
                       TitleScriptHasLabel("title_cg", first.c_str());
    return StartTitleScript("title_cg", named ? first : "normal");
}

void ScriptMeMenu(int entry, const char* const texts[8]) {
    STitleState& s = title_state_storage();
    STitleData& d = title_data();
    // Stored before the range check, so after a bad entry ScriptMeCall also returns 0 and does not
    // use the previous entry.
    d.menuEntry = entry;
    if (entry < 0 || size_t(entry) >= d.names.size()) return;
    const std::vector<std::string> names = d.EntryNames(entry);
    if (names.size() <= 1) {
        // A single name needs no menu: result 0 makes Update go on as if the first line had been
        // chosen.
        s.menu.result = 0;
        return;
    }
    if (size_t(entry) >= d.flags.size()) return;
    if (names.size() > 8) return;
    DeleteTitleHoverBalloon();
    for (size_t k = 0; k < names.size(); ++k) {
        STitleMenu::Entry& e = s.menu.entries[k];
        e.text = texts && texts[k] ? texts[k] : "";
        const bool open = (d.flags[size_t(entry)] >> k) & 1;
        e.colour = open ? 0xFFFFFFFFu : 0xFF808080u;
        e.flags = open ? 0 : FrameWindowItem::kDisabled;
    }
    OpenTitleMenu(int(names.size()));
}

int ScriptMeCall(int k, const char* label) {
    const STitleData& d = title_data();
    if (d.menuEntry < 0 || size_t(d.menuEntry) >= d.names.size()) return 0;
    // The names are read again from the entry ScriptMeMenu stored, so k counts the same lines as
    // the menu. The name itself is the script to start; 0 means nothing started.
    const std::vector<std::string> names = d.EntryNames(d.menuEntry);
    if (k < 0 || size_t(k) >= names.size()) return 0;
    DeleteTitleHoverBalloon();
    return StartTitleScript(names[size_t(k)], label ? label : "") ? 1 : 0;
}

}  // namespace menus
