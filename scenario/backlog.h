// The backlog: every message shown since the scenario started (speaker name,
// face, voices, font and text lines), kept oldest first (the older ones in a
// temporary file, backlog_pages.h), and the view that
// shows four of them again over a darkened copy of the scene with a
// highlight, a scroll bar with arrow buttons and voice replay. The store and
// its recording are here; the view's navigation and input are in
// backlog_view.cpp, its drawing and widgets in backlog_draw.cpp.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "media/text/font_desc.h"
#include "platform/win32/types.h"
#include "scenario/backlog_pages.h"

class CFrameWindow;
class D3DFont;
class D3DPlane;
class ISprite;

namespace scenario {

inline constexpr int kBacklogRows = 4;
inline constexpr int kNotDragging = 0x7FFFFFFF;
inline constexpr int kMouseUnknown = 0x7FFFFFFF;
inline constexpr double kBacklogFadeSeconds = 0.2;

struct BacklogButton {
    bool shown = false;
    bool enabled = false;
    bool isUp = false;
    D3DPlane* plane = nullptr;
    win::RECT rect{0, 0, 0, 0};
};

struct BacklogScrollBar {
    bool shown = false;
    D3DPlane* thumbTop = nullptr;
    D3DPlane* thumb = nullptr;
    D3DPlane* thumbBottom = nullptr;
    win::RECT hitRect{0, 0, 0, 0};   // the thumb as the mouse finds it
    win::RECT drawnRect{0, 0, 0, 0};  // the thumb as drawn
    int value = 0;
    int range = -1;  // -1: none
    int trackTop = 0;
    int trackLength = 0;
    int dragStart = kNotDragging;
    int dragAnchorY = 0;
    int dragOffset = 0;
    int builtRange = -1;  // the range the planes were built for
};

struct BacklogView {
    size_t top = 0;  // the page shown in row 0
    const BacklogPage* rows[kBacklogRows] = {};
    ISprite* voiceIcons[kBacklogRows] = {};
    BacklogButton upButton{.isUp = true};  // at the top, from the right half of the picture's lower half
    BacklogButton downButton;
    BacklogScrollBar scrollBar;
    bool active = true;  // false while closing
    int highlight = -1;
    D3DPlane* dimPlane = nullptr;
    double dimAlpha = 1.7976931348623157e308;
    D3DPlane* highlightPlane = nullptr;
    double highlightAlpha = 1.7976931348623157e308;
    bool highlightDirty = true;
    int lastMouseX = kMouseUnknown, lastMouseY = kMouseUnknown;
    std::vector<CFrameWindow*> hiddenWindows;
    double fadeTime = 0;
    bool windowWasShown[2] = {false, false};
    bool markWasShown = false;
    D3DPlane* messagePlane = nullptr;
    D3DPlane* snapshot = nullptr;  // messagePlane while its content is current
    bool pressOnTarget = false;
    int pressTarget = 0;

    BacklogView() = default;
    ~BacklogView();
    BacklogView(const BacklogView&) = delete;
    BacklogView& operator=(const BacklogView&) = delete;
    // The rows changed: the highlight quad and the snapshot are made again.
    void MarkRedraw() {
        highlightDirty = true;
        snapshot = nullptr;
    }
};

struct Backlog {
    std::unique_ptr<BacklogView> view;
    BacklogPages pages;
    BacklogPage current;
};

// The store (made on first use).
Backlog& GetBacklog();

// Recording is on: neither the scripts' switch (system flag 6) nor the silent replay turned it off.
bool BacklogRecordingOn();
// ---- recording (each does nothing while an open view is active)
void AddBacklogLine(const char* text);
void SetBacklogName(const char* name);
void SetBacklogFace(const char* name);
// null: the current message window's font description.
void SetBacklogFont(const D3DFontDesc* description);
void AddBacklogVoice(const char* name);
// Without an active view: appends the page being built when recording is on
// and it has a voice or a visible character, then empties it.
void CommitBacklogPage();
// Records one page on its own; the page being built is kept.
void AddBacklogPage(const char* line, const char* name, bool keepName, const char* voice, bool keepVoice,
                    const char* face, bool keepFace);
// The scenario reset: the view, the page being built and every page go.
void ResetBacklog();
// A line with a character other than full-width space, space, tab, CR or LF.
bool BacklogLineVisible(const std::string& line);

// ---- the view (backlog_view.cpp)
void OpenBacklogView(bool atStart);
void CloseBacklogView();
bool IsBacklogViewOpen();
bool IsBacklogViewUsable();
// The frame's backlog input; sets *inputUsed when it took the frame's input.
void BacklogInput(win::POINT pos, double dt, bool* inputUsed);
bool ScrollBacklogTo(int top);
bool ScrollBacklogForward(int how);
bool ScrollBacklogBack(int how);
int FillBacklogRows();
void UpdateBacklogScrollBar();
int BacklogRowAt(win::POINT pos);
bool IsBacklogRowFilled(int row);
bool ReplayBacklogRowVoices(int row);
bool CanReplayVoice(int row);
// The scroll-bar drag of this frame: the new position, or -1.
int BacklogDragPosition(win::POINT pos, bool buttonHeld);

// ---- fonts of the rows
D3DFont* FindCachedFont(const D3DFontDesc& description);
D3DFont* BacklogFontFor(const D3DFontDesc& description);
void TrimFontCache(size_t n);
void ClearFontCache();
size_t FontCacheSize();
// Lets go of the fonts made after the first `n` in the cache (the newest).
void DropFontsAfter(size_t n);

// ---- drawing and widgets (backlog_draw.cpp)
void DrawBacklog();
// With no view open and a page shown (its message window has its text): a
// view of one page drawn once as a rehearsal (D3DBeginRehearsal: nothing is
// drawn) and closed again, with the message windows' text as the view's
// opening fades it out, so that the driver makes the code for those drawing
// states on another thread now rather than in the frames the player first
// opens the view with. Inside a scene; false when nothing was rehearsed.
bool RehearseBacklog();
void DrawBacklogRows(int x, int y, int alpha);
// The laid-out lines one row of the view holds for a page in `font` (0 when
// the screen is too small for one).
int BacklogRowCapacity(D3DFont* font);
// The page as the view shows it: cut where a row of the view is full, each
// piece a page of its own (the name, face and font on every piece, the
// voices on the first); a page that fits is returned whole.
std::vector<BacklogPage> SplitBacklogPage(BacklogPage page);
void SetBacklogButton(BacklogButton& button, bool shown);
void SetBacklogScrollBar(int value, int range);
// The text of a stored line with its colour tags dropped, ruby reduced to its
// base, global words put in, and four spaces appended.
std::string BacklogPlainText(const std::string& line);
// Releases the planes and sprites of a view.
void ReleaseBacklogViewResources(BacklogView& view);

}  // namespace scenario
