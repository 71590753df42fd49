// The two message windows (lower "MSG" and upper "UpperMSG"): their layout
// points read from the frame sprite, the text render target and the three
// planes that composite it (shadow, mask, word), the face picture, the fonts,
// the show and hide fade, the click-wait mark, the eight window buttons and
// the speaker-name table "mainName.dat". Every operation works on the current
// window (scenario_state().currentWindow); its display state and line count
// live in the scenario state's window record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/text/font_desc.h"
#include "platform/win32/types.h"

class CBalloon;
class CFrameWindow;
class D3DFont;
class D3DPlane;
class D3DTexture;
class ISprite;

namespace scenario {

// The shared screen values of the message window, read from the shell and the
// device: the virtual-screen rectangle, the scale S, the base font size F,
// the line height L = int(1.1 F), the line pitch P = int(1.4 L) and the back
// buffer's size W x H.
struct MessageMetrics {
    int left = 0, top = 0, right = 0, bottom = 0;
    double S = 1;
    int F = 20, L = 22, P = 30;
    int W = 1024, H = 576;
};
MessageMetrics message_metrics();

// The rest of a page with more rows than the window holds: shown after the
// player's click (or the automatic mode's wait) as the page's next part.
struct PageRest {
    std::vector<std::string> texts;  // still to lay out, global words put in
    bool firstContinues = false;     // texts[0] is the rest of a line cut at a row's end
    uint32_t carry = 0;              // the colour that line had reached
    std::string name;                // the speaker, shown again over each part
    double pause = 0;                // the page's closing pause, seconds
    // The choice window of a question, kept hidden until its last part shows.
    CFrameWindow* choice = nullptr;
};

struct MessageWindow {
    std::string frameName;  // "" = the default "message", "*" = no frame
    std::string backName;   // "" = the default "MsgBack.png", "*" = no background
    ISprite* frameSprite = nullptr;
    win::POINT framePos{0, 0};
    win::POINT waitMarkPoint{0, 0};
    win::POINT namePoint{0, 0};  // texture coordinates
    win::POINT textPoint{0, 0};  // texture coordinates; y 0 = not computed
    win::POINT backPoint{-1, -1};
    uint8_t centreName = 0;
    D3DPlane* backPlane = nullptr;
    D3DPlane* shadowPlane = nullptr;
    D3DPlane* maskPlane = nullptr;
    D3DPlane* wordPlane = nullptr;
    D3DTexture* textTexture = nullptr;
    // The part of each half of textTexture that text was drawn into since it
    // was last cleared (a generous bound, in the half's own coordinates);
    // empty when nothing was. Outside it the text planes change no pixel.
    win::RECT textInk{0, 0, 0, 0};
    // The rows of a page that did not fit, for its next part.
    PageRest pageRest;
    // The name plate drawn on the window's page ("" when none).
    std::string pageName;
    D3DPlane* facePlane = nullptr;
    int faceRight = 0;
    D3DFont* font = nullptr;
    D3DFont* rubyFont = nullptr;
    D3DFontDesc fontDesc;
    uint32_t textColor = 0xFFFFFFFFu;
    uint8_t useMessageFont = 1;
    std::vector<std::string> pendingTexts;
    std::string speakerName;
    // The description `font` was made from (what FontFor compares with).
    D3DFontDesc fontMadeFrom;
    // The background picture that could not be loaded: not tried again
    // until the name changes or the frame is rebuilt.
    std::string backFailed;
};

inline constexpr int kWindowButtons = 8;

struct MessageWindowGlobals {
    MessageWindow windows[2];
    int faceSide = 0;
    ISprite* waitMark = nullptr;
    uint32_t waitState = 0;  // bit 1 (2): waiting for a click
    uint8_t waitMarkOn = 1, waitMarkFollowsText = 0, waitMarkGlyphOnly = 0;
    ISprite* buttonSprites[kWindowButtons] = {};
    uint8_t buttonEnabled[kWindowButtons] = {1, 1, 1, 1, 1, 1, 1, 1};
    int buttonState[kWindowButtons] = {};
    win::RECT buttonRect[kWindowButtons];
    win::RECT buttonBarRect;
    double buttonBarShow = 1;
    int buttonBarSide = 0;
    // For the mouse tests of the reading screen and the layers: the lower
    // edge of the first text line, and 2 x min(text y, name y) - bottom.
    int firstLineBottom = 0;
    int layerMirrorLine = 0;
    // The balloon shown over the message windows, owned; null when none.
    CBalloon* messageBalloon = nullptr;
    // A frame change emptied the layouts and no frame was loaded since.
    bool layoutDirty = false;
    MessageWindowGlobals();
};
MessageWindowGlobals& message_globals();
// The current window's record.
MessageWindow& message_window();
// Index 0 lower, 1 upper.
MessageWindow& message_window(int index);
// Clears the window's text texture to black and forgets where text was drawn.
void ClearMessageTexture(MessageWindow& w);
// Adds a rectangle (half coordinates) to the part of the text texture drawn into.
void AddMessageInk(MessageWindow& w, const win::RECT& r);

inline constexpr int32_t kRectNotComputed = 0x7FFFFFFF;
inline constexpr double kWindowFadeSeconds = 0.2;

// ---- name table
struct NameRecord {
    std::string name;
    std::string format;  // the plate template: data, formatted by safe_format
    int32_t offset = 0;  // in line heights
    uint32_t colour = 0xFFFFFFFFu;
};
inline constexpr size_t kNameRecordSize = 72;
// Fills the table from a file's bytes (null or short: the built-in record).
void SetNameTableBytes(const uint8_t* data, size_t size);
// Reads "mainName.dat" (path key 10) once; later calls keep the table.
void LoadNameTable();
// Forgets the table, so the next lookup reads the file again (tests, reset of the run).
void ForgetNameTable();
// The record of the name among records 1..n-1 by exact bytes, else record 0.
const NameRecord& FindName(const char* name);
// The plate text: the record's template with the name for its first "%s";
// any other '%' is shown as it stands.
std::string NamePlateText(const NameRecord& record, const char* name);

// ---- window operations (the current window)
bool PrepareMessageTexture();
bool LoadMessageFrame();
void LoadFace(const char* name);
void EnsureWindowFont();
// Starts making the message font's glyphs in the background (the start-up
// calls it once the font and the screen size are known).
void PrepareWindowFont();
void RefreshWindowFont();
// A new font when the description differs from the current font's, else null.
D3DFont* FontFor(const D3DFontDesc& description);
void DrawWaitMark();
void LoadWaitMark();
// Bit 1 of waitState: the window waits for a click (the mark shows).
void SetWaitMarkWaiting(bool waiting);
// waitMarkOn 1, waitMarkFollowsText 0, waitMarkGlyphOnly 0.
void ResetWaitMarkDefaults();
bool SetButtonState(int index, bool enabled, int state, bool force);
void SetButtonAnimation(int index);
void PlaceButtons();
bool GetButtonRect(int index, win::RECT* rect, bool keep_empty);
win::RECT GetButtonBarRect(bool keep_empty);
void ResetMessageWindows(bool delete_links);
// Changing the frame: both layouts emptied, frames, backgrounds and buttons
// released, and the layout marked dirty until a frame is loaded again.
void ClearMessageFrames();
// The layout was emptied by a frame change and not rebuilt yet.
bool MessageLayoutDirty();
// At the end of a frame: a dirty layout is rebuilt (the current window's
// frame, and the other window's when it is shown), then the voice lines held
// back while it was dirty start.
void RebuildMessageLayoutIfDirty();
void ShowMessageWindow(bool immediate);
void HideMessageWindows(bool immediate);
void ShowMessageWindowNow();
// The fade fraction x (0 = fully shown) of the current window, and of window
// `index` (by its own state: showing when it is shown, else hiding); the
// alpha of a window's frame, clamp(int((1 - x) x 255), 0, 255).
double MessageFadeFraction();
double MessageFadeFraction(int index);
int MessageFrameAlpha();
int MessageFrameAlpha(int index);
// The alpha of the window buttons: they fade with the current window and
// with the bar's own show, clamp(int((1 - x) x buttonBarShow x 255), 0, 255).
int MessageButtonAlpha();
// Makes window `index`'s background plane when it has none: the picture
// backName ("MsgBack.png" when empty) through path key 11, tinted by
// "WndColor" with its alpha scaled by the fade, standing on the window's base
// line (or at backPoint), scale S. backName "*" releases it. A missing
// default picture is no fault (no background, nothing logged); a missing
// named one is logged once. True when the window has a background plane
// afterwards.
bool EnsureMessageBackground(int index);
// Deletes the message balloon when one is shown.
void DeleteMessageBalloon();
// Gives a plane of window `index` the window's fade: user 0 shadow, 1 mask,
// 2 word, 3 face, 5 background (tinted by "WndColor").
void AttachMessageFade(D3DPlane* plane, int index, int user);
// Runs the update callbacks of both windows' planes at once.
void UpdateMessagePlanes();

// ---- settings the shell hands over
// The shell's message font changed: the current window's font follows.
void ApplyMessageFont();
// Both windows' backgrounds take "WndColor" again (alpha scaled by the fade).
void refresh_message_window_colour();

// The description of the message font at height L (a height of 0 becomes L).
D3DFontDesc MessageFontDescription();

}  // namespace scenario
