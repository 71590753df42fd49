/*
 * Turns item records into a page of placed, textured title items, and then animates and hit-tests
 * them. AddItem reads the files and hands the records to AddRecords, which filters by page and
 * flag, computes screen and sheet rectangles for each grid cell, loads the pictures and appends to
 * items. A page change runs BeginAdd, the adds, then EndAdd, which drops the previous page,
 * rebuilds the cursor and resets the indices. Step advances the animation records that
 * EvaluateTitleAnimations later turns into a look. The hover, press and choice indices are
 * positions in items, so they hold only while its order is unchanged.
 */
#include "menus/title_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/curves.h"
#include "foundation/system/log.h"
#include "media/d3d/d3d_texture.h"
#include "menus/title_data.h"
#include "platform/win32/rect.h"
#include "shell/shell_state.h"

namespace menus {

namespace {

// A record places at most this many cells, shown or not (hostile files stay bounded in time).
constexpr int kMaxTitleCellsPerRecord = 65536;
// Coordinates of hostile records are held to a range where no sum overflows.
int TitleCoordinate(int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 24), int64_t(1) << 24)); }

constexpr float kTwoPi = 6.28318530717958647692f;

// A zero-terminated text of a fixed record field, never read past the field.
template <size_t N>
std::string TitleField(const char (&field)[N]) {
    // A field filled to its last byte has no terminator; strnlen then gives N and the whole field
    // becomes the text.
    return std::string(field, strnlen(field, N));
}

// The records of a data file of path key 10, or false when the file cannot
// be loaded or holds no whole record.
template <class Record>
bool LoadTitleRecords(const char* file, std::vector<Record>* out) {
    const resource_path_t path = resource_path_t::from_key(10, file);
    if (path.empty()) return false;
    owned_file_buffer_t data = load_file_owned(path);
    // Whole division drops a partial record at the end: a 600-byte item file gives 600 / 252 = 2
    // records, and its last 96 bytes are ignored.
    const size_t count = data ? data.size() / sizeof(Record) : 0;
    if (count == 0) return false;
    out->resize(count);
    std::memcpy(out->data(), data.data(), count * sizeof(Record));
    return true;
}

// The texture of "title\<name>".
D3DTexture* LoadTitlePicture(const std::string& name) {
    // The path may name a file that does not exist, because LocateMenuPicture falls back to the
    // key 22 path; creating the texture then fails and gives null. On success the caller owns the
    // reference, and the item's destructor gives it back.
    const resource_path_t path = LocateMenuPicture("title\\" + name);
    if (path.empty()) return nullptr;
    D3DTexture* t = nullptr;
    if (FAILED(D3D_CreateTextureFromFile(path, &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0)))
        return nullptr;
    return t;
}

}  // namespace

resource_path_t LocateMenuPicture(const std::string& bare) {
    resource_path_t path = resource_path_t::from_key(22, bare.c_str());
    if (!path.empty() && !locate_file(path)) {
        resource_path_t jpg = resource_path_t::from_key(23, bare.c_str());
        if (!jpg.empty() && locate_file(jpg)) path = jpg;
    }
    return path;
}

TitlePictureLoader CTitleItemList::pictureLoader = LoadTitleItemPictures;

// Owns one reference for each non-null texture. An item dropped halfway through loading therefore
// still releases the sheets it got.
CTitleItem::~CTitleItem() {
    for (D3DTexture*& t : textures)
        if (t) {
            t->Release();
            t = nullptr;
        }
}

float TitleCurveValue(int32_t curve, double progress) {
    // Curve 0 ignores the progress, so its record applies at full strength for as long as it runs.
    if (curve == 0) return 1.0f;
    if (curve_t c = curve_by_index(curve)) return c(progress);
    return t_lerp(progress);
}

