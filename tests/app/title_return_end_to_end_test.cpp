// The title's choice starts a script above the title; when that script
// returns without giving the title the input back (ActiveMouse) or ending it
// (ExitTitle), the title would lie switched off on top of the process list
// and nothing would run again. The built program says so in the log and the
// title takes the input again: it is drawn, and the player chooses again.
// After ExitTitle without ActiveMouse the title ends and the script under it
// goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/app/title_fixture.h"
#include "tests/support/program_run.h"

namespace titlereturn {

constexpr uint32_t kBackground = 0x204060u, kButton = 0xC8B890u;

using titlefixture::Item;
using titlefixture::SolidPng;

const char kScript[] = R"(local step = 0

function _start_jump_(label)
  step = 0
end

function _start_loop_(label)
  step = step + 1
  if label == "top" then
    if step == 1 then
      InitTitle()
      BeginAddTitleItem()
      _AddTitleItem("items", -1, "")
      EndAddTitleItem()
      _ExecTitle()
    elseif GetGlobalVar("Chosen") == 2 and not ended then
      ended = true
      print("title ended")
    end
  elseif label == "scene" then
    SetGlobalVar("Chosen", GetGlobalVar("Chosen") + 1)
    print("chosen", GetGlobalVar("Chosen"))
    if GetGlobalVar("Chosen") == 2 then ExitTitle() end
    return "r"
  end
  return nil
end

function _start_exist_(label)
  return label == "top" or label == "scene"
end
)";

TEST(TitleReturn, AScriptThatReturnsWithoutActiveMouseGivesTheTitleBackItsInput) {
    testsupport::ScratchDir scratch;
    menus::STitleItemRecord records[2] = {Item(1, "bg", 1024, 576, 0, 0), Item(2, "start", 256, 64, 384, 400)};
    records[1].layer = 1;
    std::strcpy(records[1].script, "start");
    std::strcpy(records[1].label, "scene");
    records[1].leftBase = 1;
    scratch.Write("game/data/items.dat", std::string(reinterpret_cast<const char*>(records), sizeof records));
    scratch.Write("game/bmp/title/bg.png", SolidPng(1024, 576, kBackground));
    scratch.Write("game/bmp/title/start.png", SolidPng(256, 64, kButton));
    scratch.Write("game/script/start.scb", kScript);
    // Onto the button and choose it; once the script has returned, choose it again.
    const std::string input = "40 Down\n60 Return\n160 Return\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "140:" + scratch.path() + "/back.png,300:" + scratch.path() + "/end.png", &status));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(
        log, {"chosen\t1\n",
              "Title: the script \"start\" returned to the title at \"scene\" without ActiveMouse or ExitTitle; the "
              "title takes the input again",
              "chosen\t2\n",
              "Title: the script \"start\" returned to the title at \"scene\" after ExitTitle but without ActiveMouse; "
              "the title ends now.",
              "title ended\n"});
    // Between the two choices the title is drawn again: its background and
    // its button, where the item file puts them.
    testsupport::CapturedFrame back;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "back.png", &back));
    EXPECT_EQ(back.At(40, 40), kBackground);
    EXPECT_EQ(back.At(512, 432), kButton);
}

}  // namespace titlereturn
