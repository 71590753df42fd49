// The title screen's picture items. An item file (path key 10) describes
// blocks of items laid out as grids on a sprite sheet; the script adds the
// blocks of the current page in a batch (BeginAddTitleItem, _AddTitleItem,
// EndAddTitleItem). An animation file gives keyframe records matched to the
// items by id. The item list keeps the items of the page, the hover, press
// and choice indices, and the keyboard and pad navigation (title_cursor.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "menus/title_cursor.h"
#include "platform/win32/types.h"

class D3DTexture;

namespace menus {

// One 252-byte record of an item file (little-endian).
struct STitleItemRecord {
    int32_t id;
    char image[3][32];
    int32_t layer, flags, columns, rows, maxCells, layout, width, height, stepX, stepY, x, y;
    int32_t source[3][2];
    char script[32];
    char label[32];
    int32_t leftBase, rightBase, flagMode, page;
};
static_assert(sizeof(STitleItemRecord) == 252);

// One 48-byte record of an animation file.
struct STitleAnimRecord {
    int32_t id;
    int32_t states;  // bit 0 normal and hovered, bit 1 pressed
    float start, duration, time;
    int32_t kind;  // 1 move, 2 scale, 3 rotate, 4 colour, 5 none
    int32_t curve;
    int32_t reverse;
    float values[4];
};
static_assert(sizeof(STitleAnimRecord) == 48);

// Curve of an animation record: 0 always 1, 1-22 the interpolation curves.
// Any other index (not valid in a file) runs linearly.
float TitleCurveValue(int32_t curve, double progress);

// The look of an item drawn in a state at the item list's time.
struct STitleAnimValues {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float angle = 0;  // radians
    float red = 1, green = 1, blue = 1, alpha = 1;
};
STitleAnimValues EvaluateTitleAnimations(const std::vector<STitleAnimRecord>& records, int state, double time);

struct CTitleItem {
    ~CTitleItem();
    int id = 0;
    D3DTexture* textures[3] = {};
    std::string images[3];
    int layer = 0;
    int flags = 0;
    win::RECT rect{};
    win::RECT sourceRects[3]{};
    std::string script;
    std::string label;
    int leftValue = -1;
    int rightValue = -1;
    int flagIndex = -1;
    std::vector<STitleAnimRecord> animations;

    bool Clickable() const { return leftValue != -1; }
};

// Loads the pictures of an item (path key 22 under "title\"), wrapping its
// source rectangles onto the sheets; false when one does not load.
using TitlePictureLoader = bool (*)(CTitleItem& item);
bool LoadTitleItemPictures(CTitleItem& item);
// The path of the picture "bmp\<bare>": its ".png" when that exists, else its
// ".jpg" when that exists, else the ".png" path; empty for a refused name.
resource_path_t LocateMenuPicture(const std::string& bare);

class CTitleItemList {
public:
    // Adds the items of the current page from an item file and an optional
    // animation file (both bare names of path key 10); false (nothing more
    // added) when the item file is missing or empty, an existing animation
    // file is unreadable or empty, or a picture does not load.
    bool AddItem(const char* itemFile, const char* animFile);
    // The same from loaded records (the page filter, grids and gallery filter).
    bool AddRecords(const std::vector<STitleItemRecord>& records, const std::vector<STitleAnimRecord>& animations);
    void BeginAdd();
    void EndAdd();
    // Runs the animation clocks and the list's time by `seconds`.
    void Step(double seconds);

    // The topmost item containing the client point; clickable ones only with `clickable`.
    int HitTest(win::POINT point, bool clickable) const;
    void ResetIndices();

    std::vector<std::unique_ptr<CTitleItem>> items;
    unsigned batchStart = 0;
    double time = 0;
    int hover = -1;
    int pressCandidate = -1;
    int pressed = -1;
    int chosen = -1;
    int lastChosen = -1;
    bool rightSuppress = false;
    bool exitRequested = false;
    CCursor cursor;

    // Tests replace the picture loading.
    static TitlePictureLoader pictureLoader;
};

// The most items one list holds; a page asking for more fails.
inline constexpr size_t kMaxTitleItems = 4096;

// The window rectangle of a rectangle of the 1024x576 screen.
win::RECT TitleWindowRect(const win::RECT& screen);

}  // namespace menus