STitleAnimValues EvaluateTitleAnimations(const std::vector<STitleAnimRecord>& records, int state, double) {
    STitleAnimValues v;
    // State 2 is tested against mask 2; every other state uses mask 1.
    const int bit = state == 2 ? 2 : 1;
    for (size_t i = 0; i < records.size(); ++i) {
        const STitleAnimRecord& r = records[i];
        // Step marks a finished record with duration 0. Such a record, or one for another state,
        // is passed over without skipping its run, so the next record of the same kind can take
        // over. This also keeps the division below from dividing by zero.
        if (r.duration == 0 || !(r.states & bit)) continue;
        const double elapsed = std::clamp(double(r.time) - double(r.start), 0.0, 1.0);
        const double ratio = elapsed / double(r.duration);
        double p = ratio;
        if (r.reverse) p = (r.kind == 3 || r.kind == 5) ? -ratio : 1 - ratio;
        const float f = TitleCurveValue(r.curve, p);
        const float* a = r.values;
        switch (r.kind) {
        case 1: v.offsetX = a[0] * f, v.offsetY = a[1] * f; break;
        // Scales and colours blend from 1 towards the record's value: a value of 1.5 at f = 0.5
        // gives 1 + 0.5 * 0.5 = 1.25.
        case 2: v.scaleX = 1 + (a[0] - 1) * f, v.scaleY = 1 + (a[1] - 1) * f; break;
        case 3: v.angle = 1 + a[0] * f; break;
        case 4:
            v.red = 1 + (a[0] - 1) * f, v.green = 1 + (a[1] - 1) * f;
            v.blue = 1 + (a[2] - 1) * f, v.alpha = 1 + (a[3] - 1) * f;
            break;
        default: break;
        }
        // In a run of records of one kind only the first unfinished one applies.
        while (i + 1 < records.size() && records[i + 1].kind == r.kind) ++i;
    }
    if (v.angle != 0) v.angle *= kTwoPi;
    // Values of hostile records that are not numbers leave the plain look.
    const STitleAnimValues plain;
    // The two arrays are matched by position, so a new field must go into both at the same place.
    // Each value is checked alone: an alpha that is not a number returns to 1 while the offsets
    // stay.
    float* const fields[] = {&v.offsetX, &v.offsetY, &v.scaleX, &v.scaleY, &v.angle, &v.red, &v.green, &v.blue, &v.alpha};
    const float defaults[] = {plain.offsetX, plain.offsetY, plain.scaleX, plain.scaleY, plain.angle,
                              plain.red,     plain.green,   plain.blue,   plain.alpha};
    for (size_t i = 0; i < std::size(fields); ++i)
        if (!std::isfinite(*fields[i]) || std::fabs(*fields[i]) > 1e6f) *fields[i] = defaults[i];
    return v;
}

// Returns at the first picture that fails and leaves the textures loaded so far in the item, whose
// destructor releases them. Empty image names are skipped and keep their source rectangle
// unwrapped.
bool LoadTitleItemPictures(CTitleItem& item) {
    for (int k = 0; k < 3; ++k) {
        if (item.images[k].empty()) continue;
        D3DTexture* t = LoadTitlePicture(item.images[k]);
        if (!t) return false;
        item.textures[k] = t;
        const int w = int(t->file_width ? t->file_width : t->image_width);
        const int h = int(t->file_height ? t->file_height : t->image_height);
        win::RECT& r = item.sourceRects[k];
        if (w > 0) {
            // The second modulo makes negative positions wrap too: on a sheet 200 wide, -50
            // becomes 150 and 450 becomes 50. OffsetRect moves both edges, so the size stays the
            // same and the right edge may lie past the sheet.
            const int left = ((r.left % w) + w) % w;
            win::OffsetRect(&r, left - r.left, 0);
        }
        if (h > 0) {
            const int top = ((r.top % h) + h) % h;
            win::OffsetRect(&r, 0, top - r.top);
        }
    }
    return true;
}

