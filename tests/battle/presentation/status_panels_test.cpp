// Status panels: the quarter-HP colour limit, truncated and dimmed vitals,
// vitals that are no number, the mark state, the foot panel's icons and row
// layout, the mini panel's texts and element picture, and its flash.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "battle/presentation/status_panels.h"
#include "battle/system/unit_peers.h"
#include "rlib/core.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/media/text/device_fonts.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using battletest::ImageRecord;

using rlibtest::bare_core_t;

// One unit as every panel reads it.
class panel_probe_unit_t : public faced_unit_getter_t, public foot_unit_getter_t, public mini_unit_getter_t {
public:
    void vitals(float out[2]) override { out[0] = hp, out[1] = mp; }
    const float* max_vitals() override { return most; }
    int32_t level() override { return lv; }
    bool first_mark() override { return first; }
    bool second_mark() override { return second; }
    int32_t element() override { return elem; }
    int32_t ordinal() override { return ord; }
    float hp = 100, mp = 50, most[2] = {120, 60};
    int32_t lv = 7, elem = 1, ord = 0;
    bool first = false, second = false;
};

int32_t id_of(const std::shared_ptr<battle::shapes::image_drawer_t>& d) {
    return d && d->cell() ? d->cell()->id : -1;
}

class StatusPanels : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        std::vector<bt_image_t> rows;
        for (int32_t id : {4, 1010, 1011, 1012, 1023, 1100, 1101, 1110, 1111, 2050})
            rows.push_back(ImageRecord(id, 20, 20));
        rows.push_back(ImageRecord(1020, 60, 10));  // centred frame: reaches 30 to the right
        WriteImages(rows);
        core = pre_shared_make<bare_core_t>();
        unit = std::make_shared<panel_probe_unit_t>();
    }
    void TearDown() override {
        core.reset();
        BattleShapeTest::TearDown();
    }
    std::shared_ptr<bare_core_t> core;
    std::shared_ptr<panel_probe_unit_t> unit;
};

TEST_F(StatusPanels, QuarterLimitAndShownVitals) {
    struct case_t {
        float current, maximum;
        bool low;
        int32_t shown;
    } cases[] = {
        {30, 120, true, 30}, {31, 120, false, 31}, {0.5f, 120, true, 0}, {12.9f, 100, true, 12},
        {5, 0, false, 5},  // a maximum of 0 is never low
        {NAN, 120, false, 0}, {INFINITY, 120, false, 0}, {-3, 10, true, 0},
    };
    for (const case_t& k : cases) {
        EXPECT_EQ(vital_is_low(k.current, k.maximum), k.low) << k.current << "/" << k.maximum;
        EXPECT_EQ(shown_vital(k.current), k.shown) << k.current;
    }
}

TEST_F(StatusPanels, FacedPanelColoursDimmingAndMarks) {
    unit->hp = 30;
    auto panel = make_faced_status(*core, 3, 2, unit);
    EXPECT_EQ(panel->hp_number->value, 30u);
    EXPECT_EQ(panel->max_hp_number->value, 120u);
    EXPECT_EQ(panel->level_number->value, 7u);
    EXPECT_EQ(panel->hp_number->color[1], 128.0f / 255.0f);  // orange
    EXPECT_EQ(panel->max_hp_number->color[2], 0.0f);
    EXPECT_EQ(panel->mp_number->color[1], 1.0f);  // 50 of 60: white
    EXPECT_EQ(panel->hp_gauge->maximum, 120.0);
    EXPECT_EQ(panel->hp_gauge->value, 30.0);
    EXPECT_EQ(panel->attributes.brightness, 1.0);
    EXPECT_EQ(panel->priority(), 0x18005);
    EXPECT_FALSE(panel->contains(0, 0));  // not drawn yet

    unit->hp = 31;
    panel->update();
    EXPECT_EQ(panel->hp_number->color[1], 1.0f);
    unit->hp = 0.5f;
    unit->first = unit->second = true;
    panel->on_unit_changed();
    EXPECT_EQ(panel->hp_number->value, 0u);
    EXPECT_EQ(panel->attributes.brightness, 0.5);
    EXPECT_EQ(panel->state, 1);  // the first mark wins
    EXPECT_EQ(id_of(panel->background), 1011);
    EXPECT_EQ(panel->background->priority(), -1);

    unit->hp = NAN;  // shown as 0, not low, dimmed
    panel->update();
    EXPECT_EQ(panel->hp_number->value, 0u);
    EXPECT_EQ(panel->hp_number->color[1], 1.0f);
    EXPECT_EQ(panel->attributes.brightness, 0.5);

    unit->hp = 90;
    std::weak_ptr<panel_probe_unit_t> gone = unit;
    unit.reset();  // a gone unit: the panel keeps its last values
    panel->update();
    EXPECT_EQ(panel->hp_number->value, 0u);
}

