// The built program on a copy of the built sample game, played by keys and
// clicks along its whole road:
//   - the title's start button (Down, Return);
//   - the scene's two pages over its picture, read from the sample's archive
//     game01.pak (its music starts on the first), the choice's
//     first row ("Go to the gate") and the page after it;
//   - the battle the script starts (group 1, written at build time by fldtool
//     and vtree): Return takes Ilse, Return her first command (the attack),
//     Return the shade's cell; the shade falls and the result page follows
//     (the command menu is captured while it is open);
//   - the dungeon floor "cellar" (a CP932 map converted at build time), its
//     title bar with the floor's name over it for its first seconds: Right
//     held walks Ilse east until the floor's fourth step meets group 1, whose
//     battle is won the same way;
//   - the camp over its own picture: a click on the equipment command, a
//     click on the weapon slot, Down to the lantern staff and Return equip
//     it; Escape leaves the equipment and Escape closes the camp;
//   - the rest page, a save point: the script opens the save screen, a click
//     saves slot 1 (its thumbnail too), Return clears the notice; the script
//     changes "Rests" and opens the load screen, Return picks slot 1 and a
//     click on the question's はい answers yes (repeated, for a busy
//     machine); the load comes back
//     to the rest page with "Rests" as it was saved; Returns on it and on
//     the page after it end the road, and the closing credits roll.
// Frames are captured at each stage and checked for what the stage shows.
// Clicks are given in the window's coordinates: the picture lies below the
// window's menu strip, so a click aimed at the picture's (x, y) is given as
// (x, y + kMenuStrip).
// The whole road runs twice: with the silent sound device and with none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace sampleroad {

namespace fs = std::filesystem;

constexpr uint32_t kSceneBackground = 0x182848u;  // the scene's _setbgcolor(24, 40, 72)
constexpr uint32_t kSceneSky = 0x101C3Cu;         // the sky of the scene's picture (bmp/visual/gate.png)
constexpr uint32_t kGatePillar = 0x58585Cu;       // the gate's pillars on it
constexpr uint32_t kTitleLetters = 0xF4E6C0u;     // "ORVEN4" on the title picture
constexpr uint32_t kCampFrame = 0xD8B060u;        // the frame of the camp's panels
constexpr uint32_t kSaveLines = 0x72869Eu;        // the save screen's grid lines
constexpr uint32_t kTitleBarLines = 0xD8B060u;    // the gold lines of the dungeon's title bar
constexpr uint32_t kPanelFrame = 0xD8B060u;       // the frame of the battle's status panel
constexpr int kMenuStrip = win::kMenuStripHeight;  // the window's menu strip above the picture

// A click aimed at the picture's (x, y).
std::string ClickAt(int frame, int x, int y) {
    return std::to_string(frame) + " click " + std::to_string(x) + " " + std::to_string(y + kMenuStrip) + "\n";
}

// The frames captured while the dungeon's title bar may show: the dungeon
// starts with the click on the first battle's result page, how soon depends
// on the machine, and the bar shows for a few seconds.
constexpr int kTitleBarFirstFrame = 800, kTitleBarLastFrame = 1380, kTitleBarStep = 20;

int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

// Pixels of [x0, x1) x [y0, y1) whose colour passes `test`.
int Matching(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1,
             const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(f.At(x, y));
    return n;
}

int Area(int x0, int y0, int x1, int y1) { return (x1 - x0) * (y1 - y0); }

