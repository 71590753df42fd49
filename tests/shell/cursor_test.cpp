// The cursor: its description file and the clamps of broken values, the
// animation frame and the glide arithmetic, the hardware and software cursor
// on the fake device, and the fuzz seeds of the description file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/clock.h"
#include "foundation/system/state_reset.h"
#include "platform/d3d9/core.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// One record of "mainCursor.dat" as a test describes it.
struct CursorRecordSpec {
    std::string name = "arrow", image = "cursor.png";
    int32_t cell_width = 8, cell_height = 8;
    std::vector<std::pair<int32_t, int32_t>> hot_spots;   // shapes from 0
    std::vector<std::pair<int32_t, uint32_t>> animations;  // frames and milliseconds, shapes from 0
};

std::string CursorRecordBytes(const CursorRecordSpec& r) {
    std::string bytes(shell::kCursorRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    std::memcpy(p, r.name.data(), std::min<size_t>(r.name.size(), 64));
    std::memcpy(p + 64, r.image.data(), std::min<size_t>(r.image.size(), 32));
    le::store32(p + 96, uint32_t(r.cell_width));
    le::store32(p + 100, uint32_t(r.cell_height));
    for (size_t i = 0; i < r.hot_spots.size() && i < 16; ++i) {
        le::store32(p + 104 + 8 * i, uint32_t(r.hot_spots[i].first));
        le::store32(p + 108 + 8 * i, uint32_t(r.hot_spots[i].second));
    }
    for (size_t i = 0; i < r.animations.size() && i < 16; ++i) {
        le::store32(p + 232 + 8 * i, uint32_t(r.animations[i].first));
        le::store32(p + 236 + 8 * i, r.animations[i].second);
    }
    return bytes;
}

// ---- the description file and the clamps

struct ClampCase {
    const char* what;
    size_t records;
    size_t extra_bytes;
    int32_t stored_image;
    size_t expected_records;
    int expected_image;
};

TEST(CursorTable, ClampsBrokenValues) {
    const ClampCase cases[] = {
        {"shorter than one record: no table, image 0 (not -1)", 0, 200, 2, 0, 0},
        {"empty file", 0, 0, 5, 0, 0},
        {"image past the last record", 3, 0, 9, 3, 2},
        {"image 7 of three", 3, 0, 7, 3, 2},
        {"negative image", 3, 0, -4, 3, 0},
        {"image in range", 3, 0, 1, 3, 1},
        {"partial record ignored", 2, 100, 1, 2, 1},
    };
    for (const ClampCase& c : cases) {
        std::string file;
        for (size_t i = 0; i < c.records; ++i) file += CursorRecordBytes(CursorRecordSpec{});
        file.append(c.extra_bytes, 'x');
        shell::reset_game_settings();
        shell::game_settings().CursorImage = c.stored_image;
        shell::set_cursor_table_bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        EXPECT_EQ(shell::cursor_table().size(), c.expected_records) << c.what;
        EXPECT_EQ(shell::game_settings().CursorImage, c.expected_image) << c.what;
        EXPECT_EQ(shell::cursor_image_default(), c.expected_image) << c.what;
    }
    foundation::reset_state("shell.cursor");
    shell::reset_game_settings();
}

TEST(CursorTable, ReadsTheFieldsOfARecord) {
    CursorRecordSpec spec;
    spec.name = std::string(70, 'n');  // runs past its 64 bytes: cut at the field
    spec.image = "*system";
    spec.cell_width = 32;
    spec.cell_height = -5;
    spec.hot_spots = {{1, 2}, {3, 4}};
    spec.animations = {{0, 0}, {4, 100}, {-2, 0xFFFFFFFFu}};
    const std::string bytes = CursorRecordBytes(spec);
    auto table = shell::parse_cursor_table(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(table.size(), 1u);
    const shell::CursorRecord& r = table[0];
    EXPECT_EQ(r.name.size(), 64u);
    EXPECT_EQ(r.image, "*system");
    EXPECT_FALSE(r.is_picture());
    EXPECT_EQ(r.cell_width, 32);
    EXPECT_EQ(r.cell_height, -5);
    EXPECT_EQ(r.hot_spots[1].x, 3);
    EXPECT_EQ(r.hot_spots[1].y, 4);
    EXPECT_EQ(r.animations[1].frames, 4);
    EXPECT_EQ(r.animations[1].duration_ms, 100u);
    EXPECT_EQ(r.animations[2].frames, -2);
    EXPECT_EQ(r.animations[2].duration_ms, 0xFFFFFFFFu);
}

// ---- the animation frame

TEST(CursorFrame, FollowsTheClock) {
    struct Case {
        int32_t frames;
        uint32_t ms;
        double clock;
        int frame;
    } cases[] = {
        {4, 125, 0.0, 0},      {4, 125, 0.124, 0},   {4, 125, 0.125, 1},  {4, 125, 0.375, 3},
        {4, 125, 0.5, 0},      {4, 125, 0.625, 1},   {2, 250, 0.25, 1},   {2, 250, 0.5, 0},
        {1, 125, 0.375, 0},    // one frame: never animated
        {0, 125, 0.375, 0},    // no frame
        {-3, 125, 0.375, 0},   // a negative count from the file
        {4, 0, 0.375, 0},      // 0 ms would divide by zero: not animated
        {4, 125, -1.0, 0},     // a clock before its start
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::cursor_frame({c.frames, c.ms}, c.clock), c.frame)
            << c.frames << " frames of " << c.ms << " ms at " << c.clock;
}

// ---- the glide

TEST(CursorGlide, StepArithmetic) {
    struct Case {
        double position;
        int target, speed;
        double next;
    } cases[] = {
        {0.0, 100, 4, 25.0},   {25.0, 100, 4, 43.75},  {100.0, 0, 4, 75.0},
        {99.5, 100, 4, 100.0},  // less than a pixel: onto the target
        {0.0, 100, 1, 100.0},   {0.0, 100, 0, 100.0},   // speed 0 counts as 1: no division by zero
        {0.0, 100, -3, 100.0},  // a negative speed does not run away from the target
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::cursor_glide_step(c.position, c.target, c.speed), c.next)
            << c.position << " -> " << c.target << " at speed " << c.speed;
}

// The glide over the fakes: full-screen (screen coordinates), the mouse read
// and moved through the window layer, time from the virtual clock.
class CursorGlideTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        shell::shell_state().windowed = 0;
    }
    void TearDown() override {
        foundation::reset_state("shell.cursor");
        FakePlatformTest::TearDown();
    }
    // One frame of `seconds` on the virtual clock.
    void Frame(double seconds) {
        const int64_t before = platform::fake::Clock().MonotonicNs();
        platform::fake::Clock().AdvanceSeconds(seconds);
        shell::cursor_auto_move(double(platform::fake::Clock().MonotonicNs() - before) / 1e9);
    }
    POINT Mouse() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
};

