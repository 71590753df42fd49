// The built program keeps its pointer where the player's is: a choice of
// four rows (24 pixels each, the picture below the window's 22-pixel menu
// strip) is clicked near the bottom of its second row, so that a pointer
// taken as the strip's height too low lands on the third. The click is
// repeated after each road that could leave the pointer off: the start, the
// window moved by the window system, a switch to full screen and back, the
// settings dialog, a save and a load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace {

// Shows the choice, prints the round and the row taken, waits 60 steps and
// shows it again (a click meanwhile meets no choice). Round 6 saves slot 1,
// round 7 loads it (the load comes back to "chapter" with "load_init",
// counting on from 10).
const char* kChoiceGame =
    "local step, round, wait = 0, 0, 0\n"
    "local function items(...)\n"
    "  local t = { ... }\n"
    "  for i = #t + 1, 16 do t[i] = '' end\n"
    "  return unpack(t)\n"
    "end\n"
    "function load_init() round = 10 print('loaded') end\n"
    "function _start_jump_(label) step = 0 end\n"
    "function _start_loop_(label)\n"
    "  if label == 'top' then return 'j', '', 'chapter' end\n"
    "  step = step + 1\n"
    "  if step == 1 then _save('Chapter', '', false) _setbgcolor(24, 40, 72) return nil end\n"
    "  if step == 2 then\n"
    "    if wait > 0 then wait = wait - 1 step = 1 return nil end\n"
    "    _select(1, false, 0, items('First row', 'Second row', 'Third row', 'Fourth row'))\n"
    "    return nil\n"
    "  end\n"
    "  round = round + 1\n"
    "  print('choice ' .. round .. ' ' .. tostring(GetVar('Result')))\n"
    "  if round == 6 then _SaveGameFile(1, -1) end\n"
    "  if round == 7 then _LoadGameFile(1, -1) end\n"
    "  wait = 60\n"
    "  step = 1\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' or label == 'chapter' end\n";

TEST(PointerEndToEnd, ClicksLandWhereThePointerIsAfterEveryRoad) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kChoiceGame);
    // The second row spans 265 to 289 of the picture; 285 is 4 pixels above its end.
    const std::string click = " click 480 " + std::to_string(285 + win::kMenuStripHeight) + "\n";
    std::string input;
    // A click every 40 frames: one lands on each showing of the choice.
    for (int frame = 40; frame <= 3000; frame += 40) input += std::to_string(frame) + click;
    // The roads, between the showings.
    input += "130 move 37 61\n";                                                       // the window moved
    input += "250 press Left Alt\n252 Return\n254 release Left Alt\n";                 // full screen
    input += "330 press Left Alt\n332 Return\n334 release Left Alt\n";                 // and back
    input += "420 F7\n";                                                               // the settings dialog
    scratch.Write("input.txt", input);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    bool done = false;
    const std::string log = testsupport::RunUntilLogged(scratch, "game", "choice 12 ", &done, 3100);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(done) << log;
    // Every click took the second row.
    std::istringstream lines(log);
    std::string line;
    int rounds = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("choice ", 0) != 0) continue;
        ++rounds;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "1") << line << "\n" << log;
    }
    EXPECT_GE(rounds, 9);
    // And each road was taken with a choice after it (the save's notice is
    // closed by the click after it).
    testsupport::ExpectInOrder(log, {"choice 1 1", "Changed fullscreen mode", "Changed windowed mode", "choice ",
                                     "Dialog 163", "choice ", "loaded", "choice 11 1", "choice 12 1"});
}

}  // namespace