// The player's input: frame numbers of the program's presented frames.
std::string RoadInput() {
    // Title, two pages, the choice's first row, the page after it; then a
    // Return every second for the battle's orders and its result page.
    std::string keys = "60 Down\n70 Return\n200 Return\n320 Return\n440 Return\n560 Return\n";
    for (int frame = 700; frame <= 1300; frame += 60) keys += std::to_string(frame) + " Return\n";
    // The dungeon: Right held (pressed again every frame) until the encounter.
    for (int frame = 1400; frame <= 1600; ++frame) keys += std::to_string(frame) + " Right\n";
    // The encounter's battle and its result page, then the page after it.
    for (int frame = 1700; frame <= 2300; frame += 60) keys += std::to_string(frame) + " Return\n";
    keys += "2400 Return\n";
    // The camp: the equipment command, the weapon slot, the staff's row and
    // Return; a click beside the panels takes the pointer off the screens
    // that follow; Escape leaves the equipment, Escape closes the camp.
    // (The command buttons are 128 x 40, centred 130 below the picture's
    // middle; the weapon's name is at the top of the enlarged panel.)
    keys += ClickAt(2550, 364, 418) + ClickAt(2650, 422, 218) + "2750 Down\n2800 Return\n" + ClickAt(2860, 1015, 550) +
            "2900 Escape\n2980 Escape\n";
    // The rest page; a click on slot 1 of the save screen and Return on the
    // notice, after which the script opens the load screen on the newest
    // save. Then, three times, Return (slot 1's question) and a click on the
    // question's はい: the first round loads the game (on a busy machine a
    // later one does); once it is loaded, each Return or click takes a page
    // away (the rest page, the page after it). Returns to spare.
    keys += "3100 Return\n" + ClickAt(3200, 380, 113) + "3300 Return\n";
    for (int frame = 3450; frame <= 4050; frame += 300)
        keys += std::to_string(frame) + " Return\n" + ClickAt(frame + 150, 512, 298);
    keys += "4400 Return\n4550 Return\n";
    return keys;
}

struct Stage {
    const char* name;
    int frame;
};
constexpr Stage kStages[] = {
    {"title", 50},      {"scene", 300}, {"battle", 650}, {"command", 730}, {"dungeon", 1395},
    {"camp", 2540},     {"equipment", 2640}, {"items", 2790}, {"save", 3190}, {"load", 3440},
    {"end", 4750},
};