TEST_F(StatusPanels, FootPanelIconsAndRow) {
    unit->elem = 7;
    unit->ord = 3;
    auto foot = make_foot_status(*core, 5, 2, unit);
    ASSERT_TRUE(foot->has_gauge);
    EXPECT_EQ(id_of(foot->element_image), 1110);  // outside 1..5
    EXPECT_EQ(id_of(foot->ordinal_image), 4);
    EXPECT_EQ(foot->ordinal_image->scale_x, 1.25f);
    EXPECT_EQ(foot->hp_gauge->maximum, 120.0);
    // d = 30, e = f = 23: x starts at -38; y = -3 with the gauge.
    EXPECT_EQ(foot->frame->attributes.x, -38.0);
    EXPECT_EQ(foot->element_image->attributes.x, -8.0 + 11.5);
    EXPECT_EQ(foot->element_image->attributes.y, -3.0);
    EXPECT_EQ(foot->ordinal_group->attributes.x, 15.0 + 11.5);

    unit->elem = 0;
    unit->ord = 0;
    foot->update();
    EXPECT_FALSE(foot->element_image);
    EXPECT_FALSE(foot->ordinal_group);
    EXPECT_EQ(foot->frame->attributes.x, -15.0);  // the row closes up

    // The player's side: icons only.
    unit->elem = 1;
    auto own = make_foot_status(*core, 5, 1, unit);
    EXPECT_FALSE(own->has_gauge);
    EXPECT_FALSE(own->frame);
    EXPECT_EQ(id_of(own->element_image), 1111);
    EXPECT_EQ(own->element_image->attributes.x, 0.0);
    EXPECT_EQ(own->element_image->attributes.y, 0.0);
}

TEST_F(StatusPanels, MiniPanelTextsAndElement) {
    unit->hp = 30;
    unit->mp = 12.9f;
    unit->most[1] = 100;
    unit->elem = 6;
    auto mini = make_mini_status(nullptr, 1, unit);
    EXPECT_EQ(std::string(mini->level_text->text.view()), "Lv7");
    EXPECT_EQ(std::string(mini->rows[0].current_text->text.view()), "30");
    EXPECT_EQ(std::string(mini->rows[0].maximum_text->text.view()), "120");
    EXPECT_EQ(mini->rows[0].maximum_text->color[1], 128.0f / 255.0f);
    EXPECT_EQ(std::string(mini->rows[1].current_text->text.view()), "12");
    EXPECT_EQ(std::string(mini->rows[0].label->text.view()), "T");
    EXPECT_EQ(std::string(mini->rows[1].label->text.view()), "R");
    EXPECT_EQ(id_of(mini->element_image), 1100);
    unit->hp = 31;
    unit->elem = 1;
    mini->update();
    EXPECT_EQ(mini->rows[0].current_text->color[1], 1.0f);
    EXPECT_EQ(id_of(mini->element_image), 1101);
    size_t live = 0;
    mini->children().for_each([&](drawer::node_t& n) {
        if (auto* d = dynamic_cast<battle::shapes::image_drawer_t*>(&n); d && d->cell() && d->cell()->id >= 1100 &&
                                                                          d->cell()->id <= 1105)
            ++live;
    });
    EXPECT_EQ(live, 1u);  // the previous element picture is gone
    mini->flash();        // without a core: nothing
    EXPECT_TRUE(core->owned.empty());
}

// The mini panel's name, left-aligned at x = -24, and its level, right-aligned
// at x = 39 on the same line, never run together: a name the large font (15)
// lays closer than 4 to the level is laid in the largest smaller size that
// keeps the 4, and one that no size down to 10 keeps apart is laid at 10.
TEST_F(StatusPanels, TheMiniPanelsNameKeepsApartFromItsLevel) {
    fonttest::DeviceFonts fonts;
    ASSERT_TRUE(fonts.Start(D3D_CurrentDevice()));
    auto mini = make_mini_status(nullptr, 1, unit);
    const ronsel::drawer::attributes_t record;
    auto laid = [&](uint32_t size) {
        mini->name_font->base_size = size;
        EXPECT_TRUE(mini->name_text->layout(record));
        EXPECT_TRUE(mini->level_text->layout(record));
        return mini->level_text->inside_left - mini->name_text->inside_right;
    };
    struct name_case_t {
        const char* name;
        bool shrinks, fits;
    } cases[] = {{"Ilse", false, true}, {"Bramwell", true, true}, {"Bramwell the Warden", true, false}};
    for (const name_case_t& c : cases) {
        mini->name_text->set_value(c.name);
        DrawOnce(*mini);
        const uint32_t size = mini->name_font->base_size;
        if (!c.shrinks) {
            EXPECT_EQ(size, 15u) << c.name;
        } else {
            EXPECT_LT(size, 15u) << c.name;
            EXPECT_LT(laid(size + 1), 4.0f) << c.name << ": one size larger keeps the gap too";
        }
        if (c.fits)
            EXPECT_GE(laid(size), 4.0f) << c.name << " at " << size;
        else
            EXPECT_EQ(size, 10u) << c.name;
        // The row labels keep the large font's size.
        EXPECT_EQ(mini->large_font->base_size, 15u);
    }
    mini.reset();
    fonts.Stop();
}

