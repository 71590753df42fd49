// The camp's viewers: the carousel's places, turn direction and snap, the
// character rectangles after a resize, the spacing of the status rows, and
// the values of the status and element panels (truncation, the low-vital
// colour, previews, percentages rounded half to even).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/camp/camp_fixture.h"

#include "battle/presentation/text_format.h"

namespace {

using namespace ronsel;
using camptest::CampTest;

// Turns a drawer's text into a plain string, so that the checks can compare it with literals.
std::string ViewerText(const basic_string_t<char>& text) { return text_value_to_string(text); }

TEST(CampCarousel, PlacesOfFourUnits) {
    struct case_t {
        double place, x, y, scale;
    };
    // 0.5^0.8 = 0.574349; the side places stand at angle (0.5 +- 0.574349) pi.
    const double side_x = 200.0 * std::cos((0.5 + 0.574349177) * M_PI);
    const double side_h = 200.0 * std::sin((0.5 + 0.574349177) * M_PI);
    // The front has height 200, so y = 0.45 x 200 = 90 and scale = 400 / 400 x 0.4 + 0.6 = 1. The
    // back has height -200, which gives -90 and 0.6. At place 0.25 the scale is 153.71 / 400 x 0.4
    // + 0.6, about 0.754, and place 0.75 mirrors only x.
    const case_t cases[] = {
        {0.0, 0.0, 90.0, 1.0},
        {0.25, side_x, 0.45 * side_h, (side_h + 200.0) / 400.0 * 0.4 + 0.6},
        {0.5, 0.0, -90.0, 0.6},
        {0.75, -side_x, 0.45 * side_h, (side_h + 200.0) / 400.0 * 0.4 + 0.6},
    };
    // The expected side values are first checked against plain numbers, so that a slip in their
    // own formula shows up here.
    EXPECT_NEAR(side_x, -194.57, 0.01);
    EXPECT_NEAR(side_h, -46.29, 0.01);
    for (const case_t& c : cases) {
        const camp::carousel_layout_t l = camp::carousel_layout(c.place);
        // The tolerance allows for the power being written above with only nine decimals.
        EXPECT_NEAR(l.x, c.x, 1e-6) << c.place;
        EXPECT_NEAR(l.y, c.y, 1e-6) << c.place;
        EXPECT_NEAR(l.scale, c.scale, 1e-9) << c.place;
    }
}

TEST(CampCarousel, TheTurnFollowsTheSelection) {
    struct case_t {
        const char* what;
        double place, target;
        int32_t direction;
        int sign;  // of the first step
    };
    // With direction 1 the place always falls and with -1 it always rises, even when that is the
    // long way: from -0.25 down to the target it is three quarters of a turn. Only direction 0
    // picks the shorter way.
    const case_t cases[] = {
        {"next, the shorter way is negative", 0.25, 0.0, 1, -1},
        {"next, the shorter way is positive", -0.25, 0.0, 1, -1},
        {"previous, the shorter way is negative", 0.25, 0.0, -1, +1},
        {"previous, the shorter way is positive", -0.25, 0.0, -1, +1},
        {"no direction: the shorter way", 0.25, 0.0, 0, -1},
        {"no direction: the shorter way", -0.25, 0.0, 0, +1},
    };
    for (const case_t& c : cases) {
        const double after = camp::carousel_step(c.place, c.target, c.direction, 1.0 / 60.0);
        EXPECT_EQ(after > c.place ? 1 : -1, c.sign) << c.what;
    }
}

TEST(CampCarousel, ATurnAtSixtyFramesApproachesByFiveSixtiethsAndSnaps) {
    double place = 0.25;
    int frames = 0;
    // The exact comparison works because the last step snaps to the target itself; the limit of
    // 1000 stops the loop should that never happen.
    while (place != 0.0 && frames < 1000) {
        const double d = 0.0 - place;
        const double next = camp::carousel_step(place, 0.0, 0, 1.0 / 60.0);
        ++frames;
        // Each step leaves 11/12 of the distance. A result of exactly 0 is accepted only if that
        // remainder was under 0.0001, and any other result must still be at least that far away.
        if (next == 0.0) {
            EXPECT_LT(std::fabs(d * (1.0 - 5.0 / 60.0)), 0.0001) << "snapped within 0.0001 turns";
        } else {
            EXPECT_NEAR(0.0 - next, d * (1.0 - 5.0 / 60.0), 1e-15);
            EXPECT_GE(std::fabs(next), 0.0001);
        }
        place = next;
    }
    EXPECT_EQ(place, 0.0);
    // 0.25 x (11/12)^k < 0.0001 first at k = 90.
    EXPECT_EQ(frames, 90);
}

TEST(CampCarousel, ALongFrameStepsInThirtiethsOfASecond) {
    // 0.1 s: three steps of 1/30 s, each taking 5/30 of the way.
    const double expected = 0.25 * std::pow(1.0 - 5.0 / 30.0, 3);
    EXPECT_NEAR(camp::carousel_step(0.25, 0.0, 0, 0.1), expected, 1e-12);
}

TEST_F(CampTest, TheCarouselPutsTheCurrentUnitInFront) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    auto units = camp->char_viewer->shown_units();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0]->race, 3);
    EXPECT_DOUBLE_EQ(units[0]->target, 0.0);
    // Three units share the full turn evenly, so the targets lie a third apart, counted from the
    // current unit.
    EXPECT_DOUBLE_EQ(units[1]->target, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(units[2]->target, 2.0 / 3.0);
    EXPECT_NEAR(units[0]->attributes.x, 0.0, 1e-9);
    EXPECT_NEAR(units[0]->attributes.y, 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(units[0]->picture->attributes.scale_x, 0.6);
    EXPECT_DOUBLE_EQ(units[0]->shadow->attributes.scale_x, 4.0);
    EXPECT_DOUBLE_EQ(units[0]->shadow->attributes.scale_y, 2.0);
    EXPECT_EQ(units[0]->drawer::node_t::priority(), 200);

    // The next unit: every target moves a third back and the carousel turns.
    camp->set_current_unit(*Member(1), 1);
    // Fetched again, because the list starts with the current unit and its order has changed.
    units = camp->char_viewer->shown_units();
    EXPECT_EQ(units[0]->race, 1);
    EXPECT_TRUE(camp->char_viewer->turning);
    Settle(*camp);
    // The limit keeps a carousel that never settles from hanging the test. At 1/60 s a frame, a
    // third of a turn shrinks below 0.0001 after 94 steps, well within 200.
    for (int i = 0; i < 200 && camp->char_viewer->turning; ++i) Frame(*camp);
    EXPECT_FALSE(camp->char_viewer->turning);
    EXPECT_EQ(units[0]->place, 0.0);
    EXPECT_NEAR(units[0]->attributes.y, 90.0, 1e-9);
}

// The character rectangles are kept in virtual units: after the window
// doubles in size the same picture is still hit.
TEST_F(CampTest, TheCharacterRectanglesFollowAResize) {
    Party({1, 2, 3, 4});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    const unit_dat_t& front = *Member(3);
    const unit_dat_t& back = *Member(1);
    // The front picture: bottom centre at the viewer (0, -4) + (0, 90), 80 x 160.
    // The screen's centre is (512, 288) at scale 1.
    EXPECT_TRUE(camp->char_viewer->unit_rect(front, 512.0f, 288.0f + 86.0f - 1.0f));
    // The top left corner itself is a hit, while the two points after it, on the right edge at 552
    // and on the bottom edge at 374, are misses. Left and top belong to the rectangle, right and
    // bottom do not.
    EXPECT_TRUE(camp->char_viewer->unit_rect(front, 512.0f - 40.0f, 288.0f + 86.0f - 160.0f));
    EXPECT_FALSE(camp->char_viewer->unit_rect(front, 512.0f + 40.0f, 288.0f + 50.0f));
    EXPECT_FALSE(camp->char_viewer->unit_rect(front, 512.0f, 288.0f + 86.0f));
    EXPECT_EQ(camp->char_viewer->unit_priority(front), 200);
    shell::shell_state().view_rect = win::RECT{0, 0, 2048, 1152};
    // The centre moves to (1024, 576) and lengths double: the bottom edge is now at 576 + 172 =
    // 748 and x runs from 944 to 1104. The old point at x 512 therefore misses.
    shell::shell_state().view_scale = 2.0;
    EXPECT_TRUE(camp->char_viewer->unit_rect(front, 1024.0f, 576.0f + 2.0f * 86.0f - 1.0f));
    EXPECT_FALSE(camp->char_viewer->unit_rect(front, 512.0f, 288.0f + 86.0f - 1.0f));
    EXPECT_FALSE(camp->char_viewer->unit_rect(*Member(4), 1024.0f, 576.0f)) << "not on the carousel";
    // The unit beside the front one is further back and gets a lower priority than the front's
    // 200.
    EXPECT_LT(camp->char_viewer->unit_priority(back), 200);
}

TEST(CampStatuses, SpacingOfTheRows) {
    // Every further row takes 10 off the spacing: 144 for one row, 134 for two, and 144 - 5/5 x 50
    // = 94 for six.
    EXPECT_DOUBLE_EQ(camp::statuss_viewer_t::spacing(6), 94.0);
    EXPECT_DOUBLE_EQ(camp::statuss_viewer_t::spacing(1), 144.0);
    EXPECT_DOUBLE_EQ(camp::statuss_viewer_t::spacing(2), 134.0);
}

TEST_F(CampTest, TheStatusRowsStandSpacedWithTheCurrentOneRaised) {
    Party({1, 2, 3});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    const auto& rows = camp->statuss_viewer->rows;
    ASSERT_EQ(rows.size(), 3u);
    // w = 144 - 2/5 x 50 = 124.
    const double xs[3] = {-124.0, 0.0, 124.0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(rows[i]->panel->attributes.x, xs[i]);
        EXPECT_DOUBLE_EQ(rows[i]->panel->attributes.y, i == 0 ? -248.0 : -240.0);
    }
    float vitals[2];
    rows[0]->vitals(vitals);
    EXPECT_EQ(vitals[0], rows[0]->unit->current_hp());
    EXPECT_EQ(rows[0]->max_vitals()[0], rows[0]->unit->total_status().max_hp);
}

TEST_F(CampTest, OneUnitStandsAloneInTheMiddle) {
    Party({2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    ASSERT_EQ(camp->statuss_viewer->rows.size(), 1u);
    EXPECT_DOUBLE_EQ(camp->statuss_viewer->rows[0]->panel->attributes.x, 0.0);
}

TEST(CampValues, PercentagesRoundHalvesToEven) {
    struct case_t {
        double v;
        int32_t percent;
    };
    // The value is multiplied by 100 before rounding: 0.125 gives 12.5 and goes down to 12, 0.375
    // gives 37.5 and goes up to 38. NaN and infinity become 0, whereas a finite value that is too
    // large stops at the int limit.
    const case_t cases[] = {{0.125, 12}, {0.375, 38}, {0.25, 25}, {-0.125, -12}, {0.135, 14},
                            {NAN, 0},    {INFINITY, 0}, {1e12, INT32_MAX}};
    for (const case_t& c : cases) EXPECT_EQ(camp::rounded_percent(c.v), c.percent) << c.v;
}

TEST(CampValues, StatusValuesAreTruncatedWithinTheIntRange) {
    EXPECT_EQ(camp::truncated_value(12.9f), 12);
    // The fraction is cut towards zero, so -3.7 gives -3 and not -4. NaN and values outside the
    // range need their own handling, because converting them straight to an int is undefined in
    // C++.
    EXPECT_EQ(camp::truncated_value(-3.7f), -3);
    EXPECT_EQ(camp::truncated_value(NAN), 0);
    EXPECT_EQ(camp::truncated_value(1e20f), INT32_MAX);
    EXPECT_EQ(camp::truncated_value(-1e20f), INT32_MIN);
}

TEST_F(CampTest, ElementPercentagesWithAndWithoutPreview) {
    Party({1});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::elements_viewer_t& v = *camp->elements_viewer;
    // The attack rows read from index 1 on and the first resist row reads index 7. Resistances are
    // shown with the opposite sign: -0.25 appears as "25%".
    std::vector<float> r(12, 0.0f);
    r[1] = 0.125f;
    r[2] = 0.375f;
    r[7] = -0.25f;
    v.show(r, {}, false);
    EXPECT_EQ(ViewerText(v.attack_rows[0].value->text), "12%");
    EXPECT_EQ(ViewerText(v.attack_rows[1].value->text), "38%");
    EXPECT_EQ(ViewerText(v.resist_rows[0].value->text), "25%");
    EXPECT_EQ(v.attack_rows[0].change->attributes.alpha, 0.0);

    std::vector<float> compare = r;
    compare[1] = 0.5f;
    // In a preview the percent sign goes and the value moves 30 to the left, to make room for the
    // change at 12. The change is 50 - 12 = 38, and 37.5 rounded half to even gives the same. An
    // unchanged row shows "+0" and is not left empty.
    v.show(r, compare, true);
    EXPECT_EQ(ViewerText(v.attack_rows[0].value->text), "12");
    EXPECT_EQ(v.attack_rows[0].value->offset_x, 12.0f - 30.0f);
    EXPECT_EQ(ViewerText(v.attack_rows[0].change->text), "+38");
    EXPECT_EQ(v.attack_rows[0].change->offset_x, 12.0f);
    EXPECT_EQ(v.attack_rows[0].change->attributes.alpha, 1.0);
    EXPECT_EQ(ViewerText(v.resist_rows[0].change->text), "+0");
}

TEST_F(CampTest, StatusValuesPreviewAndTheLowVitalColour) {
    Party({1});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    unit_dat_t& unit = *Member(1);
    camp::status_viewer_t& v = *camp->status_viewer;
    const status_t total = unit.total_status();
    // The numbers below depend on this maximum: 25 of 100 is exactly the quarter at which the
    // colour changes.
    ASSERT_EQ(total.max_hp, 100.0f);

    unit.set_hp(25.0f);  // exactly a quarter: orange
    v.show(unit, total, false);
    EXPECT_EQ(ViewerText(v.hp_text->text), "25 /");
    EXPECT_EQ(v.hp_text->offset_x, -44.0f);
    // Both end there, left of the maximum's right-aligned digits.
    for (const auto* text : {v.hp_text.get(), v.mp_text.get()}) {
        EXPECT_EQ(text->fit_x, 2);
        EXPECT_EQ(text->fit_y, 3);
    }
    EXPECT_EQ(v.value_rows[0].value->fit_x, 2);
    // The green part tells orange from white. The current HP and its maximum in row 0 both change
    // colour, while MP in row 1 is judged by itself.
    EXPECT_EQ(v.hp_text->color[1], 128.0f / 255.0f);
    EXPECT_EQ(v.value_rows[0].value->color[1], 128.0f / 255.0f);
    EXPECT_EQ(v.value_rows[1].value->color[1], 1.0f) << "MP is full";
    EXPECT_EQ(ViewerText(v.value_rows[0].value->text), "100");
    EXPECT_EQ(ViewerText(v.level_text->text), "1");
    // The element's name stands right-aligned on the value column like the
    // values: a longer name grows to the left, inside the panel.
    EXPECT_EQ(v.element_text->fit_x, v.value_rows[0].value->fit_x);
    EXPECT_EQ(v.element_text->fit_x, 2);

    unit.set_hp(26.0f);  // one point more: white
    v.show(unit, total, false);
    EXPECT_EQ(v.hp_text->color[1], 1.0f);

    status_t raised = total;
    raised.attack += 12.0f;
    v.show(unit, raised, true);
    // The preview moves the whole column 41 to the left: the HP text goes from -44 to -85, and the
    // values stand at -41 with the change at 0.
    EXPECT_EQ(v.hp_text->offset_x, -85.0f);
    EXPECT_EQ(v.value_rows[2].value->offset_x, -41.0f);
    EXPECT_EQ(ViewerText(v.value_rows[2].change->text), "+12");
    EXPECT_EQ(v.value_rows[2].change->offset_x, 0.0f);
    // The colour follows the sign of the change: the raised row has its strong part, 20/13, in
    // red, the unchanged row has it in green and the lowered row further down has it in blue.
    EXPECT_EQ(v.value_rows[2].change->color[0], 20.0f / 13.0f);
    EXPECT_EQ(v.value_rows[2].change->color[1], 8.0f / 13.0f);
    EXPECT_EQ(ViewerText(v.value_rows[3].change->text), "+0");
    EXPECT_EQ(v.value_rows[3].change->color[1], 20.0f / 13.0f);
    // Starts again from the unit's own total, so the attack raised before has no part in this
    // preview.
    status_t lowered = total;
    lowered.defense -= 2.0f;
    v.show(unit, lowered, true);
    EXPECT_EQ(ViewerText(v.value_rows[4].change->text), "-2");
    EXPECT_EQ(v.value_rows[4].change->color[2], 20.0f / 13.0f);
}

// A vital that is no number shows 0, and a huge one stops at the int range.
TEST_F(CampTest, VitalsThatAreNoNumberShowZero) {
    Party({1});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    unit_dat_t& unit = *Member(1);
    unit.set_hp(NAN);
    camp->status_viewer->show(unit, unit.total_status(), false);
    EXPECT_EQ(ViewerText(camp->status_viewer->hp_text->text), "0 /");
}

TEST_F(CampTest, TheNameViewerShowsThePictureOfTheRace) {
    Party({2});
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    ASSERT_TRUE(camp->name_viewer->name_image);
    // No btImage table: the drawer has no record; its id is the name picture's.
    auto first = camp->name_viewer->name_image;
    // The unit is the one already shown, and still a new picture object is made: the viewer does
    // not keep the old one for an unchanged race.
    camp->name_viewer->show(*Member(2));
    EXPECT_NE(camp->name_viewer->name_image, first) << "a new picture replaces the old one";
}

}  // namespace
