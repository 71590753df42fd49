// The staff roll: loading its records (timing of lines and pictures against
// the music clock, late starts, broken files), the skip rule of "StaffSkip",
// and the process's closing fade, layer capture and exit.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "contracts/scenario.h"
#include "media/d3d/d3d_texture.h"
#include "foundation/system/settings.h"
#include "menus/staff_roll.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/window.h"
#include "shell/process.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

class CaptureScenario : public contracts::ScenarioStandIn {
public:
    int32_t CaptureLayer(const char* name, const char*, int32_t, float scale) override {
        captures.push_back(std::string(name ? name : "BG") + "@" + std::to_string(scale));
        return 0;
    }
    std::vector<std::string> captures;
};

std::string Record(int32_t type, int32_t value, char align = 0, const std::string& text = "") {
    std::string r(kStaffRecordSize, '\0');
    for (int i = 0; i < 4; ++i) {
        r[size_t(i)] = char(uint32_t(type) >> (8 * i));
        r[size_t(4 + i)] = char(uint32_t(value) >> (8 * i));
    }
    r[8] = align;
    std::memcpy(&r[9], text.data(), std::min<size_t>(text.size(), 255));
    return r;
}

class StaffRoll : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        contracts::install_scenario(&scenario);
        H = double(D3DApplication::Get()->params.BackBufferHeight);
    }
    void TearDown() override {
        if (staff_roll_state().process) staff_roll_state().process->Release();
        contracts::install_scenario(nullptr);
        UiTest::TearDown();
    }
    void PutRoll(const std::string& bytes) { platform::fake::Files().WriteFile("\\game\\data\\roll.dat", bytes); }
    bool Begin(bool dark = false) {
        return BeginStaffroll("roll", dark, [this] { return clock; });
    }
    CStaffRoll& Roll() { return *staff_roll_state().rolls.at(0); }
    // A key held down, as the window's message queue reports it.
    void Key(win::UINT vk, bool down) {
        win::HWND w = shell::shell_state().main_window;
        win::PostMessageA(w, down ? win::WM_KEYDOWN : win::WM_KEYUP, vk, 0);
        win::MSG m;
        while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) {
        }
    }

    CaptureScenario scenario;
    win::DWORD clock = 0;
    double H = 0;
};

// Start at music time 1000 ms, a length of 10 s, one centred line in font 2,
// a 50-pixel gap and a 50-pixel end.
std::string SimpleRoll() {
    return Record(0, 1000) + Record(1, 10000) + Record(12, 0, 'C', "Staff") + Record(100, 50) + Record(101, 50);
}

TEST_F(StaffRoll, LinesScrollOverTheLengthAndTheRollEndsAtStartPlusLength) {
    PutRoll(SimpleRoll());
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    const double lh = r.line_heights[2];
    ASSERT_GT(lh, 0) << "font 2 exists";
    const double F = lh + 100;
    ASSERT_EQ(r.pending_lines.size(), 1u);
    const CStaffRoll::line_t& line = r.pending_lines.front();
    EXPECT_DOUBLE_EQ(line.start, 1000.0);
    EXPECT_DOUBLE_EQ(line.end, 1000.0 + 10000.0 * (2 * H) / F);
    int w = 0, h = 0;
    r.fonts[2]->MeasureString("Staff", &w, &h);
    EXPECT_EQ(line.x, (1024 - 0 - w) / 2 + 0) << "centred in the game area";
    EXPECT_DOUBLE_EQ(r.end_time, 11000.0);

    // The clock follows the music and stops at the end.
    clock = 500;
    EXPECT_DOUBLE_EQ(r.Now(), 500.0);
    EXPECT_FALSE(r.Draw(false));
    EXPECT_TRUE(r.active_lines.empty()) << "not yet started";
    clock = 1500;
    EXPECT_FALSE(r.Draw(false));
    EXPECT_EQ(r.active_lines.size(), 1u);
    clock = 20000;
    EXPECT_DOUBLE_EQ(r.Now(), 11000.0);
    EXPECT_TRUE(r.Draw(false));
}

TEST_F(StaffRoll, ARollStartedLateBeginsAtOnceAndKeepsItsEndTime) {
    PutRoll(SimpleRoll());
    clock = 3000;  // the music is 2 s past the roll's start
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    EXPECT_DOUBLE_EQ(r.pending_lines.front().start, 0.0);
    EXPECT_DOUBLE_EQ(r.end_time, 8000.0) << "music time 11000, 8000 ms after the roll was made";
}

