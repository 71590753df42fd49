// Screenshots: a frame rendered by the real device, saved in each capture
// format, read back and compared with what was drawn; the file name and
// folder; the capture-format menu's setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/screenshot.h"
#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"
#include "scenario/scenario_state.h"
#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/settings.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace win;

constexpr UINT kWidth = 128, kHeight = 96;  // the view: 128x72 at (0, 12), scale 0.125

// Draws a known picture into an offscreen target larger than the view, so that a saved file shows
// whether the black bars above and below were cut off.
class ScreenshotTest : public testsupport::OffscreenApplicationTest {
protected:
    ScreenshotTest() : OffscreenApplicationTest(kWidth, kHeight) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        shell::reset_game_settings();
        // 128/1024 is 0.125 and 96/576 is more, so the smaller scale counts: the view is 72 high
        // and starts at (96 - 72) / 2 = 12.
        shell::shell_state().view_rect = shell::compute_view_rect(int(kWidth), int(kHeight));
        // Outside the view black; inside four coloured quarters.
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        // q % 2 picks the column and q / 2 the row; q = 3 fills (64, 48)-(128, 84).
        for (int q = 0; q < 4; ++q) {
            D3DRECT r{LONG(q % 2 * 64), LONG(12 + q / 2 * 36), LONG(q % 2 * 64 + 64), LONG(12 + q / 2 * 36 + 36)};
            ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, Quarter(q), 1.0f, 0), D3D_OK);
        }
    }
    void TearDown() override {
        shell::reset_game_settings();
        OffscreenApplicationTest::TearDown();
    }
    // Four different colours with unequal channels, so a flipped picture or swapped red and blue
    // would not match.
    static uint32_t Quarter(int q) {
        static const uint32_t colours[4] = {0xFFE01010u, 0xFF1030E0u, 0xFF20C040u, 0xFFF0F0F0u};
        return colours[q];
    }
    // What the view holds at (x, y) of the saved picture.
    static uint32_t Expected(UINT x, UINT y) { return Quarter(int(x / 64 + (y / 36) * 2)); }

    // The saved file decoded; a DIB gets its file header back first.
    static bool Decode(std::string bytes, bool dib, dximage::DecodedImage* img) {
        // The decoder needs the 14-byte file header that a DIB lacks. The pixel offset at byte 10
        // is 14 plus the info header's own size, its first field: a 40-byte header gives 54. This
        // holds for pictures without a palette or masks after the header.
        if (dib) {
            std::string header(14, '\0');
            header[0] = 'B';
            header[1] = 'M';
            le::store32(&header[2], uint32_t(14 + bytes.size()));
            le::store32(&header[10], 14 + le::read32(bytes.data()));
            bytes = header + bytes;
        }
        return dximage::DecodeImage(bytes.data(), bytes.size(), img);
    }
};

TEST_F(ScreenshotTest, EachFormatSavesTheViewRectangle) {
    struct Case {
        int format;
        const char* extension;
        int tolerance;  // JPEG is lossy: pixels inside the quarters only, with room
    } cases[] = {{0, ".bmp", 0}, {1, ".jpg", 12}, {3, ".png", 0}, {4, ".dds", 0}, {6, ".dib", 0}};
    for (const Case& c : cases) {
        shell::game_settings().CaptureFormat = c.format;
        const std::string path = app::save_screenshot();
        ASSERT_FALSE(path.empty()) << c.extension;
        // The name is six digits, an underscore and six digits in the folder ss. The extra
        // backslash before the extension makes its dot literal.
        const std::regex name(std::string(R"(.*\\ss\\\d{6}_\d{6})") + std::string("\\") + c.extension);
        EXPECT_TRUE(std::regex_match(path, name)) << path;
        EXPECT_EQ(path.rfind(app::screenshot_folder(), 0), 0u) << path;

        owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
        ASSERT_TRUE(file) << path;
        const std::string bytes(static_cast<const char*>(file.data()), file.size());
        dximage::DecodedImage img;
        ASSERT_TRUE(Decode(bytes, c.format == 6, &img)) << c.extension;
        ASSERT_EQ(img.width, 128u) << c.extension;
        ASSERT_EQ(img.height, 72u) << c.extension;
        // With its file header put back, the DIB reads as an ordinary bitmap, so its format number
        // is not compared.
        if (c.format != 6) {
            EXPECT_EQ(img.info.file_format, uint32_t(c.format)) << c.extension;
        }
        int wrong = 0;
        for (UINT y = 0; y < 72; ++y) {
            for (UINT x = 0; x < 128; ++x) {
                // JPEG works in 8x8 blocks, and the edge at y = 36 falls inside the block 32..39,
                // where the colours mix. Columns 8..55 and rows 8..27 of a quarter are compared.
                if (c.tolerance && (x % 64 < 8 || x % 64 > 55 || y % 36 < 8 || y % 36 > 27)) continue;
                wrong += !testsupport::Near(img.pixels[y * 128 + x], Expected(x, y), c.tolerance);
            }
        }
        // Counting first gives one failure per format rather than one for every wrong pixel.
        EXPECT_EQ(wrong, 0) << c.extension;
    }
}

