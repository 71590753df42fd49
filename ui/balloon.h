// Speech balloons: a rounded frame with an optional pointer tail, cut from the
// "balloon" system image (a 4 x 4 grid of cells), optionally holding a title,
// lines of text and an icon. Every balloon is listed in one global list; the
// frame step clears their drawn flags during its update and draws the listed
// balloons after the windows and menus.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/windows.h"

class D3DTexture;
class D3DFont;
struct D3DFontDesc;
class CBalloon;

// Events: 0 created (non-zero refuses), 1 before drawing (non-zero: nothing is
// drawn), 2 after drawing (argument: the text origin, a POINT*), 3 destroyed.
using BalloonCallback = int (*)(CBalloon* balloon, int event, intptr_t argument, void* user);

class CBalloon {
public:
    static constexpr unsigned kDrawn = 0x1;             // drawn in this frame
    static constexpr unsigned kOwnerDraws = 0x4;        // DrawBalloons passes it over
    static constexpr unsigned kNoClamp = 0x10000;       // not moved into the virtual screen
    static constexpr unsigned kTailTop = 0x1000000;     // the tail points up to the anchor
    static constexpr unsigned kTailBottom = 0x2000000;  // the tail points down to the anchor
    static constexpr unsigned kCompact = 0x4000000;     // two frame rows, centred on the anchor

    using List = std::list<CBalloon*>;

    CBalloon();
    ~CBalloon();
    CBalloon(const CBalloon&) = delete;
    CBalloon& operator=(const CBalloon&) = delete;

    // A plain balloon of the given inner size; null when it cannot be made.
    static CBalloon* Create(int x, int y, int width, int height, BalloonCallback callback, void* user,
                            unsigned flags);
    // A text balloon; `font` (null: the bold default) is a D3DFontDesc.
    static CBalloon* CreateText(int x, int y, const char* title, const char* text, const char* icon,
                                const D3DFontDesc* font, BalloonCallback callback, void* user, unsigned flags);

    bool Init(int x, int y, int width, int height, BalloonCallback callback, void* user, unsigned flags);
    bool InitText(int x, int y, const char* title, const char* text, const char* icon, const D3DFontDesc* font,
                  BalloonCallback callback, void* user, unsigned flags);

    // Replaces the text by a copy (the size stays).
    void SetText(const char* text);
    void MoveTo(int x, int y);
    void Resize(int width, int height);
    // Places the rectangle from the anchor.
    void UpdateRect();
    int Draw();
    void DrawTextShadowed(int x, int y, const char* text, D3DCOLOR colour);

    // The balloon still exists (its callback may have deleted it).
    static bool IsListed(const CBalloon* balloon);
    static List::iterator GetListBegin();
    static List::iterator GetListEnd();

    // Cell size of the image: a quarter of its texture size (0 without one).
    int cell_width() const;
    int cell_height() const;

    // ---- fields
    D3DTexture* image = nullptr;
    D3DTexture* icon = nullptr;
    D3DFont* font = nullptr;
    double text_delay = 0;  // text, title and icon are drawn only while not negative
    int no_tail = 0;
    int slash_is_text = 0;  // only line feeds split the text
    unsigned flags = 0;
    int anchor_x = 0, anchor_y = 0;
    int inner_width = 0, inner_height = 0;  // text balloons: longest line in bytes, line count
    RECT rect{};
    int line_step = 1;
    char* title = nullptr;
    char* text = nullptr;
    BalloonCallback callback = nullptr;
    void* user = nullptr;

private:
    int Send(int event, intptr_t argument);
    bool TakeImage(D3DTexture** slot, const char* name);
    List::iterator self_;
};

// Clears the drawn flag of every balloon.
void ResetBalloonFlags();
// Draws every listed balloon not yet drawn in this frame and not drawn by its owner.
void DrawBalloons();

namespace balloon_text {

// One line of a balloon's text, the mark-up and separators still in it.
struct Line {
    const char* begin;
    const char* end;
};

// Splits the text into lines at line feeds and, unless slash_is_text, at '/'.
// Double-byte characters are stepped whole, so their second bytes are never
// separators. Empty lines are kept (the caller decides).
std::vector<Line> SplitLines(const char* text, bool slash_is_text);
// The bytes of a line without its "[...]" mark-up spans.
std::string WithoutMarkup(const char* begin, const char* end);

}  // namespace balloon_text
