// The built program's system flags as a script and a player meet them: the
// effects setting makes a layer's move take its time, the setting that keeps
// SKIP and AUTO keeps AUTO through a choice, the movie setting turns movies
// off, the faces stand on the right mirrored with the click-wait mark moved,
// a forbidden system menu does not open on F6, and the save and load screens
// answer whether they opened (and are seen as up by flag 7).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/image_codec.h"
#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"
#include "tests/support/rendered_frame.h"

namespace {

using testsupport::CapturedFrame;
using testsupport::kProgramLog;

// Settings of section "main" that show text at once, then `more` (registry lines).
void WriteSettings(const testsupport::ScratchDir& scratch, const std::string& more) {
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:0000000c\n" + more);
}

// Runs the step game with the input and captures; the log.
std::string RunGame(const testsupport::ScratchDir& scratch, const std::string& input, const std::string& captures) {
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, input, captures, &status);
    const std::string log = scratch.Read(kProgramLog);
    EXPECT_TRUE(ran) << "the program did not end after its captures";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    return log;
}

bool Red(uint32_t c) { return testsupport::Red(c) > 200 && testsupport::Green(c) < 60 && testsupport::Blue(c) < 60; }
bool Blue(uint32_t c) { return testsupport::Blue(c) > 200 && testsupport::Red(c) < 60 && testsupport::Green(c) < 60; }

int Count(const CapturedFrame& f, int x0, int y0, int x1, int y1, bool (*is)(uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += is(f.At(x, y));
    return n;
}

// A red box 100 pixels wide is moved to three quarters of the screen's width
// over 3 seconds. With the effects setting on (flag 9 from the setting at
// start) it is still near its start a dozen frames later (at most 12 x 1/15 s
// of game time have passed); with the setting off it stands at its end at
// once.
TEST(SystemFlagsEndToEnd, TheEffectsSettingMakesALayersMoveTakeItsTime) {
    struct Case {
        const char* setting;
        bool moves;
    } cases[] = {{"\"AdvEffectEnable\"=dword:00000001\n", true}, {"\"AdvEffectEnable\"=dword:00000000\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        testsupport::ScratchDir scratch;
        stepgame::WriteStepGame(scratch,
                                "  if step == 1 then\n"
                                "    _setbgcolor(0, 0, 0)\n"
                                "    _layer('', 'box', 255, 255, 0, 0, 5, 100, 100)\n"
                                "    print('flag 9 ' .. tostring(_GetSystemFlag(9)))\n"
                                "  end\n"
                                "  if step == 20 then\n"
                                "    _effect(2, 0.75, 0, 0, 0, 0, 0, '', 3.0, 0)\n"
                                "    _effect(0, 0, 0, 0, 0, 0, 0, 'box', 0, 0)\n"
                                "  end\n");
        WriteSettings(scratch, c.setting);
        const std::string start = scratch.path() + "/start.png", early = scratch.path() + "/early.png";
        const std::string log = RunGame(scratch, "", "15:" + start + ",32:" + early);
        CapturedFrame before, during;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "start.png", &before)) << log;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "early.png", &during)) << log;
        EXPECT_NE(log.find(c.moves ? "flag 9 true" : "flag 9 false"), std::string::npos) << log;
        // Where the box starts: in the screen's left half.
        const int w = int(before.image.width), h = int(before.image.height);
        EXPECT_GT(Count(before, 0, 0, w / 2, h, Red), 5000) << "the box at its start";
        EXPECT_EQ(Count(before, w / 2, 0, w, h, Red), 0);
        // Its end lies at three quarters of the width: 768 and on.
        const int at_end = Count(during, 760, 0, w, h, Red);
        if (c.moves) {
            EXPECT_EQ(at_end, 0) << "twelve frames into a 3-second move the box is not at its end";
            EXPECT_GT(Count(during, 0, 0, w / 2, h, Red), 5000) << "it is still near its start";
        } else {
            EXPECT_GT(at_end, 5000) << "without effects the box is at its end at once";
        }
    }
}

// Flag 15 is the player's setting "MsgSkipLowCancel": with it on a choice
// keeps AUTO (the script sees flag 3 still on after its _select), with it
// off the choice ends it.
TEST(SystemFlagsEndToEnd, TheLowCancelSettingKeepsAutoThroughAChoice) {
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        testsupport::ScratchDir scratch;
        stepgame::WriteStepGame(
            scratch,
            "  if step == 2 then\n"
            "    _SetSystemFlag(3, true)\n"
            "    _name('Bram') _text('Go or stay?')\n"
            "    _select(1, false, 0, 'Go', 'Stay', '', '', '', '', '', '', '', '', '', '', '', '', '', '')\n"
            "    print('flag 15 ' .. tostring(_GetSystemFlag(15)) .. ' auto ' .. tostring(_GetSystemFlag(3)))\n"
            "  end\n");
        WriteSettings(scratch, on ? "\"MsgSkipLowCancel\"=dword:00000001\n" : "\"MsgSkipLowCancel\"=dword:00000000\n");
        const std::string log = RunGame(scratch, "", "20:" + scratch.path() + "/f.png");
        EXPECT_NE(log.find(on ? "flag 15 true auto true" : "flag 15 false auto false"), std::string::npos) << log;
    }
}

// Flag 10 is the player's setting "MovieSkip", read at start: movies do not play.
TEST(SystemFlagsEndToEnd, TheMovieSettingTurnsMoviesOff) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step == 2 then\n"
                            "    print('flag 10 ' .. tostring(_GetSystemFlag(10)) .. ' movie ' .. "
                            "tostring(_playmovie('opening')) .. ' waits ' .. tostring(_waitmovie()))\n"
                            "  end\n");
    WriteSettings(scratch, "\"MovieSkip\"=dword:00000001\n");
    const std::string log = RunGame(scratch, "", "10:" + scratch.path() + "/f.png");
    EXPECT_NE(log.find("flag 10 true movie false waits false"), std::string::npos) << log;
}