// An unsupported format is refused through its missing extension: the path comes back empty, which
// is how the caller learns that nothing was saved.
TEST_F(ScreenshotTest, AFormatWithoutAnExtensionSavesNothing) {
    for (int format : {2, 5, 9}) {
        shell::game_settings().CaptureFormat = format;
        EXPECT_EQ(app::save_screenshot(), "") << format;
        EXPECT_STREQ(app::capture_extension(format), "") << format;
    }
}

// Ctrl+PrintScreen offers the posting dialog only when the network is on
// and the scenario allows posting (system flag 13), and holds the game in
// dialog-box mode while it is up; without the flag the picture is only saved.
TEST_F(ScreenshotTest, PostingIsOfferedOnlyWhenTheScenarioAllowsIt) {
    shell::game_settings().ConnectNetwork = 1;
    // A reference into the shared scenario state, so assigning to it changes what take_screenshot
    // sees. It is put back to false at the end for the tests that follow.
    bool& allowed = scenario::scenario_state().systemFlags[contracts::system_flags::kPostingAllowed];
    foundation::set_trace_recording(true);
    for (bool flag : {false, true}) {
        allowed = flag;
        // Steps of the previous round would otherwise be counted again.
        foundation::clear_traced_steps();
        app::take_screenshot(true);
        const std::vector<std::string> steps = foundation::traced_steps();
        const auto dialog_box = std::count(steps.begin(), steps.end(), std::string("EnableDialogBox"));
        // Two steps are the mode switched on and off again; the check for 0 after it shows that
        // the switches balance.
        EXPECT_EQ(dialog_box, flag ? 2 : 0) << "flag 13 " << flag;
        EXPECT_EQ(shell::shell_state().dialog_box_mode, 0);
    }
    allowed = false;
    foundation::set_trace_recording(false);
}

class CaptureFormatMenu : public testsupport::FakePlatformTest {
protected:
    void TearDown() override {
        shell::reset_game_settings();
        FakePlatformTest::TearDown();
    }
};

// Format 1 is the default. Choosing it while nothing is stored writes nothing, so the query finds
// no value; once 3 has been stored, going back to 1 must overwrite it or the old choice would
// return.
TEST_F(CaptureFormatMenu, StoresTheChoiceButNotAnUnstoredDefault) {
    DWORD size = 0, type = 0;
    app::select_capture_format(1);
    EXPECT_EQ(query_setting(HKEY_CURRENT_USER, shell::kMainSection, "CaptureFormat", &size, &type), 0);
    app::select_capture_format(3);
    EXPECT_EQ(shell::game_settings().CaptureFormat, 3);
    EXPECT_EQ(read_setting_dword(shell::kMainSection, "CaptureFormat"), 3u);
    app::select_capture_format(1);  // stored once, the default is stored too
    EXPECT_EQ(read_setting_dword(shell::kMainSection, "CaptureFormat"), 1u);
}

// Asking for the folder's name must not create it; opening it does.
TEST_F(CaptureFormatMenu, OpeningTheFolderMakesIt) {
    testsupport::MakeUserFolder();
    const std::string folder = app::screenshot_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(platform::fake::Files().Exists(folder));
    app::open_screenshot_folder();
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test below would pass on a
    // missing folder without this check.
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
