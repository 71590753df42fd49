// The rules of the save and load screens without widgets: the geometry at
// two scales, the newest-slot search, labels, selectability by mode, page
// steps with and without wrapping, the drag's modes, the bin and the time text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/files/save_slots.h"
#include "menus/save_load_menu.h"
#include "menus/save_load_rules.h"
#include "platform/win32/time.h"

namespace {

using namespace menus;

TEST(SaveLoadLayoutTest, AtScaleOneTheCellsGridTabsAndPanelStandWhereTheyShould) {
    const SaveLoadLayout save = ComputeSaveLoadLayout(1.0, 0, 0, 10);
    EXPECT_EQ(save.w, 360);
    EXPECT_EQ(save.h, 88);
    EXPECT_EQ(save.W, 720);
    EXPECT_EQ(save.H, 440);
    EXPECT_EQ(save.tab_w, 660);
    EXPECT_EQ(save.tab_h, 24);
    EXPECT_EQ(save.tab_width, 66);
    EXPECT_EQ(save.X, 204);  // truncate(304 x 0.67 + 0.5)
    EXPECT_EQ(save.Y, 68);   // truncate((576 - 464) x 0.5 + 12 + 0.5)
    EXPECT_EQ(save.tab_x, 264);
    EXPECT_EQ(save.tab_y, 64);
    EXPECT_EQ(save.grid_y, 92);
    EXPECT_EQ(save.tw, 133);  // round(88 x 16 / 9 x 0.85) = round(132.98)
    EXPECT_EQ(save.th, 75);   // round(74.8)
    EXPECT_EQ(save.m, 6.5f);
    EXPECT_EQ(save.side_x, 77);         // truncate(204 - 60 - 67.2 + 0.5)
    EXPECT_EQ(save.operation_y, 460);   // truncate(68 + 440 + 24 - 72)
    EXPECT_EQ(save.caption_top, 12);    // 68 - 20 - 36
    const int fonts[] = {save.font_tabs, save.font_menus, save.font_number, save.font_title,
                         save.font_comment, save.font_time, save.font_label, save.font_caption};
    const int expected[] = {16, 20, 15, 12, 15, 12, 15, 20};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fonts[i], expected[i]) << i;

    const SaveLoadLayout load = ComputeSaveLoadLayout(1.0, 0, 0, 11);
    EXPECT_EQ(load.tab_width, 60);
    EXPECT_EQ(load.X, 204);
}

TEST(SaveLoadLayoutTest, AtScaleOneAndAQuarterEveryNumberIsRoundedFromTheScaledValue) {
    const SaveLoadLayout l = ComputeSaveLoadLayout(1.25, 0, 0, 10);
    EXPECT_EQ(l.a, 75);
    EXPECT_EQ(l.t, 30);
    EXPECT_EQ(l.w, 450);
    EXPECT_EQ(l.h, 110);
    EXPECT_EQ(l.W, 900);
    EXPECT_EQ(l.H, 550);
    EXPECT_EQ(l.tab_width, 82);  // truncate(825 / 10)
    EXPECT_EQ(l.X, 255);         // truncate(1.25 x 304 x 0.67 + 0.5) = truncate(255.1)
    EXPECT_EQ(l.Y, 85);          // truncate((576 - 464) x 1.25 x 0.5 + 15 + 0.5)
    EXPECT_EQ(l.tab_x, 330);
    EXPECT_EQ(l.tab_y, 80);
    EXPECT_EQ(l.grid_y, 115);
    EXPECT_EQ(l.tw, 166);  // round(166.2)
    EXPECT_EQ(l.th, 94);   // round(93.5)
    EXPECT_EQ(l.m, 8);
    EXPECT_EQ(l.side_x, 101);       // truncate(255 - 75 - 67.2 - 12 + 0.5)
    EXPECT_EQ(l.operation_y, 575);  // truncate(85 + 550 + 30 - 90)
    EXPECT_EQ(l.caption_top, 19.5f);  // 85 - 25 - 1.125 x 36
    const int fonts[] = {l.font_tabs, l.font_menus, l.font_number, l.font_title,
                         l.font_comment, l.font_time, l.font_label, l.font_caption};
    const int expected[] = {20, 25, 19, 15, 19, 15, 19, 25};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fonts[i], expected[i]) << i;
    EXPECT_EQ(ComputeSaveLoadLayout(1.25, 0, 0, 11).tab_width, 75);
}

