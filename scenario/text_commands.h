// The scenario commands of text and flow: text lines, pages, speaker names,
// faces, fonts and frames of the message window, choice windows and their
// parameter lines, branches, save points, script includes, waits, clickable
// pictures, the curtain and the save-snapshot requests. Each is the engine's
// side of one script function; the bindings only check and convert.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CFrameWindow;

namespace scenario {

// The text one page may take from _text (all its lines); what goes past it is
// left out with a logged warning.
inline constexpr size_t kMaxPageTextBytes = 65536;
bool ScriptText(const char* text);
void ScriptPage(int page, double seconds, bool mark);
void ScriptName(const char* name);
void ScriptFace(const char* name);
void ScriptFont(float scale, int weight, bool italic, bool underline, bool strikeout, const char* face, int red,
                int green, int blue);
void ScriptFrame(const char* frame, const char* back, bool force);
void ScriptSetBgColor(int red, int green, int blue);
// items: 16 texts (null = empty); the list ends at the first empty one.
void ScriptSelect(int id, bool cancelable, int cursor, const char* const items[16]);
// The choice window's decision, cancel and end: the decision takes the item
// the window reports in `argument` (an index outside the items is ignored).
int ChoiceWindowEvent(CFrameWindow* window, int event, intptr_t argument);
// Records a choice in the backlog as a page of its own under the name
// "selection" (in Japanese): the chosen item's text, or "cancel" (in
// Japanese) for null.
void RecordChoiceInBacklog(const char* item_text);
void ScriptParam(const char* text, int value, const char* label);
void ScriptBranch(int index, const char* const labels[16]);
void ScriptSave(const char* title, const char* label, bool at_once);
void ScriptAbortSavePoint();
bool ScriptInclude(const char* name);
int ScriptWait(const char* target, double seconds, bool new_block);
void ScriptStrictWait(double end, bool click);
// names: the five animation names of the states 0 to 4.
void ScriptSetLink(const char* name, int code, const char* const names[5]);
void ScriptStartLink(bool cancelable, const char* name);
void ScriptCurtain(bool close, double seconds);
void ScriptRequestSnapshotForSave(bool force);
void ScriptSnapshotForSave(bool now);

// Lays the current window's pending lines out, in order, and empties the list.
// With `may_cut`, rows that do not fit the window (and every line after them)
// are kept for the page's next part; without it (a page played through and
// never shown) every row is laid out.
void FlushPendingTexts(bool may_cut);
// A page whose rows did not all fit the window goes on: its next part is
// laid out as a new page of the window, with the same click wait; true when
// there was one (the page goes on instead of ending).
bool ShowNextPartOfPage();
// The rest of the current page is dropped (its page ended another way).
void DropRestOfPage();
// The choice window being built, made when missing; null when it cannot be made.
CFrameWindow* CreateChoiceWindow();
void PlaceChoiceWindow(CFrameWindow* window);
// The window that _param calls are building (null when none).
CFrameWindow*& choice_window_being_built();
// The menu position (_SetMenuPos) for the next choice window, and the menu colour (_SetMenuColor).
void SetMenuPosition(float x, float y);
void SetMenuColour(uint32_t colour);

// 2: the layer or sprite of exactly that name has actions queued, 1: it has
// none, 0: no such layer or sprite.
int ObjectActionState(const char* name);
// Some layer or sprite has an action of a duration above 0 and at most 3 seconds queued.
bool SceneHasShortActions();

// The title of a save point: a leading "*" dropped, cut to at most 63 bytes
// at a character boundary (a double-byte character is never split).
std::string SavePointTitle(const char* title);

// One entry of the clickable pictures.
struct LinkEntry {
    std::string name;
    int code = 0;
    std::string animations[5];
};
std::vector<LinkEntry>& link_entries();

}  // namespace scenario