TEST_F(CursorGlideTest, CoversAQuarterEveryTickAndLandsOnTheTarget) {
    SetCursorPos(0, 40);
    Frame(0.0);  // the glide starts from the mouse
    shell::set_cursor_move_target(100, 40);
    EXPECT_TRUE(shell::is_cursor_auto_move_active());
    double x = 0.0;
    int ticks = 0;
    while (shell::is_cursor_auto_move_active() && ticks < 100) {
        Frame(1.0 / 60.0);
        ++ticks;
        if (!shell::is_cursor_auto_move_active()) break;  // the tick that found the mouse on the target
        x = shell::cursor_glide_step(x, 100, 4);
        EXPECT_EQ(Mouse().x, LONG(std::trunc(x))) << "tick " << ticks;
        EXPECT_EQ(Mouse().y, 40);
    }
    EXPECT_EQ(Mouse().x, 100);
    EXPECT_EQ(x, 100.0);
    EXPECT_LT(ticks, 30);
    EXPECT_EQ(shell::cursor_debug_state().target.x, -1);
}

TEST_F(CursorGlideTest, TicksOnlyForWholeSixtiethsOfASecond) {
    SetCursorPos(0, 0);
    shell::set_cursor_move_target(1000, 0);
    Frame(0.5 / 60.0);
    EXPECT_EQ(Mouse().x, 0);  // half a tick: nothing yet
    Frame(2.0 / 60.0);        // 2.5 ticks in all: two glide steps
    EXPECT_EQ(Mouse().x, LONG(shell::cursor_glide_step(250.0, 1000, 4)));
    EXPECT_NEAR(shell::cursor_debug_state().glide_accumulator, 0.5 / 60.0, 1e-9);
}

