#include "platform/win32/real/window_place.h"

#include <algorithm>
#include <cstdint>

namespace win::backend {
namespace {

// One axis: the inside starts at `at`, is `size` long, and has `before` and
// `after` of frame on its two sides; the area runs from `low` to `high`.
LONG Place(int64_t at, int64_t size, int before, int after, int64_t low, int64_t high) {
    const int64_t first = low + before, last = high - after - size;
    if (last < first) return LONG(first);
    return LONG(std::clamp(at, first, last));
}

}  // namespace

POINT PlaceInWorkArea(const RECT& wanted, const FrameExtents& frame, const RECT& work_area) {
    const int64_t width = int64_t(wanted.right) - wanted.left, height = int64_t(wanted.bottom) - wanted.top;
    return POINT{Place(wanted.left, width, frame.left, frame.right, work_area.left, work_area.right),
                 Place(wanted.top, height, frame.top, frame.bottom, work_area.top, work_area.bottom)};
}

}  // namespace win::backend