void PlayTheRoad(const char* sound_drivers) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp", "mesh", "music", "sprite"})
        fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    // The scene's pictures come from the sample's archive, not loose files.
    ASSERT_TRUE(fs::is_regular_file(sample / "game01.pak"));
    EXPECT_FALSE(fs::exists(sample / "bmp/visual"));
    fs::copy_file(sample / "game01.pak", fs::path(scratch.path()) / "game/game01.pak");
    scratch.Write("input.txt", RoadInput());
    std::string captures;
    for (const Stage& s : kStages)
        captures += (captures.empty() ? "" : ",") + std::to_string(s.frame) + ":" + scratch.path() + "/" + s.name + ".png";
    for (int frame = kTitleBarFirstFrame; frame <= kTitleBarLastFrame; frame += kTitleBarStep)
        captures += "," + std::to_string(frame) + ":" + scratch.path() + "/bar" + std::to_string(frame) + ".png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    setenv("ORVEN4_CAPTURE", captures.c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          sound_drivers);
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status, 600000)) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    const std::string errors = scratch.Read(testsupport::kProgramErrors);
    ASSERT_TRUE(WIFEXITED(status)) << log << "\nError output:\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log << "\nError output:\n" << errors;

    // The modes in the order the road goes through them.
    // (The start script runs as the process "Script" and logs its entry; the
    // title, the battles, the dungeon and the camp log their processes'
    // starts.)
    testsupport::ExpectInOrder(log, {"start\ttop\t", "Title: the process \"Title\" starts.",
                                     "Process \"Battle\" starts.", "Process \"Dungeon\" starts.",
                                     "Process \"Battle\" starts.", "Process \"Camp\" starts."});
    // What the script saw at each stage: the choice, both battles won, the
    // dungeon's encounter with group 1, the weapon the player chose, the save
    // point's page again after the load with the saved "Rests" (1, not the 99
    // set after the save), and the road's end.
    testsupport::ExpectInOrder(
        log, {"Title: the process \"Title\" starts.", "start\tscene\t1\n", "start\tchoice\t0\n",
              "start\tbattle\ttrue\ttrue\n", "start\tresult\t1\n", "start\tdungeon\ttrue\tThe Old Cellar\n",
              "start\tdungeon result\t2\t1\n", "start\tencounter\ttrue\ttrue\n", "start\tencounter result\t1\n",
              "start\tcamp\ttrue\ttrue\n", "start\tcamp closed\tweapon\t184549378\n", "start\trest\t1\n",
              "start\trest\t1\n", "start\tresumed\t1\n", "start\tend\n", "start\tcredits\ttrue\n"});
    // The save points are kept (they run in the start script's first frame).
    EXPECT_EQ(log.find("save nest"), std::string::npos) << log;
    // The data is whole: no table or tree of the sample is refused, and the
    // game's set-up functions are there.
    EXPECT_EQ(log.find("btConfig(70): error"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not defined"), std::string::npos) << log;
    for (const char* made : {"btRace", "btUnit", "btSkill", "btExp", "btActive", "btConfig", "btText", "btG00001",
                             "btEquip", "btField", "btImage", "dunUnit", "cellar"})
        EXPECT_EQ(log.find(std::string("/data/") + made + ".dat is not found"), std::string::npos) << made;
    EXPECT_EQ(log.find("/mesh/"), std::string::npos) << "every mesh of the floor is there: " << log;
    // The menus' arrow and scroll bar pictures, the marks of the battle's
    // cells and the camp's pictures are all in the game folder.
    for (const char* picture : {"bmp/frame4", "bmp/frame5", "bmp/battle/cell_fill", "bmp/battle/cell_frame",
                                "bmp/camp/comment", "bmp/camp/gauge", "bmp/camp/remove_all", "bmp/camp/mini_status",
                                "bmp/camp/mini_gauge_hp", "bmp/camp/mini_gauge_mp"})
        EXPECT_EQ(log.find(std::string(picture) + ".jpg is not found"), std::string::npos) << picture;
    // The scene's picture is read from the archive: the scene shows it (its
    // colours are checked below) and no loose file was looked for in vain.
    EXPECT_EQ(log.find("bmp/visual/gate.jpg is not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("Archive \""), std::string::npos) << log;
    // The scene's music, its intro and its loop, is in the game folder: wave
    // files the program takes (it refuses others with a "WAVE Error" line).
    for (const char* music : {"bgm01a.wav", "bgm01b.wav"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(scratch.path()) / "game/music" / music)) << music;
    EXPECT_EQ(log.find("WAVE Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;
    // The sample names no server: nothing tries to connect.
    EXPECT_EQ(log.find("http"), std::string::npos) << log;
    // The menus' inline icon sheet is asked for by its name below the game
    // folder, never refused as an absolute path.
    EXPECT_EQ(log.find("refused name"), std::string::npos) << log;

    // The slot the player saved, with its thumbnail.
    const fs::path user = fs::path(scratch.path()) / "data/Quellmoor/orven4";
    int slots = 0, thumbnails = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(user)) {
        slots += e.path().filename() == "save001.dat" && e.file_size() > 0;
        thumbnails += e.path().filename() == "save001.bmp" && e.file_size() > 0;
    }
    EXPECT_EQ(slots, 1);
    EXPECT_EQ(thumbnails, 1);

    std::vector<testsupport::CapturedFrame> frames(std::size(kStages));
    for (size_t i = 0; i < std::size(kStages); ++i) {
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, std::string(kStages[i].name) + ".png", &frames[i]))
            << kStages[i].name << "\n" << log;
        ASSERT_EQ(frames[i].image.width, 1024u);
        ASSERT_EQ(frames[i].image.height, 576u);
    }
    const auto& [title, scene, battle, command, dungeon, camp, equipment, items, save, load, end] =
        std::tie(frames[0], frames[1], frames[2], frames[3], frames[4], frames[5], frames[6], frames[7], frames[8],
                 frames[9], frames[10]);
    // The title: the name in its pale letters across the top.
    EXPECT_GT(Area(300, 80, 724, 170) - title.Differing(300, 80, 724, 170, kTitleLetters), 1000);
    // The scene: its picture (read from the archive), the gate at night (a
    // flat sky of 0x101C3C, the left pillar's grey 0x58585C), and its page's
    // text in the message area at the bottom left.
    EXPECT_EQ(scene.At(100, 100), kSceneSky);
    EXPECT_EQ(scene.At(400, 380), kGatePillar);
    EXPECT_GT(scene.Differing(0, 400, 700, 576, 0x201C18u), 100);
    // The battle covers the scene whole: neither its background nor its
    // message text shows through. It shows its field, a floor of warm grey
    // slabs across the lower half; Ilse's green cloak on her cell at the left
    // under the cyan cursor of the unit choice; the shade's violet figure at
    // the right; and the two faces of the order bar in their gold frames at
    // the top right.
    EXPECT_EQ(battle.Differing(0, 0, 1024, 576, kSceneBackground), 1024 * 576);
    EXPECT_GT(Matching(battle, 0, 300, 1024, 576,
                       [](uint32_t c) { return Red(c) > 150 && Red(c) >= Green(c) && Green(c) >= Blue(c); }),
              1024 * 576 / 5);
    EXPECT_GT(Matching(battle, 200, 320, 320, 400,
                       [](uint32_t c) { return Green(c) > Red(c) + 20 && Green(c) > Blue(c) + 10; }),
              300);
    EXPECT_GT(Matching(battle, 180, 380, 330, 420,
                       [](uint32_t c) { return Red(c) < 0x40 && Green(c) > 0xC0 && Blue(c) > 0xC0; }),
              500);
    EXPECT_GT(Matching(battle, 700, 340, 840, 460,
                       [](uint32_t c) { return Blue(c) > Green(c) + 10 && Red(c) > Green(c); }),
              300);
    EXPECT_GT(Matching(battle, 800, 10, 910, 70,
                       [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0x90 && Blue(c) < 0x80; }),
              300);
    // Ilse's command menu, open in the middle after the first Return: its
    // rows' white names ("Attack", "Skills", "Magic", "Wait", "Escape";
    // nothing else there is white) and the attack's element icon,
    // a red disc (0xE04030) at the left of the first row. Her status panel
    // at the bottom middle: its gold frame (200 x 90, its lowest rows below
    // the window), the green HP gauge (0x40C060) in it; the red element badge
    // on her face in the order bar.
    EXPECT_GT(Matching(command, 440, 230, 590, 380,
                       [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; }),
              300);
    EXPECT_GT(Matching(command, 456, 244, 490, 276,
                       [](uint32_t c) { return Red(c) > 0xC0 && Green(c) < 0x60 && Blue(c) < 0x60; }),
              50);
    // Each of the five rows (24 high from y = 240; the last ends at the
    // menu's bottom, 360) holds its name's white letters inside it: centred,
    // with two empty lines above and below, so no name reaches into the next
    // row or is cut off at the bottom of the menu.
    const auto white = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; };
    for (int row = 0; row < 5; ++row) {
        const int top = 240 + 24 * row;
        EXPECT_GT(Matching(command, 482, top + 2, 580, top + 22, white), 40) << "row " << row;
        EXPECT_EQ(Matching(command, 482, top, 580, top + 2, white), 0) << "row " << row;
        EXPECT_EQ(Matching(command, 482, top + 22, 580, top + 24, white), 0) << "row " << row;
    }
    EXPECT_GT(Area(412, 480, 612, 576) - command.Differing(412, 480, 612, 576, kPanelFrame), 400);
    EXPECT_GT(Matching(command, 412, 540, 612, 576,
                       [](uint32_t c) { return Green(c) > Red(c) + 60 && Green(c) > Blue(c) + 40; }),
              100);
    EXPECT_GT(Matching(command, 798, 44, 832, 76,
                       [](uint32_t c) { return Red(c) > 0xC0 && Green(c) < 0x60 && Blue(c) < 0x60; }),
              100);
    // The dungeon: the lit floor of warm grey flagstones over most of the
    // window, Ilse's green cloak in the middle where the camera follows her,
    // and the mini-map's blue floor at the bottom right.
    EXPECT_GT(Matching(dungeon, 0, 0, 1024, 576,
                       [](uint32_t c) { return Red(c) > 120 && Red(c) >= Green(c) && Green(c) >= Blue(c); }),
              1024 * 576 / 2);
    EXPECT_GT(Matching(dungeon, 432, 180, 592, 340,
                       [](uint32_t c) { return Green(c) > Red(c) + 20 && Green(c) > Blue(c) + 10; }),
              300);
    EXPECT_GT(Matching(dungeon, 960, 540, 1024, 576, [](uint32_t c) { return Blue(c) > Red(c) + 60; }), 200);
    // The dungeon's title bar: one of the frames after the dungeon started
    // shows it across the window 48 pixels below the top, its gold lines
    // (rows 50 and 77) whole in the middle.
    int bars = 0;
    for (int frame = kTitleBarFirstFrame; frame <= kTitleBarLastFrame; frame += kTitleBarStep) {
        testsupport::CapturedFrame f;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "bar" + std::to_string(frame) + ".png", &f)) << frame;
        bars += Area(312, 50, 712, 51) - f.Differing(312, 50, 712, 51, kTitleBarLines) == 400 &&
                Area(312, 77, 712, 78) - f.Differing(312, 77, 712, 78, kTitleBarLines) == 400;
    }
    EXPECT_GT(bars, 0) << "no frame shows the dungeon's title bar";
    // The camp: its picture's fire glowing at the bottom middle, the frames
    // of its panels (equipment, gems, status and elements) and its three
    // command buttons; no enlarged panel in the middle yet.
    EXPECT_GT(Red(camp.At(512, 560)), 200);
    EXPECT_GT(Area(0, 0, 1024, 576) - camp.Differing(0, 0, 1024, 576, kCampFrame), 2000);
    EXPECT_EQ(Area(280, 300, 500, 350) - camp.Differing(280, 300, 500, 350, kCampFrame), 0);
    // The equipment phase: the equipment panel enlarged in the middle.
    EXPECT_GT(Area(260, 195, 515, 360) - equipment.Differing(260, 195, 515, 360, kCampFrame), 500);
    // (The weapon list that follows is not checked on a frame: how soon it
    // opens after the click depends on the machine's load; the log holds the
    // weapon chosen from it.)
    // The save screen over the dimmed game: its grid lines.
    EXPECT_GT(Area(560, 100, 568, 520) - save.Differing(560, 100, 568, 520, kSaveLines), 300);
    // The load screen: its own line colour, and slot 1 holds a thumbnail (the
    // scene's dark blue, drawn smaller at the slot's right).
    EXPECT_GT(load.Differing(204, 64, 924, 532, load.At(0, 0)), 1000);
    EXPECT_EQ(Area(560, 100, 568, 520) - load.Differing(560, 100, 568, 520, kSaveLines), 0);
    EXPECT_GT(Matching(load, 424, 98, 558, 176, [](uint32_t c) { return Blue(c) > Red(c) + 20; }), 3000);
    // The end: after the load the closing credits roll on their white screen.
    EXPECT_EQ(end.At(20, 20), 0xFFFFFFu);
    EXPECT_EQ(end.At(1000, 300), 0xFFFFFFu);
}

TEST(SampleRoadEndToEnd, TitleSceneBattleDungeonCampSaveAndLoadPlayedByKeys) { PlayTheRoad("null"); }

// The same road on a machine without a sound device.
TEST(SampleRoadEndToEnd, TheRoadWithoutASoundDevice) { PlayTheRoad("none"); }

}  // namespace sampleroad