// A step game whose second step shows a page on a green ground, with `flag`
// (a line of Lua, or "") before it; effects off. Runs it with the input and
// returns the frame `frame` (empty when there is none); *log: the log.
CapturedFrame PageFrameWith(const testsupport::ScratchDir& scratch, const char* flag, const std::string& page,
                            const std::string& input, int frame, std::string* log) {
    stepgame::WriteStepGame(scratch, std::string("  if step == 2 then\n    _setbgcolor(0, 64, 0)\n    ") + flag + "\n    " +
                                         page + "\n  end\n");
    WriteSettings(scratch, "\"AdvEffectEnable\"=dword:00000000\n");
    *log = RunGame(scratch, input, std::to_string(frame) + ":" + scratch.path() + "/frame.png");
    CapturedFrame f;
    EXPECT_TRUE(testsupport::ReadCapturedFrame(scratch, "frame.png", &f)) << *log;
    return f;
}

// A face picture 64 x 96, red in its left half and blue in its right.
void WriteFace(const testsupport::ScratchDir& scratch) {
    const uint32_t w = 64, h = 96;
    std::vector<uint32_t> argb(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) argb[y * w + x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    std::vector<uint8_t> png;
    ASSERT_TRUE(win::dximage::EncodeImage(win::dximage::kFilePng, w, h, argb.data(), w, false, &png));
    scratch.Write("game/bmp/face/test.png", std::string(png.begin(), png.end()));
}

// White pixels of the click-wait mark's glyph in a box.
int White(const CapturedFrame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += testsupport::Near(f.At(x, y), 0xFFFFFF, 40);
    return n;
}

// Flag 18 puts the faces on the right: the face stands on the window's base
// line at the screen's right edge, mirrored (blue left, red right), and the
// click-wait mark ("▼" without a mark sprite, at x - L/2 of its point 875 at
// 1024 x 576) moves 3 L = 66 pixels left. Without the flag the face stands at
// the left edge as it is.
TEST(SystemFlagsEndToEnd, FacesOnTheRightAreMirroredAndMoveTheWaitMark) {
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        testsupport::ScratchDir scratch;
        WriteFace(scratch);
        std::string log;
        const CapturedFrame f = PageFrameWith(scratch, right ? "_SetSystemFlag(18, true)" : "",
                                              "_name('Ilse') _face('test') _text('Hello.') _page(1, 0, false)", "",
                                              30, &log);
        ASSERT_EQ(f.image.width, 1024u) << log;
        // The face 64 x 96 on the base line (y 480 to 576).
        const int x0 = right ? 1024 - 64 : 0;
        EXPECT_GT(Count(f, x0 + 4, 484, x0 + 28, 572, right ? Blue : Red), 1800) << "the face's left half";
        EXPECT_GT(Count(f, x0 + 36, 484, x0 + 60, 572, right ? Red : Blue), 1800) << "the face's right half";
        const int other = right ? 0 : 1024 - 64;
        EXPECT_EQ(Count(f, other, 480, other + 64, 576, Red) + Count(f, other, 480, other + 64, 576, Blue), 0)
            << "no face at the other edge";
        // The mark at 875 - 11 (- 66 with the face on the right), y 541 to 567.
        const int mark = right ? 875 - 11 - 66 : 875 - 11;
        const int away = right ? 875 - 11 : 875 - 11 - 66;
        EXPECT_GT(White(f, mark - 4, 536, mark + 26, 570), 20) << "the wait mark where it belongs";
        EXPECT_EQ(White(f, away - 4, 536, away + 26, 570), 0) << "no wait mark at the other place";
    }
}

// Flag 12 forbids the system menu: F6 leaves the page as it is (the menu's
// rows, white on its panel around the screen's middle, do not show).
TEST(SystemFlagsEndToEnd, AForbiddenSystemMenuDoesNotOpen) {
    for (bool forbidden : {true, false}) {
        SCOPED_TRACE(forbidden);
        testsupport::ScratchDir scratch;
        std::string log;
        const CapturedFrame f = PageFrameWith(scratch, forbidden ? "_SetSystemFlag(12, true)" : "",
                                              "_text('The lantern by the gate.') _page(1, 0, true)", "40 F6\n", 70,
                                              &log);
        ASSERT_EQ(f.image.width, 1024u) << log;
        const int rows = White(f, 420, 216, 610, 360);
        if (forbidden) EXPECT_EQ(rows, 0) << "the system menu opened";
        else EXPECT_GT(rows, 200) << "the system menu's rows";
    }
}

// _SaveMenu answers whether the screen opened: the first time true, while
// the script's screen is up false; flag 7 sees the screen up. _LoadMenu
// answers as well.
TEST(SystemFlagsEndToEnd, TheSaveAndLoadScreensAnswerWhetherTheyOpened) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step == 2 then\n"
                            "    print('flag 7 before ' .. tostring(_GetSystemFlag(7)))\n"
                            "    local first = _SaveMenu(false)\n"
                            "    local second = _SaveMenu(false)\n"
                            "    print('save ' .. tostring(first) .. ' ' .. tostring(second) .. ' load ' .. "
                            "tostring(_LoadMenu()) .. ' flag 7 ' .. tostring(_GetSystemFlag(7)))\n"
                            "  end\n");
    WriteSettings(scratch, "");
    const std::string log = RunGame(scratch, "", "20:" + scratch.path() + "/f.png");
    testsupport::ExpectInOrder(log, {"flag 7 before false\n", "save true false load false flag 7 true\n"});
}

}  // namespace
