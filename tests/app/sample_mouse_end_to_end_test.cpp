// The sample game past its first battle played with the mouse alone, no key,
// through the built program on a copy of the built sample whose start
// script skips the story before the stage played:
//   - the cellar: a click closes its first page; the left button held to
//     the right of Ilse walks her east (the dungeon walks toward the held
//     pointer) until the fourth step meets group 2, whose battle starts on
//     its floor; clicks on the automatic battle's button and on the
//     question's first row let the party fight it to its end; clicks close
//     the result and the page after it, and the camp opens. Played in a
//     window of 1024x576 and, up to the question, of 1280x720.
//   - the camp, the rest and the credits: a click on EQUIP opens the
//     equipment page, right clicks go back and close the camp; a click closes
//     the rest's page, a click on slot 1 of the save screen saves, a click
//     closes the notice; on the load screen a click on slot 1 and one on
//     its yes load the game back; clicks close the last pages; the credits
//     roll and end at the title, where a click on LOAD opens the load
//     screen over it.
// Clicks are given in the window's coordinates: the picture lies below the
// window's menu strip and is scaled to the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/app/sample_battle_screen.h"
#include "tests/app/sample_credits.h"
#include "tests/app/sample_dungeon_view.h"
#include "tests/app/sample_pixel_letters.h"
#include "tests/app/sample_result_balloon.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"
#include "ui/menu2_font.h"