TEST(SaveLoadLayoutTest, TheOriginOfTheVirtualScreenMovesThePanel) {
    // A 1124 x 576 window: the view lies 50 pixels in.
    const SaveLoadLayout l = ComputeSaveLoadLayout(1.0, 50, 0, 10);
    EXPECT_EQ(l.X, 254);
}

TEST(SaveLoadLayoutTest, CellTextsSwitchBinAndTitleStandWhereTheRulesPutThem) {
    const SaveLoadLayout l = ComputeSaveLoadLayout(1.0, 0, 0, 10);
    const CellTextPlaces t = ComputeCellTextPlaces(l);
    EXPECT_EQ(t.number_x, 6.5f);
    EXPECT_EQ(t.number_y, 11.5f);  // 13 - (15 - 12) + 1.5
    EXPECT_EQ(t.title_x, 36.5f);
    EXPECT_EQ(t.title_y, 13);
    EXPECT_EQ(t.comment_x, 18.5f);
    EXPECT_EQ(t.comment_y, 37);    // (88 - 19.5) / 2 + 2.75
    EXPECT_EQ(t.time_right, 214);  // 360 - 133 - 13
    EXPECT_EQ(t.time_y_base, 88.5f);
    EXPECT_EQ(t.label_x, 14);
    EXPECT_EQ(t.label_y_base, 84.5f);

    EXPECT_EQ(SwitchTop(l, 0, 0), 68);      // no title image: the panel top
    EXPECT_EQ(SwitchTop(l, 16, 60), 108);   // 16 + 60 + 32
    const ImagePlace bin = BinPlace(l, 64, 64);
    EXPECT_EQ(bin.x, 972);  // 204 + 720 + 16 + 32
    EXPECT_EQ(bin.y, 500);  // 68 + 440 + 24 - 32
    const ImagePlace title = TitleImagePlace(l, 100, 40, 10);
    EXPECT_EQ(title.x, 47);  // round(91.8 - 50 + 5)
    EXPECT_EQ(title.y, 16);
    EXPECT_EQ(CaptionCentreX(1024), 563.2f);
}

TEST(SaveLoadLayoutTest, TheFrameDrawsTheCentreLineTheRowLinesAndATabLineEach) {
    const SaveLoadLayout l = ComputeSaveLoadLayout(1.0, 0, 0, 10);
    save_load_menu_t::frame_appearance_t frame(l, kSaveLineColour);
    ASSERT_EQ(frame.lines.size(), 2u * (1 + 5 + 10));
    auto line = [&](size_t i) {
        const auto& a = frame.lines[2 * i];
        const auto& b = frame.lines[2 * i + 1];
        return std::vector<float>{a.x, a.y, b.x, b.y};
    };
    EXPECT_EQ(line(0), (std::vector<float>{564, 92, 564, 532}));
    EXPECT_EQ(line(1), (std::vector<float>{205, 92, 924, 92}));
    EXPECT_EQ(line(5), (std::vector<float>{205, 444, 924, 444}));
    EXPECT_EQ(line(6), (std::vector<float>{264, 65, 264, 88}));
    EXPECT_EQ(line(15), (std::vector<float>{858, 65, 858, 88}));  // 264 + 9 x 66
    EXPECT_EQ(frame.lines[0].color, 0xFF72869Eu);
}

TEST(SaveLoadRulesTest, DisabledFillsHalveTheColourAndKeepTheAlpha) {
    EXPECT_EQ(DisabledFill(0xA0FF0000u), 0xA07F0000u);
    EXPECT_EQ(DisabledFill(0x64C0FF00u), 0x64607F00u);
}

// Slot headers for the newest-slot search.
struct Slots {
    save_slot_info_t info[110];
    void Use(int slot, uint32_t time) {
        info[slot].used = true;
        info[slot].time.dwLowDateTime = time;
    }
    NewestSlots Newest() const {
        return FindNewestSlots([this](int slot) { return &info[slot]; });
    }
};