TEST_F(CursorGlideTest, SpeedsBelowOneSnapInOneTick) {
    for (int speed : {0, -7}) {
        shell::game_settings().CursorSpeed = speed;
        SetCursorPos(10, 10);
        Frame(0.0);
        shell::set_cursor_move_target(300, 200);
        Frame(1.0 / 60.0);
        EXPECT_EQ(Mouse().x, 300) << speed;
        EXPECT_EQ(Mouse().y, 200) << speed;
        Frame(1.0 / 60.0);
        EXPECT_FALSE(shell::is_cursor_auto_move_active()) << speed;
    }
}

TEST_F(CursorGlideTest, TheUserMovingTheMouseCancelsIt) {
    SetCursorPos(0, 0);
    Frame(0.0);
    shell::set_cursor_move_target(400, 0);
    Frame(1.0 / 60.0);
    EXPECT_EQ(Mouse().x, 100);
    SetCursorPos(50, 70);  // the person moves the mouse
    Frame(1.0 / 60.0);
    EXPECT_FALSE(shell::is_cursor_auto_move_active());
    EXPECT_EQ(shell::cursor_debug_state().target.x, -1);
    EXPECT_EQ(Mouse().x, 50);
    Frame(1.0 / 60.0);
    EXPECT_EQ(Mouse().x, 50);
}

TEST_F(CursorGlideTest, OffOrWithoutTargetOnlyTracksTheMouse) {
    shell::game_settings().CursorAutoMove = 0;
    SetCursorPos(30, 40);
    shell::set_cursor_move_target(400, 0);
    EXPECT_FALSE(shell::is_cursor_auto_move_active());
    Frame(1.0 / 60.0);
    EXPECT_EQ(Mouse().x, 30);
    EXPECT_EQ(shell::cursor_debug_state().tracked_x, 30.0);
    shell::set_cursor_move_target(-1, 99);  // x < 0 stops
    EXPECT_EQ(shell::cursor_debug_state().target.y, -1);
}

// ---- the cursor on the fake device

// A picture of 4 columns (shapes) x 2 rows (frames) of 8x8 cells, each cell
// one colour that 16-bit A1R5G5B5 keeps exactly.
uint32_t CellColour(int column, int row) {
    int i = (column + row * 4) % 8;
    return 0xFF000000u | ((i & 1) ? 0xFF0000u : 0) | ((i & 2) ? 0xFF00u : 0) | ((i & 4) ? 0xFFu : 0);
}

// With `clear_corners` the top-left pixel of every cell is transparent.
std::string CursorPicture(bool clear_corners = false) {
    std::vector<uint32_t> px(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            px[size_t(y * 32 + x)] = clear_corners && x % 8 == 0 && y % 8 == 0 ? 0u : CellColour(x / 8, y / 8);
    std::vector<uint8_t> png;
    EXPECT_TRUE(dximage::EncodeImage(dximage::kFilePng, 32, 16, px.data(), 32, true, &png));
    return std::string(png.begin(), png.end());
}

class CursorDeviceTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::shell_state().windowed = 0;
        platform::fake::Files().WriteFile(make_path(22, "cursor.png"), CursorPicture());
        MakeDevice();
    }
    void TearDown() override {
        foundation::reset_state("shell.cursor");
        FakeApplicationTest::TearDown();
    }
    void Describe(std::vector<CursorRecordSpec> records, int image) {
        std::string file;
        for (const auto& r : records) file += CursorRecordBytes(r);
        platform::fake::Files().WriteFile(make_path(10, "mainCursor.dat"), file);
        shell::game_settings().CursorImage = image;
        ASSERT_TRUE(shell::load_cursor_table());
    }
    static CursorRecordSpec Animated() {
        CursorRecordSpec r;
        r.hot_spots = {{0, 0}, {3, 2}, {1, 1}, {0, 0}};
        r.animations = {{0, 0}, {2, 125}, {1, 0}, {0, 0}};
        return r;
    }
    // The colours of the cell the device cursor or the software texture holds.
    std::vector<uint32_t> CellPixels(IDirect3DSurface9* s) {
        std::vector<uint32_t> px;
        EXPECT_EQ(dxpixels::ReadSurface(s, nullptr, &px, nullptr, nullptr), D3D_OK);
        return px;
    }
    int Count(const std::string& call) {
        int n = 0;
        for (const auto& c : platform::fake::D3D9().calls()) n += c.name == call;
        return n;
    }
    std::string LastArgs(const std::string& call) {
        std::string args;
        for (const auto& c : platform::fake::D3D9().calls())
            if (c.name == call) args = c.args;
        return args;
    }
    // Seconds from the virtual clock.
    double Advance(double seconds) {
        const int64_t before = platform::fake::Clock().MonotonicNs();
        platform::fake::Clock().AdvanceSeconds(seconds);
        return double(platform::fake::Clock().MonotonicNs() - before) / 1e9;
    }
};

