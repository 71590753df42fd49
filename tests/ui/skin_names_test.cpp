// Skin and menu image names from data and scripts are bare resource names:
// an absolute name loads nothing and leaves one refusal line in the log.
#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_window_internal.h"
#include "ui/menu2_appearance.h"

namespace {

using namespace uitest;
using SkinNames = UiTest;

TEST_F(SkinNames, AbsoluteSkinNamesLoadNothing) {
    // LoadSkin is given "frame.png", yet only frame0.png to frame4.png exist: one numbered image
    // for each of the five skin slots.
    for (int i = 0; i < 5; ++i) PutSolid("bmp\\frame" + std::to_string(i) + ".png", 16, 16, 0xFF808080u);
    D3DTexture* (&shared)[5] = frame_window_detail::globals().frame_skin;
    // The last name is relative but climbs out of its folder with "..", and must load nothing too.
    for (const char* bad : {"\\game\\bmp\\frame.png", "/game/bmp/frame.png", "..\\bmp\\frame.png"}) {
        // The result is 1 even for a refused name, so only the empty slot shows the refusal.
        EXPECT_EQ(CFrameWindow::LoadSkin(bad), 1);
        EXPECT_EQ(shared[0], nullptr) << bad;
    }
    EXPECT_NE(testsupport::LogText().find("refused name"), std::string::npos);
    CFrameWindow::LoadSkin("frame.png");
    for (D3DTexture* t : shared) EXPECT_NE(t, nullptr);

    CFrameWindow* w = CFrameWindow::Create(0, 0, 100, 100, 24, nullptr, nullptr, 0);
    ASSERT_NE(w, nullptr);
    // The shared skin is loaded by now, so a null slot also shows that the window's own array
    // doesn't borrow from it.
    w->SetSkin("/game/bmp/frame.png");
    EXPECT_EQ(w->skin[0], nullptr);
    w->SetSkin("frame.png");
    EXPECT_NE(w->skin[0], nullptr);
}

TEST_F(SkinNames, AbsoluteMenuImageNamesLoadNothing) {
    PutSolid("bmp\\frame0.png", 16, 16, 0xFF808080u);
    EXPECT_EQ(menu2::MakeTexture("/game/bmp/frame0.png"), nullptr);
    EXPECT_EQ(menu2::MakeTexture("\\game\\bmp\\frame0.png"), nullptr);
    EXPECT_NE(menu2::MakeTexture("frame0"), nullptr);
    // The same path was refused above as a plain string; wrapping it in program_built is what lets
    // it load.
    EXPECT_NE(menu2::MakeTexture(resource_path_t::program_built("\\game\\bmp\\frame0.png")), nullptr);
}

}  // namespace
