// The grid menu widget: a menu of items in column groups with a row-label
// column, a cursor that moves, wraps, pages and scrolls, a lazily computed
// layout, and the callbacks through which it reports to its owner.
//
// A menu is made by NewMenu2 and held by shared pointer; dropping the last
// pointer removes it from the screen at once. Setters set dirty bits and
// readers validate first, so owners only change settings and items.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/types.h"
#include "ui/menu2_appearance.h"
#include "ui/menu2_font.h"
#include "ui/menu2_registry.h"

namespace menu2 {

// The automatic marker of a position, size, label width or header height:
// the smallest normal float (bit pattern 0x00800000).
inline constexpr float kAutoValue = 1.17549435e-38f;
inline bool IsAutoValue(float v) { return v == kAutoValue; }
// Set to a usable value: above 0 and not automatic.
inline bool IsRealValue(float v) { return v > 0 && !IsAutoValue(v); }

// Dirty bits of a menu (the widget's dirty word).
inline constexpr uint32_t MENU_DIRTY_FRAME = 0x1;             // frame parameters
inline constexpr uint32_t MENU_DIRTY_DECORATIONS = 0xF30;     // scroll bars and arrows
inline constexpr uint32_t MENU_DIRTY_POSITION = 0x10000;      // geometry, from a position change
inline constexpr uint32_t MENU_DIRTY_LAYOUT = 0x1000000;      // layout
inline constexpr uint32_t MENU_DIRTY_GEOMETRY = 0x2010000;    // screen geometry (tested together)
inline constexpr uint32_t MENU_DIRTY_CURSOR = 0x4000000;      // cursor refresh

// A cell address: x = column group (-1 = the row labels), y = row.
struct GridT {
    int32_t x = 0, y = 0;
    bool operator==(const GridT&) const = default;
};

struct Float2 {
    float x = 0, y = 0;
    bool operator==(const Float2&) const = default;
};

class CMenu2;

// One item, or a column group whose own text is the column title and whose
// children are the column's items from top to bottom.
class CMenu2Item {
public:
    // Item flags.
    static constexpr uint32_t kHidesCursor = 0x02;    // the cursor is not shown on the item
    static constexpr uint32_t kSkipped = 0x08;        // the cursor skips the item
    static constexpr uint32_t kRefusesDecide = 0x10;
    static constexpr uint32_t kRefusesCancel = 0x20;
    static constexpr uint32_t kNoHover = 0x100;
    static constexpr uint32_t kAlignMask = 0x330000;

    // The text measurement kept by the default item drawer.
    struct SMeasureCache {
        int32_t text_version = 0;
        const D3DFont* font = nullptr;
        float cell_width = 0, cell_height = 0;
        float offset_x = 0, offset_y = 0;
    };

    // What an item drawer is given for one cell.
    struct SDrawParam {
        D3DFont* font = nullptr;
        const CMenu2Item* item = nullptr;
        int32_t state = 0;  // 0 active and focused, 1 active, 2 not active
        int32_t column = 0;  // -1: a row header
        int32_t row = 0;     // -1: a column header
        float x = 0, y = 0;
        float width = 0, height = 0;
        void* clip = nullptr;  // the drawing's clip state
    };

    // What the item balloon callback is given for the hovered cell.
    struct SBalloonParam {
        const CMenu2Item* item = nullptr;
        int32_t state = 0;
        float x = 0, y = 0, width = 0, height = 0;
    };

    CMenu2Item() = default;
    explicit CMenu2Item(std::string text_, std::string help_ = {}, uint32_t flags_ = 0, int32_t value_ = 0)
        : text(std::move(text_)), help(std::move(help_)), flags(flags_), owner_value(value_) {}
    CMenu2Item(const CMenu2Item& o);
    CMenu2Item& operator=(const CMenu2Item& o);
    CMenu2Item(CMenu2Item&&) noexcept = default;
    CMenu2Item& operator=(CMenu2Item&&) noexcept = default;
    ~CMenu2Item() = default;

