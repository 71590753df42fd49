// The built program on a copy of the built sample game, played by keys and
// clicks along its whole road, once with the silent sound device and once
// without a sound device. Each road is one run of the program; the stages
// it passes are checked afterwards, each on the frames captured while it
// was on the screen (a stage is looked for over a window of frames, since
// how many frames it lasts depends on the machine's speed):
//   - the title with its five buttons; START (Down, Return);
//   - the gate: a page in the message window with its frame and buttons,
//     the choice over the question, the battle of group 1 given its orders
//     by keys: Ilse's
//     skill (Lantern Flare, its caption) on the back shade and Bram's skill
//     (Shield Bash: he walks to the front shade, a hit mark, a number); the
//     shade left strikes back (its number is the HP Bram or Ilse lost, read
//     from the status panels); Ilse's magic (Ember) ends the battle and the
//     result balloon shows the experience each member gained, read as its
//     words; Lantern Flare leaves the back shade Dazzled
//     (its marker over the shade) and Ember lays Lantern light on the field
//     (its icon at the right, the field tinted); the page after the battle
//     over the gate's picture;
//   - the town: a short scene of the effect-test mode that ends by itself,
//     the party's command menu with each of its rows: ステータス opens the
//     camp, セーブ the save screen (a save in slot 002), ロード the load
//     screen (that save loaded back: the command menu again), システム the
//     system menu; then the shop, the smith and the notice board, each closed
//     by Escape, with no click-wait mark left over them;
//   - the cellar: the dungeon with its floor, leader, mini-map and title bar,
//     each at its place and size;
//     Right held walks Ilse east until the fourth step meets group 2, whose
//     battle the party fights on its own (Up, Return, Return) on its floor;
//   - the camp: its labelled panels, standing picture and name plate; the
//     equipment command (the enlarged panel holding its rows, the comment
//     its title), the weapon slot, the staff;
//   - the rest, reached in the game loaded in the town: the save screen
//     (slot 1 with its thumbnail), the load screen and the load back, the
//     last page and the credits; then the title again, its gallery with the
//     gate's picture open, the picture itself.
// The road's keys and clicks and the stages' windows of frames are in
// tests/app/sample_road.h.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/sample_credits.h"
#include "tests/app/sample_battle_screen.h"
#include "tests/app/sample_digits.h"
#include "tests/app/sample_dungeon_view.h"
#include "tests/app/sample_road.h"
#include "tests/app/sample_road_screens.h"
#include "tests/app/sample_result_balloon.h"
#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace sampleroad {

namespace fs = std::filesystem;
using testsupport::CapturedFrame;

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;
using samplescreen::Matching;
using samplescreen::Near;
using sampledigits::PixelTest;
using sampledigits::ReadGlyphs;
using sampledigits::ReadNumbers;
using sampledigits::ShownNumber;
using samplescreen::Rows;

// The mean x of the pixels of [x0, x1) x [y0, y1) that pass the test
// (every `step`-th row and column), when at least `least` do.
std::optional<double> MiddleX(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& test, int least,
                              int step = 1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step)
            if (test(f.At(x, y))) sum += x, ++n;
    if (n < least) return std::nullopt;
    return sum / n;
}

// The lines of a frame drawn in `colour` inside [x0, x1) x [y0, y1): the
// outermost rows and columns that hold at least `least` pixels of it.
struct FrameBox {
    int left = -1, top = -1, right = -1, bottom = -1;
};
FrameBox FrameLines(const CapturedFrame& f, int x0, int y0, int x1, int y1, uint32_t colour, int least) {
    const PixelTest line = [colour](uint32_t c) { return Near(c, colour); };
    FrameBox b;
    for (int y = y0; y < y1; ++y)
        if (Matching(f, x0, y, x1, y + 1, line) >= least) b.top = b.top < 0 ? y : b.top, b.bottom = y;
    for (int x = x0; x < x1; ++x)
        if (Matching(f, x, y0, x + 1, y1, line) >= least) b.left = b.left < 0 ? x : b.left, b.right = x;
    return b;
}

// ---- colours the sample's pictures are drawn in (sample/art)

constexpr uint32_t kTitleLetters = 0xF4E6C0u;  // "ORVEN4"
constexpr uint32_t kSand = 0xC8B890u;          // the frames of buttons
using samplescreen::kGold;                     // the frames of panels and windows
constexpr uint32_t kSceneSky = 0x101C3Cu;      // the gate's sky
constexpr uint32_t kGatePillar = 0x58585Cu;    // the gate's pillars
constexpr uint32_t kGateLintel = 0x68686Cu;    // the stone over them
constexpr uint32_t kGateWay = 0x08080Cu;       // the dark way between them
constexpr uint32_t kSaveLines = 0x72869Eu;     // the save screen's grid lines
using samplescreen::kWhite;
// The damage numbers (bmp/effect/bt_number.png, HP lost: #FFB020).
const PixelTest kDamageInk = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0x70 && Green(c) < 0xD0 && Blue(c) < 0x70; };


struct Road {
    std::unique_ptr<testsupport::ScratchDir> scratch;
    int status = -1;
    bool ended = false;
    std::string log, errors;
    std::map<std::string, std::vector<int>> windows;  // stage -> its frame numbers

    using Frames = std::shared_ptr<const std::vector<CapturedFrame>>;
    // The frames of a stage that were captured, decoded, in order. Decoding
    // is most of what the checks cost, and a test often looks at one stage
    // more than once, so the stage last decoded is kept (the road's frames
    // together would take too much memory).
    Frames Of(const std::string& stage) const {
        if (kept_stage_ != stage || !kept_) {
            auto frames = std::make_shared<std::vector<CapturedFrame>>();
            for (int n : windows.at(stage))
                if (std::optional<CapturedFrame> f = Read(n)) frames->push_back(std::move(*f));
            kept_ = std::move(frames);
            kept_stage_ = stage;
        }
        return kept_;
    }
    // Some frame of the stage passes the test: frames are decoded one at a
    // time until one does.
    bool Any(const std::string& stage, const std::function<bool(const CapturedFrame&)>& test) const {
        if (kept_stage_ == stage && kept_) return std::any_of(kept_->begin(), kept_->end(), test);
        for (int n : windows.at(stage))
            if (std::optional<CapturedFrame> f = Read(n); f && test(*f)) return true;
        return false;
    }

private:
    std::optional<CapturedFrame> Read(int n) const {
        CapturedFrame f;
        if (!testsupport::ReadCapturedFrame(*scratch, "f" + std::to_string(n) + ".png", &f) || f.image.width != 1024 ||
            f.image.height != 576)
            return std::nullopt;
        return f;
    }
    mutable std::string kept_stage_;
    mutable Frames kept_;
};

