/*
 * Answers the scripts' system functions: text metrics, system flags, menu settings, game flow,
 * message boxes and the inline icon. Much of the work is translation, where a script value is
 * checked, given a default or converted and then handed to the message window, menu, shell or font
 * code. The flag functions read and write the fields that the rest of the scenario code uses, with
 * a plain array for flags that have no field. Loads and restarts are only noted in the scenario
 * state; RunRequestedLoad carries out a noted load later. Message boxes and PlainMessageText both
 * expand global words before they look at markup.
 */
#include "scenario/system_functions.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/files/save_slots.h"
#include "media/text/d3d_font.h"
#include "platform/win32/debug.h"
#include "platform/win32/windows.h"
#include "scenario/backlog.h"
#include "scenario/message_box.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/script_process.h"
#include "scenario/script_stack.h"
#include "scenario/skip_auto.h"
#include "scenario/text_commands.h"
#include "script/lua_script.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "ui/frame_window.h"

namespace scenario {
namespace {

// Path key of the skin and icon pictures.
constexpr int kSkinPathKey = 22;
constexpr uint32_t kStarLineColour = 0xFF0090FFu;

// Flags that scripts only read.
bool sysfn_read_only(int flag) { return flag == 7 || flag == 15 || flag == 22; }

// The two message windows start again: state 0, a new page, records reset.
void sysfn_reset_both_windows() {
    // Each record is reset before ResetMessageWindows runs, so both windows are covered, not just
    // the current one.
    ScenarioState& s = scenario_state();
    for (MessageWindowRecord& w : s.windows) {
        w.display_state = 0;
        w.line_count = -1;
    }
    ResetMessageWindows(false);
}

// Holds the name as the script gave it, not the resolved path, so that ScriptGetUserIconPath can
// return the same text.
std::string& sysfn_icon_name() {
    static std::string name;
    return name;
}

}  // namespace

// ---------------------------------------------------------------- metrics

double ScriptClientWidth() { return message_metrics().W; }
double ScriptClientHeight() { return message_metrics().H; }
double ScriptClientWidthBase() { return kClientWidthBase; }
double ScriptClientHeightBase() { return kClientHeightBase; }
double ScriptVisualWidth() {
    const MessageMetrics m = message_metrics();
    return m.right - m.left;
}
double ScriptVisualHeight() {
    const MessageMetrics m = message_metrics();
    return m.bottom - m.top;
}
int ScriptGetTextFontSizeBase() { return message_metrics().L; }
int ScriptGetTextHeightBase() { return message_metrics().P; }
int ScriptGetTextFontSize() {
    // Windows uses a negative lfHeight for a character height, so the sign is dropped. A height of
    // 0 means that no size is set, and the base size is used.
    const int height = std::abs(int(message_window().fontDesc.logfont.lfHeight));
    return height > 0 ? height : message_metrics().L;
}
// Keeps the spacing of the base metrics at other font sizes. With a base size of 24, a base height
// of 32 and a current size of 30, the result is 30 - 24 + 32 = 38.
int ScriptGetTextHeight() {
    const MessageMetrics m = message_metrics();
    return ScriptGetTextFontSize() - m.L + m.P;
}
int ScriptGetTextColumn() { return TextColumn(); }

// Reduces message text to its readable characters: "{base/ruby} [ff0000]red[x]" becomes "base
// red[x]". The last bracket stays because its content is not a colour.
std::string PlainMessageText(const char* text) {
    // Words are expanded before the scan, so markup inside an expanded word is handled too.
    const std::string expanded = ExpandGlobalWords(text ? text : "");
    std::string out;
    out.reserve(expanded.size());
    for (size_t i = 0; i < expanded.size();) {
        const char c = expanded[i];
        if (c == '{') {
            // A ruby group keeps its base: "{base/ruby}".
            const size_t close = expanded.find('}', i);
            // An unclosed brace ends the result here and the rest of the text is dropped, whereas
            // an unclosed square bracket is copied as text.
            if (close == std::string::npos) break;
            const std::string group = expanded.substr(i + 1, close - i - 1);
            // Without a slash, find returns npos and substr keeps the whole group, so "{abc}"
            // gives "abc".
            out += group.substr(0, group.find('/'));
            i = close + 1;
            continue;
        }
        if (c == '[') {
            // A colour tag "[]", "[rrggbb]" or "[aarrggbb]" is removed.
            const size_t close = expanded.find(']', i);
            if (close != std::string::npos) {
                const size_t n = close - i - 1;
                // Length and digits must both fit: "[name]" has four characters and stays, while
                // "[facade]" has six hex digits and is removed as a colour.
                bool hex = n == 0 || n == 6 || n == 8;
                for (size_t k = i + 1; hex && k < close; ++k) hex = std::isxdigit((unsigned char)expanded[k]) != 0;
                if (hex) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // A double-byte character is copied whole, so its second byte is never read as a tag.
        const unsigned char u = (unsigned char)c;
        // These are the lead-byte ranges of Shift-JIS. In the pair 0x83 0x5B, for example, the
        // second byte equals '['. A lead byte at the very end of the text is copied alone.
        const bool lead = (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
        out += c;
        if (lead && i + 1 < expanded.size()) out += expanded[++i];
        ++i;
    }
    return out;
}
// The length is in bytes, so a double-byte character counts as two.
int ScriptGetMsgLength(const char* text) { return int(PlainMessageText(text).size()); }

// ---------------------------------------------------------------- flags

bool TitleOrSaveScreenShown() {
    return find_process(process_names::kTitle) != nullptr || contracts::menus().IsSaveLoadScreenOpen();
}

bool SystemMenuAllowed() { return !scenario_state().systemFlags[kSystemMenuForbiddenFlag]; }

void ReadSettingSwitches() {
    ScenarioState& s = scenario_state();
    // The options are copied into the flags, so a changed option takes effect after the next call.
    // When a value is missing, effects are on and movies are played.
    s.systemFlags[kEffectsFlag] = read_option("AdvEffectEnable", 1) != 0;
    s.systemFlags[kMoviesOffFlag] = read_option("MovieSkip", 0) != 0;
}

bool ScriptIsEffectSkip() {
    const ScenarioState& s = scenario_state();
    // Effects are passed over while pages are being skipped, or at any time when the effects flag
    // is off.
    return s.skipActive || !s.systemFlags[kEffectsFlag];
}
bool ScriptIsHSceneSkip() { return read_option("HSceneSkip", 1) != 0; }
bool ScriptIsFullScreen() { return shell::is_fullscreen(); }

// Flags with a field of their own are read from that field, because other code changes it without
// touching the array; the array entry could be out of date. A number outside the range gives
// false.
bool ScriptGetSystemFlag(int flag) {
    if (flag < 0 || flag >= kSystemFlagCount) return false;
    const ScenarioState& s = scenario_state();
    switch (flag) {
    case 0: return s.loadEnabled;
    case 1: return s.saveEnabled;
    case 3: return s.autoMode;
    case 4: return s.skipDisabled;
    case 5: return s.backlogDisabled;
    case 8: return s.inputDisabled;
    case 7: return TitleOrSaveScreenShown();
    case 14: return s.skipActive;
    case 15: return skip_low_cancel();
    case 17: return s.currentWindow == 1;
    case 18: return message_globals().faceSide == 1;
    case 19: return s.bothWindows;
    // True once no playing voice has time left.
    case 22: return contracts::scenario().GetPlayingVoiceTime() <= 0;
    case 23: return s.skipMode;
    default: return s.systemFlags[flag];
    }
}

// Sets a flag and returns its earlier value. Out-of-range and read-only flags are refused with
// false, which looks the same as a flag that was off.
bool ScriptSetSystemFlag(int flag, bool on) {
    if (flag < 0 || flag >= kSystemFlagCount || sysfn_read_only(flag)) return false;
    ScenarioState& s = scenario_state();
    const bool before = ScriptGetSystemFlag(flag);
    switch (flag) {
    case 0: s.loadEnabled = on; break;
    case 1: s.saveEnabled = on; break;
    case 3: s.autoMode = on; break;
    case 4:
        s.skipDisabled = on;
        // Forbidding skip also ends a skip mode that is already on; allowing it again does not
        // bring the mode back.
        if (on) s.skipMode = false;
        break;
    case 5:
        // An open backlog view is closed before the flag forbids it, so no view stays open under
        // the ban.
        if (on && IsBacklogViewOpen()) CloseBacklogView();
        s.backlogDisabled = on;
        break;
    case 8:
        s.inputDisabled = on;
        // Auto and skip end together with the input, since the player could no longer switch them
        // off by hand.
        if (on) s.autoMode = s.skipMode = false;
        break;
    case 14:
    case 23:
        // Skipping follows the wanted state through the one toggle.
        if ((flag == 14 ? s.skipActive : s.skipMode) != on) ToggleSkip();
        return false;
    case 16: {
        // The shell's one-shot request: its next frame is not drawn and the
        // loop runs one more frame at once.
        shell::ShellState& shell = shell::shell_state();
        shell.draw_skip = shell.repeat_step = on ? 1 : 0;
        break;
    }
    case 17: s.currentWindow = on ? 1 : 0; break;
    case 18: message_globals().faceSide = on ? 1 : 0; break;
    case 19:
        // Asking for the value already set leaves the windows and their pages untouched; only a
        // real change resets them.
        if (s.bothWindows != on) {
            // The reset puts the shared-window switch back too: it is set after it.
            sysfn_reset_both_windows();
            s.bothWindows = on;
        }
        break;
    default: break;
    }
    // Written for each flag that gets this far. For flags without a case above, this entry is the
    // only storage.
    s.systemFlags[flag] = on;
    return before;
}

// ---------------------------------------------------------------- text and window settings

// Below 1 column the default 31; below -10000 a coordinate is automatic (the text module's rules).
void ScriptSetTextColumn(int columns) { SetTextColumn(columns); }
void ScriptSetTextDrawPoint(int x, int y) { SetTextDrawPoint(x, y); }
void ScriptSetTextDrawTime(double seconds) { SetTextDrawTime(seconds); }
void ScriptSetEnterCursor(bool on, bool follow_text, bool glyph_only) {
    MessageWindowGlobals& g = message_globals();
    g.waitMarkOn = on;
    g.waitMarkFollowsText = follow_text;
    g.waitMarkGlyphOnly = glyph_only;
}
void ScriptSetMenuPos(double x, double y) { SetMenuPosition(float(x), float(y)); }
uint32_t MenuColourOf(int alpha, int red, int green, int blue) {
    // Packs alpha, red, green and blue from the high byte down: 255, 16, 32, 48 gives 0xFF102030.
    // Each part is cut to its low 8 bits, so a green of 300 counts as 44 and does not spill into
    // red.
    return (uint32_t(alpha) << 24) | ((uint32_t(red) << 16) & 0xFFFFFFu) |
           (((uint32_t(green) << 8) | (uint32_t(blue) & 0xFFu)) & 0xFFFFu);
}
void ScriptSetMenuColor(int alpha, int red, int green, int blue) {
    SetMenuColour(MenuColourOf(alpha, red, green, blue));
}
void ScriptSetMenuDefaultFrame(const char* name) {
    if (!name || !*name) return;
    const resource_path_t path = resource_path_t::from_key(kSkinPathKey, name);
    // A name that does not resolve leaves the present frame skin in place.
    if (!path.empty()) CFrameWindow::LoadSkin(path);
}

// ---------------------------------------------------------------- game flow

void ScriptSetMemory(const char* name) {
    std::string entry = name ? name : "";
    if (entry.empty()) {
        // The running script is the top entry of the stack.
        LuaScript* host = script_host();
        const char* running = host ? host->GetScriptName(0) : nullptr;
        if (running) entry = ScriptNameOfPath(running);
    }
    if (!entry.empty()) contracts::menus().SetMeFlag(entry.c_str(), true);
}
void ScriptInitVar(bool full) { InitScriptVariables(full); }
void ScriptQuitGame(bool direct) {
    // SendMessage returns only after the window has handled the message. Without "direct" the
    // window gets the ordinary WM_CLOSE, as if the player had closed it.
    win::SendMessageA(shell::shell_state().main_window, direct ? kQuitDirectMessage : win::WM_CLOSE, 0, 0);
}
void ScriptFromStartScript() { scenario_state().restartRequested = true; }
bool ScriptImportExportMenu() { return false; }
bool NoImportExport() { return false; }
// Notes a load without starting it, so the running script is not replaced inside its own call. A
// negative slot means the latest automatic save, and the result is checked as well, so an unusable
// slot leaves any earlier request standing.
void ScriptLoadGameData(int slot, bool flag) {
    if (slot < 0) slot = latest_auto_slot();
    if (!is_valid_slot(slot)) return;
    ScenarioState& s = scenario_state();
    s.requestedLoadCommand = load_command_of_slot(slot);
    s.requestedLoadShowsError = flag;
}
bool RunRequestedLoad() {
    ScenarioState& s = scenario_state();
    const int command = s.requestedLoadCommand;
    if (command == 0) return false;
    // The request is cleared before the load starts. It therefore runs once, and a new request
    // made while loading is not wiped out afterwards.
    s.requestedLoadCommand = 0;
    LoadGameData(command, s.requestedLoadShowsError);
    return true;
}
void ScriptChangeScreen() { shell::toggle_window_mode(); }

void ScriptSetCancelLabel(const char* label) {
    CScriptProcess* p = top_script_process();
    if (!p) return;
    p->cancelLabel = label ? label : "";
    // Without a label there is nowhere to jump, so a cancel already noted is dropped with it.
    if (p->cancelLabel.empty()) p->cancelInput = false;
}
const char* ScriptGetCancelLabel() {
    CScriptProcess* p = top_script_process();
    // The pointer leads into the process's own string and holds only until the label changes or
    // the process ends. No process and an empty label both give null.
    return p && !p->cancelLabel.empty() ? p->cancelLabel.c_str() : nullptr;
}
bool ScriptIsCancelInput() {
    CScriptProcess* p = top_script_process();
    return p && p->cancelInput;
}

// ---------------------------------------------------------------- backlog, message boxes, log

void ScriptRecordLog(const char* text, const char* name, const char* voice, const char* face) {
    // Each optional part is passed with a flag for its presence, so the backlog can tell an empty
    // name, voice or face from one that was not given.
    AddBacklogPage(text ? text : "", name, name != nullptr, voice, voice != nullptr, face, face != nullptr);
}

// Splits the text at line breaks and slashes and turns a leading mark into a style.
// "*Title/+Yes//No" gives three lines: "Title" disabled and coloured, "Yes" centred, and "No"
// plain; the empty part is dropped.
std::vector<MessageBoxLine> MessageBoxLines(const std::string& text) {
    std::vector<MessageBoxLine> lines;
    size_t start = 0;
    // After a trailing separator, start equals the size. That last pass finds an empty part, adds
    // nothing and moves start past the end.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n/", start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        // The test comes before the mark is removed, so a lone "*" or "+" still makes a line with
        // empty text, while the gap inside "\r\n" makes none.
        if (!part.empty()) {
            MessageBoxLine line;
            if (part[0] == '*') {
                line.itemFlags = FrameWindowItem::kNoHighlight | FrameWindowItem::kDisabled;
                line.colour = kStarLineColour;
                part.erase(0, 1);
            } else if (part[0] == '+') {
                line.itemFlags = FrameWindowItem::kNoHighlight | FrameWindowItem::kCentred;
                part.erase(0, 1);
            } else {
                line.itemFlags = FrameWindowItem::kNoHighlight;
            }
            line.text = std::move(part);
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return lines;
}

// Joins the lines for the backlog, each ended by a line break. Brace groups vanish completely,
// unlike in PlainMessageText: "Yes{2}" becomes "Yes". An unclosed brace drops the rest of its own
// line only.
std::string MessageBoxBacklogText(const std::vector<MessageBoxLine>& lines) {
    std::string out;
    for (const MessageBoxLine& line : lines) {
        const std::string& t = line.text;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '{') {
                const size_t close = t.find('}', i);
                if (close == std::string::npos) break;
                i = close;
                continue;
            }
            out += t[i];
        }
        out += '\n';
    }
    return out;
}

void ScriptMessage(const char* text, bool flag, float y) {
    ScenarioState& s = scenario_state();
    // A replay shows no box and records no page.
    if (s.replayMode) return;
    const std::string expanded = ExpandGlobalWords(text ? text : "");
    const MessageMetrics m = message_metrics();
    CFrameWindow* parent = CFrameWindow::GetActive();
    // The y value is a fraction of the visible height: with top 100, bottom 500 and y 0.25 the box
    // is placed at 200. The window active until now becomes the parent.
    CFrameWindow* box = CFrameWindow::Create(CFrameWindow::kAuto, int(m.top + (m.bottom - m.top) * y),
                                             CFrameWindow::kAuto, CFrameWindow::kAuto, int(1.2 * m.F),
                                             MessageBoxCallback, parent,
                                             flag ? CFrameWindow::kModal : CFrameWindow::kPassive);
    const std::vector<MessageBoxLine> lines = MessageBoxLines(expanded);
    if (box) {
        for (const MessageBoxLine& line : lines) {
            FrameWindowItem item;
            item.flags = line.itemFlags;
            item.colour = line.colour;
            item.text = line.text;
            box->AddItem(item);
        }
        // The wheel and the input are brought to rest before the box is activated, so movement or
        // a press meant for the page does not act on the box.
        s.wheelAccumulator = wheel_rest_value();
        neighbours().RefreshInput();
        CFrameWindow::Activate(box);
    }
    // The backlog page is added even when no box could be created, so the message text is not
    // lost.
    AddBacklogPage(MessageBoxBacklogText(lines).c_str(), nullptr, false, nullptr, false, nullptr, false);
}

// The script's text is the whole line: a "%" in it is written as it stands.
void ScriptDispDebugMsg(const char* text) { log_printf("%s", text ? text : ""); }

// ---------------------------------------------------------------- the inline text icon

win::BOOL ScriptLoadUserIcon(const char* path, int div_x, int div_y, int size) {
    if (!path || !*path) {
        ScriptReleaseUserIcon();
        return FALSE;
    }
    // Only a bare resource name of the skin folder reaches the loader, which
    // takes names below the program folder.
    const std::string resolved = key_path_below_program(kSkinPathKey, path);
    if (resolved.empty()) {
        ScriptReleaseUserIcon();
        return FALSE;
    }
    const bool loaded = D3DFont_SetIconImage(resolved.c_str(), div_x, div_y, size);
    // The name is kept only for a loaded picture; a failed load leaves it empty.
    sysfn_icon_name() = loaded ? path : "";
    return loaded ? TRUE : FALSE;
}
void ScriptReleaseUserIcon() {
    D3DFont_ClearIconImage();
    sysfn_icon_name().clear();
}
const char* ScriptGetUserIconPath() {
    // Null outputs make this a plain test for an icon. The returned pointer belongs to the stored
    // name and should be copied before the next load or release.
    return D3DFont_GetIconImage(nullptr, nullptr, nullptr) ? sysfn_icon_name().c_str() : "";
}
USERICONINF ScriptGetUserIconInfo() {
    // The structure starts zeroed, so a field that the font code does not fill reads as 0.
    USERICONINF info{};
    D3DFont_GetIconImage(&info.div_x, &info.div_y, &info.size);
    return info;
}

}  // namespace scenario