    // Copies the visible part (texts, colours, flags, owner value); the text
    // version starts again at 1 and the measurement goes; children stay.
    void AssignHeader(const CMenu2Item& o);

    // The default item drawer and balloon.
    static void CDefaultDraw(const CMenu2& menu, const SDrawParam& param);
    static unsigned CDefaultBalloon(const CMenu2& menu, const SBalloonParam& param);

    std::string text;
    std::string help;
    uint32_t colors[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF7F7F7Fu};
    uint32_t flags = 0;
    int32_t owner_value = 0;
    int32_t text_version = 1;
    std::unique_ptr<SMeasureCache> measure;
    std::deque<CMenu2Item> children;
};

using ItemList = std::deque<CMenu2Item>;

// The record of a held pointer button.
struct SPressInfo {
    uint8_t on_item = 0;
    GridT item_cell{-1, -1};
    int32_t press_x = 0, press_y = 0;
    CMenu2* menu = nullptr;
    GridT hit_cell{-1, 0};
    int32_t button = 0;
    GridT cursor_at_press;
    Float2 scroll_at_press;
    double press_time = 0;
};

// An appearance with its draw parameter and a user offset.
struct SDecorationSlot {
    std::shared_ptr<CAppearance> appearance;
    SAppearanceParam param;
    Float2 user_offset;
};

class CMenu2 : public CWidget, public CAdvancable {
public:
    // The callbacks; each receives the menu first.
    using OnSelectFn = std::function<void(CMenu2&, bool decide, const GridT* cell, bool by_mouse)>;
    using OnDestroyFn = std::function<void(CMenu2&)>;
    using OnPointerFn = std::function<bool(CMenu2&, win::POINT point, const GridT& cell)>;
    using InputFilterFn = std::function<Input_ID(CMenu2&, Input_ID id, bool repeat, bool by_mouse)>;
    using CellFilterFn = std::function<bool(CMenu2&, const GridT& cell, const FloatRect& rect, win::POINT point)>;
    using OnCursorMovedFn = std::function<void(CMenu2&, const GridT& cursor)>;
    using OnScrolledFn = std::function<void(CMenu2&, Float2 target, Float2 shown)>;
    using OnFocusFn = std::function<void(CMenu2&, bool)>;
    using OnActiveFn = std::function<void(CMenu2&, bool)>;
    using OnAdvanceFn = std::function<void(CMenu2&, double seconds)>;
    using ItemDrawFn = std::function<void(const CMenu2&, const CMenu2Item::SDrawParam&)>;
    using ItemBalloonFn = std::function<unsigned(const CMenu2&, const CMenu2Item::SBalloonParam&)>;
    using OnPreDrawFn = std::function<bool(const CMenu2&)>;
    using OnPostDrawFn = std::function<void(const CMenu2&)>;

    CMenu2(Float2 position, Float2 size, OnSelectFn on_select);
    ~CMenu2() override;

    // ---- widget and advancable operations
    bool MovePointerToCursor(bool jump, bool force) override;
    void Draw() override;
    uint32_t Input(const SInputEvent& event, uint32_t flags) override;
    void SetActive(bool active) override;
    void SetFocus(bool focus) override;
    void Advance(double seconds) override;

    // ---- settings
    void SetWrap(bool horizontal, bool vertical);
    void SetCursorAppearance(std::shared_ptr<CStandardCursorAppearance> appearance);
    void SetFrameScale(float scale);
    // The menu's font, made on first use (height 20).
    const FontPtr& GetFont();

    // ---- items, column groups and the grid
    const CMenu2Item* GetItem(GridT cell) const;
    CMenu2Item* GetItem(GridT cell);
    // The item for a change: marks the cursor for a refresh first (also when
    // there is no such item).
    CMenu2Item* get_item_marked(GridT cell);
    ItemList& CurrentGroupItems();
    ItemList::iterator ItemsEndForInsert();
    bool SetCurrentGroup(int group);
    bool SetColumnCount(unsigned count);
    bool SetColumn(const CMenu2Item& record, unsigned index);
    bool SetColumnHeader(const CMenu2Item& record, unsigned index);
    bool HasColumnTitles() const;
    unsigned RowCount() const;
    void ClearItems(bool all);
    // The number of column groups.
    int ColumnCount() const { return int(groups.size()); }