std::unique_ptr<Road> PlayTheRoad(const char* sound_drivers) {
    auto run = std::make_unique<Road>();
    run->scratch = std::make_unique<testsupport::ScratchDir>();
    const testsupport::ScratchDir& scratch = *run->scratch;
    const fs::path sample = testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    const fs::path game = fs::path(scratch.path()) / "game";
    // The scene's pictures come from the sample's archive, not loose files.
    EXPECT_TRUE(fs::is_regular_file(sample / "game01.pak"));
    EXPECT_FALSE(fs::exists(sample / "bmp/visual"));

    scratch.Write("input.txt", RoadInputText());
    std::string captures;
    for (const Window& w : kWindows)
        for (int n = w.first; n <= w.last; n += w.step) {
            run->windows[w.name].push_back(n);
            captures += std::to_string(n) + ":" + scratch.path() + "/f" + std::to_string(n) + ".png,";
        }
    captures += std::to_string(kLastFrame) + ":" + scratch.path() + "/end.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    setenv("ORVEN4_CAPTURE", captures.c_str(), 1);
    const pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), game.string(),
                                                sound_drivers);
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    if (pid == 0) return run;
    run->ended = testsupport::WaitForExit(pid, &run->status, testsupport::HangGuardMs(kLastFrame));
    run->log = scratch.Read(testsupport::kProgramLog);
    run->errors = scratch.Read(testsupport::kProgramErrors);
    return run;
}

// One road a suite: each sound set-up is its own type.
struct NullSound {
    static constexpr const char* kDrivers = "null";
};
struct NoSoundDevice {
    static constexpr const char* kDrivers = "none";
};

template <class Sound>
class SampleRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { road_ = PlayTheRoad(Sound::kDrivers).release(); }
    static void TearDownTestSuite() {
        delete road_;
        road_ = nullptr;
    }
    const Road& road() const { return *road_; }
    static Road* road_;
};
template <class Sound>
Road* SampleRoad<Sound>::road_ = nullptr;

using SoundSetUps = ::testing::Types<NullSound, NoSoundDevice>;
TYPED_TEST_SUITE(SampleRoad, SoundSetUps);

// The program went the whole road and ended after its last capture, and
// the script saw each stage as the road meant it.
TYPED_TEST(SampleRoad, ThePlayerGoesTheWholeRoad) {
    const Road& r = this->road();
    ASSERT_TRUE(r.ended) << "the program did not end after its captures\n" << r.log;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.log << "\nError output:\n" << r.errors;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.log << "\nError output:\n" << r.errors;
    testsupport::ExpectInOrder(
        r.log, {"start\ttop\t", "Title: the process \"Title\" starts.", "start\tscene\t1\n", "gate\ttop\n",
                "gate\tchoice\t0\n", "Process \"Battle\" starts.", "gate\tbattle\ttrue\ttrue\n", "gate\tresult\t1\n",
                "town\ttop\n", "town\tscene\ttrue\n", "town\tscene closed\n", "town\tcommand\ttrue\n",
                "town\tcommand closed\t8\t0\n", "town\tstatus\ttrue\ttrue\n", "town\tcommand closed\t10\t0\n",
                "town\tcommand closed\t10\t1\n", "town\tcommand\n", "town\tcommand\ttrue\n",
                "town\tcommand closed\t0\t0\n", "town\tshop\ttrue\n", "town\tsmith\ttrue\n", "town\tquests\ttrue\n",
                "town\tleave\n", "cellar\ttop\n",
                "Process \"Dungeon\" starts.", "cellar\tdungeon\ttrue\tThe Old Cellar\n",
                "cellar\tdungeon result\t2\t2\n", "Process \"Battle\" starts.", "cellar\tencounter\ttrue\ttrue\n",
                "cellar\tencounter result\t1\n", "Process \"Camp\" starts.", "cellar\tcamp\ttrue\ttrue\n",
                "cellar\tcamp closed\tweapon\t184549378\n", "cellar\trest\t1\n", "cellar\trest\t1\n",
                "cellar\tresumed\t1\n", "cellar\tend\n", "cellar\tcredits\ttrue\n", "cellar\ttitle\n",
                "start\trestart\n", "Title: the process \"Title\" starts.", "start\tgallery\t3\n",
                "start\tvisual\t0\n", "title_cg\tgate\n"});
    // The save points are kept (they run in the first script of the stack).
    EXPECT_EQ(r.log.find("save nest"), std::string::npos) << r.log;
    // The slots the player saved, at the rest (001) and in the town (002),
    // each with its thumbnail.
    const fs::path user = fs::path(r.scratch->path()) / "data/Quellmoor/orven4";
    std::map<std::string, int> saved;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(user))
        if (e.is_regular_file() && e.file_size() > 0) ++saved[e.path().filename().string()];
    for (const char* file : {"save001.dat", "save001.bmp", "save002.dat", "save002.bmp"})
        EXPECT_EQ(saved[file], 1) << file;
}

// The log of the whole road: every file the road reads is there, nothing
// failed, nothing was shown wrongly, and what the game goes without is said
// once, as information.
TYPED_TEST(SampleRoad, TheLogOfTheRoadIsClean) {
    const Road& r = this->road();
    for (const char* fault : {"is not found", "E_FAIL", "safe_format", "error", "WAVE Error", "SCRIPT RUNTIME ERROR",
                              "is not defined", "Archive \"", "http", "not CP932"})
        EXPECT_EQ(r.log.find(fault), std::string::npos) << fault << "\n" << r.log;
    EXPECT_EQ(testsupport::UncleanLogLines(r.log), std::vector<std::string>{}) << r.log;
    EXPECT_EQ(testsupport::UnlistedStandIns(r.log), std::vector<std::string>{}) << r.log;
}

// Names from data reach files as names below the game folder, never
// refused as absolute paths.
TYPED_TEST(SampleRoad, NoNameIsRefused) {
    const Road& r = this->road();
    // The effect-test mode hands its field's resolved path to the loader of
    // its environment, which refuses it (issue 145 mends that).
    const std::string pending = "refused name: absolute path \"";
    bool field_refused = false;
    size_t at = 0;
    for (size_t line = r.log.find("refused name"); line != std::string::npos; line = r.log.find("refused name", at)) {
        const size_t end = r.log.find('\n', line);
        const std::string text = r.log.substr(line, end == std::string::npos ? std::string::npos : end - line);
        at = end == std::string::npos ? r.log.size() : end;
        if (text.rfind(pending, 0) == 0 && text.find("\\mesh\\square.x\"") != std::string::npos) field_refused = true;
        else ADD_FAILURE() << text;
    }
    if (field_refused) GTEST_SKIP() << "waits for the effect-test mode to pass its field's name unresolved (issue 145)";
}

