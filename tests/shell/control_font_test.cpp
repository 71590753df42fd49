// The font of a dialog control: handed over with WM_SETFONT, taken back and
// deleted on release or when another font replaces it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/control_font.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/win32/window.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;

struct SetFont {
    WPARAM font;
    LPARAM redraw;
};
// The window procedure has no access to the fixture, so the WM_SETFONT messages are collected here
// in order of arrival.
std::vector<SetFont> g_set;

LRESULT ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_SETFONT) {
        g_set.push_back({w, l});
        // An unusual answer, so the test can see that Attach hands the control's own result back.
        return 77;
    }
    return DefWindowProcA(h, m, w, l);
}

class ControlFontTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // The list outlives a test, so each one starts by emptying it.
        g_set.clear();
        WNDCLASSEXA wc;
        wc.lpfnWndProc = ControlProc;
        wc.lpszClassName = "control";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        control_ = CreateWindowExA(0, "control", "", 0, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(control_, nullptr);
        std::strcpy(lf_.lfFaceName, "MS Gothic");
        lf_.lfCharSet = SHIFTJIS_CHARSET;
    }
    HWND control_ = nullptr;
    LOGFONTA lf_;
};

TEST_F(ControlFontTest, AttachHandsTheFontOverAndReleaseTakesItBack) {
    shell::ControlFont font;
    EXPECT_EQ(font.Attach(control_, lf_, 12, true), 77);
    ASSERT_NE(font.font(), nullptr);
    EXPECT_EQ(font.control(), control_);
    ASSERT_EQ(g_set.size(), 1u);
    EXPECT_EQ(g_set[0].font, WPARAM(font.font()));
    EXPECT_EQ(g_set[0].redraw, 1);
    // Kept aside because Release clears the handle.
    const HFONT made = font.font();
    font.Release();
    ASSERT_EQ(g_set.size(), 2u);
    // Font 0 makes the control let go of the font, which is about to become invalid.
    EXPECT_EQ(g_set[1].font, 0u);
    EXPECT_EQ(font.font(), nullptr);
    EXPECT_EQ(font.control(), nullptr);
    // Deleting the handle a second time fails, which shows that Release did delete the font.
    EXPECT_FALSE(DeleteObject(made));  // already deleted
}

TEST_F(ControlFontTest, ASecondAttachReleasesTheFirstFont) {
    shell::ControlFont font;
    font.Attach(control_, lf_, 12, false);
    // Saved as a number before the second Attach puts another font in its place.
    const WPARAM first = WPARAM(font.font());
    font.Attach(control_, lf_, 16, false);
    ASSERT_EQ(g_set.size(), 3u);  // the first, none, the second
    EXPECT_EQ(g_set[0].font, first);
    // The old font is withdrawn before the new one is handed over, so the control goes through a
    // moment without a font of its own.
    EXPECT_EQ(g_set[1].font, 0u);
    EXPECT_EQ(g_set[2].font, WPARAM(font.font()));
    EXPECT_EQ(g_set[2].redraw, 0);
}

TEST_F(ControlFontTest, NoWindowNoFontAndADestroyedControlIsNotSentTo) {
    shell::ControlFont font;
    // Without a window the result is 0 and no font is kept, so there is nothing to release later.
    EXPECT_EQ(font.Attach(nullptr, lf_, 12, true), 0);
    EXPECT_EQ(font.font(), nullptr);
    font.Attach(control_, lf_, 12, true);
    DestroyWindow(control_);
    // Drops the message from Attach; anything recorded after this would come from Release.
    g_set.clear();
    font.Release();
    EXPECT_TRUE(g_set.empty());
    // The font is let go even though there was no control left to tell.
    EXPECT_EQ(font.font(), nullptr);
}

}  // namespace