    // ---- layout
    void AutoSize(int rows);
    void Layout();
    void Relayout();
    GridT Validate();
    Float2 GetCellSize();
    FloatRect GetCellRect(GridT cell);
    FloatRect GetVisibleCellRect(GridT cell, FloatRect* clipped, bool* visible);
    GridT PageSize();
    // The line height of the menu font (24 without one).
    int LineHeight() const;

    // ---- cursor and scrolling
    bool SetCursor(GridT cell, bool scroll_into_view);
    bool TrySetCursor(GridT cell, bool warp_pointer, bool keep_screen_position);
    void MoveRows(int n, bool keep_screen_position, bool wrap_allowed, bool warp_pointer);
    void MoveColumns(int n, bool keep_screen_position, bool wrap_allowed, bool warp_pointer);
    void MoveDownClamp(int n, bool warp_pointer, bool keep_screen_position);
    void MoveDownWrap(int n, bool warp_pointer, bool keep_screen_position);
    void MoveUpClamp(int n, bool warp_pointer, bool keep_screen_position);
    void MoveUpWrap(int n, bool warp_pointer, bool keep_screen_position);
    void MoveRightClamp(int n, bool warp_pointer, bool keep_screen_position);
    void MoveRightWrap(int n, bool warp_pointer, bool keep_screen_position);
    void MoveLeftClamp(int n, bool warp_pointer, bool keep_screen_position);
    void MoveLeftWrap(int n, bool warp_pointer, bool keep_screen_position);
    void ScrollToShow(GridT cell);
    bool UpdateScroll(Float2 offset);
    bool ApplyScroll(bool notify_always);
    void RefreshCursor();
    void MovePointerToCursorImpl(bool jump, bool force);

    // ---- drawing and decorations
    // Places and shows frame, scroll bars and arrows from the dirty bits.
    void UpdateDecorations();

    // ---- input
    // The cell under a point, or a part code in a negative column (see kHit*).
    GridT HitTest(Float2 point, bool items_only, bool anywhere);
    // Reports a decide or cancel to OnSelect.
    void Select(bool decide, const GridT* cell, bool by_mouse);
    // Opens the hovered cell's help balloon through ItemBalloon.
    void UpdateHoverBalloon(GridT cell);
    // Raises the menu's layer to the top and the menu to the front.
    void RaiseToFront();
    // The end of a thumb drag: the cursor is scrolled into view.
    void EndThumbDrag();
    // Whether the cell can hold the cursor.
    bool CanTakeCursor(GridT cell);

    // A shared reference to the menu for the time of a callback; empty while
    // the menu is not held by a shared pointer (or is being destroyed).
    std::shared_ptr<CMenu2> Hold();

    // ---- callbacks
    OnSelectFn OnSelect;
    OnDestroyFn OnDestroy;
    OnPointerFn OnPointer;
    InputFilterFn InputFilter;
    CellFilterFn CellFilter;
    OnCursorMovedFn OnCursorMoved;
    OnScrolledFn OnScrolled;
    OnFocusFn OnFocus;
    OnActiveFn OnActive;
    OnAdvanceFn OnAdvance;
    ItemDrawFn ItemDraw;
    ItemBalloonFn ItemBalloon;
    OnPreDrawFn OnPreDraw;
    OnPostDrawFn OnPostDraw;