TEST(SaveLoadRulesTest, TheNewestSlotOpensItsPageAndSlotZeroIsNeverTheNewest) {
    Slots none;
    EXPECT_EQ(none.Newest().normal, -1);
    EXPECT_EQ(none.Newest().page, 0);
    EXPECT_EQ(FirstPage(-1, none.Newest().page, 10), 0);  // page "１"

    Slots s;
    s.Use(0, 900);  // the quick slot: later, but never considered
    s.Use(12, 300);
    s.Use(57, 500);
    s.Use(60, 0);  // used without a time: never the newest
    s.Use(104, 100);
    const NewestSlots n = s.Newest();
    EXPECT_EQ(n.normal, 57);
    EXPECT_EQ(n.page, 5);  // the tab "６"
    EXPECT_EQ(FirstPage(-1, n.page, 10), 5);
    EXPECT_EQ(n.automatic, 104);  // the Auto page has its own, though normal slots are newer

    Slots tie;
    tie.Use(30, 700);
    tie.Use(8, 700);
    EXPECT_EQ(tie.Newest().normal, 8);  // equal times: the lower slot
}

TEST(SaveLoadRulesTest, TheFirstPageTakesAGivenPageAndHoldsToThePages) {
    EXPECT_EQ(FirstPage(3, 7, 10), 3);
    EXPECT_EQ(FirstPage(10, 7, 11), 10);   // the Auto page on the load screen
    EXPECT_EQ(FirstPage(10, 7, 10), 9);    // the save screen has ten pages
    EXPECT_EQ(FirstPage(11, 7, 11), 7);    // not a page: the newest slot's
}

TEST(SaveLoadRulesTest, LabelKinds) {
    NewestSlots n;
    n.normal = 12;
    n.automatic = 101;
    struct Case {
        int slot, kind;
        const char* text;
    } cases[] = {{0, kSlotQuick, "Quick"}, {12, kSlotNew, "New"}, {101, kSlotNew, "New"}, {13, kSlotNormal, ""},
                 {100, kSlotNormal, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(SlotKindOf(c.slot, n), c.kind) << c.slot;
        EXPECT_STREQ(SlotLabelText(c.kind), c.text) << c.slot;
    }
    NewestSlots quick_newest;
    quick_newest.normal = 0;  // cannot happen from the search, and still the quick label wins
    EXPECT_EQ(SlotKindOf(0, quick_newest), kSlotQuick);
}

TEST(SaveLoadRulesTest, SelectabilityFollowsTheModeTheSlotAndWhetherItIsUsed) {
    struct Case {
        int mode, slot;
        bool used, normal_rule, expected;
    } cases[] = {
        {kModeNormal, 5, true, false, false},         {kModeNormal, 5, false, true, true},
        {kModeCopySource, 105, true, false, true},    {kModeCopySource, 5, false, true, false},
        {kModeMoveSource, 105, true, true, false},    {kModeMoveSource, 99, true, false, true},
        {kModeDelete, 105, true, true, false},        {kModeDelete, 5, false, true, false},
        {kModeCopyDestination, 5, false, false, true}, {kModeCopyDestination, 100, false, true, false},
        {kModeMoveDestination, 99, false, false, true}, {kModeMoveDestination, 100, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SlotSelectableInMode(c.mode, c.slot, c.used, c.normal_rule), c.expected)
            << "mode " << c.mode << " slot " << c.slot << " used " << c.used;
    // The screens' own rules.
    EXPECT_TRUE(SaveScreenSelectable(0));
    EXPECT_FALSE(SaveScreenSelectable(100));
    EXPECT_FALSE(LoadScreenSelectable(5, false));
    EXPECT_TRUE(LoadScreenSelectable(109, true));
}

TEST(SaveLoadRulesTest, PageStepsWrapExceptOnARepeatWhichStopsAtTheEnds) {
    EXPECT_EQ(StepPage(0, -1, 10, false), 9);
    EXPECT_EQ(StepPage(0, -1, 10, true), 0);
    EXPECT_EQ(StepPage(9, 1, 10, false), 0);
    EXPECT_EQ(StepPage(9, 1, 10, true), 9);
    EXPECT_EQ(StepPage(10, 1, 11, false), 0);
    EXPECT_EQ(StepPage(4, 1, 10, true), 5);
}

TEST(SaveLoadRulesTest, DragModesFollowTheModeAndShiftAndCtrl) {
    struct Start {
        int mode, slot, base, back;
    } starts[] = {{kModeNormal, 7, 5, 0},  {kModeNormal, 104, 4, 0}, {kModeMoveSource, 7, 5, 2},
                  {kModeMoveDestination, 7, 5, 2}, {kModeDelete, 7, 5, 3}, {kModeCopySource, 7, 4, 1},
                  {kModeCopyDestination, 104, 4, 1}};
    for (const Start& s : starts) {
        const DragModes m = DragStartModes(s.mode, s.slot);
        EXPECT_EQ(m.base, s.base) << s.mode;
        EXPECT_EQ(m.back, s.back) << s.mode;
    }
    EXPECT_EQ(DragLiveMode(kModeMoveDestination, false, false), kModeMoveDestination);
    EXPECT_EQ(DragLiveMode(kModeMoveDestination, false, true), kModeCopyDestination);   // Ctrl: a copy
    EXPECT_EQ(DragLiveMode(kModeMoveDestination, true, false), kModeMoveDestination);   // Shift: no change
    EXPECT_EQ(DragLiveMode(kModeCopyDestination, true, false), kModeMoveDestination);   // Shift: a move
    EXPECT_EQ(DragLiveMode(kModeCopyDestination, false, true), kModeCopyDestination);
    const int back[6] = {0, 1, 2, 3, 1, 2};
    for (int mode = 0; mode < 6; ++mode) EXPECT_EQ(DeleteKeyReturnMode(mode), back[mode]) << mode;
}

TEST(SaveLoadRulesTest, TheBinHoldsItsLeftAndTopEdgesButNotItsRightAndBottom) {
    const float bin[4] = {972, 500, 1036, 564};
    EXPECT_TRUE(BinHit(bin, 972, 500));
    EXPECT_TRUE(BinHit(bin, 1035, 563));
    EXPECT_FALSE(BinHit(bin, 1036, 530));
    EXPECT_FALSE(BinHit(bin, 1000, 564));
    EXPECT_FALSE(BinHit(bin, 971, 530));
    const float none[4] = {0, 0, 0, 0};
    EXPECT_FALSE(BinHit(none, 0, 0));
}

// The time text in a pinned time zone, on the real clock.
class SlotTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (tz) old_tz_ = tz;
        old_clock_ = &win::backend::clock();
        win::backend::set_clock(&win::backend::real_clock());
    }
    void TearDown() override {
        if (had_tz_) setenv("TZ", old_tz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        win::backend::set_clock(old_clock_);
    }
    static std::string At(const char* zone, int64_t unix_seconds) {
        setenv("TZ", zone, 1);
        tzset();
        return SlotTimeText(win::FileTimeFromUnixNs(unix_seconds * 1000000000));
    }
    bool had_tz_ = false;
    std::string old_tz_;
    win::backend::Clock* old_clock_ = nullptr;
};

TEST_F(SlotTimeTextTest, TheSaveTimeIsShownInLocalTimeWithTheUsersFormats) {
    // 2024-01-02 03:04:05 UTC.
    EXPECT_EQ(At("JST-9", 1704164645), "2024/01/02 12:04:05");
    EXPECT_EQ(At("UTC0", 1704164645), "2024/01/02 3:04:05");
    // 2024-07-01 22:30:00 UTC: summer time in central Europe is two hours ahead.
    EXPECT_EQ(At("CET-1CEST,M3.5.0,M10.5.0/3", 1719873000), "2024/07/02 0:30:00");
}

}  // namespace

