// Framed windows: skinned rectangles showing a vertical list of text rows with
// a cursor row, scrolling, and one callback that hears everything that happens
// to the window. All windows live in one list (creation order); at most one is
// active and takes the input. The frame step updates them once a frame and
// draws them after the top process.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/d3d9/d3d9types.h"
#include "platform/win32/windows.h"

class D3DTexture;
class D3DFont;
class CBalloon;
class CFrameWindow;

// One row. Owners fill one in and hand it to CFrameWindow::AddItem, which keeps a copy.
struct FrameWindowItem {
    static constexpr uint32_t kNoHighlight = 0x2;
    static constexpr uint32_t kCentred = 0x4;
    static constexpr uint32_t kDisabled = 0x8;  // skipped by the cursor, refused by the mouse and decide
    static constexpr uint32_t kNoDecide = 0x10;
    static constexpr uint32_t kRightAligned = 0x20;

    uint32_t flags = 0;
    std::string text;  // lines separated by line feeds
    D3DCOLOR colour = 0xFFFFFFFFu;
    std::string help;  // empty: no help balloon
    int32_t id = 0;
    RECT text_rect{};  // (0, 0, text width, line height when added)
};

// The argument of event 16.
struct FrameWindowRowDraw {
    int row;
    RECT rect;
    FrameWindowItem* item;
};

// (window, event, argument, user value) -> int; see the event codes below.
using FrameWindowCallback = int (*)(CFrameWindow* window, int event, intptr_t argument, void* user);

class CFrameWindow {
public:
    static constexpr int kAuto = INT32_MIN;

    // Window flags.
    static constexpr unsigned kDrawn = 0x1;
    static constexpr unsigned kPassive = 0x2;
    static constexpr unsigned kHidden = 0x4;
    static constexpr unsigned kSmooth = 0x8;
    static constexpr unsigned kNoMarks = 0x10;
    static constexpr unsigned kNoThumb = 0x20;
    static constexpr unsigned kWrap = 0x40;
    static constexpr unsigned kModal = 0x80;
    static constexpr unsigned kNoFrame = 0x100;
    static constexpr unsigned kNoBackground = 0x200;
    static constexpr unsigned kCursorMoved = 0x400;
    static constexpr unsigned kNoInputLock = 0x800;
    static constexpr unsigned kPointerFollows = 0x1000;
    static constexpr unsigned kMovedByKeys = 0x2000;
    static constexpr unsigned kPaged = 0x4000;
    static constexpr unsigned kSuspended = 0x8000;

    // Event codes.
    enum Event {
        kEvCreate = 0, kEvDecide = 1, kEvCancel = 2, kEvHover = 3, kEvHoverPart = 4, kEvPageUp = 5,
        kEvPageDown = 6, kEvLeft = 7, kEvRight = 8, kEvUp = 9, kEvDown = 10, kEvMarkUp = 11, kEvMarkDown = 12,
        kEvWheel = 13, kEvCursor = 14, kEvBeforeDraw = 15, kEvDrawRow = 16, kEvUpdate = 17, kEvAfterDraw = 18,
        kEvAllDrawn = 19, kEvDestroy = 20, kEvLoseActive = 21, kEvGainActive = 22,
    };

    using List = std::list<CFrameWindow*>;

    CFrameWindow();
    ~CFrameWindow();
    CFrameWindow(const CFrameWindow&) = delete;
    CFrameWindow& operator=(const CFrameWindow&) = delete;

    // ---- the list
    static CFrameWindow* Create(int x, int y, int width, int height, int line_height, FrameWindowCallback callback,
                                void* user, unsigned flags);
    bool Init(int x, int y, int width, int height, int line_height, FrameWindowCallback callback, void* user,
              unsigned flags);
    static bool Delete(CFrameWindow* window);
    static void DestroyAll();
    static bool Exists(const CFrameWindow* window);
    static CFrameWindow* GetActive();
    static void ClearActive();
    static void Activate(CFrameWindow* window);
    static bool ActivateIfLive(CFrameWindow* window);
    static void Deactivate(CFrameWindow* window);
    static bool AllHaveFlags(unsigned mask);
    static List::iterator GetListBegin();
    static List::iterator GetListEnd();
    // Calls the callback with (window, event, argument, user value); 0 without one.
    static int SendEvent(CFrameWindow* window, int event, intptr_t argument);

