// Fuzz target: title item and animation records from hostile bytes. The
// first byte gives the number of item records (0-7) that follow; the rest
// are animation records. The page is built against gallery entries, its
// clocks run and every item's look is evaluated: the item count stays within
// its bound and every look value is a finite number.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/system/log.h"
#include "menus/title_data.h"
#include "menus/title_items.h"

namespace {
bool NoFuzzPictures(menus::CTitleItem&) { return true; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    menus::CTitleItemList::pictureLoader = NoFuzzPictures;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t count = std::min<size_t>(data[0] % 8, (size - 1) / sizeof(menus::STitleItemRecord));
    std::vector<menus::STitleItemRecord> items(count);
    if (count) std::memcpy(items.data(), data + 1, count * sizeof(menus::STitleItemRecord));
    const size_t at = 1 + count * sizeof(menus::STitleItemRecord);
    std::vector<menus::STitleAnimRecord> anims((size - at) / sizeof(menus::STitleAnimRecord));
    if (!anims.empty()) std::memcpy(anims.data(), data + at, anims.size() * sizeof(menus::STitleAnimRecord));

    menus::STitleData& d = menus::title_data();
    d.names = {"*pad", "a", "b+c"};
    d.flags = {0, 0, 1};
    d.mode = 0;
    d.SetPage(1);
    menus::CTitleItemList list;
    list.AddRecords(items, anims);
    if (list.items.size() > menus::kMaxTitleItems) __builtin_trap();
    list.EndAdd();
    list.Step(0.25);
    for (const auto& item : list.items)
        for (int state = 0; state < 3; ++state) {
            const menus::STitleAnimValues v = menus::EvaluateTitleAnimations(item->animations, state, list.time);
            for (float f : {v.offsetX, v.offsetY, v.scaleX, v.scaleY, v.angle, v.red, v.green, v.blue, v.alpha})
                if (!std::isfinite(f)) __builtin_trap();
        }
    return 0;
}