TEST_F(CursorDeviceTest, SoftwareCursorAnimatesOnTheClock) {
    shell::game_settings().HWCursor = 0;
    Describe({Animated()}, 0);
    shell::set_cursor_shape(1);
    ASSERT_TRUE(shell::update_cursor(Advance(0.0)));
    auto st = shell::cursor_debug_state();
    ASSERT_TRUE(st.has_texture);
    EXPECT_FALSE(st.has_surface);
    EXPECT_EQ(st.applied_shape, 1);
    EXPECT_EQ(st.frame, 0);

    // A frame that changes nothing makes no device call.
    platform::fake::D3D9().ClearCalls();
    ASSERT_TRUE(shell::update_cursor(Advance(0.1)));
    EXPECT_TRUE(platform::fake::D3D9().calls().empty());
    EXPECT_EQ(shell::cursor_debug_state().frame, 0);

    // 125 ms frames: at 0.125 s the second row.
    ASSERT_TRUE(shell::update_cursor(Advance(0.025)));
    EXPECT_EQ(shell::cursor_debug_state().frame, 1);
    EXPECT_EQ(shell::cursor_debug_state().clock, 0.125);
    ASSERT_TRUE(shell::update_cursor(Advance(0.125)));
    EXPECT_EQ(shell::cursor_debug_state().frame, 0);
    EXPECT_FALSE(platform::fake::D3D9().calls().empty());

    // Shape 2 has one frame: no animation, its own column.
    shell::set_cursor_shape(2);
    ASSERT_TRUE(shell::update_cursor(Advance(0.3)));
    EXPECT_EQ(shell::cursor_debug_state().frame, 0);
    EXPECT_EQ(shell::cursor_debug_state().applied_shape, 2);
}

TEST_F(CursorDeviceTest, HardwareCursorTakesTheCellAndTheHotSpot) {
    Describe({Animated()}, 0);
    const auto& cursor = static_cast<d3d9core::CoreDevice*>(D3DApplication::Get()->device)->cursor();
    // Nothing asked for yet (shape 5): column 0.
    ASSERT_TRUE(shell::update_cursor(0.0));
    ASSERT_EQ(cursor.argb.size(), 64u);
    EXPECT_EQ(cursor.argb[0], CellColour(0, 0));

    shell::set_cursor_shape(1);
    ASSERT_TRUE(shell::update_cursor(0.0));
    EXPECT_TRUE(shell::cursor_debug_state().has_surface);
    EXPECT_FALSE(shell::cursor_debug_state().has_texture);
    EXPECT_EQ(Count("SetCursorProperties"), 2);
    EXPECT_EQ(LastArgs("SetCursorProperties").substr(0, 6), "3, 2, ");
    EXPECT_EQ(cursor.argb[0], CellColour(1, 0));
    EXPECT_EQ(cursor.argb[63], CellColour(1, 0));

    ASSERT_TRUE(shell::update_cursor(0.125));  // the second frame
    EXPECT_EQ(cursor.argb[0], CellColour(1, 1));

    // Shape 5 keeps the shape asked for and rebuilds it at once.
    shell::set_cursor_shape(5);
    EXPECT_EQ(Count("SetCursorProperties"), 4);
    EXPECT_EQ(shell::get_cursor_shape(), 1);
    EXPECT_EQ(cursor.argb[0], CellColour(1, 1));
}