namespace samplemouse {

namespace fs = std::filesystem;
using testsupport::CapturedFrame;

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

// A captured frame read in the picture's 1024 x 576 points, whatever the
// window's size.
struct Picture {
    CapturedFrame frame;
    uint32_t At(int x, int y) const {
        const int w = int(frame.image.width), h = int(frame.image.height);
        return frame.At(std::min(w - 1, x * w / 1024), std::min(h - 1, y * h / 576));
    }
    // Points of [x0, x1) x [y0, y1) whose colour passes `test`.
    int Matching(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(At(x, y));
        return n;
    }
    // The mean x of those points, when there are at least `least`.
    std::optional<double> MiddleX(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test,
                                  int least) const {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (test(At(x, y))) sum += x, ++n;
        if (n < least) return std::nullopt;
        return sum / n;
    }
};

// The run's scratch folder with a copy of the built sample whose start
// script, at its first "top", runs `first` instead of the title.
void WriteSample(testsupport::ScratchDir& scratch, const std::string& first) {
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    // The scripts start afresh after a load and at the game's restart after
    // the credits: entered at "restart", the start script shows its title.
    const std::string start = scratch.Read("game/script/start.scb") +
                              "\nlocal road_loop = _start_loop_\n"
                              "ROAD_STAGE = 0\n"
                              "function _start_loop_(label)\n"
                              "  if label == 'restart' then ROAD_STAGE = 2 end\n"
                              "  if label == 'top' and ROAD_STAGE < 2 then\n" +
                              first +
                              "  end\n"
                              "  return road_loop(label)\n"
                              "end\n";
    scratch.Write("game/script/start.scb", start);
}

// Clicks and pointer lines aimed at the picture's points, for a window of
// the given size (the picture scaled by min(w / 1024, h / 576)).
struct Input {
    double scale = 1.0;
    std::string text;
    std::string At(int x, int y) const {
        return std::to_string(int(std::lround(x * scale))) + " " +
               std::to_string(int(std::lround(y * scale)) + win::kMenuStripHeight);
    }
    void Line(int frame, const std::string& what) { text += std::to_string(frame) + " " + what + "\n"; }
    void Click(int frame, int x, int y) { Line(frame, "click " + At(x, y)); }
    void RightClick(int frame, int x, int y) { Line(frame, "rclick " + At(x, y)); }
    void Hold(int frame, int x, int y) { Line(frame, "hold " + At(x, y)); }
};

struct MouseRun {
    std::string log;
    int status = -1;
    bool ended = false;
};

MouseRun Play(testsupport::ScratchDir& scratch, const std::string& input, const std::vector<int>& frames, int last,
         const char* size) {
    std::string captures;
    for (int n : frames) captures += std::to_string(n) + ":" + scratch.path() + "/f" + std::to_string(n) + ".png,";
    captures += std::to_string(last) + ":" + scratch.path() + "/end.png";
    MouseRun run;
    if (size) setenv("ORVEN4_DISPLAY_SIZE", size, 1);
    run.ended = testsupport::RunWithInputUntilCaptured(scratch, input, captures, &run.status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    run.log = scratch.Read(testsupport::kProgramLog);
    return run;
}

Picture Frame(const testsupport::ScratchDir& scratch, int n) {
    Picture p;
    EXPECT_TRUE(testsupport::ReadCapturedFrame(scratch, "f" + std::to_string(n) + ".png", &p.frame)) << n;
    return p;
}

// Ilse's green cloak (the sample's figure "unit\\ch001").
bool Cloak(uint32_t c) { return Green(c) > Red(c) + 0x28 && Green(c) > Blue(c) + 0x20 && Green(c) > 0x50; }

struct WindowSize {
    const char* name;
    const char* size;  // ORVEN4_DISPLAY_SIZE, or none for the default 1024x576
    int width, height;
    bool to_the_camp;  // the run goes on through the battle to the camp
};

class SampleMouseDungeon : public ::testing::TestWithParam<WindowSize> {};

// The cellar by the mouse: the page closes at a click, Ilse walks east while
// the button is held to her right (her square on the mini-map moves east),
// and the fourth step meets group 2,
// whose battle shows its two members' panels on the floor and the
// automatic battle's two buttons at the top right (the frame 287 right of
// and 198 above the picture's middle, the buttons 48 apart). The pointer on
// the first lights it, a click asks "Let the party fight on its own?", and a
// click on its first row lets the party fight; the battle ends won, its
// result balloon closes at a click, the page after it too, and the camp
// opens. The larger window stops at the question.
TEST_P(SampleMouseDungeon, TheHeldButtonWalksIlseToTheEncounterAndClicksFightIt) {
    const WindowSize& w = GetParam();
    testsupport::ScratchDir scratch;
    WriteSample(scratch,
                "    ROAD_STAGE = 2\n"
                "    make_party()\n"
                "    return 'e', 'cellar', 'top'\n");
    if (w.size) testsupport::WriteScreenSize(scratch, w.width, w.height);
    Input in;
    in.scale = std::min(w.width / 1024.0, w.height / 576.0);
    in.Click(100, 512, 470);  // the page
    in.Hold(230, 900, 265);   // far right of Ilse, on her row
    in.Line(330, "letgo");
    in.Line(600, "point " + in.At(775, 90));  // over the automatic battle's button
    in.Click(700, 775, 90);
    in.Click(800, 512, 286);  // "Let them fight"
    in.Click(2500, 512, 288);  // the result balloon
    in.Click(2700, 512, 470);  // the page after the battle
    std::vector<int> frames = {200, 250, 270, 290, 590, 650, 760};
    if (w.to_the_camp)
        for (int n = 1700; n <= 2450; n += 50) frames.push_back(n);
    const MouseRun run = Play(scratch, in.text, frames, w.to_the_camp ? 2900 : 780, w.size);
    ASSERT_TRUE(run.ended) << run.log;
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    testsupport::ExpectInOrder(run.log, {"cellar\ttop\n", "Process \"Dungeon\" starts.", "cellar\tdungeon\ttrue\t",
                                         "cellar\tdungeon result\t2\t2\n", "Process \"Battle\" starts.",
                                         "cellar\tencounter\ttrue\ttrue\n"});
    EXPECT_EQ(run.log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << run.log;
    // Before the walk: Ilse at the picture's middle, and her square on the
    // mini-map (yellow, 6 points a cell, in the picture's bottom-right corner).
    const Picture before = Frame(scratch, 200);
    const auto marker = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xC0 && Blue(c) < 0x60; };
    const std::optional<double> ilse = before.MiddleX(400, 200, 640, 320, Cloak, 100);
    ASSERT_TRUE(ilse) << "Ilse is not seen before the walk";
    EXPECT_NEAR(*ilse, 512, 30);
    const std::optional<double> marker_before = before.MiddleX(900, 500, 1024, 576, marker, 9);
    ASSERT_TRUE(marker_before) << "Ilse's square on the mini-map is not seen";
    // The floor around her inside the cellar's walls (the camera of
    // mesh/map/cellar_env.txt behind and above her: the north wall's face
    // across the picture above her head, the lantern to her right; see
    // sample_dungeon_view.h), and the mini-map stands
    // in the bottom-right corner at 6 points a cell: the cellar's 16 x 8
    // cells make 96 x 48 points from (928, 528), its open cells (blue) from
    // (934, 534) to (1017, 569).
    EXPECT_GT(before.Matching(312, 200, 712, 460, sampledungeon::Floor), 400 * 260 * 17 / 20)
        << "no floor around Ilse";
    const std::optional<double> wall = sampledungeon::WallBand(before);
    EXPECT_TRUE(wall && *wall < 200) << "no wall's brick face across the picture above Ilse";
    EXPECT_GT(sampledungeon::LampOf(before).points, 100) << "no lantern right of Ilse";
    int map_left = 1024, map_top = 576, map_right = -1, map_bottom = -1;
    for (int y = 480; y < 576; ++y)
        for (int x = 880; x < 1024; ++x) {
            const uint32_t c = before.At(x, y);
            if (Blue(c) > Red(c) + 60 && Blue(c) > Green(c) + 60)
                map_left = std::min(map_left, x), map_top = std::min(map_top, y), map_right = std::max(map_right, x),
                map_bottom = std::max(map_bottom, y);
        }
    EXPECT_NEAR(map_left, 934, 1);
    EXPECT_NEAR(map_top, 534, 1);
    EXPECT_NEAR(map_right, 1017, 1);
    EXPECT_NEAR(map_bottom, 569, 1);
    // While she walks (the run is on the fixed step: each frame is 1/60 s of
    // the walk at any machine load, and the encounter's battle shows from
    // frame 293 on).
    bool walked = false;
    for (int n : {250, 270, 290}) {
        const std::optional<double> marker_walking = Frame(scratch, n).MiddleX(900, 500, 1024, 576, marker, 9);
        walked = walked || (marker_walking && *marker_walking > *marker_before + 3);
    }
    EXPECT_TRUE(walked) << "her square on the mini-map did not move east: Ilse did not walk";
    // The battle: the two members' status panels (gold frames, their HP
    // gauges) low in the middle; the automatic battle's buttons in the
    // sample's sand, the first lit (pale gold on brown) under the pointer.
    const Picture battle = Frame(scratch, 590), lit = Frame(scratch, 650), question = Frame(scratch, 760);
    const auto gold = [](uint32_t c) { return Red(c) > 0xB0 && Green(c) > 0x90 && Blue(c) < 0x80; };
    EXPECT_GT(battle.Matching(290, 470, 740, 576, gold), 400);
    const auto sand = [](uint32_t c) {
        return std::abs(Red(c) - 0xC8) <= 12 && std::abs(Green(c) - 0xB8) <= 12 && std::abs(Blue(c) - 0x90) <= 12;
    };
    EXPECT_GT(battle.Matching(750, 72, 800, 108, sand), 100) << "the automatic battle's button";
    EXPECT_GT(battle.Matching(798, 72, 848, 108, sand), 100) << "the escape button";
    // The lit fill (#E0604020, seven eighths brown) over the floor or the
    // sky behind it: red 0x56 to 0x6A, blue 0x1F to 0x2F; the unlit fill's
    // blue (#E0302840) is 0x38 or more.
    EXPECT_GT(lit.Matching(755, 76, 795, 104,
                           [](uint32_t c) { return Red(c) > 0x48 && Red(c) < 0x78 && Blue(c) < 0x34; }),
              300)
        << "the button under the pointer is not lit";
    // The question: its title in the menus' title colour, its box holding
    // the title and the two answers and no empty row (the box's three rows of
    // 24 centred on the picture's middle: the title from 252, the first
    // answer from 276); and at the picture's own size its words, in the
    // battle menus' font (face kind 2, 20 high), in the middle of the menu.
    const auto title_ink = [](uint32_t c) { return Green(c) > 0xC0 && Red(c) < 0x90 && Blue(c) > 0x60; };
    EXPECT_GT(question.Matching(360, 250, 665, 276, title_ink), 100) << "no question";
    std::string why;
    EXPECT_TRUE(samplescreen::QuestionHoldsItsRows(question.frame, "Let the party fight on its own?", &why)) << why;
    if (!w.size) {
        D3DFontDesc font;
        ASSERT_TRUE(menu2::MenuFontDesc(&font, 20, 2, false, true, 0.0f, 0));
        const std::optional<testsupport::FoundText> asked = testsupport::FindDrawnText(
            question.frame, 330, 240, 695, 282, title_ink,
            testsupport::DrawWithProgramFont(font, "Let the party fight on its own?"));
        ASSERT_TRUE(asked) << "the question's words are not drawn";
        EXPECT_NEAR(asked->middle_x, 512, 4) << "the question's title is not in the middle";
    }
    if (!w.to_the_camp) return;
    testsupport::ExpectInOrder(run.log, {"cellar\tencounter result\t1\n", "Process \"Camp\" starts.",
                                         "cellar\tcamp\ttrue\ttrue\n"});
    // The result balloon: its first page, the experience the battle gave
    // (sample_result_balloon.h), its lines read on a frame.
    bool balloon = false;
    std::string seen;
    for (int n = 1700; n <= 2450 && !balloon; n += 50) balloon = sampleresult::ShowsExperience(Frame(scratch, n).frame, &seen);
    EXPECT_TRUE(balloon) << "no result balloon with the battle's experience; seen:" << seen;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleMouseDungeon,
                         ::testing::Values(WindowSize{"At1024x576", nullptr, 1024, 576, true},
                                           WindowSize{"At1280x720", "1280x720", 1280, 720, false}),
                         [](const ::testing::TestParamInfo<WindowSize>& i) { return std::string(i.param.name); });

// The equipment page at 1280 x 720 (scale 1.25), read in the picture's
// points: the enlarged equipment panel (its picture 264 x 224, 125 left of
// and 8 above the middle, its corner 97 left of and 112 above that point:
// gold frame from x 290 to 553, y 168 to 391) holds the slot names (pale,
// 1.4 times as large) inside its frame; the comment area's title ("Old
// Knife", black) lies below the area's top line (y 438), not across it;
// and the weapon's list, opened by a click on the weapon's name, stands
// right of the panel (centred on the client area, 155 points right of the
// middle), not over it.
TEST(SampleMouseEndToEnd, TheEquipmentPageAt1280x720) {
    testsupport::ScratchDir scratch;
    WriteSample(scratch,
                "    if ROAD_STAGE == 0 then\n"
                "      ROAD_STAGE = 1\n"
                "      make_party()\n"
                "      user_data():add_item(LANTERN_STAFF, 1)\n"
                "      print('road', 'camp', tostring(camp_initialize_(1)), tostring(camp_run_()))\n"
                "      return nil\n"
                "    end\n");
    testsupport::WriteScreenSize(scratch, 1280, 720);
    Input in;
    in.scale = 1.25;
    in.Click(200, 364, 418);  // EQUIP
    in.Click(300, 422, 218);  // the weapon's name
    const MouseRun run = Play(scratch, in.text, {280, 400}, 420, "1280x720");
    ASSERT_TRUE(run.ended) << run.log;
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    EXPECT_NE(run.log.find("Changed windowed mode: 1280x720"), std::string::npos) << run.log;
    const auto gold = [](uint32_t c) {
        return std::abs(Red(c) - 0xD8) <= 12 && std::abs(Green(c) - 0xB0) <= 12 && std::abs(Blue(c) - 0x60) <= 12;
    };
    // The outermost rows and columns of [x0, x1) x [y0, y1) with at least
    // `least` points of gold.
    struct Lines {
        int left = -1, top = -1, right = -1, bottom = -1;
    };
    const auto lines = [&](const Picture& p, int x0, int y0, int x1, int y1, int least) {
        Lines l;
        for (int y = y0; y < y1; ++y)
            if (p.Matching(x0, y, x1, y + 1, gold) >= least) l.top = l.top < 0 ? y : l.top, l.bottom = y;
        for (int x = x0; x < x1; ++x)
            if (p.Matching(x, y0, x + 1, y1, gold) >= least) l.left = l.left < 0 ? x : l.left, l.right = x;
        return l;
    };
    const Picture page = Frame(scratch, 280), list = Frame(scratch, 400);
    const Lines panel = lines(page, 250, 140, 600, 430, 150);
    EXPECT_NEAR(panel.left, 290, 2);
    EXPECT_NEAR(panel.right, 553, 2);
    EXPECT_NEAR(panel.top, 168, 2);
    EXPECT_NEAR(panel.bottom, 391, 2);
    const auto name = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xD0; };
    const int inside = page.Matching(panel.left + 4, panel.top + 4, panel.right - 3, panel.bottom - 3, name);
    EXPECT_GT(inside, 300) << "the slot names";
    EXPECT_EQ(page.Matching(250, 140, 600, 430, name), inside) << "a slot name on or outside the panel's frame";
    const Lines comment = lines(page, 240, 420, 790, 470, 400);
    EXPECT_NEAR(comment.top, 438, 2);
    const auto black = [](uint32_t c) { return Red(c) < 0x50 && Green(c) < 0x50 && Blue(c) < 0x50; };
    EXPECT_GT(page.Matching(250, comment.top + 3, 500, comment.top + 26, black), 40) << "the comment's title";
    EXPECT_EQ(page.Matching(250, comment.top - 1, 500, comment.top + 3, black), 0) << "the title across the line";
    // The list: its frame's gold left line right of the panel's, whose right
    // line the list leaves whole.
    const Lines beside = lines(list, panel.right + 3, 140, 780, 430, 120);
    EXPECT_GT(beside.left, panel.right) << "no list beside the panel";
    EXPECT_GT(list.Matching(panel.right - 1, panel.top, panel.right + 2, panel.bottom, gold), 200)
        << "the list covers the panel";
}

// The notice of a save: its line in white in the menus' font (the face of
// kind 1, 20 high), in its box in the middle of the screen (x 366 to 658, y
// 270 to 306). The load's notice, in the same words but for its verb, is not
// there.
void ExpectSaveNotice(const CapturedFrame& f) {
    D3DFontDesc font;
    ASSERT_TRUE(menu2::MenuFontDesc(&font, 20, 1, false, true, 0.0f, 0));
    const auto white = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
    const testsupport::DrawnText saved = testsupport::DrawWithProgramFont(font, "ゲームデータを保存しました。");
    const std::optional<testsupport::FoundText> found = testsupport::FindDrawnText(f, 360, 262, 664, 314, white, saved);
    ASSERT_TRUE(found) << "no save notice";
    EXPECT_NEAR(found->middle_x, 512, 4) << "the notice's line is not in the middle";
    const testsupport::DrawnText loaded = testsupport::DrawWithProgramFont(font, "ゲームデータをロードしました。");
    EXPECT_FALSE(testsupport::FindDrawnText(f, 360, 262, 664, 314, white, loaded)) << "the load's notice";
}

// The credits roll in black on white (sample_credits.h): all four lines
// looked for are read on one frame of the white page while they roll, each
// in the middle and spaced as the file places them.
void ExpectCredits(const testsupport::ScratchDir& scratch) {
    std::string seen;
    for (int n : {2300, 2400, 2500, 2600, 2700}) {
        const Picture f = Frame(scratch, n);
        const samplecredits::Reading credits = samplecredits::Read(f.frame);
        seen += " " + std::to_string(n) + ":" + credits.seen;
        if (!credits.all_lines) continue;
        EXPECT_GT(f.Matching(0, 0, 1024, 576, [](uint32_t c) { return c == 0xFFFFFFu; }), 400000) << "the white page";
        EXPECT_TRUE(credits.placed) << "the credits' lines are not where the file places them:" << seen;
        return;
    }
    ADD_FAILURE() << "no frame shows the credits' lines:" << seen;
}

// The load screen opened from the title, over it: slot 1, saved at the
// rest, shows its comment (the rest page's line, in white in the comment
// font: the face of kind 1, 15 high) whole, between the cell's left edge
// (x 204) and its thumbnail (from x 424). The panel's fill hides the title
// under it: where the slots' cells are empty, over the title's name (x 600
// to 690, y 122 to 170, beside slot 6's title) and over its START button (x
// 570 to 620, y 300 to 336, in slot 8's cell), every point has the fill's
// one colour.
void ExpectLoadScreenOverTheTitle(const CapturedFrame& f) {
    D3DFontDesc font;
    ASSERT_TRUE(menu2::MenuFontDesc(&font, 15, 1, false, true, 0.0f, 0));
    const auto white = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
    const std::optional<testsupport::FoundText> comment = testsupport::FindDrawnText(
        f, 204, 92, 424, 180, white, testsupport::DrawWithProgramFont(font, "Ilse and Bram rest."));
    EXPECT_TRUE(comment) << "slot 1's comment is not read whole beside its thumbnail";
    for (const auto& [x0, y0, x1, y1] : {std::array<int, 4>{600, 122, 690, 170}, std::array<int, 4>{570, 300, 620, 336}}) {
        const uint32_t fill = f.At(x0, y0);
        int other = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = f.At(x, y);
                other += std::abs(Red(c) - Red(fill)) > 3 || std::abs(Green(c) - Green(fill)) > 3 ||
                         std::abs(Blue(c) - Blue(fill)) > 3;
            }
        EXPECT_EQ(other, 0) << "the title shows through the load screen at " << x0 << "," << y0;
    }
}