// The mini panels of one core show their names in one size: a name that
// must be laid smaller to keep clear of its level lowers the others' too, so
// a short name beside a long one is not the larger of the two. Panels of
// another core keep their own size.
TEST_F(StatusPanels, TheMiniPanelsOfACoreShowTheirNamesInOneSize) {
    fonttest::DeviceFonts fonts;
    ASSERT_TRUE(fonts.Start(D3D_CurrentDevice()));
    auto short_name = make_mini_status(core.get(), 1, unit);
    auto long_name = make_mini_status(core.get(), 1, unit);
    auto elsewhere = make_mini_status(nullptr, 1, unit);
    short_name->name_text->set_value("Ilse");
    long_name->name_text->set_value("Bramwell");
    elsewhere->name_text->set_value("Ilse");
    for (int pass = 0; pass < 2; ++pass)
        for (auto* panel : {short_name.get(), long_name.get(), elsewhere.get()}) DrawOnce(*panel);
    EXPECT_LT(long_name->name_font->base_size, 15u);
    EXPECT_EQ(short_name->name_font->base_size, long_name->name_font->base_size);
    EXPECT_EQ(elsewhere->name_font->base_size, 15u);
    short_name.reset();
    long_name.reset();
    elsewhere.reset();
    // Once its panels are gone a core's next panels start at the large size.
    auto again = make_mini_status(core.get(), 1, unit);
    again->name_text->set_value("Ilse");
    DrawOnce(*again);
    EXPECT_EQ(again->name_font->base_size, 15u);
    again.reset();
    fonts.Stop();
}

TEST_F(StatusPanels, FlashGrowsFadesAndEnds) {
    auto mini = make_mini_status(core.get(), 1, unit);
    mini->attributes.x = 40;
    mini->flash();
    ASSERT_EQ(core->owned.size(), 1u);
    std::weak_ptr<suicidable_t> flash = core->owned[0];
    auto* f = dynamic_cast<mini_status_t::flash_t*>(core->owned[0].get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->attributes.x, 40.0);
    EXPECT_EQ(f->panel->attributes.alpha, 0.5);
    EXPECT_EQ(f->panel->attributes.blend_index, 2);
    auto step = [&] {
        inputter::state_t s;
        s.elapsed = s.frame_elapsed = 0.2;
        s.running = true;
        core->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    };
    step();
    EXPECT_DOUBLE_EQ(f->time, 0.4);
    EXPECT_DOUBLE_EQ(f->panel->attributes.alpha, 0.3);
    EXPECT_FLOAT_EQ(float(f->panel->attributes.scale_x), 1.1f);
    step();
    EXPECT_DOUBLE_EQ(f->time, 0.8);
    step();  // ends inside its own advance
    EXPECT_TRUE(flash.expired());
    EXPECT_TRUE(core->owned.empty());
}

// The battle unit's faced indicator as the unit code sees it.
class indicator_t : public battle::unit::faced_unit_getter_t {
public:
    int32_t level() const override { return 9; }
    bool update_held() const override { return false; }
    bool highlight_held() const override { return highlight; }
    std::pair<float, float> vitals() const override { return {10, 5}; }
    std::pair<float, float> max_vitals() const override { return {100, 5}; }
    bool highlight = false;
};

TEST_F(StatusPanels, TheUnitsIndicatorGetsTheLargePanel) {
    auto indicator = std::make_shared<indicator_t>();
    auto& port = battle::unit::unit_presentation();
    EXPECT_FALSE(port.make_faced_status(nullptr, 3, 2, indicator));
    auto panel = port.make_faced_status(core.get(), 3, 2, indicator);
    ASSERT_TRUE(panel);
    panel->set_position(200, 100);
    size_t shown = 0;
    core->drawer_.main_tree.for_each([&](drawer::node_t& n) {
        if (auto* f = dynamic_cast<faced_status_t*>(&n)) {
            ++shown;
            EXPECT_EQ(f->attributes.x, 200.0);
            EXPECT_EQ(f->hp_number->value, 10u);
            EXPECT_EQ(f->hp_number->color[2], 0.0f);  // 10 of 100: orange
            EXPECT_EQ(f->level_number->value, 9u);
            indicator->highlight = true;  // the second mark
            panel->update();
            EXPECT_EQ(f->state, 2);
        }
    });
    EXPECT_EQ(shown, 1u);
}

}  // namespace
