// The camp played by keys only: the built program on a copy of the built
// sample whose start script makes the party and goes straight to the town
// square. The square's two pages (Return), then Return on the command
// menu's first row (ステータス) opens the camp. There, with no pointer in the
// window (the run has no display), the direction keys light the command
// buttons: the first Right lights the button nearest the pointer's place
// (EQUIP), Right moves on to SKILLS, Left back to EQUIP, and Left at EQUIP
// stays there. Return chooses EQUIP: the equipment panel opens enlarged with
// the weapon's row marked. Escape leaves the equipment (EQUIP still lit),
// Escape leaves the camp: the command menu shows again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <string>

#include "tests/app/sample_road_screens.h"
#include "tests/app/sample_road_start.h"
#include "tests/support/program_run.h"

namespace samplecampkeys {

using testsupport::Blue;
using testsupport::CapturedFrame;
using testsupport::Green;
using testsupport::Red;

// The pale points (the lit frame and words) of each command button: EQUIP,
// SKILLS and CLOSE, 128 x 40 each, centred 148 apart 130 below the
// picture's middle (x 364, 512 and 660, y 418). An unlit button has none.
std::array<int, 3> PaleOfButtons(const CapturedFrame& f) {
    std::array<int, 3> pale{};
    for (int i = 0; i < 3; ++i) {
        const int cx = 364 + 148 * i;
        for (int y = 400; y < 437; ++y)
            for (int x = cx - 62; x < cx + 62; ++x) {
                const uint32_t c = f.At(x, y);
                pale[size_t(i)] += Red(c) > 0xD0 && Green(c) > 0xC0;
            }
    }
    return pale;
}

// Which button is lit: the one with many pale points while the others have
// (almost) none; -1 for none lit, -2 for more than one.
int LitButton(const CapturedFrame& f) {
    const std::array<int, 3> pale = PaleOfButtons(f);
    int lit = -1;
    for (int i = 0; i < 3; ++i) {
        if (pale[size_t(i)] > 300) lit = lit == -1 ? i : -2;
        else if (pale[size_t(i)] > 30) return -2;
    }
    return lit;
}

TEST(SampleCampKeys, TheDirectionKeysLightTheCommandsReturnChoosesEquipAndEscapeLeaves) {
    testsupport::ScratchDir scratch;
    sampleroad::CopySampleStartingAt(scratch, "make_party() return 'e', 'town', 'top'");
    const std::string input =
        "100 Return\n450 Return\n550 Return\n"              // the square's pages; ステータス
        "700 Right\n750 Right\n800 Left\n850 Left\n"        // EQUIP, SKILLS, EQUIP, EQUIP
        "900 Return\n1000 Escape\n1100 Escape\n";           // the equipment; back; out
    const std::string dir = scratch.path() + "/";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input,
        "690:" + dir + "camp.png,740:" + dir + "right.png,790:" + dir + "right2.png,840:" + dir + "left.png," +
            "890:" + dir + "left2.png,990:" + dir + "equip.png,1090:" + dir + "back.png,1200:" + dir + "out.png",
        &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    CapturedFrame camp, right, right2, left, left2, equip, back, out;
    for (const auto& [name, frame] : {std::pair<const char*, CapturedFrame*>{"camp.png", &camp},
                                      {"right.png", &right},
                                      {"right2.png", &right2},
                                      {"left.png", &left},
                                      {"left2.png", &left2},
                                      {"equip.png", &equip},
                                      {"back.png", &back},
                                      {"out.png", &out}})
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, name, frame)) << name << "\n" << log;

    std::string why;
    ASSERT_TRUE(sampleroadscreens::ShowsCamp(camp, &why)) << why;
    EXPECT_EQ(LitButton(camp), -1) << "a command is lit before any key";
    EXPECT_EQ(LitButton(right), 0) << "the first Right does not light EQUIP";
    EXPECT_EQ(LitButton(right2), 1) << "Right from EQUIP does not light SKILLS";
    EXPECT_EQ(LitButton(left), 0) << "Left from SKILLS does not light EQUIP";
    EXPECT_EQ(LitButton(left2), 0) << "Left at EQUIP does not keep EQUIP lit";

    // The equipment: the panel enlarged in the middle (x 290 to 553, y 168
    // to 390) with the weapon's row marked by the blue bar.
    int bar = 0;
    for (int y = 205; y < 230; ++y)
        for (int x = 314; x < 530; ++x) {
            const uint32_t c = equip.At(x, y);
            bar += Blue(c) > 0xA0 && Red(c) < 0x60 && Green(c) < 0x60;
        }
    EXPECT_GT(bar, 2000) << "Return on EQUIP does not open the equipment";

    // Escape leaves the equipment: the camp again, EQUIP lit (the command
    // last chosen); Escape leaves the camp: the command menu again.
    why.clear();
    EXPECT_TRUE(sampleroadscreens::ShowsCamp(back, &why)) << why;
    EXPECT_EQ(LitButton(back), 0) << "EQUIP is not lit again after the equipment";
    why.clear();
    EXPECT_FALSE(sampleroadscreens::ShowsCamp(out, &why)) << "Escape does not leave the camp";
    why.clear();
    EXPECT_TRUE(sampleroadscreens::ShowsCommandMenu(out, &why)) << why;
}

}  // namespace samplecampkeys
