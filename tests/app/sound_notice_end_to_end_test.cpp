// Without a sound device the game runs silent, and the player is told so
// once: a line over the first seconds of play, gone after them; with a
// device nothing is said.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "shell/small_services.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"

namespace {

void WriteSilentGame(const testsupport::ScratchDir& scratch) {
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n"
                                           "function _start_exist_(label) return label == 'top' end\n");
}

// The notice's line read at the top left of a frame at 1024 x 576 (the base
// font size 20), white on the cleared screen.
std::optional<testsupport::FoundText> FindNotice(const testsupport::CapturedFrame& f) {
    const auto white = [](uint32_t c) {
        return testsupport::Red(c) > 0xC0 && testsupport::Green(c) > 0xC0 && testsupport::Blue(c) > 0xC0;
    };
    const testsupport::DrawnText line = testsupport::DrawWithProgramFont(
        shell::startup_notice_font(20), "サウンドデバイスが見つからないため、音は出ません。");
    return testsupport::FindDrawnText(f, 0, 0, 1024, 100, white, line);
}

TEST(SoundNoticeEndToEnd, WithoutASoundDeviceThePlayerIsToldOnceOverTheFirstSeconds) {
    struct Case {
        const char* drivers;
        bool told;
    } cases[] = {{"none", true}, {"null", false}};
    for (const Case& c : cases) {
        testsupport::ScratchDir scratch;
        WriteSilentGame(scratch);
        int status = 0;
        ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "30:" + scratch.path() + "/early.png,600:" + scratch.path() + "/late.png", &status, c.drivers))
            << c.drivers;
        const std::string log = scratch.Read(testsupport::kProgramLog);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        testsupport::CapturedFrame early, late;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "early.png", &early)) << log;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "late.png", &late)) << log;
        const std::optional<testsupport::FoundText> told = FindNotice(early);
        EXPECT_EQ(told.has_value(), c.told) << c.drivers << "\n" << log;
        if (told) {
            EXPECT_LT(told->x, 40) << "at the left";
            EXPECT_LT(told->y, 40) << "at the top";
        }
        EXPECT_FALSE(FindNotice(late)) << c.drivers << ": said once, over the first seconds";
        EXPECT_EQ(log.find("No sound device") != std::string::npos, c.told) << log;
    }
}

}  // namespace