    // ---- state
    Float2 size;                    // W, H; kAutoValue = automatic
    uint8_t wrap[2] = {0, 0};       // horizontal, vertical
    uint8_t decide_anywhere = 0;
    uint8_t cancel_anywhere = 1;
    GridT hovered{-1, 0};
    uint32_t hover_balloon = 0;
    double last_wheel_time = 0.0;
    ItemList groups;                // the column groups
    ItemList default_items;         // the row labels (group -1)
    int current_group = 0;          // -1: the default list
    GridT cursor{0, 0};
    GridT previous_cursor{0, -1};
    std::unique_ptr<SPressInfo> press;
    // Display switches: the cursor, then the decorations (the last enables
    // the arrows).
    uint8_t show_cursor = 1;
    uint8_t show_frame = 1;
    uint8_t show_scroll_bars = 1;
    uint8_t decoration_switch3 = 0;
    uint8_t decoration_switch4 = 0;
    uint8_t show_arrows = 1;
    uint8_t cursor_shown = 0;
    uint8_t scroll_enabled[2] = {0, 0};  // vertical, horizontal
    uint8_t snap[2] = {0, 1};            // horizontal, vertical
    Float2 target_scroll, shown_scroll;
    Float2 fixed_cell;                        // 0 = derived
    Float2 item_size{kAutoValue, kAutoValue};  // label width L, header height Hh

    // Layout results.
    int layout_columns = 0, layout_rows = 0;
    Float2 cell;
    Float2 label_cell;    // (cell width, Hh)
    Float2 label_column;  // (L, cell height)
    Float2 content, view;
    FloatRect view_rect;
    float view_right_inclusive = 0, view_bottom_inclusive = 0;
    int first_column = 0, first_row = 0;
    Float2 first_cell;
    // Clip rectangles: the items area, the label column, the header row.
    win::RECT clip_items[4], clip_labels[4], clip_header[4];

    SAppearanceParam cursor_param;
    FontPtr font;
    uint8_t focused = 0;
    std::shared_ptr<CStandardCursorAppearance> cursor_appearance;
    std::shared_ptr<CStandardFrameAppearance> frame_appearance;
    SAppearanceParam frame_param;
    SDecorationSlot scroll_bars[2];  // 0 vertical, 1 horizontal
    SDecorationSlot arrows[4];       // up, left, down, right
    uint8_t bar_shown[2] = {0, 0};
    uint8_t arrow_shown[4] = {0, 0, 0, 0};
    float menu_scale = 1;  // the frame's scale while a frame is shown

private:
    // Layout while its bit is set (at most twice), then the screen geometry.
    void ValidateLayout();
    void ValidateGeometry();
    // The first try of the list that takes the cursor wins.
    bool TryRows(int from, int to, int column, bool warp_pointer, bool keep_screen_position);
    bool TryColumns(int from, int to, int row, bool warp_pointer, bool keep_screen_position);
    bool SkipsCursor(GridT cell) const;
    // The steps of Input.
    uint32_t PointerMove(const SInputEvent& event, uint32_t flags);
    uint32_t MouseButton(const SInputEvent& event, uint32_t flags);
    uint32_t Command(Input_ID id, uint32_t event_flags, bool by_mouse, uint32_t flags);
};

using Menu2Ptr = std::shared_ptr<CMenu2>;

// Part codes of CMenu2::HitTest: the column; the row carries the index.
inline constexpr int32_t kHitNothing = -1;
inline constexpr int32_t kHitThumb = -2;        // row: bar (0 vertical, 1 horizontal)
inline constexpr int32_t kHitTrackBefore = -3;  // row: bar
inline constexpr int32_t kHitTrackAfter = -4;   // row: bar
inline constexpr int32_t kHitArrow = -5;        // row: 0 up, 1 left, 2 down, 3 right
inline constexpr int32_t kHitAnywhere = -6;

// Tests: the clock that the wheel guard and the press record read (null: the
// program clock, which never goes back and is shared by the whole process).
void SetMenuClockForTests(double (*clock)());

// Draws an item's text in its cell with the item's alignment, at an extra
// offset; for custom item drawers too.
void DrawItemText(const CMenu2Item::SDrawParam& param, uint32_t colour, const Float2* extra_offset);

// A menu of automatic position and size.
Menu2Ptr NewMenu2(CMenu2::OnSelectFn on_select);
// A menu of the given position and size (the system menus).
Menu2Ptr NewMenu2(Float2 position, Float2 size, CMenu2::OnSelectFn on_select);

}  // namespace menu2