TEST_F(StaffRoll, StandingPicturesTakeTheirFadesAndEndFromTheirEndRecord) {
    PutSolid("bmp\\logo.png", 100, 50, 0xFFFFFFFFu);
    PutRoll(Record(0, 0) + Record(1, 1000) + Record(23, 300, 0, "logo") + Record(100, 100) +
            Record(26, 200, 0, "logo") + Record(21, 0, 0, "missing") + Record(101, 100));
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    ASSERT_EQ(r.pending_pictures.size(), 1u) << "a picture that cannot load is left out";
    const CStaffRoll::picture_t& p = r.pending_pictures.front();
    EXPECT_EQ(p.type, 23);
    EXPECT_EQ(p.x, (1024 - 100 - 0) / 2 + 0);
    EXPECT_DOUBLE_EQ(p.start, 0.0);
    EXPECT_DOUBLE_EQ(p.fade_in, 300.0);
    EXPECT_DOUBLE_EQ(p.end, 500.0) << "offset 100 of a total height 200, of 1000 ms";
    EXPECT_DOUBLE_EQ(p.fade_out, 200.0);
    EXPECT_NE(testsupport::LogText().find("staffroll visual load error(missing)"), std::string::npos);

    clock = 100;
    r.Draw(false);
    EXPECT_EQ(r.active_pictures.size(), 1u);
    clock = 500;
    r.Draw(false);
    EXPECT_TRUE(r.active_pictures.empty()) << "released at its end";
}