TEST_F(CursorDeviceTest, TheDeviceIsToldToShowOrHideOnlyOnChange) {
    Describe({Animated()}, 0);
    shell::set_cursor_shape(1);
    ASSERT_TRUE(shell::update_cursor(0.0));
    EXPECT_EQ(Count("ShowCursor"), 0);  // nobody wished it yet
    shell::show_hardware_cursor(true, false);
    shell::show_hardware_cursor(true, false);
    EXPECT_EQ(Count("ShowCursor"), 1);
    EXPECT_EQ(LastArgs("ShowCursor"), "1");
    shell::show_hardware_cursor(true, true);  // forced
    EXPECT_EQ(Count("ShowCursor"), 2);
    shell::set_cursor_shape(0);  // shape 0 hides it
    ASSERT_TRUE(shell::update_cursor(0.0));
    EXPECT_EQ(Count("ShowCursor"), 3);
    EXPECT_EQ(LastArgs("ShowCursor"), "0");
}

TEST_F(CursorDeviceTest, NoColourCursorSwitchesTheHardwareCursorOff) {
    shell::cap_hardware_cursor();
    EXPECT_EQ(shell::game_settings().HWCursor, 1);
    D3DApplication::Delete();
    platform::fake::D3D9().SetCapsProfile(platform::fake::kCapsNoColorCursor);
    MakeDevice();
    shell::cap_hardware_cursor();
    EXPECT_EQ(shell::game_settings().HWCursor, 0);
}