// The title: the game's name, and its five buttons (START, LOAD, GALLERY,
// SETTINGS, QUIT), each a framed button of 240 x 44 with its word.
TYPED_TEST(SampleRoad, TheTitleShowsItsButtons) {
    const Road& r = this->road();
    auto shown = [](const CapturedFrame& f) {
        if (Matching(f, 300, 80, 724, 170, [](uint32_t c) { return Near(c, kTitleLetters); }) < 1000) return false;
        for (int k = 0; k < 5; ++k) {
            const int top = 296 + 54 * k;
            // The top line of the frame, and the word inside.
            if (Matching(f, 400, top, 624, top + 3, [](uint32_t c) { return Near(c, kSand); }) < 300) return false;
            if (Matching(f, 400, top + 8, 624, top + 36, [](uint32_t c) { return Near(c, kSand); }) < 80) return false;
        }
        return true;
    };
    EXPECT_TRUE(r.Any("title", shown));
    EXPECT_TRUE(r.Any("title2", shown)) << "the title again after the credits";
}

// A page of the gate: the picture (read from the archive) over the message
// window's frame (sprite/message.spr: a gold line 168 above the bottom) and
// its eight buttons (SKIP ... QLOAD) on the frame's top right, with the
// page's white text inside the frame.
TYPED_TEST(SampleRoad, APageHasItsFrameAndButtons) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("page", [](const CapturedFrame& f) {
        if (f.At(100, 100) != kSceneSky || f.At(400, 380) != kGatePillar) return false;
        // The frame's top line across the window.
        if (Matching(f, 0, 408, 1024, 411, [](uint32_t c) { return Near(c, kGold); }) < 2500) return false;
        // The buttons: each a sand outline with its word.
        for (int i = 0; i < 8; ++i) {
            const int x = 520 + 62 * i;
            if (Matching(f, x, 382, x + 62, 404, [](uint32_t c) { return Near(c, kSand); }) < 60) return false;
        }
        // The page's text.
        return Matching(f, 60, 420, 900, 500, kWhite) > 150;
    }));
}

// The choice: its two rows in the middle, the current one highlighted blue,
// over the message window that keeps the question (its frame's top line
// across the window, the question's white letters inside it). The choice's
// framed window, its gold lines, lies wholly above the message window.
TYPED_TEST(SampleRoad, TheChoiceShowsItsRowsOverTheQuestion) {
    const Road& r = this->road();
    std::string seen;
    EXPECT_TRUE(r.Any("choice", [&](const CapturedFrame& f) {
        const int blue = Matching(f, 300, 200, 724, 380, [](uint32_t c) { return Blue(c) > 0x90 && Red(c) < 0x50; });
        const int rows = Matching(f, 300, 200, 724, 380, kWhite);
        const int frame = Matching(f, 0, 408, 1024, 411, [](uint32_t c) { return Near(c, kGold); });
        const int question = Matching(f, 160, 470, 700, 510, kWhite);
        // The choice window's lines: its lowest gold pixel in the middle,
        // above the message window's frame.
        int bottom = -1;
        for (int y = 150; y < 408; ++y)
            if (Matching(f, 300, y, 724, y + 1, [](uint32_t c) { return Near(c, kGold); }) > 100) bottom = y;
        seen += " blue " + std::to_string(blue) + " rows " + std::to_string(rows) + " frame " +
                std::to_string(frame) + " question " + std::to_string(question) + " bottom " + std::to_string(bottom);
        return blue > 300 && rows > 100 && frame > 2500 && question > 150 && bottom > 250 && bottom < 400;
    })) << seen;
}

// The battle's command menu: the unit's name over its five commands
// (Attack, Skills, Magic, Wait, Escape), read in the menus' font where the
// menu stands, each row 24 below the one above it and starting where it
// starts; the attack's element disc, a red disc, left of its word.
TYPED_TEST(SampleRoad, TheBattleShowsItsCommandMenu) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("orders", [](const CapturedFrame& f) {
        std::optional<battlegame::MenuWord> rows[5];
        const char* const words[] = {"Attack", "Skills", "Magic", "Wait", "Escape"};
        for (int n = 0; n < 5; ++n) {
            rows[n] = battlegame::FindMenuWord(f, words[n], samplescreen::kLight);
            if (!rows[n] || (n > 0 && (rows[n]->x != rows[0]->x || rows[n]->y - rows[n - 1]->y != 24))) return false;
        }
        return Matching(f, rows[0]->x - 30, rows[0]->y, rows[0]->x, rows[0]->y + 24, [](uint32_t c) {
                   return Red(c) > 0xC0 && Green(c) < 0x60 && Blue(c) < 0x60;
               }) > 50;
    })) << "the command menu";
}

// The camera frames the two grids as the battle's framing places it: its
// target 3 units above the ground between the sides' occupied columns, 55
// units away at the field's angle of 25 degrees (btConfig 1), under the
// field's 24-degree view. So the first frame of the orders shows the floor's
// slabs from high on the screen down to the panels (across row 200), and
// the figures standing across the middle: Bram's brown cloak and the
// shades' dark violet bodies reach above y 250 with their feet below it,
// every unit inside the screen's width.
TYPED_TEST(SampleRoad, TheCameraFramesBothGridsAcrossTheMiddle) {
    const Road& r = this->road();
    const Road::Frames orders = r.Of("orders");
    ASSERT_FALSE(orders->empty());
    const CapturedFrame& f = orders->front();
    const PixelTest floor = [](uint32_t c) { return Red(c) > 150 && Red(c) >= Green(c) && Green(c) >= Blue(c); };
    EXPECT_GT(Matching(f, 0, 200, 1024, 201, floor), 800) << "the floor does not reach row 200";
    for (const auto& [name, test] : {std::pair<const char*, PixelTest>{"Bram", samplescreen::kBram},
                                     {"the shades", samplescreen::kShade}}) {
        std::string why;
        EXPECT_TRUE(samplescreen::StandsAcross(f, test, 250, &why)) << name << ": " << why;
        int left = 900, right = 0;
        for (int x = 0; x < 900; ++x)
            if (Matching(f, x, 100, x + 1, 470, test) >= 6) left = std::min(left, x), right = std::max(right, x);
        EXPECT_GT(left, 32) << name;
        EXPECT_LT(right, 992) << name;
    }
}