TEST_F(StaffRoll, EachPictureIsLookedForOnceWhateverItsRecordCount) {
    // 20,000 records of a missing picture and 20,000 standing ones of one
    // picture, each with its end record: one log line, one texture.
    PutSolid("bmp\\logo.png", 100, 50, 0xFFFFFFFFu);
    std::string roll = Record(0, 0) + Record(1, 1000);
    for (int i = 0; i < 20000; ++i)
        roll += Record(21, 0, 0, "missing") + Record(23, 300, 0, "logo") + Record(26, 200, 0, "logo");
    PutRoll(roll + Record(100, 100) + Record(101, 100));
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    ASSERT_EQ(r.pending_pictures.size(), 20000u);
    const D3DTexture* logo = r.pending_pictures.front().texture;
    for (const CStaffRoll::picture_t& p : r.pending_pictures) ASSERT_EQ(p.texture, logo);
    EXPECT_GE(logo->refs.load(), 20000) << "one reference per picture";
    const std::string log = testsupport::LogText();
    const std::string missing = "staffroll visual load error(missing)";
    ASSERT_NE(log.find(missing), std::string::npos);
    EXPECT_EQ(log.find(missing, log.find(missing) + 1), std::string::npos) << "logged once";
    // The end records all name the first standing picture, as the format says.
    EXPECT_DOUBLE_EQ(r.pending_pictures.front().fade_out, 200.0);
    EXPECT_DOUBLE_EQ(r.pending_pictures.back().fade_out, 0.0);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(StaffRoll, ManyDifferentPicturesAreBoundedInLookupsAndLogLines) {
    // 100,000 records, the most a roll holds: a picture that loads, then
    // 49,997 different missing pictures, each before a line. Sixteen are
    // looked for and logged; past them no new picture is looked for (said
    // once), so the picture after them is left out too; every line stays.
    PutSolid("bmp\\logo.png", 100, 50, 0xFFFFFFFFu);
    std::string roll = Record(0, 0) + Record(1, 60000) + Record(21, 0, 0, "logo");
    char name[16];
    for (int i = 0; i < 49997; ++i) {
        std::snprintf(name, sizeof name, "gone%05d", i);
        roll += Record(21, 0, 0, name) + Record(14, 0, 'L', "Staff");
    }
    roll += Record(22, 0, 0, "logo2") + Record(100, 100) + Record(101, 100);
    ASSERT_EQ(roll.size(), kStaffMaxRecords * kStaffRecordSize);
    PutRoll(roll);
    PutSolid("bmp\\logo2.png", 100, 50, 0xFFFFFFFFu);
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    EXPECT_EQ(r.pending_lines.size(), 49997u);
    ASSERT_EQ(r.pending_pictures.size(), 1u);
    EXPECT_EQ(r.pending_pictures.front().x, 10) << "the first picture, at the left margin";
    const std::string log = testsupport::LogText();
    EXPECT_EQ(Count(log, "staffroll visual load error("), kStaffMaxMissingPictures) << log;
    EXPECT_NE(log.find("staffroll visual load error(gone00015)"), std::string::npos);
    EXPECT_EQ(Count(log, "SSRData picture limit(gone00016): a roll looks for at most 256 pictures, of which at "
                         "most 16 may fail to load; this and every later new picture are left out"),
              1u)
        << log;
    // The loader's own lines of each missing picture included, the load logs a few dozen lines.
    EXPECT_LT(Count(log, "\n"), 80u) << log;
}

// Pictures that all load: the first 256 names are looked for and shown; the
// 257th and every later new name are left out (said once), while a name
// already looked for still shows.
TEST_F(StaffRoll, PictureLookupsStopAtTheBoundOfDifferentNames) {
    std::string roll = Record(0, 0) + Record(1, 60000);
    char name[16];
    for (size_t i = 0; i <= kStaffMaxPictures; ++i) {
        std::snprintf(name, sizeof name, "pic%03zu", i);
        PutSolid(std::string("bmp\\") + name + ".png", 4, 4, 0xFFFFFFFFu);
        roll += Record(21, 0, 0, name) + Record(14, 0, 'L', "Staff");
    }
    roll += Record(21, 0, 0, "pic000");
    PutRoll(roll + Record(100, 100) + Record(101, 100));
    ASSERT_TRUE(Begin());
    CStaffRoll& r = Roll();
    EXPECT_EQ(r.pending_lines.size(), kStaffMaxPictures + 1);
    ASSERT_EQ(r.pending_pictures.size(), kStaffMaxPictures + 1) << "256 names and the first again";
    EXPECT_EQ(r.pending_pictures.back().path, r.pending_pictures.front().path);
    const std::string log = testsupport::LogText();
    EXPECT_EQ(Count(log, "staffroll visual load error("), 0u) << log;
    EXPECT_EQ(Count(log, "SSRData picture limit(pic256): a roll looks for at most 256 pictures"), 1u) << log;
    EXPECT_EQ(Count(log, "SSRData picture limit("), 1u) << log;
}

// A file of more records than a roll holds is refused with that reason,
// however whole it is: none of it is cut off and played.
TEST_F(StaffRoll, AFileOfMoreRecordsThanARollHoldsIsRefusedWithTheReason) {
    std::string roll = Record(0, 0) + Record(1, 60000);
    while (roll.size() < kStaffMaxRecords * kStaffRecordSize) roll += Record(14, 0, 'L', "Staff");
    roll += Record(101, 100);
    ASSERT_EQ(roll.size(), (kStaffMaxRecords + 1) * kStaffRecordSize);
    PutRoll(roll);
    EXPECT_FALSE(Begin());
    const std::string log = testsupport::LogText();
    EXPECT_EQ(Count(log, "SSRData load error(more than 100000 records: a roll holds at most 100000)"), 1u) << log;
    EXPECT_EQ(log.find("SSRData end error"), std::string::npos) << log;
}

TEST_F(StaffRoll, ProblemLinesOfOneLoadAreBoundedAndCounted) {
    // 1,000 records of an unknown type: 32 are logged, one line counts the rest.
    std::string roll = Record(0, 0) + Record(1, 1000) + Record(12, 0, 'C', "Staff");
    for (int i = 0; i < 1000; ++i) roll += Record(7, 0);
    PutRoll(roll + Record(100, 50) + Record(101, 50));
    ASSERT_TRUE(Begin());
    const std::string log = testsupport::LogText();
    EXPECT_EQ(Count(log, "EndingData Error!"), 32u);
    EXPECT_EQ(Count(log, "SSRData: 968 more problems of this staff roll were not logged"), 1u) << log;
}

TEST_F(StaffRoll, StartAndLengthAreHeldToWhatTheRecordsCanTakeUp) {
    // Five records may take up five minutes at most: a length of 2^31 - 1 ms
    // (24.8 days) or a start that far away is held to that. However many
    // records a roll has, its start and its length are each held to half an
    // hour: 99,993 records would otherwise allow more than 2^31 - 1 ms.
    struct Case {
        int32_t start, length;
        int gaps;
        double end;
        const char* logged;
    };
    const Case cases[] = {
        {0, INT32_MAX, 0, 300000.0, "SSRData time error(length:2147483647 ms, at most 300000 ms)"},
        {INT32_MAX, 10000, 0, 310000.0, "SSRData time error(start:2147483647 ms, at most 300000 ms)"},
        {0, INT32_MAX, 99988, 1800000.0, "SSRData time error(length:2147483647 ms, at most 1800000 ms)"},
        {INT32_MAX, INT32_MAX, 99988, 3600000.0, "SSRData time error(start:2147483647 ms, at most 1800000 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string gaps;
        for (int i = 0; i < c.gaps; ++i) gaps += Record(100, 0);
        PutRoll(Record(0, c.start) + Record(1, c.length) + Record(12, 0, 'C', "Staff") + gaps + Record(100, 50) +
                Record(101, 50));
        ASSERT_TRUE(Begin());
        EXPECT_DOUBLE_EQ(Roll().end_time, c.end);
        EXPECT_NE(testsupport::LogText().find(c.logged), std::string::npos) << testsupport::LogText();
    }
}

TEST_F(StaffRoll, BrokenFilesAreLoadErrorsAndTheEmptyScreenEndsAfterFourSeconds) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"not whole records", std::string(264, '\0'), "SSRData load error(size:264 265)"},
        {"empty", "", "SSRData load error(size:0 265)"},
        {"no end record", Record(0, 0) + Record(1, 1000) + Record(100, 10), "SSRData end error"},
        {"no height", Record(0, 0) + Record(1, 1000) + Record(101, 0), "SSRData end error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutRoll(c.bytes);
        EXPECT_FALSE(Begin());
        EXPECT_NE(testsupport::LogText().find(c.logged), std::string::npos);
        EXPECT_NE(testsupport::LogText().find("staffroll begin error(new CStaffRoll)"), std::string::npos);
        ASSERT_TRUE(staff_roll_state().process);
        EXPECT_TRUE(is_top_process(kStaffRollProcessName));
        EXPECT_TRUE(staff_roll_state().rolls.empty());
    }

    CProcess* p = staff_roll_state().process;
    p->Draw();  // no roll: finished
    p->Update(0.0);
    p->Update(3.9);
    EXPECT_TRUE(is_top_process(kStaffRollProcessName));
    EXPECT_TRUE(scenario.captures.empty());
    p->Update(0.1);
    EXPECT_FALSE(find_process(kStaffRollProcessName)) << "gone after four seconds";
    EXPECT_EQ(scenario.captures, std::vector<std::string>{"BG@1.000000"});
    EXPECT_EQ(staff_roll_state().process, nullptr);
}