    // ---- items and layout
    int AddItem(const FrameWindowItem& item);
    // row < 0: the cursor row. The text rectangle stays.
    void ReplaceItem(int row, const FrameWindowItem& item);
    static void SetItemText(FrameWindowItem* item, const char* text);
    void ClearItems();
    void ReleaseContents();
    static bool GetItemRect(const CFrameWindow* window, RECT* out, int row);
    bool Scroll(int rows);
    void Layout();

    // ---- skin and style
    // Loads the five shared skin images "<base>0<ext>" ... "<base>4<ext>" that exist.
    // A text base is a bare resource name of the skin folder (path key 22,
    // "frame.png"); a name that is not one loads nothing.
    static int LoadSkin(const char* base_name);
    static int LoadSkin(const resource_path_t& base_path);
    // The same for this window's own images; null releases them.
    int SetSkin(const char* base_name);
    int SetSkin(const resource_path_t& base_path);
    static void SetDefaultStyle(const win::LOGFONTA& style);

    // ---- per frame
    // 0, or the non-zero result of an event 17 handler.
    static int UpdateAll(double seconds);
    static void DrawAll();
    int Draw();
    static void OnMouseMove();
    // Offered every main-window message; never consumes one (0).
    static win::LRESULT OnWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

    int item_count() const { return int(items.size()); }
    int inner_width() const { return inner.right - inner.left; }
    int inner_height() const { return inner.bottom - inner.top; }

    // ---- fields
    D3DTexture* skin[5] = {};
    D3DCOLOR colour = 0xFFFFFFFFu;
    win::LOGFONTA font_desc;
    std::vector<FrameWindowItem*> items;
    D3DFont* font = nullptr;
    std::vector<D3DFont*> item_fonts;
    int auto_fit = 0;
    RECT mark_above{}, mark_below{}, thumb{};
    int cursor = 0;
    FrameWindowCallback callback = nullptr;
    void* user = nullptr;
    int border_width = 0, border_height = 0;
    int corner_width = 0, corner_height = 0;
    int priority = 0;
    int above_offset[2] = {}, below_offset[2] = {};
    unsigned flags = 0;
    int req_x = 0, req_y = 0, req_width = 0, req_height = 0;
    int content_width = 0, content_height = 0;
    int line_height = 0;
    int text_lines = 1;
    int scroll = 0;
    RECT outer{}, inner{};
    int draw_group = 0;
    double frame_time = 0;
    int wheel_mark = 0;

private:
    bool MakeFont();
    // The rows of Draw; the window may be deleted by its row callback.
    void DrawRows();
    List::iterator self_;
    bool listed_ = false;
};

// The row's item (row < 0: the cursor row); null for a missing row or window.
FrameWindowItem* GetPopupWindowItem(CFrameWindow* window, int row);
// Help delay := "BalloonTime", hover clock := 0, the help balloon goes.
void ResetHelpBalloon();

namespace frame_window_detail {
// The sixteen values of "mainFrame.dat" (all 0 when it is missing or not 64 bytes).
const int32_t* LayoutRecord();
// Shared state of input and drawing; tests read it.
struct InputState {
    int lock = 1;
    int last_command = 0;
    double repeat_timer = 0;
    int drag = 0;  // 1 more-above mark, 2 more-below mark, 3 thumb
    int grab = 0;
    double hover_clock = 0;
    int help_delay = 0;  // milliseconds
    CBalloon* help_balloon = nullptr;
};
InputState& input_state();
}  // namespace frame_window_detail
