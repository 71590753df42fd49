/*
 * Turns scale, slot headers, modes and key states into positions, choices and texts for the save
 * and load screens, keeping no state between calls. ComputeSaveLoadLayout has to come first, since
 * the placing of the switch, title image, bin and cell texts reads its result. Likewise
 * FindNewestSlots feeds SlotKindOf and supplies the fallback page of FirstPage. For a drag,
 * DragStartModes gives a base mode, from which DragLiveMode derives the current one as the keys
 * change.
 */
#include "menus/save_load_rules.h"

#include <algorithm>
#include <cmath>

#include "foundation/files/save_slots.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace menus {

namespace {

// Rounds halves up, so base 15 at scale 1.5 gives 22.5 and then 23.
int LayoutFontOf(double s, double base) { return int(LayoutRound(base * s)); }

// Joins the two halves so that a plain integer comparison orders times, and 0 can stand for no
// time.
uint64_t SlotTimeValue(const win::FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// "セーブ", "ロード", "コピー", "移動" and "削除" are all six bytes in CP932.
constexpr int kLayoutLongestSideLabel = 6;

}  // namespace

// Sizes are rounded before they are summed, so the cells tile the grid exactly. At scale 1 with
// origin 0 and 10 pages, a cell is 360 x 88, the grid 720 x 440 and the panel starts at (204, 68).
SaveLoadLayout ComputeSaveLoadLayout(double s, double ox, double oy, int page_count) {
    SaveLoadLayout l;
    l.s = s, l.ox = ox, l.oy = oy, l.page_count = page_count;
    l.a = LayoutRound(60 * s);
    l.t = LayoutRound(24 * s);
    l.w = LayoutRound(360 * s);
    l.h = LayoutRound(88 * s);
    l.W = 2 * l.w;
    l.H = 5 * l.h;
    // Truncating keeps the tabs together within the row: 660 pixels give 66 each for 10 pages and
    // 60 for 11. The max avoids a division by zero.
    l.tab_width = std::trunc((l.W - l.a) / float(std::max(page_count, 1)));
    l.X = float(int64_t(s * (1024.0 - l.W / s) * 0.67 + ox + 0.5));
    l.Y = float(int64_t(oy + (576.0 - (l.H + l.t) / s) * s * 0.5 + 12 * s + 0.5));
    l.tab_x = l.X + l.a;
    l.tab_y = float(l.Y - 4 * s);
    l.tab_w = l.W - l.a;
    l.tab_h = l.t;
    l.grid_x = l.X;
    l.grid_y = LayoutRound(l.Y + l.t);
    l.tw = LayoutRound(l.h * 16.0 / 9.0 * 0.85);
    l.th = LayoutRound(l.h * 0.85);
    l.m = (l.h - l.th) / 2;
    l.font_tabs = LayoutFontOf(s, 16);
    l.font_menus = LayoutFontOf(s, 20);
    l.font_number = LayoutFontOf(s, 15);
    l.font_title = LayoutFontOf(s, 12);
    l.font_comment = LayoutFontOf(s, 15);
    l.font_time = LayoutFontOf(s, 12);
    l.font_label = LayoutFontOf(s, 15);
    l.font_caption = LayoutFontOf(s, 20);
    // Centres a label of six half-width bytes: at scale 1, 204 - 60 - 67.2 + 0.5 truncates to 77.
    l.side_x = float(int64_t(l.X - (kLayoutLongestSideLabel * l.font_menus) * 0.5 - 67.2 - (s - 1) * 48 + 0.5));
    l.operation_y = float(int64_t(l.Y + l.H + l.t - LayoutRound(3 * l.font_menus * 1.2)));
    l.caption_top = float(l.Y - l.font_caption - ((s - 1) * 0.5 + 1) * 36);
    return l;
}

// Without a title image the switch lines up with the panel's top. Otherwise the gap below the
// image grows faster than the scale: 32 pixels at 1, 112 at 2.
float SwitchTop(const SaveLoadLayout& l, float title_top, float title_image_height) {
    if (title_image_height <= 0) return l.Y;
    return float(title_top + title_image_height + ((l.s - 1) * 2.5 + 1) * 32);
}

ImagePlace TitleImagePlace(const SaveLoadLayout& l, float texture_width, float texture_height, float frame_margin_left) {
    ImagePlace p;
    p.width = float(texture_width * l.s);
    p.height = float(texture_height * l.s);
    p.x = LayoutRound(l.ox + (l.X - l.ox) * 0.45 - p.width / 2 + frame_margin_left / 2);
    p.y = LayoutRound(l.oy + 16 * l.s);
    return p;
}

// Read as the image's centre, the result leaves 16 pixels between grid and image and, at scale 1,
// puts both bottoms level.
ImagePlace BinPlace(const SaveLoadLayout& l, float texture_width, float texture_height) {
    ImagePlace p;
    p.width = float(texture_width * l.s);
    p.height = float(texture_height * l.s);
    p.x = l.X + l.W + 16 + p.width / 2;
    p.y = float(l.Y + l.H + l.t - (l.s - 1) * 32 - p.height / 2);
    return p;
}

float CaptionCentreX(int screen_width) { return float(0.55 * screen_width); }

// Offsets are relative to the cell's corner. The time is bounded on the right by the thumbnail's
// width and two margins: 360 - 133 - 13 = 214 at scale 1.
CellTextPlaces ComputeCellTextPlaces(const SaveLoadLayout& l) {
    const double s = l.s;
    CellTextPlaces c{};
    c.number_x = l.m;
    c.number_y = float(2 * l.m - (l.font_number - l.font_title) + 1.5 * s);
    c.title_x = l.m + LayoutRound(30 * s);
    c.title_y = 2 * l.m;
    c.comment_x = l.m + LayoutRound(12 * s);
    c.comment_y = float((l.h - 3 * l.m) / 2 + 2.75 * s);
    c.time_right = l.w - l.tw - 2 * l.m;
    c.time_y_base = float(l.h - l.m + 7 * s);
    c.label_x = l.m + LayoutRound(15 * s) / 2;
    c.label_y_base = float(l.h - l.m + (l.font_label - l.font_time) + 2.5 * (s - 1));
    return c;
}

// Slot 0 is in neither range, so it can't become the newest. header_of may return null, which
// counts as unused.
NewestSlots FindNewestSlots(const std::function<const save_slot_info_t*(int)>& header_of) {
    NewestSlots n;
    auto search = [&](int first, int last) {
        int best = -1;
        uint64_t best_time = 0;
        for (int slot = first; slot <= last; ++slot) {
            const save_slot_info_t* info = header_of(slot);
            if (!info || !info->used) continue;
            const uint64_t t = SlotTimeValue(info->time);
            if (t == 0) continue;
            // The strict comparison keeps the lower slot on equal times.
            if (best < 0 || t > best_time) best = slot, best_time = t;
        }
        return best;
    };
    n.normal = search(1, 99);
    n.automatic = search(100, 109);
    n.page = n.normal >= 0 ? n.normal / kSlotsPerPage : 0;
    return n;
}

// A missing newest slot is -1 and so matches no real slot.
int SlotKindOf(int slot, const NewestSlots& newest) {
    if (slot == 0) return kSlotQuick;
    if (slot == newest.normal || slot == newest.automatic) return kSlotNew;
    return kSlotNormal;
}

const char* SlotLabelText(int kind) {
    if (kind == kSlotQuick) return "Quick";
    if (kind == kSlotNew) return "New";
    return "";
}

// Used slots from 100 up can be a copy source but can't be moved, deleted or overwritten through
// these modes. An unused slot is only good as a destination.
bool SlotSelectableInMode(int mode, int slot, bool used, bool normal_rule) {
    if (mode == kModeNormal) return normal_rule;
    if (used) {
        if (mode == kModeCopySource) return slot >= 0 && slot < 110;
        return slot >= 0 && slot < 100;
    }
    if (mode == kModeCopyDestination || mode == kModeMoveDestination) return slot >= 0 && slot < 100;
    return false;
}

int FirstPage(int initial_page, int newest_page, int page_count) {
    // Pages 0 to 10 are accepted here, the last being the automatic page; with only 10 pages the
    // clamp then turns 10 into 9.
    const int page = initial_page >= 0 && initial_page < kNormalPages + 1 ? initial_page : newest_page;
    return std::clamp(page, 0, std::max(page_count - 1, 0));
}

// Needs a page_count above 0 when wrapping.
int StepPage(int page, int delta, int page_count, bool repeat) {
    const int to = page + delta;
    if (to >= 0 && to < page_count) return to;
    if (repeat) return page;
    // The remainder of a negative number is negative in C++, hence the added count: from page 0
    // back one with 11 pages, -1 becomes 10.
    return ((to % page_count) + page_count) % page_count;
}

const char* ModeCaption(int mode) {
    switch (mode) {
        case kModeCopySource: return "コピーするデータを選んでください";
        case kModeMoveSource: return "移動するデータを選んでください";
        case kModeDelete: return "削除するデータを選んでください";
        case kModeCopyDestination: return "コピー先を選んでください";
        case kModeMoveDestination: return "移動先を選んでください";
        default: return "";
    }
}

// Source and destination stages share an item, so the highlight stays put while an operation moves
// from one to the other.
int HighlightedOperation(int mode) {
    switch (mode) {
        case kModeCopySource:
        case kModeCopyDestination: return 1;
        case kModeMoveSource:
        case kModeMoveDestination: return 2;
        case kModeDelete: return 3;
        default: return 0;
    }
}

DragModes DragStartModes(int mode, int slot) {
    switch (mode) {
        // Slots from 100 up start as a copy, as SlotSelectableInMode refuses them as a move
        // source.
        case kModeNormal: return {slot < 100 ? kModeMoveDestination : kModeCopyDestination, kModeNormal};
        case kModeMoveSource:
        case kModeMoveDestination: return {kModeMoveDestination, kModeMoveSource};
        case kModeDelete: return {kModeMoveDestination, kModeDelete};
        default: return {kModeCopyDestination, kModeCopySource};
    }
}

// Each base mode heeds just the key that leads to the other one: Shift turns a copy into a move,
// Ctrl a move into a copy.
int DragLiveMode(int base, bool shift, bool ctrl) {
    if (base == kModeCopyDestination) return shift ? kModeMoveDestination : kModeCopyDestination;
    return ctrl ? kModeCopyDestination : kModeMoveDestination;
}

// A destination stage returns to its source stage, not to the destination choice.
int DeleteKeyReturnMode(int mode) {
    switch (mode) {
        case kModeMoveSource:
        case kModeMoveDestination: return kModeMoveSource;
        case kModeDelete: return kModeDelete;
        case kModeCopySource:
        case kModeCopyDestination: return kModeCopySource;
        default: return kModeNormal;
    }
}

// The exclusive far edges mean that an all-zero rectangle holds no point.
bool BinHit(const float r[4], float x, float y) { return x >= r[0] && y >= r[1] && x < r[2] && y < r[3]; }

// Failure of any conversion or format step yields an empty text, never a date without its time.
std::string SlotTimeText(const win::FILETIME& utc) {
    win::FILETIME local{};
    win::SYSTEMTIME st{};
    if (!win::FileTimeToLocalFileTime(&utc, &local) || !win::FileTimeToSystemTime(&local, &st)) return {};
    char date[64] = {}, time[64] = {};
    if (win::GetDateFormatA(0x400, 0, &st, nullptr, date, int(sizeof date)) <= 0) return {};
    if (win::GetTimeFormatA(0x400, 0, &st, nullptr, time, int(sizeof time)) <= 0) return {};
    return std::string(date) + " " + time;
}

// With one unit per byte and width 7, "ab cd ef" becomes "ab...", because "ab cd..." needs 8.
std::string FitComment(const std::string& text, float width, const std::function<int(const std::string&)>& width_of) {
    if (float(width_of(text)) <= width) return text;
    static const std::string kMore = "...";
    const auto fits = [&](const std::string& head) { return float(width_of(head + kMore)) <= width; };
    // Whole words: every space ends a candidate, the longest that fits wins.
    std::string best;
    bool found = false;
    // Searching for the space byte can't split a character, since CP932 trail bytes start at 0x40.
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
        std::string head = text.substr(0, at);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        if (head.empty()) continue;
        // Stopping here relies on longer heads being no narrower.
        if (!fits(head)) break;
        best = std::move(head);
        found = true;
    }
    if (found) return best + kMore;
    // No word fits whole: whole characters, a lead byte taking its trail.
    std::string head;
    std::string fitted;
    bool any = fits("");
    for (size_t at = 0; at < text.size();) {
        // Cutting between the two bytes would leave a stray lead byte before the dots. A lead byte
        // that ends the text is taken alone.
        const size_t step = win::IsDBCSLeadByte(win::BYTE(text[at])) && at + 1 < text.size() ? 2 : 1;
        head += text.substr(at, step);
        at += step;
        if (!fits(head)) break;
        fitted = head;
    }
    // When the dots fit but not even one character does, the result is the dots alone.
    return any ? fitted + kMore : "";
}

}  // namespace menus