// The party's mini panels over the town's command menu in a window of
// 1280 x 720 (the picture at scale 1.25): the start script makes the party
// and opens the command menu at once, and its two panels, a row 144 below
// the picture's top, keep their words apart (samplescreen::MiniPanelsApart):
// each member's name clear of the level "Lv1" on its right, the MP digits
// between the two gauges.
TEST(SampleMouseEndToEnd, TheCommandMenusMiniPanelsKeepTheirWordsApartAt1280x720) {
    testsupport::ScratchDir scratch;
    WriteSample(scratch,
                "    if ROAD_STAGE == 0 then\n"
                "      ROAD_STAGE = 1\n"
                "      make_party()\n"
                "      print('town', 'command', tostring(GM_Command('Town square', false)))\n"
                "    end\n"
                "    return nil\n");
    testsupport::WriteScreenSize(scratch, 1280, 720);
    const MouseRun run = Play(scratch, "", {150}, 160, "1280x720");
    ASSERT_TRUE(run.ended) << run.log;
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    EXPECT_NE(run.log.find("town\tcommand\t"), std::string::npos) << run.log;
    const Picture menu = Frame(scratch, 150);
    ASSERT_EQ(menu.frame.image.width, 1280u);
    std::string why;
    EXPECT_EQ(samplescreen::MiniPanelsApart(menu.frame, 300, 100, 724, 200, &why), 2) << why;
}