TEST_F(CursorDeviceTest, SystemArrowForAsteriskImagesAndNoTable) {
    CursorRecordSpec star;
    star.image = "*arrow";
    Describe({star}, 0);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    for (int shape : {1, 2, 3, 4, 15, 0, 5}) {
        shell::set_cursor_shape(shape);
        shell::update_cursor(0.0);
        EXPECT_EQ(GetCursor(), (shape == 0 || shape == 5) ? nullptr : arrow) << shape;
    }
    EXPECT_FALSE(shell::cursor_debug_state().has_image);

    // Without a description file: the arrow too.
    foundation::reset_state("shell.cursor");
    platform::fake::Files().Delete(make_path(10, "mainCursor.dat"));
    EXPECT_FALSE(shell::load_cursor_table());
    shell::set_cursor_shape(1);
    EXPECT_TRUE(shell::update_cursor(0.0));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(CursorDeviceTest, CellsOutsideThePictureAreRefusedOnce) {
    CursorRecordSpec big = Animated();
    big.cell_width = 20;  // 4 columns of 20 do not fit 32 pixels
    CursorRecordSpec negative = Animated();
    negative.cell_height = -8;
    for (const CursorRecordSpec& r : {big, negative}) {
        foundation::reset_state("shell.cursor");
        Describe({r}, 0);
        shell::set_cursor_shape(3);
        EXPECT_FALSE(shell::update_cursor(0.0));
        EXPECT_FALSE(shell::update_cursor(0.0));
        EXPECT_FALSE(shell::cursor_debug_state().has_surface);
    }
    const std::string log = Log();
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("lies outside the picture", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u);  // once per record, not once per frame
}

TEST_F(CursorDeviceTest, WindowedWithTheMouseOutsideNothingIsRebuilt) {
    Describe({Animated()}, 0);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "cursor test";
    RegisterClassExA(&wc);
    HWND main = CreateWindowExA(0, "cursor test", "", 0x00CA0000u, 100, 100, 200, 150, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(main);
    ShowWindow(main, SW_SHOW);
    shell::shell_state().main_window = main;
    shell::shell_state().windowed = 1;
    shell::set_cursor_shape(1);
    SetCursorPos(20, 20);
    EXPECT_FALSE(shell::update_cursor(0.0));
    EXPECT_FALSE(shell::cursor_debug_state().has_image);
    SetCursorPos(150, 150);
    EXPECT_TRUE(shell::update_cursor(0.0));
    EXPECT_TRUE(shell::cursor_debug_state().has_surface);
    DestroyWindow(main);
}

TEST_F(CursorDeviceTest, ReleaseGoesBackToTheStart) {
    Describe({Animated()}, 0);
    shell::set_cursor_shape(1);
    ASSERT_TRUE(shell::update_cursor(0.2));
    shell::release_cursor();
    auto st = shell::cursor_debug_state();
    EXPECT_EQ(st.requested_shape, 5);
    EXPECT_EQ(st.applied_shape, 5);
    EXPECT_EQ(st.clock, 0.0);
    EXPECT_EQ(st.hardware_shown, 0);
    EXPECT_FALSE(st.has_image || st.has_surface || st.has_texture);
    EXPECT_EQ(shell::cursor_table().size(), 1u);
}

// ---- the software cursor on the real device

class RenderedCursor : public testsupport::OffscreenApplicationTest {
protected:
    RenderedCursor() : OffscreenApplicationTest(64, 64) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        game_ = scratch_->path() + "/game";
        backend::SetProgramFolderNative(game_);
        shell::shell_state().windowed = 0;
    }
    void TearDown() override {
        foundation::reset_state("shell.cursor");
        OffscreenApplicationTest::TearDown();
        backend::SetProgramFolderNative(fs::current_path().string());
    }
    void Write(const std::string& name, const std::string& bytes) {
        const fs::path path = fs::path(game_) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string game_;
};

TEST_F(RenderedCursor, DrawnAtTheMouseLessTheHotSpotWithItsAlpha) {
    std::string picture = CursorPicture(true);
    Write("bmp/cursor.png", picture);
    CursorRecordSpec r;
    r.hot_spots = {{0, 0}, {3, 2}};
    Write("data/mainCursor.dat", CursorRecordBytes(r));
    shell::game_settings().HWCursor = 0;
    shell::game_settings().CursorImage = 0;
    ASSERT_TRUE(shell::load_cursor_table());
    shell::set_cursor_shape(1);
    ASSERT_TRUE(shell::update_cursor(0.0));
    ASSERT_TRUE(shell::cursor_debug_state().has_texture);

    SetCursorPos(20, 30);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    shell::draw_software_cursor();
    const uint32_t cell = CellColour(1, 0) & 0xFFFFFF;
    EXPECT_EQ(Pixel(17, 28), 0u) << "the cell's transparent corner";
    EXPECT_EQ(Pixel(18, 28), cell);
    EXPECT_EQ(Pixel(24, 35), cell);
    EXPECT_EQ(Pixel(16, 30), 0u);
    EXPECT_EQ(Pixel(25, 30), 0u);
    EXPECT_EQ(Pixel(20, 27), 0u);
    EXPECT_EQ(Pixel(20, 36), 0u);
}

// ---- the fuzz seeds of the description file

fs::path SeedFolder() { return fs::path(ORVEN4_SOURCE_DIR) / "fuzz" / "corpus" / "cursor_table"; }

TEST(CursorTableFuzzSeeds, ParseAsTheirNamesSay) {
    struct Seed {
        const char* file;
        std::vector<CursorRecordSpec> records;
        size_t extra;
    };
    CursorRecordSpec star;
    star.image = "*";
    CursorRecordSpec odd;
    odd.cell_width = -1;
    odd.animations = {{3, 0}, {-1, 50}, {0x7FFFFFFF, 1}};
    odd.hot_spots = {{-100, 1 << 30}};
    const Seed seeds[] = {
        {"three_records.dat", {CursorRecordSpec{}, star, CursorRecordSpec{}}, 0},
        {"odd_values.dat", {odd}, 0},
        {"short.dat", {}, 359},
        {"trailing.dat", {CursorRecordSpec{}}, 17},
    };
    const bool write = std::getenv("ORVEN4_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) fs::create_directories(SeedFolder());
    for (const Seed& s : seeds) {
        const fs::path path = SeedFolder() / s.file;
        if (write) {
            std::string bytes;
            for (const auto& r : s.records) bytes += CursorRecordBytes(r);
            bytes.append(s.extra, '\x5A');
            std::ofstream(path, std::ios::binary) << bytes;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto table = shell::parse_cursor_table(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(table.size(), s.records.size()) << s.file;
    }
}

}  // namespace