TEST_F(StaffRoll, TheFirstRollCannotBeSkippedAndLaterOnesCan) {
    PutRoll(SimpleRoll());
    ASSERT_TRUE(Begin());
    EXPECT_EQ(read_setting_dword("main", "StaffSkip"), 1u) << "written at the first start";
    CProcess* p = staff_roll_state().process;
    Key(win::VK_ESCAPE, true);
    p->Draw();
    p->Update(5.0);
    EXPECT_TRUE(is_top_process(kStaffRollProcessName)) << "Escape does nothing the first time";
    EXPECT_FALSE(staff_roll_state().finished);
    Key(win::VK_ESCAPE, false);

    ASSERT_TRUE(Begin());  // the second time: the running roll gives way
    EXPECT_EQ(process_count(), 1u);
    p = staff_roll_state().process;
    Key(win::VK_ESCAPE, true);
    p->Update(0.0);
    EXPECT_DOUBLE_EQ(staff_roll_state().end_timer, 0.0) << "the fade starts";
    Key(win::VK_ESCAPE, false);
    // Control runs the fade ten times as fast.
    Key(win::VK_CONTROL, true);
    p->Update(0.3);
    EXPECT_DOUBLE_EQ(staff_roll_state().end_timer, 3.0);
    EXPECT_GT(Roll().extra_time, 2999.0) << "and the roll's clock about eleven times";
    p->Update(0.1);
    Key(win::VK_CONTROL, false);
    EXPECT_FALSE(find_process(kStaffRollProcessName));
}

TEST_F(StaffRoll, TheProcessConsumesEveryMessageAndTheScriptBelowWaits) {
    PutRoll(SimpleRoll());
    ASSERT_TRUE(Begin(true));
    CProcess* p = staff_roll_state().process;
    EXPECT_EQ(p->name(), "Staffroll");
    EXPECT_EQ(p->WndProc(nullptr, win::WM_KEYDOWN, win::VK_RETURN, 0), TRUE);
    EXPECT_TRUE(staff_roll_state().dark);
    p->Draw();
    EXPECT_FALSE(staff_roll_state().finished) << "the roll runs until its end time";
    p->Update(1.0);
    EXPECT_EQ(staff_roll_state().end_timer, std::numeric_limits<double>::max());
}

}  // namespace