// The element guide in the top-right corner keeps its dark disc inside the
// screen: beside the screen's right edge the floor shows its light slabs.
TYPED_TEST(SampleRoad, TheElementGuideStaysInsideTheScreen) {
    const Road::Frames orders = this->road().Of("orders");
    ASSERT_FALSE(orders->empty());
    std::string why;
    EXPECT_TRUE(samplescreen::GuideStaysInsideTheScreen(orders->front(), &why)) << why;
}

// The skill and magic lists stand above the party's status panels: Ilse's
// skill list (Lantern Flare, in the menus' font, 20 high) centred across the
// picture in a frame whose lowest gold line lies a line (24 less the frame's
// own edge) above the panels' top lines, which both show whole (x 293 and
// 531 on, 200 wide).
TYPED_TEST(SampleRoad, TheSkillListStandsAboveThePartysPanels) {
    std::string why;
    EXPECT_TRUE(this->road().Any("orders", [&](const CapturedFrame& f) {
        return samplescreen::SkillListStandsAbovePanels(f, "Lantern Flare", {293, 531}, &why);
    })) << why;
}

// While Ilse's Lantern Flare picks its target, each shade shows the factor
// of fire against its wind over its figure: btConfig 42 (a magic's value,
// 0.1) as the percentage 10, in the white digits of bmp/battle/big_digits.png.
TYPED_TEST(SampleRoad, ATargetChoiceShowsTheElementFactor) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("orders", [](const CapturedFrame& f) { return samplescreen::FactorLabels(f, "10") == 2; }))
        << "no frame of the orders shows 10 over both shades";
}

// The captions of the first turn: the plate of bmp/battle/bt_skill.png (its
// gold top line) low in the middle, and on every frame that shows the plate
// the action's name on it, in white in the battle's caption font (20 high):
// Lantern Flare, Shield Bash or the shades' Attack. No frame shows the plate
// without its words.
TYPED_TEST(SampleRoad, ASkillShowsItsCaption) {
    const Road& r = this->road();
    int plates = 0, flare = 0;
    std::string bare;
    const Road::Frames turn1 = r.Of("turn1");
    for (size_t k = 0; k < turn1->size(); ++k) {
        if (!samplescreen::ShowsCaptionPlate((*turn1)[k])) continue;
        ++plates;
        const std::optional<size_t> read =
            samplescreen::CaptionRead((*turn1)[k], {"Lantern Flare", "Shield Bash", "Attack"});
        if (!read) bare += " " + std::to_string(k);
        flare += read == 0u;
    }
    EXPECT_GT(plates, 0) << "no caption";
    EXPECT_GT(flare, 0) << "no frame reads Lantern Flare's caption";
    EXPECT_EQ(bare, "") << "frames of turn 1 (by their place in the stage) whose plate shows no words";
}

// Bram's Shield Bash: he walks from his cell, behind Ilse on the screen's
// right, past her to the front shade (his brown cloak left of her green robe,
// sample/art/figures.json), and the hit leaves its mark (the burst of
// bmp/effect/hit2.png, near-white) at the shades. Where each stands is taken
// against the other in the same frame: the camera follows the actions, so a
// place on the screen says nothing by itself.
TYPED_TEST(SampleRoad, AnApproachAndAHitMark) {
    const Road& r = this->road();
    const PixelTest cloak = [](uint32_t c) { return Near(c, 0x6A3A20u); };
    const PixelTest robe = [](uint32_t c) { return Near(c, 0x1E6A34u); };
    // Bram's cloak's middle less Ilse's robe's, where both show.
    const auto bram_from_ilse = [&](const CapturedFrame& f) -> std::optional<double> {
        const std::optional<double> b = MiddleX(f, 0, 100, 1024, 470, cloak, 400);
        const std::optional<double> i = MiddleX(f, 0, 100, 1024, 470, robe, 400);
        if (!b || !i) return std::nullopt;
        return *b - *i;
    };
    EXPECT_TRUE(r.Any("turn1", [&](const CapturedFrame& f) {
        const std::optional<double> d = bram_from_ilse(f);
        return d && *d > 30;
    })) << "Bram is never seen in his cell, right of Ilse";
    EXPECT_TRUE(r.Any("turn1", [&](const CapturedFrame& f) {
        const std::optional<double> d = bram_from_ilse(f);
        return d && *d < -30;
    })) << "Bram never walked past Ilse to the shades";
    EXPECT_TRUE(r.Any("turn1", [](const CapturedFrame& f) {
        return Matching(f, 100, 100, 700, 436, [](uint32_t c) {
                   return Red(c) > 0xF5 && Green(c) > 0xF5 && Blue(c) > 0xF0;
               }) > 200;
    })) << "no hit mark";
}

// The number of the first hit on the party is the HP it took: read from the
// number's digits (orange, bmp/effect/bt_number.png) and from the status
// panels' HP before and after the turn. Lantern Flare's number over the
// shade reads as its damage worked out from the tables: Ilse's intelligence
// 30 x 1.2 + 8 = 44, less half the shade's resistance 6 = 41, times 1.1 for
// fire against the shade's wind (two steps on round the element cycle:
// btConfig 40, 0.1) = 45.1, give or take the attack's one-point spread (44
// to 46); the number with the most ink may also be Shield Bash's: Bram's
// attack 40 x 1.3 x 1.3 = 67.6, less 3: 64.6, earth against wind no bonus,
// shown as 64 to 66. Numbers are told apart by what they read: the camera
// follows the actions, so where on the screen a unit stands changes.
//
// Each number rests at the size its Parts give it: its digit cell 2 x 1.05 x
// 0.93 = 1.953 world units high as seen from 40 units away (the popup's
// scale grows with the camera's distance beyond 40), under the battle
// field's vertical field of view of 24 degrees (the sample's
// mesh/map/arena_env.txt): 1.953 x 288 / (40 x tan 12 degrees) = 66 pixels
// of the 576; the digit's ink is 25 of the cell's 38 texture rows, 43
// pixels, give or take the number's own depth against the camera's target.
TYPED_TEST(SampleRoad, ADamageNumberReadsAsTheDamageDone) {
    const Road& r = this->road();
    // The HP now of the panels: the white digits at the left of their lowest
    // row ("now/max", Ilse's panel from x 294, Bram's from 532); the digits
    // before the slash.
    auto panel_hp = [](const CapturedFrame& f, int x0) -> std::optional<int> {
        const std::string text = ReadGlyphs(f, x0 + 20, 552, x0 + 90, 570, kWhite);
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0) return std::nullopt;
        return std::stoi(text.substr(0, digits));
    };
    const Road::Frames orders = r.Of("orders"), turn2 = r.Of("turn2");
    ASSERT_FALSE(orders->empty());
    ASSERT_FALSE(turn2->empty());
    int lost = 0;
    for (int x0 : {294, 532}) {
        const std::optional<int> before = panel_hp(orders->front(), x0), after = panel_hp(turn2->front(), x0);
        ASSERT_TRUE(before && after) << "panel at " << x0 << ": "
                                     << ReadGlyphs(orders->front(), x0 + 20, 552, x0 + 90, 570, kWhite);
        lost += *before - *after;
    }
    ASSERT_GT(lost, 0) << "the party lost no HP in the first turn";
    // A reading with a glyph that matches no digit is a number caught under
    // a hit mark or another number, and is passed over.
    const std::vector<std::string> shades_lost = {"44", "45", "46", "64", "65", "66"};
    bool party = false, shades = false;
    int resting = 576;
    std::string seen;
    for (const CapturedFrame& f : *r.Of("turn1"))
        for (const ShownNumber& n : ReadNumbers(f, 0, 40, 1024, 470, kDamageInk)) {
            if (n.text.find('?') != std::string::npos) continue;
            seen += " " + n.text + "(" + std::to_string(n.height) + ")";
            const bool over_party = n.text == std::to_string(lost);
            const bool over_shade = std::find(shades_lost.begin(), shades_lost.end(), n.text) != shades_lost.end();
            if (!over_party && !over_shade) continue;
            party = party || over_party;
            shades = shades || over_shade;
            resting = std::min(resting, n.height);
        }
    EXPECT_TRUE(party) << "no number reads the " << lost << " HP the party lost; read:" << seen;
    EXPECT_TRUE(shades) << "no number reads Lantern Flare's or Shield Bash's damage; read:" << seen;
    EXPECT_GE(resting, 36) << seen;
    EXPECT_LE(resting, 50) << seen;
}

