// The built program's load screen answers its question by the mouse: a game
// saves slot 1 at a save point and opens the load screen; the player clicks
// the slot, and the question "... をロードします。よろしいですか？" opens over
// the slot grid. A click on its はい loads the game; a click on its いいえ
// closes the question and loads nothing. The slot beneath the question (003
// lies under both buttons) never takes the click.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace loadquestion {

using testsupport::kProgramLog;

const char* kGlobal = "function reload() end\nfunction init() end\nfunction initialized(full) end\n";

// A save point, a page, slot 1 saved (its notice waits for Return), then the
// load screen. After a load the script sets its colour again and logs that
// it resumed.
const char* kStart =
    "local step = 0\n"
    "function load_init() resumed = true print('load_init') end\n"
    "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  step = step + 1\n"
    "  if resumed then\n"
    "    if step == 1 then _setbgcolor(24, 40, 72) elseif step == 3 then print('resumed') end\n"
    "    return nil\n"
    "  end\n"
    "  if step == 1 then _save('By the gate', '', false) return nil end\n"
    "  if step == 2 then _setbgcolor(24, 40, 72) _text('The lantern by the gate.') _page(1, 0, true) return nil end\n"
    "  if step == 3 then _SaveGameFile(1, -1) return nil end\n"
    "  if step == 4 then print('load screen') _LoadMenu() return nil end\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' end\n";

// Clicks are given in the window's coordinates: the picture (the 1024 x 576
// the captures hold) lies below the window's menu strip.
// Slot 1 (the second cell, "002") is at view (380, 198); the question's
// はい at view (512, 298), its いいえ at view (512, 322).
struct Answer {
    const char* name;
    int view_y;
    bool loads;
};

class LoadQuestion : public ::testing::TestWithParam<Answer> {};

TEST_P(LoadQuestion, AClickOnTheQuestionsButtonAnswersIt) {
    const Answer& a = GetParam();
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb", kStart);
    // Return clicks the page away, Return clears the notice; the slot, then
    // the answer.
    const int strip = win::kMenuStripHeight;
    const std::string input = "40 Return\n100 Return\n160 click 380 " + std::to_string(198 + strip) +
                              "\n220 click 512 " + std::to_string(a.view_y + strip) + "\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "215:" + scratch.path() + "/question.png,300:" + scratch.path() + "/after.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"enter top\n", "load screen\n"});
    if (a.loads)
        testsupport::ExpectInOrder(log, {"load screen\n", "load_init\n", "resumed\n"});
    else
        EXPECT_EQ(log.find("load_init"), std::string::npos) << log;

    // The question shows its answers in its box over the grid (letters on
    // the box's dark fill).
    testsupport::CapturedFrame question;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "question.png", &question)) << log;
    const uint32_t fill = question.At(600, 310);
    EXPECT_GT(question.Differing(380, 300, 660, 340, fill), 200) << "the answers' letters";
    // After the answer the question is gone: yes left the load screen for
    // the loaded page, no left the load screen with its grid.
    testsupport::CapturedFrame after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &after)) << log;
    const uint32_t kSceneBackground = 0x182848u;  // _setbgcolor(24, 40, 72)
    if (a.loads)
        EXPECT_EQ(after.At(100, 300), kSceneBackground);
    else
        EXPECT_NE(after.At(100, 300), kSceneBackground);
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, LoadQuestion,
                         ::testing::Values(Answer{"yes", 298, true}, Answer{"no", 322, false}),
                         [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

}  // namespace loadquestion
