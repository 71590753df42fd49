// The sample's camp laid out inside the window, at 1024 x 576 and at
// 1280 x 720 (the picture scaled by 1.25): the built program on a copy of
// the built sample whose start script opens the camp over the party.
//   - The equipment panel and the gem panel stand 394 left of the picture's
//     middle (x 118): their gold frames, 228 wide, show whole, the left side
//     of each a gold column inside the window's left edge.
//   - The status panel (395 right of the middle and 88 above it) holds its
//     labels apart from its frame: the first label, LEVEL, starts at least
//     6 points below the frame's top line, and the last, NEXT, ends at least
//     6 above its bottom line; each stands on the row of its value.
//   - The members' mini panels at the top (Ilse's, the current one, centred
//     67 left of the middle and 248 above it; Bram's 67 right and 240
//     above) show both names in one size: the capital that begins each name
//     ("I", "B") is as high in both.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/sample_battle_screen.h"
#include "tests/support/program_run.h"

namespace samplecamplayout {

using samplescreen::kGold;
using samplescreen::Near;
using testsupport::CapturedFrame;

struct Size {
    const char* name;
    int width, height;
};

class SampleCampLayout : public ::testing::TestWithParam<Size> {};

// A length of the 1024 x 576 picture in window pixels.
int At(double s, double v) { return int(std::lround(v * s)); }

TEST_P(SampleCampLayout, ThePanelsStandInsideTheWindowAndTheirLabelsOffTheFrames) {
    const Size& size = GetParam();
    testsupport::ScratchDir scratch;
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    scratch.Write("game/script/start.scb", scratch.Read("game/script/start.scb") +
                                               "\nlocal title_loop = _start_loop_\n"
                                               "local opened = false\n"
                                               "function _start_loop_(label)\n"
                                               "  if label == 'top' and not opened then\n"
                                               "    opened = true\n"
                                               "    make_party()\n"
                                               "    print('camp', tostring(camp_initialize_(1)), tostring(camp_run_()))\n"
                                               "    return nil\n"
                                               "  end\n"
                                               "  return title_loop(label)\n"
                                               "end\n");
    if (size.width != 1024) {
        testsupport::WriteScreenSize(scratch, size.width, size.height);
        setenv("ORVEN4_DISPLAY_SIZE", "1920x1080", 1);
    }
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "200:" + scratch.path() + "/camp.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ended) << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    ASSERT_NE(log.find("camp\ttrue\ttrue\n"), std::string::npos) << log;
    CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "camp.png", &f));
    ASSERT_EQ(int(f.image.width), size.width);
    const double s = samplescreen::ScaleOf(f);
    const auto gold = [](uint32_t c) { return Near(c, kGold); };
    const auto column = [&](int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) n += gold(f.At(x, y));
        return n;
    };
    // The left panels: equipment (y 14 to 164 of the picture) and gems (176
    // to 572). The left frame line of each: a column inside the window's
    // first 16 points that is gold along most of the panel's height.
    for (const auto& [panel, top, bottom] : std::vector<std::tuple<const char*, int, int>>{
             {"equipment", 14, 164}, {"gems", 176, 572}}) {
        int line = -1;
        for (int x = 0; x < At(s, 16) && line < 0; ++x)
            if (column(x, At(s, top + 6), At(s, bottom - 6)) > At(s, bottom - top - 12) * 9 / 10) line = x;
        EXPECT_GE(line, 1) << "the " << panel << " panel's left side is not inside the window";
    }
    // The status panel: its frame's top and bottom lines (the gold rows
    // across x 800 to 1010 of the picture), and the labels' pale gold.
    const auto label = [](uint32_t c) { return Near(c, 0xFFF0C0u); };
    std::vector<int> lines;
    for (int y = 0; y < At(s, 420); ++y) {
        int n = 0;
        for (int x = At(s, 800); x < At(s, 1010); ++x) n += gold(f.At(x, y));
        if (n > At(s, 180)) lines.push_back(y);
    }
    ASSERT_GE(lines.size(), 2u) << "the status panel's frame is not seen";
    const int frame_top = lines.front(), frame_bottom = lines.back();
    std::vector<int> label_rows;
    for (int y = frame_top; y <= frame_bottom; ++y) {
        int n = 0;
        for (int x = At(s, 796); x < At(s, 900); ++x) n += label(f.At(x, y));
        if (n > 0) label_rows.push_back(y);
    }
    ASSERT_FALSE(label_rows.empty()) << "no labels in the status panel";
    EXPECT_GE(label_rows.front() - frame_top, At(s, 6)) << "LEVEL touches the frame's top line";
    EXPECT_GE(frame_bottom - label_rows.back(), At(s, 6)) << "NEXT touches the frame's bottom line";
    // The first run of label rows is LEVEL, the last NEXT: each centred on
    // the row of its value (white digits at the panel's right: LEVEL's "1",
    // NEXT's "30").
    const auto run_middle = [](const std::vector<int>& rows, bool first) {
        std::vector<int> run;
        if (first) {
            for (size_t i = 0; i < rows.size() && (run.empty() || rows[i] == run.back() + 1); ++i) run.push_back(rows[i]);
        } else {
            for (size_t i = rows.size(); i-- > 0 && (run.empty() || rows[i] == run.back() - 1);) run.push_back(rows[i]);
        }
        return (run.front() + run.back()) / 2.0;
    };
    const auto white = [](uint32_t c) {
        return testsupport::Red(c) > 0xD0 && testsupport::Green(c) > 0xD0 && testsupport::Blue(c) > 0xD0;
    };
    std::vector<int> value_rows;
    for (int y = frame_top; y <= frame_bottom; ++y) {
        int n = 0;
        for (int x = At(s, 940); x < At(s, 1010); ++x) n += white(f.At(x, y));
        if (n > 0) value_rows.push_back(y);
    }
    ASSERT_FALSE(value_rows.empty()) << "no values in the status panel";
    EXPECT_NEAR(run_middle(label_rows, true), run_middle(value_rows, true), At(s, 3)) << "LEVEL off its value's row";
    EXPECT_NEAR(run_middle(label_rows, false), run_middle(value_rows, false), At(s, 3)) << "NEXT off its value's row";

    // The names' first capitals: the ink rows of the first three columns of
    // ink in each panel's name line (light letters; the element disc left of
    // the name is coloured).
    const auto light = [](uint32_t c) {
        return testsupport::Red(c) > 0xB0 && testsupport::Green(c) > 0xB0 && testsupport::Blue(c) > 0xB0;
    };
    std::vector<int> capitals;
    for (const auto& [cx, cy] : {std::pair<int, int>{445, 40}, {579, 48}}) {
        const int x0 = At(s, cx - 26), x1 = At(s, cx + 12), y0 = At(s, cy - 32), y1 = At(s, cy - 10);
        int left = -1;
        for (int x = x0; x < x1 && left < 0; ++x)
            for (int y = y0; y < y1; ++y)
                if (light(f.At(x, y))) left = x;
        ASSERT_GE(left, 0) << "no name in the panel at " << cx;
        int top = -1, bottom = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = left; x < left + At(s, 3); ++x)
                if (light(f.At(x, y))) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        capitals.push_back(bottom - top + 1);
    }
    EXPECT_NEAR(capitals[0], capitals[1], 1) << "Ilse's name is drawn in another size than Bram's";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleCampLayout,
                         ::testing::Values(Size{"At1024x576", 1024, 576}, Size{"At1280x720", 1280, 720}),
                         [](const ::testing::TestParamInfo<Size>& i) { return std::string(i.param.name); });

}  // namespace samplecamplayout
