// The test input script (ORVEN4_INPUT): its lines, the frames at which their
// events are fed and released, and the built program answering a choice with
// the keys a player presses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "platform/win32/fake/fake_windows.h"
#include "shell/shell_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_run.h"

namespace {

using Kind = win::TestInputEvent::Kind;

std::string InputText(const win::TestInputEvent& e) {
    switch (e.kind) {
        case Kind::key_down: return "down " + e.key;
        case Kind::key_up: return "up " + e.key;
        case Kind::mouse_move: return "move " + std::to_string(e.x) + "," + std::to_string(e.y);
        case Kind::button_down:
        case Kind::button_up:
            return std::string(e.kind == Kind::button_down ? "press " : "release ") + std::to_string(e.button) + " " +
                   std::to_string(e.x) + "," + std::to_string(e.y);
        case Kind::wheel: return "wheel " + std::to_string(e.steps);
        case Kind::close: return "close";
        case Kind::window_move: return "window " + std::to_string(e.x) + "," + std::to_string(e.y);
    }
    return "?";
}

std::string EntriesText(const std::vector<app::ScriptedInput>& entries) {
    std::string out;
    for (const auto& e : entries) out += std::to_string(e.frame) + ":" + InputText(e.event) + ";";
    return out;
}

TEST(InputScript, LinesReadAsFramesAndEventsInFrameOrder) {
    struct Case {
        const char* text;
        const char* entries;
    } cases[] = {
        {"", ""},
        {"# a comment\n\n   \n", ""},
        {"60 Down\n75 Return\n", "60:down Down;75:down Return;"},
        {"9 Return\r\n3 Escape\r\n", "3:down Escape;9:down Return;"},  // frame order, CR LF lines
        {"5 Left Shift\n", "5:down Left Shift;"},                       // a name with a space
        // The two-word names people write for keys the window system spells as one.
        {"5 Page Down\n6 tap page up\n7 press Caps Lock\n", "5:down PageDown;6:down PageUp;7:down CapsLock;"},
        {"2 click 10 20\n2 rclick 0 575\n", "2:press 1 10,20;2:press 3 0,575;"},
        {"4 wheel -3\n4 wheel 2\n", "4:wheel -3;4:wheel 2;"},
        {"3 point 5 6\n4 hold 7 8\n6 letgo\n", "3:move 5,6;4:press 1 7,8;6:release 1 0,0;"},
        {"3 tap Down\n4 press Left Alt\n5 close\n6 release Left Alt\n7 move 40 -10\n",
         "3:down Down;4:down Left Alt;5:close;6:up Left Alt;7:window 40,-10;"},
        // Lines that do not read: no frame, frame 0 or negative, no event,
        // a click without both numbers or with more, a wheel of 0 steps.
        {"Return\n0 Return\n-2 Down\n7\n8 click 1\n8 click 1 2 3\n8 click a b\n9 wheel 0\n9 wheel x\n"
         "99999999999 Down\n9 tap\n9 press\n9 close now\n9 move 1\n9 point 1\n9 hold 1 2 3\n9 letgo 1 2\n",
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EntriesText(app::parse_input_script(c.text)), c.entries) << c.text;
}

class InputScriptFeed : public testsupport::FakePlatformTest {
protected:
    void TearDown() override {
        unsetenv("ORVEN4_INPUT");
        FakePlatformTest::TearDown();
    }
    // What the script fed after each of its first `count` presented frames.
    std::vector<std::string> FedAfterFrames(const std::string& script, int count) {
        scratch_.Write("input.txt", script);
        setenv("ORVEN4_INPUT", (scratch_.path() + "/input.txt").c_str(), 1);
        shell::shell_state().main_window = reinterpret_cast<win::HWND>(0x1234);
        EXPECT_TRUE(app::input_script_requested());
        std::vector<std::string> frames;
        size_t seen = 0;
        for (int frame = 1; frame <= count; ++frame) {
            app::feed_scripted_input();
            const auto fed = platform::fake::Windows().fed_input();
            std::string text;
            for (; seen < fed.size(); ++seen) text += InputText(fed[seen]) + ";";
            frames.push_back(text);
        }
        return frames;
    }
    testsupport::ScratchDir scratch_;
};

// A key goes down right after its frame is presented and up after the next;
// a click moves the pointer there, presses a frame later and releases the
// frame after; a wheel step has nothing to release.
TEST_F(InputScriptFeed, EventsAreFedAfterTheirFrameAndReleasedAfterTheNext) {
    const std::vector<std::string> frames =
        FedAfterFrames("2 Return\n2 click 10 20\n4 wheel -3\nnonsense\n1 tap Down\n3 press Left Alt\n4 close\n"
                       "5 release Left Alt\n",
                       5);
    // A tap goes down and up after its frame; a pressed key stays down until its release line.
    EXPECT_EQ(frames, (std::vector<std::string>{"down Down;up Down;", "down Return;move 10,20;",
                                                "up Return;press 1 10,20;down Left Alt;",
                                                "release 1 10,20;wheel -3;close;", "up Left Alt;"}));
}

// A held button stays down past the frame after it until its letgo line,
// which lets it go where the pointer was moved to meanwhile.
TEST_F(InputScriptFeed, AHeldButtonGoesUpAtItsLetGoWhereThePointerIs) {
    const std::vector<std::string> frames = FedAfterFrames("1 hold 30 40\n3 point 50 60\n5 letgo\n", 6);
    EXPECT_EQ(frames, (std::vector<std::string>{"move 30,40;", "press 1 30,40;", "move 50,60;", "",
                                                "release 1 50,60;", ""}));
}

// A game that ends itself on a key (a title's QUIT) closes its window before
// the key goes up: the release has nothing to reach and is not reported,
// while a press the closed window cannot take still is.
TEST_F(InputScriptFeed, AKeyLetGoAfterTheWindowClosedIsNotReported) {
    testsupport::MakeUserFolder();  // where the log is written
    scratch_.Write("input.txt", "1 Return\n2 Down\n");
    setenv("ORVEN4_INPUT", (scratch_.path() + "/input.txt").c_str(), 1);
    shell::shell_state().main_window = reinterpret_cast<win::HWND>(0x1234);
    ASSERT_TRUE(app::input_script_requested());
    app::feed_scripted_input();
    ASSERT_EQ(platform::fake::Windows().fed_input().size(), 1u);
    shell::shell_state().main_window = nullptr;  // the window has closed
    app::feed_scripted_input();
    const std::string log = testsupport::LogText();
    EXPECT_EQ(log.find("ORVEN4_INPUT: the input of frame 2 (Return) could not be fed"), std::string::npos) << log;
    EXPECT_NE(log.find("ORVEN4_INPUT: the input of frame 2 (Down) could not be fed"), std::string::npos) << log;
}

TEST_F(InputScriptFeed, WithoutTheVariableOrWithAnUnreadableFileNothingIsFed) {
    EXPECT_FALSE(app::input_script_requested());
    app::feed_scripted_input();
    EXPECT_TRUE(platform::fake::Windows().fed_input().empty());
}

// The built program on a game whose start script offers a two-item choice
// and prints the row taken: the keys go through the window system's real
// event translation and the input devices, as a player's do.
struct ChoiceCase {
    const char* name;
    const char* input;
    const char* printed;
};

class InputScriptEndToEnd : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InputScriptEndToEnd, ScriptedKeysAnswerTheChoice) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\r\n"
                  "local function items(...)\r\n"
                  "  local t = { ... }\r\n"
                  "  for i = #t + 1, 16 do t[i] = '' end\r\n"
                  "  return unpack(t)\r\n"
                  "end\r\n"
                  "function _start_jump_(label) step = 0 end\r\n"
                  "function _start_loop_(label)\r\n"
                  "  step = step + 1\r\n"
                  "  if step == 1 then\r\n"
                  "    _setbgcolor(24, 40, 72)\r\n"
                  "    _select(1, false, 0, items('Go to the gate', 'Stay inside'))\r\n"
                  "  elseif step == 2 then\r\n"
                  "    print('start', 'choice', tostring(GetVar('Result')))\r\n"
                  "  end\r\n"
                  "end\r\n"
                  "function _start_exist_(label) return label == 'top' end\r\n");
    scratch.Write("input.txt", GetParam().input);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    // The keys come by frame 75; the answer is due a few frames later.
    constexpr int kFrames = 300;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    const bool answered = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "start\tchoice\t", pid,
                                                      testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(answered) << log;
    EXPECT_NE(log.find(GetParam().printed), std::string::npos) << log;
    EXPECT_EQ(log.find("ORVEN4_INPUT:"), std::string::npos) << log;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, InputScriptEndToEnd,
                         ::testing::Values(ChoiceCase{"ReturnTakesTheFirstRow", "75 Return\n", "start\tchoice\t0\n"},
                                           ChoiceCase{"DownThenReturnTakesTheSecond", "60 Down\n75 Return\n",
                                                      "start\tchoice\t1\n"},
                                           // Each key pressed and released before the next frame.
                                           ChoiceCase{"TapsShorterThanAFrameArePresses", "60 tap Down\n75 tap Return\n",
                                                      "start\tchoice\t1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