namespace {

// A comment too wide for its cell ends at a word's end with "...", never in
// the middle of a word: measured here at 10 pixels a byte.
TEST(FitComment, EndsAtAWordWithThreeDots) {
    const auto width_of = [](const std::string& t) { return int(t.size()) * 10; };
    struct Case {
        const char* text;
        float width;
        const char* fitted;
    } cases[] = {
        {"Ilse and Bram rest.", 190, "Ilse and Bram rest."},
        // "Ilse and Bram rest..." is 210 wide: "rest" goes whole.
        {"Ilse and Bram rest by the lantern.", 200, "Ilse and Bram..."},
        {"Ilse  and Bram", 110, "Ilse..."},
        // A first word too long: whole characters, then the dots.
        {"Lanternbearers rest", 100, "Lantern..."},
        {"Hi", 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(menus::FitComment(c.text, c.width, width_of), c.fitted) << c.text;
    // CP932: a two-byte character goes whole ("\x82\xa0\x82\xa2\x82\xa4" is
    // three kana, 6 bytes; with the dots one kana takes 50, two 70).
    const std::string kana = "\x82\xa0\x82\xa2\x82\xa4";
    EXPECT_EQ(menus::FitComment(kana, 60, width_of), kana);
    EXPECT_EQ(menus::FitComment(kana, 59, width_of), "\x82\xa0...");
    EXPECT_EQ(menus::FitComment(kana, 70, width_of), kana);
}

}  // namespace