// The camp, the rest with its save and load, and the credits, by clicks.
TEST(SampleMouseEndToEnd, TheCampTheSavePointAndTheCreditsBackToTheTitle) {
    testsupport::ScratchDir scratch;
    WriteSample(scratch,
                "    if ROAD_STAGE == 0 then\n"
                "      ROAD_STAGE = 1\n"
                "      make_party()\n"
                "      print('road', 'camp', tostring(camp_initialize_(1)), tostring(camp_run_()))\n"
                "      return nil\n"
                "    end\n"
                "    ROAD_STAGE = 2\n"
                "    print('road', 'camp closed')\n"
                "    return 'e', 'cellar', 'rest'\n");
    Input in;
    in.Click(200, 364, 418);        // EQUIP
    in.RightClick(400, 1000, 278);  // back to the top level
    in.RightClick(500, 1000, 278);  // the camp closes
    in.Click(650, 512, 470);        // the rest's page
    in.Click(800, 380, 113);        // slot 1 of the save screen
    in.Click(1000, 512, 288);       // the notice
    in.Click(1200, 380, 113);       // slot 1 of the load screen
    in.Click(1350, 512, 298);       // its yes
    in.Click(1600, 512, 470);       // the pages after the load
    in.Click(1800, 512, 470);
    in.Click(3150, 512, 372);       // LOAD on the title
    const MouseRun run =
        Play(scratch, in.text, {150, 300, 450, 950, 2300, 2400, 2500, 2600, 2700, 3100, 3350}, 3400, nullptr);
    ASSERT_TRUE(run.ended) << run.log;
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
    testsupport::ExpectInOrder(run.log, {"Process \"Camp\" starts.", "road\tcamp\ttrue\ttrue\n", "road\tcamp closed\n",
                                         "cellar\trest\t", "cellar\tresumed\t", "cellar\tend\n",
                                         "cellar\tcredits\ttrue\n", "cellar\ttitle\n", "start\trestart\n",
                                         "Title: the process \"Title\" starts."});
    EXPECT_EQ(run.log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << run.log;
    // The slot the click saved, with its thumbnail.
    int slots = 0;
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(fs::path(scratch.path()) / "data/Quellmoor/orven4"))
        slots += (e.path().filename() == "save001.dat" || e.path().filename() == "save001.bmp") && e.file_size() > 0;
    EXPECT_EQ(slots, 2);

    const Picture camp = Frame(scratch, 150), equip = Frame(scratch, 300), back = Frame(scratch, 450);
    // The gem panel's fifteen rows (x 0 to 238, 24 apart from y 208) each
    // begin with their gem's name in the panel's pale ink, left of "Lv":
    // EMBER, STONE, FROST, GALE, SPARK, DEW, THORN, ASH, IRON, MOSS, SALT,
    // GLASS, BONE, DUSK, DAWN. Two rows' cells of [x0, x1) are alike where
    // their letters are the same: STONE, SPARK and SALT begin with one
    // letter, EMBER with another; DUSK and DAWN share their first letter.
    const auto ink = [](uint32_t c) { return Red(c) > 0xD0 && Green(c) > 0xC8 && Blue(c) > 0x90; };
    for (int row = 0; row < 15; ++row)
        EXPECT_GT(camp.Matching(4, 210 + 24 * row, 72, 230 + 24 * row, ink), 40) << "row " << row << " has no name";
    const auto unlike = [&](int a, int b, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = x0; x < x1; ++x) n += ink(camp.At(x, 210 + 24 * a + y)) != ink(camp.At(x, 210 + 24 * b + y));
        return n;
    };
    const int first_letter = 19;  // the names start at x 6, 12 points a letter
    EXPECT_LE(unlike(1, 4, 0, first_letter), 4) << "STONE and SPARK";
    EXPECT_LE(unlike(1, 10, 0, first_letter), 4) << "STONE and SALT";
    EXPECT_LE(unlike(13, 14, 0, first_letter), 4) << "DUSK and DAWN";
    EXPECT_GT(unlike(0, 1, 0, first_letter), 15) << "EMBER and STONE";
    EXPECT_GT(unlike(13, 14, first_letter, 72), 15) << "DUSK and DAWN";
    // EQUIP opened the equipment page: the equipment panel grows over the
    // middle (its enlarged picture's gold frame from x 290), and goes back to
    // the left after the right click.
    const auto gold = [](uint32_t c) { return Red(c) > 0xB0 && Green(c) > 0x90 && Blue(c) < 0x80; };
    EXPECT_GT(equip.Matching(285, 200, 297, 360, gold), 100) << "the equipment page is not open";
    EXPECT_LT(back.Matching(285, 200, 297, 360, gold), 20) << "the equipment page did not close";
    // The notice of the save, the credits, and the title after them.
    const Picture notice = Frame(scratch, 950), title = Frame(scratch, 3100);
    ExpectSaveNotice(notice.frame);
    ExpectCredits(scratch);
    // The title's name as its picture letters it (sample/art/pictures.json:
    // "ORVEN4" at scale 10, its top at 90, in the middle, in the letters'
    // colour #F4E6C0 over its shadow): every one of its lit pixels, and none
    // around them, in that colour.
    const auto letters = [](uint32_t c) {
        return std::abs(Red(c) - 0xF4) <= 12 && std::abs(Green(c) - 0xE6) <= 12 && std::abs(Blue(c) - 0xC0) <= 12;
    };
    const std::optional<testsupport::FoundText> name = testsupport::FindDrawnText(
        title.frame, 0, 0, 1024, 288, letters, samplepixel::DrawPixelLetters("ORVEN4", 10), 0.0);
    ASSERT_TRUE(name) << "the title's name";
    EXPECT_EQ(name->y, 90) << "the title's name is not at its place";
    EXPECT_NEAR(name->middle_x, 512, 1) << "the title's name is not in the middle";
    ExpectLoadScreenOverTheTitle(Frame(scratch, 3350).frame);
}

}  // namespace samplemouse
