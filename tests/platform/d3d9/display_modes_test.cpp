// The adapter's mode list on displays that report one size and on those that
// report several.
#include "platform/d3d9/real/display_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using win::d3d9gl::AdapterModes;

D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz = 60, D3DFORMAT f = D3DFMT_X8R8G8B8) { return D3DDISPLAYMODE{w, h, hz, f}; }

// "WxH@Hz" of the X8R8G8B8 modes, in their order.
std::vector<std::string> Sizes(const std::vector<D3DDISPLAYMODE>& modes) {
    std::vector<std::string> out;
    for (const D3DDISPLAYMODE& m : modes)
        if (m.Format == D3DFMT_X8R8G8B8)
            out.push_back(std::to_string(m.Width) + "x" + std::to_string(m.Height) + "@" +
                          std::to_string(m.RefreshRate));
    return out;
}

// A virtual X server at 1600 x 1000 reports its one mode: the common sizes
// that fit inside it follow, at its refresh rate; none wider or taller.
TEST(AdapterModes, ASingleSizeDisplayOffersTheCommonSizesThatFit) {
    const D3DDISPLAYMODE desktop = Mode(1600, 1000, 0);
    const std::vector<std::string> want = {"1600x1000@0", "800x600@0",  "1024x576@0", "1024x768@0",
                                           "1152x864@0",  "1280x720@0", "1280x800@0", "1280x960@0",
                                           "1360x768@0",  "1366x768@0", "1440x900@0", "1600x900@0"};
    EXPECT_EQ(Sizes(AdapterModes({desktop}, desktop)), want);
}

// Each mode comes in both back-buffer depths; a size the display reports is
// not repeated; a display with several sizes keeps its own list.
TEST(AdapterModes, EachModeInBothDepthsAndAReportedListKept) {
    const D3DDISPLAYMODE desktop = Mode(1024, 768);
    const std::vector<D3DDISPLAYMODE> one = AdapterModes({desktop, Mode(1024, 768, 75)}, desktop);
    EXPECT_EQ(Sizes(one), (std::vector<std::string>{"1024x768@60", "1024x768@75", "800x600@60", "1024x576@60"}));
    EXPECT_EQ(std::count_if(one.begin(), one.end(), [](const D3DDISPLAYMODE& m) { return m.Format == D3DFMT_R5G6B5; }),
              4);
    const D3DDISPLAYMODE big = Mode(1920, 1080);
    EXPECT_EQ(Sizes(AdapterModes({big, Mode(1280, 1024)}, big)),
              (std::vector<std::string>{"1920x1080@60", "1280x1024@60"}));
    EXPECT_TRUE(AdapterModes({}, D3DDISPLAYMODE{}).empty());
}

}  // namespace