win::RECT TitleWindowRect(const win::RECT& screen) {
    const shell::ShellState& st = shell::shell_state();
    const double s = st.view_scale > 0 ? st.view_scale : 1.0;
    const int ox = st.view_rect.left, oy = st.view_rect.top;
    win::RECT r;
    r.left = int(screen.left * s) + ox;
    r.top = int(screen.top * s) + oy;
    // The size is scaled on its own instead of scaling the right edge, so items of equal size stay
    // equal wherever they stand. At scale 1.5, the span 101 to 202 gives left 151 and width 151,
    // whatever the offset.
    r.right = r.left + int((screen.right - screen.left) * s);
    r.bottom = r.top + int((screen.bottom - screen.top) * s);
    return r;
}

bool CTitleItemList::AddItem(const char* itemFile, const char* animFile) {
    std::vector<STitleItemRecord> records;
    std::vector<STitleAnimRecord> animations;
    if (!itemFile || !LoadTitleRecords(itemFile, &records)) return false;
    if (animFile && *animFile) {
        const resource_path_t path = resource_path_t::from_key(10, animFile);
        // A missing animation file is no error and the items are added without motion; one that
        // exists but gives no record fails the call.
        if (!path.empty() && locate_file(path) && !LoadTitleRecords(animFile, &animations)) return false;
    }
    return AddRecords(records, animations);
}

// Items placed before a failure stay in the list; the caller gets false and no rollback.
bool CTitleItemList::AddRecords(const std::vector<STitleItemRecord>& records,
                                const std::vector<STitleAnimRecord>& animations) {
    const STitleData& data = title_data();
    const int page = data.GetPage();
    for (const STitleItemRecord& rec : records) {
        // Page 0 shows on every page, a positive page on that page alone, and a negative one on
        // all but that page: -3 is left out on page 3. The negation is done in 64 bits because the
        // lowest int has no positive counterpart.
        if (rec.page > 0 && rec.page != page) continue;
        if (rec.page < 0 && -int64_t(rec.page) == page) continue;
        // Negative counts are no grid a title can show: the record is passed
        // over. Without cells in a row nothing is placed; otherwise every
        // pass of the outer loop places cells, so maxCells bounds the work.
        if (rec.rows < 0 || rec.columns < 0) {
            log_printf("Title: item %d has %d rows and %d columns; it is left out", rec.id, rec.rows, rec.columns);
            continue;
        }
        // Layout 1 fills row by row, the others column by column. The order matters because
        // maxCells cuts it off and the values count along it.
        const int outer_count = rec.layout == 1 ? rec.rows : rec.columns;
        const int inner_count = rec.layout == 1 ? rec.columns : rec.rows;
        if (inner_count == 0) continue;
        int left = rec.leftBase, right = rec.rightBase, cells = 0;
        const int max_cells = std::min(rec.maxCells, kMaxTitleCellsPerRecord);
        int flag_index = page == 0 ? -1 : rec.leftBase;
        for (int o = 0; o < outer_count && cells < max_cells; ++o) {
            for (int i = 0; i < inner_count; ++i) {
                if (cells >= max_cells) break;
                ++cells;
                bool skip = false;
                int used_flag = -1;
                // A flagMode of -1 turns the filter off; otherwise a cell is placed only when its
                // entry's state equals flagMode.
                if (rec.flagMode != -1) {
                    used_flag = flag_index;
                    const int state = data.EntryState(flag_index);
                    ++flag_index;
                    skip = state != rec.flagMode;
                }
                if (!skip) {
                    if (items.size() >= kMaxTitleItems) {
                        log_printf("Title: too many items (%d)", int(kMaxTitleItems));
                        return false;
                    }
                    int gx = 0, gy = 0;
                    // Layout 3 steps along the diagonal: one column of three rows gives (0,0),
                    // (1,1), (2,2). Any other layout number puts each cell at the record's own
                    // position.
                    if (rec.layout == 1) gx = i, gy = o;
                    else if (rec.layout == 2) gx = o, gy = i;
                    else if (rec.layout == 3) gx = gy = std::max(i, o);
                    auto item = std::make_unique<CTitleItem>();
                    item->id = rec.id;
                    for (int k = 0; k < 3; ++k) item->images[k] = TitleField(rec.image[k]);
                    item->layer = rec.layer;
                    item->flags = rec.flags;
                    // Steps are multiplied in 64 bits before clamping: x = 20 with stepX = 110
                    // puts grid column 2 at 240.
                    const int left_edge = TitleCoordinate(int64_t(gx) * rec.stepX + rec.x);
                    const int top_edge = TitleCoordinate(int64_t(gy) * rec.stepY + rec.y);
                    const win::RECT screen{left_edge, top_edge, TitleCoordinate(int64_t(left_edge) + rec.width),
                                           TitleCoordinate(int64_t(top_edge) + rec.height)};
                    item->rect = TitleWindowRect(screen);
                    for (int k = 0; k < 3; ++k) {
                        // The sheet advances by the item's size, not by the screen step, so sheet
                        // cells lie edge to edge whatever gaps the screen grid has.
                        const int sx = TitleCoordinate(int64_t(gx) * rec.width + rec.source[k][0]);
                        const int sy = TitleCoordinate(int64_t(gy) * rec.height + rec.source[k][1]);
                        item->sourceRects[k] = {sx, sy, TitleCoordinate(int64_t(sx) + rec.width),
                                                TitleCoordinate(int64_t(sy) + rec.height)};
                    }
                    const std::string script = TitleField(rec.script);
                    item->script = script == "*" ? "title" : script;
                    item->label = TitleField(rec.label);
                    // Cells kept by flagMode 1 get -1, which makes them unclickable.
                    item->leftValue = rec.flagMode == 1 ? -1 : left;
                    item->rightValue = right;
                    item->flagIndex = used_flag;
                    if (!pictureLoader(*item)) {
                        log_printf("Title: picture of item %d not loaded", rec.id);
                        return false;
                    }
                    // Each item gets its own copies, so its clocks run independently. File order
                    // is kept because EvaluateTitleAnimations depends on runs of one kind.
                    for (const STitleAnimRecord& a : animations)
                        if (a.id == item->id) item->animations.push_back(a);
                    items.push_back(std::move(item));
                }
                // The values also advance for filtered cells, so they name the grid position: from
                // 10, with the second of three cells hidden, the items get 10 and 12. A value of
                // -1 stays -1.
                if (left != -1) ++left;
                if (right != -1) ++right;
            }
        }
    }
    return true;
}

