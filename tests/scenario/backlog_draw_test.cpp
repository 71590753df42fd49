// The backlog view drawn by the OpenGL device: the scene under it darkened
// by half, the selected row lit in blue, and the view gone once its closing
// fade ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "scenario/backlog.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace scenario;

class BacklogDrawn : public testsupport::OffscreenApplicationTest {
protected:
    BacklogDrawn() : OffscreenApplicationTest(256, 144) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        ASSERT_TRUE(fonts_.Start(dev_));
        shell::shell_state().view_scale = 0.25;
        shell::shell_state().view_rect = {0, 0, 256, 144};
        scenario_state() = ScenarioState{};
        ResetMessageWindows(false);
        ResetBacklog();
    }
    void TearDown() override {
        // The fonts and planes go while their device is still there.
        ResetBacklog();
        ResetMessageWindows(false);
        fonts_.Stop();
        scenario_state() = ScenarioState{};
        shell::shell_state().view_scale = 0;
        OffscreenApplicationTest::TearDown();
    }
    fonttest::DeviceFonts fonts_;
    void ClearWhite() { D3D_CurrentDevice()->Clear(0, nullptr, win::D3DCLEAR_TARGET, 0xFFFFFFFFu, 0.0f, 0); }
};

TEST_F(BacklogDrawn, TheSceneIsDarkenedAndTheSelectedRowLitInBlue) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    ASSERT_TRUE(IsBacklogViewOpen());
    GetBacklog().view->fadeTime = 0;  // the opening fade is over
    ClearWhite();
    DrawBacklog();
    // Rows are 36 pixels high; the one page sits in row 3, which is selected.
    // White under black at alpha 128: 255 x 127 / 255 = 127, kept in the
    // 16-bit snapshot as 5-6-5 bits: red and blue 127 >> 3 = 15 -> 123,
    // green 127 >> 2 = 31 -> 125.
    EXPECT_EQ(Pixel(250, 10), 0x7B7D7Bu);
    // The highlight adds 0xA0 x 192 / 255 = 120 to blue only: 123 + 120 = 243.
    EXPECT_EQ(Pixel(250, 130), 0x7B7DF3u);
}

// The view rehearsed while a page shows: nothing drawn, no view left open,
// the pages and the row fonts as they were; the view then opens and draws
// as ever.
TEST_F(BacklogDrawn, ARehearsedViewDrawsNothingAndLeavesNoView) {
    AddBacklogLine("a");
    CommitBacklogPage();
    EXPECT_FALSE(RehearseBacklog());  // no page shows: the message window has no text picture yet
    MessageWindow& w = message_window(0);
    w.frameName = "*";
    w.namePoint = w.textPoint = win::POINT{20, 100};
    ASSERT_TRUE(PrepareMessageTexture());
    D3D_SetRenderTarget(nullptr);
    ClearWhite();
    const std::vector<uint32_t> before = Read();
    const size_t fonts = FontCacheSize();
    ASSERT_TRUE(RehearseBacklog());
    EXPECT_EQ(GetBacklog().view, nullptr);
    EXPECT_EQ(FontCacheSize(), fonts);  // no row font kept for a view not shown
    ASSERT_EQ(GetBacklog().pages.size(), 1u);
    EXPECT_EQ(Read(), before);
    OpenBacklogView(false);
    GetBacklog().view->fadeTime = 0;
    ClearWhite();
    DrawBacklog();
    EXPECT_EQ(Pixel(250, 10), 0x7B7D7Bu);
    EXPECT_EQ(Pixel(250, 130), 0x7B7DF3u);
}

// Fills a stretch of the stack with text, as earlier calls leave it behind.
[[gnu::noinline]] void LeaveTextOnTheStack(char letter) {
    volatile char junk[64 * 1024];
    for (size_t i = 0; i + 1 < sizeof junk; ++i) junk[i] = letter;
    junk[sizeof junk - 1] = 0;
}

// The pixels that differ between two frames: their bounding box's width, 0 when none do.
int DifferingWidth(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
    int left = width, right = -1;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF)) {
            left = std::min(left, int(i % size_t(width)));
            right = std::max(right, int(i % size_t(width)));
        }
    return right < left ? 0 : right - left + 1;
}

TEST_F(BacklogDrawn, ARowShowsItsOwnTextWhateverTheStackHeld) {
    auto frame_of = [&](const char* line, const char* name, char stack_letter) {
        ResetBacklog();
        SetBacklogName(name);
        AddBacklogLine(line);
        CommitBacklogPage();
        ClearWhite();  // the view keeps a picture of the scene as it opens
        if (stack_letter) LeaveTextOnTheStack(stack_letter);
        OpenBacklogView(false);
        GetBacklog().view->fadeTime = 0;
        ClearWhite();
        if (stack_letter) LeaveTextOnTheStack(stack_letter);
        DrawBacklog();
        return Read();
    };
    const std::vector<uint32_t> one = frame_of("a", "", 0);
    const std::vector<uint32_t> two = frame_of("ab", "", 0);
    // The second letter at a quarter of the 22-pixel cell: a few pixels, never a row of text.
    const int width = DifferingWidth(one, two, 256);
    EXPECT_GT(width, 0) << "the second letter is drawn";
    EXPECT_LE(width, 12);
    // What earlier calls left on the stack is not taken for text already laid out.
    EXPECT_EQ(frame_of("a", "", 'W'), one);
    EXPECT_EQ(frame_of("a", "", '\x88'), one);
    // Nor before a name.
    const std::vector<uint32_t> named = frame_of("a", "b", 0);
    EXPECT_EQ(frame_of("a", "b", 'W'), named);
}

TEST_F(BacklogDrawn, ALineWithAReplacedCharacterGoesOnBelowLikeAnyOther) {
    // The message lengths of a quarter-size view: L = int(1.1 x 6) = 6, so
    // the lines of a page lie apart.
    struct Restore {
        int kept = shell::shell_state().base_font_size;
        ~Restore() { shell::shell_state().base_font_size = kept; }
    } restore;
    shell::shell_state().base_font_size = 6;
    // The page in the top row (three more after it), every line of it on the frame.
    auto frame_of = [&](const std::vector<std::string>& lines) {
        ResetBacklog();
        for (const std::string& line : lines) AddBacklogLine(line.c_str());
        CommitBacklogPage();
        for (int i = 0; i < 3; ++i) {
            AddBacklogLine("c");
            CommitBacklogPage();
        }
        ClearWhite();
        OpenBacklogView(false);
        GetBacklog().view->fadeTime = 0;
        ClearWhite();
        DrawBacklog();
        return Read();
    };
    // A control character shows as a space, and the line that held it still
    // moves the next one down: left at the same y, the next line (the wrapped
    // rest of the text, or the page's next text) would be drawn over it and
    // neither could be read. So the page looks exactly as it does with a
    // space there. 160 letters are wider than the view's 31 columns: they
    // take more than one line.
    const std::string letters(160, 'a');
    struct Case {
        std::vector<std::string> replaced, spaced;
    } cases[] = {
        {{"\x01" + letters}, {" " + letters}},
        {{"\x01" "a", "b"}, {" a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_of(c.replaced), frame_of(c.spaced)) << c.spaced.front();
}

TEST_F(BacklogDrawn, AClosedViewIsDeletedWhenItsFadeReachesZero) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    CloseBacklogView();
    GetBacklog().view->fadeTime = 0;
    ClearWhite();
    DrawBacklog();
    EXPECT_EQ(GetBacklog().view, nullptr);
    EXPECT_EQ(Pixel(250, 10), 0xFFFFFFu) << "nothing drawn";
}

}  // namespace