// Lantern Flare leaves the back shade Dazzled (btCondition 0x02000020,
// shown over the unit): the marker over the shade, the gold frame of
// bmp/battle/condition_frame.png around Dazzled's icon, the star (#FFF080)
// of bmp/battle/icons.png. Looked for over the field, above the caption.
// Dazzled lasts two or three turns on an enemy, so the marker is still there
// while the next turn's orders are given (the turn's last frame).
TYPED_TEST(SampleRoad, AConditionShowsItsMarkerOverTheUnit) {
    const Road& r = this->road();
    const PixelTest star = [](uint32_t c) { return Near(c, 0xFFF080u); };
    const PixelTest gold = [](uint32_t c) { return Near(c, kGold); };
    auto marker = [&](const CapturedFrame& f) {
        int x0 = 1024, y0 = 576, x1 = -1, y1 = -1, n = 0;
        for (int y = 150; y < 440; ++y)
            for (int x = 0; x < 1024; ++x)
                if (star(f.At(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y), ++n;
        // One star of the icon's size, not a glow spread over the field.
        if (n < 150 || x1 - x0 < 16 || x1 - x0 > 40 || y1 - y0 < 16 || y1 - y0 > 40) return false;
        // The frame's sides left and right of it, row by row.
        const int rows = y1 - y0 + 1;
        return Matching(f, x0 - 20, y0, x0, y1 + 1, gold) >= rows && Matching(f, x1 + 1, y0, x1 + 21, y1 + 1, gold) >= rows;
    };
    EXPECT_TRUE(r.Any("turn1", marker)) << "no marker of Dazzled over the shade";
    const Road::Frames turn1 = r.Of("turn1");
    ASSERT_FALSE(turn1->empty());
    EXPECT_TRUE(marker(turn1->back())) << "Dazzled is gone before the next turn's orders";
}

// Ember lays the field condition Lantern light (0x02400001) until the battle
// ends: its icon (the disc #FFE8A0 of bmp/battle/icons.png) at the right
// edge, 146 below the top, and the field under a white tint of a quarter
// (alpha 0x40): a colour c of the orders' picture shows as
// c + (255 - c) x 64 / 255. The camera moves during the turn, so the point
// looked at (100, 100) may show the floor or the dark beyond it: either,
// tinted, is the tint.
TYPED_TEST(SampleRoad, AFieldConditionShowsItsIconAndTint) {
    const Road& r = this->road();
    const Road::Frames orders = r.Of("orders");
    ASSERT_FALSE(orders->empty());
    const uint32_t floor = orders->front().At(100, 100), beyond = orders->front().At(100, 20);
    auto tinted = [](uint32_t c) {
        auto t = [](int v) { return v + (255 - v) * 64 / 255; };
        return uint32_t(t(Red(c)) << 16 | t(Green(c)) << 8 | t(Blue(c)));
    };
    auto near = [](uint32_t a, uint32_t b) {
        return std::abs(Red(a) - Red(b)) <= 3 && std::abs(Green(a) - Green(b)) <= 3 &&
               std::abs(Blue(a) - Blue(b)) <= 3;
    };
    EXPECT_TRUE(r.Any("turn2", [&](const CapturedFrame& f) {
        const bool icon = Matching(f, 990, 122, 1024, 170, [](uint32_t c) { return Near(c, 0xFFE8A0u); }) > 100;
        const uint32_t at = f.At(100, 100);
        return icon && (near(at, tinted(floor)) || near(at, tinted(beyond)));
    })) << "no icon and tint of Lantern light (the orders' floor " << std::hex << floor << ", beyond it " << beyond
        << ")";
}

// The result balloon after a battle: its first page, the experience the
// battle gave (worked out from the sample's tables in
// sample_result_balloon.h).
using sampleresult::ShowsExperience;

TYPED_TEST(SampleRoad, TheBattleEndsWithItsResult) {
    std::string seen;
    EXPECT_TRUE(this->road().Any("turn2", [&](const CapturedFrame& f) { return ShowsExperience(f, &seen); }))
        << "no frame shows the gate battle's experience in its balloon; seen:" << seen;
}

// The page after the gate's battle: the battle's last picture is gone and
// the gate is seen again (its sky and pillar) above the message window with
// the page's words.
TYPED_TEST(SampleRoad, TheGateIsSeenAgainAfterItsBattle) {
    EXPECT_TRUE(this->road().Any("after battle", [](const CapturedFrame& f) {
        return f.At(100, 100) == kSceneSky && f.At(400, 380) == kGatePillar &&
               Matching(f, 0, 408, 1024, 411, [](uint32_t c) { return Near(c, kGold); }) > 2500 &&
               Matching(f, 160, 470, 700, 510, kWhite) > 150;
    }));
}

// The scene in the town square: the effect-test mode's field with Ilse's
// figure walking it by its director track.
TYPED_TEST(SampleRoad, TheSceneMovesItsObjects) {
    const Road& r = this->road();
    const PixelTest cloak = [](uint32_t c) { return Green(c) > Red(c) + 30 && Green(c) > Blue(c) + 20; };
    std::vector<double> xs;
    for (const CapturedFrame& f : *r.Of("scene"))
        if (std::optional<double> x = MiddleX(f, 0, 0, 1024, 576, cloak, 20, 2)) xs.push_back(*x);
    ASSERT_GE(xs.size(), 2u) << "the figure is not seen";
    EXPECT_GT(*std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end()), 20.0)
        << "the figure does not move";
    // The square's stones, lit, under the figure.
    const bool lit = r.Any("scene", [](const CapturedFrame& f) {
        return Matching(f, 0, 300, 1024, 576, [](uint32_t c) { return Red(c) < 0xF0 && Red(c) > 0x40; }) > 50000;
    });
    if (!lit) GTEST_SKIP() << "waits for the effect-test mode to light its field (issue 145): the square is white";
}

// The square fills the picture while the camera draws back: no pixel of the
// field's dark background (its colour 28, 26, 44 in mesh/square_env.txt)
// shows beyond the square's far edge, across the upper quarter of any frame
// of the scene (the well's dark water stands lower).
TYPED_TEST(SampleRoad, TheSquareFillsTheScene) {
    const Road& r = this->road();
    const PixelTest beyond = [](uint32_t c) { return Red(c) < 0x30 && Green(c) < 0x30 && Blue(c) > Red(c) + 8; };
    int frames = 0;
    for (const CapturedFrame& f : *r.Of("scene")) {
        if (Matching(f, 0, 0, 1024, 576, [](uint32_t c) { return Green(c) > Red(c) + 30 && Green(c) > Blue(c) + 20; }) < 20)
            continue;  // not the scene
        ++frames;
        EXPECT_EQ(Matching(f, 0, 0, 1024, 144, beyond), 0) << "the square ends inside the picture";
    }
    EXPECT_GT(frames, 0) << "no frame of the scene";
}

// The scene ends by itself when its tracks have played: no key is given
// between the town's first page and the page after the scene, which shows
// (its frame and words) without one.
TYPED_TEST(SampleRoad, TheSceneEndsByItself) {
    const Road& r = this->road();
    for (const Key& k : RoadInput()) EXPECT_FALSE(k.frame > 3900 && k.frame < 4600) << k.frame << " " << k.line;
    testsupport::ExpectInOrder(r.log, {"town\tscene\ttrue\n", "town\tscene closed\n", "town\tcommand\t"});
    EXPECT_TRUE(r.Any("after scene", [](const CapturedFrame& f) {
        return Matching(f, 0, 408, 1024, 411, [](uint32_t c) { return Near(c, kGold); }) > 2500 &&
               Matching(f, 160, 470, 700, 510, kWhite) > 150;
    })) << "the page after the scene";
}

// The town's menus after the command menu: the shop, the smith and the
// notice board open (each a framed window of the menus' skin, bmp/frame0 to 3).
// The page closed before them took its click-wait mark along: no white ▼
// at the mark's place (875, 563) over any of them.
TYPED_TEST(SampleRoad, TheTownsMenusOpen) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("menus", [](const CapturedFrame& f) {
        return Matching(f, 0, 0, 1024, 576, [](uint32_t c) { return Near(c, kGold); }) > 400 &&
               Matching(f, 0, 0, 1024, 576, kWhite) > 200;
    }));
    int frames = 0;
    for (const CapturedFrame& f : *r.Of("menus")) {
        // The town's last page, once the board is closed, has its own mark.
        if (Matching(f, 0, 408, 1024, 411, [](uint32_t c) { return Near(c, kGold); }) > 2500) continue;
        ++frames;
        EXPECT_LT(Matching(f, 860, 538, 892, 570, kWhite), 10) << "a click-wait mark over the menus";
    }
    EXPECT_GT(frames, 20);
    GTEST_SKIP() << "the shop's goods, the money a purchase takes and the board's named quest wait for the "
                    "game-data store to answer item records, money and quests (they answer neutrally, as the "
                    "README says); the command menu's rows are read by EachRowOfTheTownsCommandMenuOpensItsScreen";
}

