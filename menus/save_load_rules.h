// The rules of the save and load screens that need no widget: the geometry
// computed from the screen scale, the newest-slot search, the kind and label
// of a slot, which slots may be chosen in each mode, the page steps of the
// navigation, the drag's modes and the time text of a slot.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/types.h"

struct save_slot_info_t;

namespace menus {

inline constexpr int kSlotsPerPage = 10;
inline constexpr int kNormalPages = 10;
inline constexpr int kAutoPage = 10;
inline constexpr int kGridColumns = 2, kGridRows = 5;

// Slot modes of a screen.
enum SlotMode : int {
    kModeNormal = 0,
    kModeCopySource = 1,
    kModeMoveSource = 2,
    kModeDelete = 3,
    kModeCopyDestination = 4,
    kModeMoveDestination = 5,
};

// Kinds of a slot item: its label.
enum SlotKind : int { kSlotNormal = 1, kSlotQuick = 4, kSlotNew = 5 };

// Colours of the screens.
inline constexpr uint32_t kSaveLineColour = 0xFF72869Eu;
inline constexpr uint32_t kLoadLineColour = 0xFF9B7979u;
inline constexpr uint32_t kHighlightText = 0xFF7FF4FFu;
inline constexpr uint32_t kDisabledItem = 0xFF808080u;
inline constexpr uint32_t kSourceFill = 0x64C0FF00u;
inline constexpr uint32_t kCurrentFill = 0x6400FFA0u;
inline constexpr uint32_t kTargetFill = 0xA0FF0000u;
inline constexpr uint32_t kDraggedFill = 0xA0000000u;
inline constexpr uint32_t kCaptionColour = 0xFFC8FFFFu;

// round(v) of the layout: truncate(v + 0.5).
inline float LayoutRound(double v) { return float(int64_t(v + 0.5)); }

// The geometry of a screen in window pixels. s: the screen scale, (ox, oy):
// the virtual screen's origin in the window.
struct SaveLoadLayout {
    double s = 1, ox = 0, oy = 0;
    int page_count = 10;
    float a = 0, t = 0;           // tab indent, tab height
    float w = 0, h = 0;           // one cell
    float W = 0, H = 0;           // the grid
    float tab_width = 0;
    float X = 0, Y = 0;           // the panel
    float tab_x = 0, tab_y = 0, tab_w = 0, tab_h = 0;
    float grid_x = 0, grid_y = 0;
    float tw = 0, th = 0, m = 0;  // thumbnail in a cell and its margin
    float side_x = 0;             // switch, title label and operation menu
    float operation_y = 0;
    float caption_top = 0;
    // Font heights.
    int font_tabs = 16, font_menus = 20, font_number = 15, font_title = 12, font_comment = 15, font_time = 12,
        font_label = 15, font_caption = 20;
};
SaveLoadLayout ComputeSaveLoadLayout(double s, double ox, double oy, int page_count);

// Where the title image, the switch, the bin and the caption stand once the
// image sizes are known (0 x 0: no image).
float SwitchTop(const SaveLoadLayout& l, float title_top, float title_image_height);
struct ImagePlace {
    float x = 0, y = 0, width = 0, height = 0;
};
ImagePlace TitleImagePlace(const SaveLoadLayout& l, float texture_width, float texture_height, float frame_margin_left);
ImagePlace BinPlace(const SaveLoadLayout& l, float texture_width, float texture_height);
// The caption's centre x: 0.55 x the configured screen width.
float CaptionCentreX(int screen_width);

// Positions of the five texts inside a cell (the time and label also need
// their measured heights and the time its width).
struct CellTextPlaces {
    float number_x, number_y, title_x, title_y, comment_x, comment_y;
    float time_right, time_y_base;     // time x = time_right - width; y = base - text height
    float label_x, label_y_base;       // label y = base - text height
};
CellTextPlaces ComputeCellTextPlaces(const SaveLoadLayout& l);

// A fill of a disabled cell: colour channels halved, alpha kept.
inline uint32_t DisabledFill(uint32_t c) { return ((c >> 1) & 0x007F7F7Fu) | (c & 0xFF000000u); }

// The newest used slot with a non-zero time: among slots 1-99 and among
// 100-109; on equal times the lower slot; -1 when none.
struct NewestSlots {
    int normal = -1, automatic = -1;
    int page = 0;  // the newest normal slot's page, 0 when none
};
NewestSlots FindNewestSlots(const std::function<const save_slot_info_t*(int)>& header_of);

// The kind of a slot item: 4 for slot 0, 5 for a newest slot, else 1.
int SlotKindOf(int slot, const NewestSlots& newest);
// The label text when its image is absent ("Quick", "New"), else "".
const char* SlotLabelText(int kind);

// Whether a slot item may be chosen; `normal_rule` is the screen's own rule
// (IsSlotSelectable) for mode 0.
bool SlotSelectableInMode(int mode, int slot, bool used, bool normal_rule);
// The screens' own rules.
inline bool SaveScreenSelectable(int slot) { return slot >= 0 && slot < 100; }
inline bool LoadScreenSelectable(int slot, bool used) { return used && slot >= 0 && slot < 110; }

// The first page: the initial page when it is one below 10 + auto pages,
// else the newest normal slot's page; held to 0 .. page count - 1.
int FirstPage(int initial_page, int newest_page, int page_count);

// A page step: delta from page; wrapping round the ends unless `repeat`,
// which stops there.
int StepPage(int page, int delta, int page_count, bool repeat);

// The caption of a mode.
const char* ModeCaption(int mode);
// The operation item highlighted in a mode (1 copy, 2 move, 3 delete; 0 none).
int HighlightedOperation(int mode);

// The drag: the modes chosen when it starts, and the live mode under the keys.
struct DragModes {
    int base, back;
};
DragModes DragStartModes(int mode, int slot);
int DragLiveMode(int base, bool shift, bool ctrl);
// The return mode of the Delete key.
int DeleteKeyReturnMode(int mode);
// The bin rectangle holds the point: left and top inclusive, right and bottom exclusive.
bool BinHit(const float rect[4], float x, float y);

// The save time as local date and time text: the user's date and time
// formats joined as "%s %s"; "" for a time of 0.
std::string SlotTimeText(const win::FILETIME& utc);

// A slot's comment shortened to `width` as `width_of` measures it: whole
// when it fits; otherwise the longest run of its whole words (split at
// spaces) that fits with "..." after it; a first word too long for that (or
// a text without spaces) is cut a whole CP932 character at a time before
// the "..."; "" when not even "..." fits.
std::string FitComment(const std::string& text, float width, const std::function<int(const std::string&)>& width_of);

}  // namespace menus