void CTitleItemList::BeginAdd() { batchStart = unsigned(items.size()); }

void CTitleItemList::EndAdd() {
    // The old page goes only if the batch added something: 12 old and 8 new items leave the 8,
    // while an empty batch keeps the 12.
    if (batchStart > 0 && batchStart < items.size()) items.erase(items.begin(), items.begin() + batchStart);
    batchStart = 0;
    std::vector<CCursor::ItemInfo> infos;
    infos.reserve(items.size());
    // The infos follow the order of items, so a position in the cursor's list is also an index
    // into items.
    for (const auto& item : items) infos.push_back({item->rect, item->leftValue});
    cursor.Rebuild(infos);
    ResetIndices();
}

void CTitleItemList::ResetIndices() { hover = pressCandidate = pressed = chosen = lastChosen = -1; }

void CTitleItemList::Step(double seconds) {
    time += seconds;
    for (auto& item : items)
        for (STitleAnimRecord& a : item->animations) {
            if (a.duration == 0) continue;
            a.time = float(a.time + seconds);
            // Duration 0 is the lasting end mark: a record with start 1 and duration 0.5 ends once
            // its time reaches 1.5 and does not restart.
            if (a.time >= a.start + a.duration) a.duration = 0;
        }
}

int CTitleItemList::HitTest(win::POINT point, bool clickable) const {
    // Searches from the last added item to the first and does not look at layer. With clickable
    // set, it looks through unclickable items to those beneath. PtInRect leaves out the right and
    // bottom edges, so touching items do not both match.
    for (size_t i = items.size(); i-- > 0;) {
        const CTitleItem& item = *items[i];
        if (clickable && !item.Clickable()) continue;
        if (win::PtInRect(&item.rect, point)) return int(i);
    }
    return -1;
}

}  // namespace menus