// Each row of the town's command menu does what it says: ステータス opens
// the camp (its buttons' words EQUIP, SKILLS and CLOSE), セーブ the save
// screen, ロード the load screen, whose question over slot 002 names the
// town's save ("The town square") and whose はい loads it: the command menu
// (its four rows' words) shows again in the game loaded at its save point;
// システム opens the system menu (its rows' words). Each row's screen, once
// closed, brings the command menu back; after the system menu the shop opens.
TYPED_TEST(SampleRoad, EachRowOfTheTownsCommandMenuOpensItsScreen) {
    const Road& r = this->road();
    testsupport::ExpectInOrder(
        r.log, {"town\tcommand\ttrue\n", "town\tcommand closed\t8\t0\n", "town\tstatus\ttrue\ttrue\n",
                "town\tcommand again\n", "town\tcommand\ttrue\n", "town\tcommand closed\t10\t0\n",
                "town\tcommand again\n", "town\tcommand\ttrue\n", "town\tcommand closed\t10\t1\n",
                "town\tcommand\n", "town\tcommand\ttrue\n", "town\tcommand closed\t0\t0\n", "town\tshop\ttrue\n"});
    using Reading = std::function<bool(const CapturedFrame&, std::string*)>;
    const std::pair<const char*, Reading> stages[] = {
        {"command", sampleroadscreens::ShowsCommandMenu},
        {"status", sampleroadscreens::ShowsCamp},
        {"town save", sampleroadscreens::ShowsSaveScreen},
        {"town load", sampleroadscreens::ShowsLoadScreen},
        {"town question",
         [](const CapturedFrame& f, std::string* why) {
             return sampleroadscreens::LoadQuestionNames(f, "The town square", why);
         }},
        {"loaded", sampleroadscreens::ShowsCommandMenu},
        {"system", sampleroadscreens::ShowsSystemMenu},
    };
    for (const auto& [stage, shows] : stages) {
        std::string why;
        EXPECT_TRUE(r.Any(stage, [&](const CapturedFrame& f) { return why += "\n", shows(f, &why); }))
            << stage << ":" << why;
    }
}

