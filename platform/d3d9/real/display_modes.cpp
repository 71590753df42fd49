/*
 * Builds the adapter's mode list: the reported modes first, each directly followed by its twin in
 * the other depth, then the common sizes if the display shows no choice of size.
 */
#include "platform/d3d9/real/display_modes.h"

#include <algorithm>

namespace win::d3d9gl {
namespace {

struct Size {
    UINT w, h;
};
// Monitor sizes commonly offered by display drivers, 4:3, 5:4, 16:9 and 16:10.
constexpr Size kCommonSizes[] = {
    {800, 600},   {1024, 576},  {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
    {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

D3DFORMAT OtherDepth(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

}  // namespace

std::vector<D3DDISPLAYMODE> AdapterModes(const std::vector<D3DDISPLAYMODE>& display, const D3DDISPLAYMODE& desktop) {
    std::vector<D3DDISPLAYMODE> out;
    auto add = [&out](const D3DDISPLAYMODE& m) {
        out.push_back(m);
        out.push_back(D3DDISPLAYMODE{m.Width, m.Height, m.RefreshRate, OtherDepth(m.Format)});
    };
    for (const D3DDISPLAYMODE& m : display) add(m);
    // Also true for an empty list: all_of then never runs the lambda, so front() is not evaluated,
    // and all common sizes that fit get added.
    const bool one_size = std::all_of(display.begin(), display.end(), [&display](const D3DDISPLAYMODE& m) {
        return m.Width == display.front().Width && m.Height == display.front().Height;
    });
    if (!one_size) return out;
    for (const Size& s : kCommonSizes) {
        // Both sides must fit: a 1920x1080 desktop keeps 1680x1050 but drops 1600x1200 for its
        // height.
        if (s.w > desktop.Width || s.h > desktop.Height) continue;
        const bool reported = std::any_of(display.begin(), display.end(), [&s](const D3DDISPLAYMODE& m) {
            return m.Width == s.w && m.Height == s.h;
        });
        if (!reported) add(D3DDISPLAYMODE{s.w, s.h, desktop.RefreshRate, desktop.Format});
    }
    return out;
}

}  // namespace win::d3d9gl
