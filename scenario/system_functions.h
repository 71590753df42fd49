// The system functions of the scripts: screen and text metrics, the 26
// system flags and their side effects, the choice-menu look, the cancel
// label, game flow (quit, restart, save and load screens, slot data), message
// boxes, backlog lines, the log and the inline text icon. Their bindings are
// bindings/system_functions.pkg; _GetVersion, _OpenConfig, _SaveGameFile,
// _LoadGameFile, _SaveMenu and _LoadMenu are bound by the shell and the
// application.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "script/bindings/binding_support.h"

namespace scenario {

inline constexpr int kSystemFlagCount = 26;
// Flags the engine reads by number.
inline constexpr int kEffectsFlag = 9;              // the "AdvEffectEnable" setting
inline constexpr int kMoviesOffFlag = 10;           // the "MovieSkip" setting
inline constexpr int kSystemMenuForbiddenFlag = 12;
inline constexpr int kClientWidthBase = 1024;
inline constexpr int kClientHeightBase = 576;
// The main window's own quit message (asks nothing).
inline constexpr win::UINT kQuitDirectMessage = 0x0400 + 10;

// Screen and text metrics.
double ScriptClientWidth();
double ScriptClientHeight();
double ScriptClientWidthBase();
double ScriptClientHeightBase();
double ScriptVisualWidth();
double ScriptVisualHeight();
int ScriptGetTextFontSizeBase();
int ScriptGetTextHeightBase();
int ScriptGetTextFontSize();
int ScriptGetTextHeight();
int ScriptGetTextColumn();
int ScriptGetMsgLength(const char* text);
// The text as _GetMsgLength counts it: global words expanded, ruby groups
// reduced to their base, colour tags removed.
std::string PlainMessageText(const char* text);

// Settings and modes.
// At start-up: flag 9 from the setting "AdvEffectEnable", flag 10 from "MovieSkip".
void ReadSettingSwitches();
// Flag 7: the title or a save or load screen is up.
bool TitleOrSaveScreenShown();
// Flag 12 is off: the button bar and the window's command may open the system menu.
bool SystemMenuAllowed();
bool ScriptIsEffectSkip();
bool ScriptIsHSceneSkip();
bool ScriptIsFullScreen();
bool ScriptGetSystemFlag(int flag);
// Sets flag n and returns whether it was on; flags 14 and 23, read-only flags
// and numbers outside 0-25 give false.
bool ScriptSetSystemFlag(int flag, bool on);

// Text and window settings.
void ScriptSetTextColumn(int columns);
void ScriptSetTextDrawPoint(int x, int y);
void ScriptSetTextDrawTime(double seconds);
void ScriptSetEnterCursor(bool on, bool follow_text, bool glyph_only);
void ScriptSetMenuPos(double x, double y);
// (a << 24) | ((r << 16) & 0xFFFFFF) | (((g << 8) | (b & 0xFF)) & 0xFFFF).
uint32_t MenuColourOf(int alpha, int red, int green, int blue);
void ScriptSetMenuColor(int alpha, int red, int green, int blue);
void ScriptSetMenuDefaultFrame(const char* name);

// Game flow.
void ScriptSetMemory(const char* name);
void ScriptInitVar(bool full);
void ScriptQuitGame(bool direct);
void ScriptFromStartScript();
bool ScriptImportExportMenu();
// _IsAvailableImport and _IsAvailableExport: false, calling nothing.
bool NoImportExport();
// Asks for the load of a slot (negative: the newest automatic one); a slot
// outside the table is refused. The load resets the script host, so it is
// made by RunRequestedLoad once the script step has returned.
void ScriptLoadGameData(int slot, bool flag);
// Makes the load a script asked for, if any; true when there was one.
bool RunRequestedLoad();
void ScriptChangeScreen();
void ScriptSetCancelLabel(const char* label);
const char* ScriptGetCancelLabel();
bool ScriptIsCancelInput();

// Backlog, message boxes and the log.
void ScriptRecordLog(const char* text, const char* name, const char* voice, const char* face);
void ScriptMessage(const char* text, bool flag, float y);
// The lines of a message box text: cut at CR, LF and "/", empty lines dropped.
struct MessageBoxLine {
    std::string text;
    uint32_t itemFlags = 0;
    uint32_t colour = 0xFFFFFFFFu;
};
std::vector<MessageBoxLine> MessageBoxLines(const std::string& text);
// The backlog copy of a message box: each line followed by "\n", ruby groups removed.
std::string MessageBoxBacklogText(const std::vector<MessageBoxLine>& lines);
void ScriptDispDebugMsg(const char* text);

// The inline text icon.
win::BOOL ScriptLoadUserIcon(const char* path, int div_x, int div_y, int size);
void ScriptReleaseUserIcon();
const char* ScriptGetUserIconPath();
USERICONINF ScriptGetUserIconInfo();


}  // namespace scenario
