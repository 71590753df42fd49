// The title's buttons by keys, through the built program: the keys move
// from the lit button, and a pointer that has not moved since the title took
// the input (left by an earlier screen, unseen without a display) neither
// lights a button nor says where the keys start.
// - A title shown again after a choice made with the mouse (the pointer left
//   on START, as a game's credits leave it): Down lights START, the first
//   button, and Return chooses it.
// - QUIT, then いいえ on the question whether to quit: QUIT stays lit, and Up
//   goes to the button above it (SETTINGS), wherever the question left the
//   pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/app/title_fixture.h"
#include "tests/support/program_run.h"

namespace titlekeys {

// "top" shows the title (and shows it anew, a new page as after a game's
// credits, once "again" has ended it); a button's label prints "chosen
// LABEL" and gives the title the input back; "quit" first asks whether to
// quit.
const char kScript[] = R"(local step = 0

local function show_title()
  print("title shown")
  InitTitle()
  BeginAddTitleItem()
  _AddTitleItem("items", -1, "")
  EndAddTitleItem()
  _ExecTitle()
end

function _start_jump_(label)
  step = 0
end

function _start_loop_(label)
  step = step + 1
  if label == "top" then
    if step == 1 or GetGlobalVar("Again") == 1 then
      SetGlobalVar("Again", 0)
      show_title()
    end
    return nil
  end
  print("chosen " .. label)
  if label == "again" then
    ExitTitle()
    SetGlobalVar("Again", 1)
  elseif label == "quit" then
    _QuitGame(false)
  end
  ActiveMouse()
  return "r"
end

function _start_exist_(label)
  return true
end
)";

constexpr uint32_t kBackground = 0x182848u, kButton = 0xC8B890u;

// The background and a column of buttons at (400, 296 + 54 k), 224 x 44, as
// the sample game's title lays its five out; button k starts "start" at
// labels[k].
void WriteTitle(const testsupport::ScratchDir& scratch, const std::vector<std::string>& labels) {
    std::vector<menus::STitleItemRecord> records = {titlefixture::Item(1, "bg", 1024, 576, 0, 0)};
    for (size_t k = 0; k < labels.size(); ++k) {
        menus::STitleItemRecord r = titlefixture::Item(int(k) + 2, "button", 224, 44, 400, 296 + 54 * int(k));
        r.layer = 1;
        std::strcpy(r.script, "start");
        std::strcpy(r.label, labels[k].c_str());
        r.leftBase = int(k) + 1;
        records.push_back(r);
    }
    scratch.Write("game/data/items.dat", std::string(reinterpret_cast<const char*>(records.data()),
                                                     records.size() * sizeof(menus::STitleItemRecord)));
    scratch.Write("game/bmp/title/bg.png", titlefixture::SolidPng(1024, 576, kBackground));
    scratch.Write("game/bmp/title/button.png", titlefixture::SolidPng(224, 44, kButton));
    scratch.Write("game/script/start.scb", kScript);
}

std::string RunTitle(const testsupport::ScratchDir& scratch, const std::string& input, int frames) {
    int status = 0;
    const bool ended = testsupport::RunWithInputUntilCaptured(
        scratch, input, std::to_string(frames) + ":" + scratch.path() + "/end.png", &status);
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_TRUE(ended) << log;
    EXPECT_TRUE(WIFEXITED(status)) << log;
    return log;
}

TEST(TitleKeys, ATitleShownAgainStartsFromItsFirstButtonWhereverThePointerWasLeft) {
    testsupport::ScratchDir scratch;
    WriteTitle(scratch, {"again", "load", "quit"});
    // START clicked with the mouse (the pointer stays on it), then, on the
    // title shown anew, Down and Return.
    const std::string click =
        "60 click 512 " + std::to_string(318 + win::kMenuStripHeight) + "\n";
    const std::string log = RunTitle(scratch, click + "200 Down\n240 Return\n", 360);
    testsupport::ExpectInOrder(log, {"title shown\n", "chosen again\n", "title shown\n", "chosen again\n"});
    EXPECT_EQ(log.find("chosen load"), std::string::npos) << log;
}

TEST(TitleKeys, AfterNoToQuitTheKeysMoveFromQuit) {
    testsupport::ScratchDir scratch;
    WriteTitle(scratch, {"start", "load", "gallery", "settings", "quit"});
    // Down to QUIT (START first), Return, Escape (いいえ) on the question,
    // then Up and Return.
    std::string input;
    int frame = 40;
    for (int k = 0; k < 5; ++k, frame += 20) input += std::to_string(frame) + " Down\n";
    input += std::to_string(frame) + " Return\n";
    input += std::to_string(frame + 100) + " Escape\n";
    input += std::to_string(frame + 200) + " Up\n";
    input += std::to_string(frame + 220) + " Return\n";
    const std::string log = RunTitle(scratch, input, frame + 340);
    testsupport::ExpectInOrder(log, {"chosen quit\n", "chosen settings\n"});
    EXPECT_EQ(log.find("chosen start"), std::string::npos) << log;
}

}  // namespace titlekeys