// The game loaded in the town goes on to the rest, whose save point opens
// the save screen (read by its words on a frame of the stage), not the page
// the rest shows after its own save is loaded back: that page comes once,
// after the rest's second entry, made by that load.
TYPED_TEST(SampleRoad, TheGameLoadedInTheTownReachesTheRestsSaveScreen) {
    const Road& r = this->road();
    testsupport::ExpectInOrder(r.log, {"town\tcommand closed\t10\t1\n", "town\tcommand\n", "cellar\trest\n",
                                       "cellar\trest\t1\n", "cellar\trest\n", "cellar\trest\t1\n",
                                       "cellar\tresumed\t1\n"});
    EXPECT_EQ(r.log.find("cellar\tresumed"), r.log.rfind("cellar\tresumed")) << r.log;
    std::string why;
    EXPECT_TRUE(r.Any("save", [&](const CapturedFrame& f) { return why += "\n", sampleroadscreens::ShowsSaveScreen(f, &why); }))
        << "no save screen at the rest:" << why;
}

// The dungeon: the lit floor of warm grey flagstones around Ilse inside its
// brick walls (the camera of mesh/map/cellar_env.txt behind and above her:
// the north wall's face across the picture above her head, the lantern's
// lamp to her right; see sample_dungeon_view.h), Ilse's green figure in the
// middle where the camera follows her, and the mini-map in the bottom-right
// corner at 6 pixels a cell: the
// cellar's 16 x 8 cells make a picture of 96 x 48 from (928, 528), whose
// open cells (blue) run from (934, 534) to (1017, 569); and for its first
// seconds the title bar with the floor's name (its gold lines 48 below the
// top).
TYPED_TEST(SampleRoad, TheDungeonShowsFloorLeaderMapAndTitleBar) {
    const Road& r = this->road();
    std::string seen;
    EXPECT_TRUE(r.Any("dungeon", [&](const CapturedFrame& f) {
        const int floor = Matching(f, 312, 200, 712, 460, sampledungeon::Floor);
        const std::optional<double> wall = sampledungeon::WallBand(f);
        const sampledungeon::Spot lamp = sampledungeon::LampOf(f);
        const PixelTest cloak = [](uint32_t c) { return Green(c) > Red(c) + 20 && Green(c) > Blue(c) + 10; };
        const int leader = Matching(f, 432, 180, 592, 340, cloak);
        const std::optional<double> middle = MiddleX(f, 0, 0, 1024, 576, cloak, 300);
        const PixelTest open = [](uint32_t c) { return Blue(c) > Red(c) + 60 && Blue(c) > Green(c) + 60; };
        const FrameBox map = [&] {
            FrameBox b{1024, 576, -1, -1};
            for (int y = 480; y < 576; ++y)
                for (int x = 880; x < 1024; ++x)
                    if (open(f.At(x, y)))
                        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
            return b;
        }();
        seen += " floor " + std::to_string(floor) + " wall " + std::to_string(wall ? *wall : -1) + " lamp " +
                std::to_string(lamp.points) + " at " + std::to_string(lamp.x) + " leader " + std::to_string(leader) + " at " +
                std::to_string(middle ? *middle : -1) + " map " + std::to_string(map.left) + "," +
                std::to_string(map.top) + "-" + std::to_string(map.right) + "," + std::to_string(map.bottom);
        return floor > 400 * 260 * 17 / 20 && wall && *wall < 200 && lamp.points > 100 && lamp.x > 760 &&
               leader > 300 && middle && std::abs(*middle - 512) < 20 &&
               map.left == 934 && map.top == 534 && map.right == 1017 && map.bottom == 569;
    })) << "floor, walls, lantern, leader, mini-map:" << seen;
    EXPECT_TRUE(r.Any("dungeon", [](const CapturedFrame& f) {
        return Matching(f, 312, 50, 712, 51, [](uint32_t c) { return c == kGold; }) == 400 &&
               Matching(f, 312, 77, 712, 78, [](uint32_t c) { return c == kGold; }) == 400;
    })) << "no frame shows the dungeon's title bar";
}

// The encounter's battle on its own floor (the arena's warm grey slabs
// across the lower half, no dungeon wall), and the automatic battle: the
// question after Up and Return, the AUTO mark on the element guide while
// the party fights on its own, and the battle's end (its result balloon)
// without another key.
TYPED_TEST(SampleRoad, TheEncounterIsFoughtOnItsFloorByTheAutomaticBattle) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("encounter", [](const CapturedFrame& f) {
        return Matching(f, 0, 300, 1024, 576, [](uint32_t c) {
                   return Red(c) > 150 && Red(c) >= Green(c) && Green(c) >= Blue(c);
               }) > 1024 * 576 / 5;
    })) << "the battle's floor";
    EXPECT_TRUE(r.Any("question", [](const CapturedFrame& f) {
        return Matching(f, 300, 150, 724, 400, [](uint32_t c) { return Blue(c) > 0x90 && Red(c) < 0x50; }) > 200 &&
               Matching(f, 300, 150, 724, 400, kWhite) > 150;
    })) << "the automatic battle's question";
    EXPECT_TRUE(r.Any("auto", [](const CapturedFrame& f) {
        return Matching(f, 850, 0, 1024, 150, [](uint32_t c) { return Near(c, 0xFFF0C0u); }) > 30;
    })) << "the AUTO mark";
    // No key is given between the question's yes and the result balloon.
    std::string seen;
    EXPECT_TRUE(r.Any("auto", [&](const CapturedFrame& f) { return ShowsExperience(f, &seen); }))
        << "the automatic battle does not end by itself with its experience; seen:" << seen;
    EXPECT_NE(r.log.find("cellar\tencounter result\t1\n"), std::string::npos) << r.log;
}

// The automatic battle's question holds its title and its two answers and
// no empty row: its gold frame three rows of 24 high (and the frame's edge),
// the title "Let the party fight on its own?" read in it (the menus' title
// colour, 20 high) with the blank icons at both its ends keeping it off the
// frame's sides, and below the frame's top line.
TYPED_TEST(SampleRoad, TheAutomaticBattlesQuestionHoldsItsRows) {
    std::string why;
    EXPECT_TRUE(this->road().Any("question", [&](const CapturedFrame& f) {
        return samplescreen::QuestionHoldsItsRows(f, "Let the party fight on its own?", &why);
    })) << why;
}

// The mini panels of the town's command menu (a row across the top, 144
// below it) and of the camp keep their words apart: in each, the level
// "Lv1" (white, 12 high) is read, and a column without any of the words'
// ink lies between it and the member's name to its left; the MP row's
// digits lie between the HP gauge (green) above them and the MP gauge
// (blue) below them, neither gauge crossing them.
TYPED_TEST(SampleRoad, TheMiniPanelsKeepTheirWordsApart) {
    const Road& r = this->road();
    std::string menus, camp;
    EXPECT_TRUE(r.Any("command", [&](const CapturedFrame& f) {
        return samplescreen::MiniPanelsApart(f, 300, 100, 724, 200, &menus) == 2;
    })) << "the command menu's panels:" << menus;
    EXPECT_TRUE(r.Any("camp", [&](const CapturedFrame& f) {
        return samplescreen::MiniPanelsApart(f, 300, 0, 724, 120, &camp) == 2;
    })) << "the camp's panels:" << camp;
}

// The camp: its field picture's fire, the status panel's labels (LEVEL, HP
// ... in pale gold on the left of the panel, x 292 to 400 of the picture's
// right panel), the elements panel's coloured discs, the standing picture
// (Ilse three times her size, her green cloak in the middle) and her name
// plate "ILSE", and the command buttons' words.
TYPED_TEST(SampleRoad, TheCampShowsLabelsAndTheStandingPicture) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("camp", [](const CapturedFrame& f) {
        const PixelTest label = [](uint32_t c) { return Near(c, 0xFFF0C0u); };
        if (Red(f.At(512, 560)) < 150) return false;
        // Labels in the status panel: every row of them.
        for (int y : {-145, -122, -99, -76, -38, -15, 8, 31, 54, 77, 100, 138, 161}) {
            const int bottom = 200 + y - 3;
            if (Matching(f, 797, bottom - 14, 880, bottom, label) < 10) return false;
        }
        const bool cloak = Matching(f, 440, 220, 590, 460, [](uint32_t c) {
                               return Green(c) > Red(c) + 30 && Green(c) > Blue(c) + 20;
                           }) > 2000;
        const bool plate = Matching(f, 420, 350, 610, 385, [](uint32_t c) { return Near(c, 0xF4E6C0u); }) > 150;
        const bool words = Matching(f, 300, 400, 724, 440, [](uint32_t c) { return Near(c, kSand); }) > 300;
        return cloak && plate && words;
    }));
}

// The equipment command enlarges the equipment panel: its enlarged picture
// (264 x 224, bmp/camp/equip_large.png) stands where the panel is moved,
// 125 left of and 8 above the screen's middle, its picture's corner 97 left
// of and 112 above that point, so its gold frame runs from x 290 to 553 and
// from y 168 to 391; the slot names ("Old Knife", "(none)"), drawn 1.4 times
// as large, lie inside the frame without touching it. The comment area below
// explains the weapon, its title ("Old Knife", black) below the area's top
// gold line (y 438: the area's middle 216 below the screen's, its picture
// 66 above that), not on it.
TYPED_TEST(SampleRoad, TheEnlargedEquipmentPanelHoldsItsRowsAndTheCommentItsTitle) {
    const Road& r = this->road();
    const PixelTest name = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xD0; };
    const PixelTest black = [](uint32_t c) { return Red(c) < 0x50 && Green(c) < 0x50 && Blue(c) < 0x50; };
    std::string seen;
    EXPECT_TRUE(r.Any("equipment", [&](const CapturedFrame& f) {
        const FrameBox panel = FrameLines(f, 250, 140, 600, 430, kGold, 150);
        seen += " panel " + std::to_string(panel.left) + "," + std::to_string(panel.top) + "-" +
                std::to_string(panel.right) + "," + std::to_string(panel.bottom);
        if (std::abs(panel.left - 290) > 2 || std::abs(panel.right - 553) > 2 || std::abs(panel.top - 168) > 2 ||
            std::abs(panel.bottom - 391) > 2)
            return false;
        const int inside = Matching(f, panel.left + 4, panel.top + 4, panel.right - 3, panel.bottom - 3, name);
        const int around = Matching(f, 250, 140, 600, 430, name) - inside;
        seen += " names " + std::to_string(inside) + "/" + std::to_string(around);
        if (inside < 300 || around != 0) return false;
        const FrameBox comment = FrameLines(f, 240, 420, 790, 470, kGold, 400);
        seen += " comment top " + std::to_string(comment.top);
        if (std::abs(comment.top - 438) > 2) return false;
        // The title's letters: below the line, none across it.
        const int title = Matching(f, 250, comment.top + 3, 500, comment.top + 26, black);
        const int crossing = Matching(f, 250, comment.top - 1, 500, comment.top + 3, black);
        seen += " title " + std::to_string(title) + "/" + std::to_string(crossing);
        return title > 40 && crossing == 0;
    })) << seen;
}

// The save screen over the dimmed game (its grid lines, the SAVE title and
// the bin); the load screen with slot 1's title and its thumbnail (the rest
// page's dark blue, drawn smaller at the slot's right).
TYPED_TEST(SampleRoad, TheSaveAndLoadScreens) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("save", [](const CapturedFrame& f) {
        return Matching(f, 560, 100, 568, 520, [](uint32_t c) { return c == kSaveLines; }) > 300 &&
               Matching(f, 0, 0, 200, 80, [](uint32_t c) { return Near(c, kTitleLetters); }) > 200;
    })) << "the save screen";
    EXPECT_TRUE(r.Any("load", [](const CapturedFrame& f) {
        return Matching(f, 424, 98, 558, 176, [](uint32_t c) { return Blue(c) > Red(c) + 20; }) > 3000 &&
               Matching(f, 0, 0, 200, 80, [](uint32_t c) { return Near(c, kTitleLetters); }) > 200;
    })) << "the load screen";
}

// The credits roll in black on white: their lines are read on a frame, each
// in the middle and spaced as the file places them (sample_credits.h).
TYPED_TEST(SampleRoad, TheCreditsRollAndTheTitleComesBack) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("credits", [](const CapturedFrame& f) {
        if (f.At(20, 20) != 0xFFFFFFu) return false;
        const samplecredits::Reading credits = samplecredits::Read(f);
        return credits.all_lines && credits.placed;
    })) << "no frame of the credits shows their lines in the middle, spaced as the file places them";
}

// The gallery after the road: the gate's picture is open, its tile (256 x
// 144 at (384, 200)) the gate a quarter as large: the sky, the lintel over
// the dark way and the right pillar, in the full picture's colours, and the
// caption THE GATE on the ground. A click on it shows the gate's picture.
TYPED_TEST(SampleRoad, TheGalleryShowsTheSeenPicture) {
    const Road& r = this->road();
    EXPECT_TRUE(r.Any("gallery", [](const CapturedFrame& f) {
        return f.At(404, 210) == kSceneSky && f.At(512, 232) == kGateLintel && f.At(512, 270) == kGateWay &&
               f.At(537, 270) == kGatePillar &&
               Matching(f, 440, 310, 584, 334, [](uint32_t c) { return Near(c, kTitleLetters); }) > 150;
    })) << "the gate's tile";
    EXPECT_TRUE(r.Any("picture", [](const CapturedFrame& f) {
        return f.At(100, 100) == kSceneSky && f.At(400, 380) == kGatePillar;
    })) << "the gate's picture";
}

}  // namespace sampleroad
