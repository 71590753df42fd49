// The element power gauge: its five numbers (clamped to 0..99), the
// reservations counted into them, spent and earned points, the flights of
// earned points with their landing times and trail, the pops, and values
// that wait for the last point in flight.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "battle/presentation/element_gauge.h"
#include "battle/presentation/presentation_effects.h"
#include "battle/system/unit_body.h"
#include "rlib/renderer.h"
#include "shell/shell_state.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle::Interface;

using battletest::ImageRecord;
using ronsel::battle::unit::unit_t;

class ElementGauge : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        std::vector<bt_image_t> rows;
        for (int32_t d = 0; d < 10; ++d) rows.push_back(ImageRecord(40 + d, 8, 12));
        for (int32_t id = 1150; id <= 1155; ++id) rows.push_back(ImageRecord(id, 16, 16));
        WriteImages(rows);
        shell::shell_state().view_scale = 1.5;
        // Projection: the identity onto a 1024 x 576 viewport.
        articulated::CCapturedTransforms& t = renderer::captured_transforms();
        t.viewport = {0, 0, 1024, 576, 0.0f, 1.0f};
        win::D3DXMatrixIdentity(&t.product);
        core = pre_shared_make<rlibtest::bare_core_t>();
    }
    void TearDown() override {
        gauge.reset();
        core.reset();
        battle::unit::clear_last_positions();
        BattleShapeTest::TearDown();
    }
    void Advance(double seconds, bool running = true) { rlibtest::advance_core(*core, seconds, running); }
    std::shared_ptr<element_power_t> Gauge(const ep_values_t& values) {
        gauge = make_element_power(*core, values);
        return gauge;
    }
    uint32_t Shown(int32_t e) const { return gauge->entries[size_t(e)].number->value; }
    // Says the number was drawn over this rectangle (back-buffer pixels).
    void DrawnAt(int32_t e, float left, float top, float right, float bottom) {
        auto& n = *gauge->entries[size_t(e)].number;
        n.inside_left = left, n.inside_top = top, n.inside_right = right, n.inside_bottom = bottom;
    }
    // A unit that has gone, last seen at the point: the gain starts there.
    std::weak_ptr<unit_t> GoneUnitAt(const win::D3DXVECTOR3& point) {
        auto owner = std::make_shared<int>(0);
        std::shared_ptr<unit_t> alias(owner, static_cast<unit_t*>(nullptr));
        std::weak_ptr<unit_t> weak = alias;
        battle::unit::record_last_position(weak, point);
        held_units.push_back(owner);
        return weak;
    }
    size_t Coats() const {
        size_t n = 0;
        for (const auto& node : core->owned) n += dynamic_cast<element_power_t::coat_t*>(node.get()) != nullptr;
        return n;
    }
    std::shared_ptr<rlibtest::bare_core_t> core;
    std::shared_ptr<element_power_t> gauge;
    std::vector<std::shared_ptr<int>> held_units;
};

TEST_F(ElementGauge, NumbersStandOnThePentagonClampedTo0To99) {
    Gauge({0, -5, 0, 42, 99, 150});
    EXPECT_EQ(gauge->drawer::node_t::priority(), 0x18009);
    const float slots[5][2] = {{-15, 45}, {-28, 96}, {-82, 98}, {-98, 45}, {-58, 16}};
    const uint32_t shown[5] = {0, 0, 42, 99, 99};
    for (int32_t e = 1; e <= 5; ++e) {
        const auto& entry = gauge->entries[size_t(e)];
        ASSERT_TRUE(entry.group && entry.number) << e;
        EXPECT_EQ(entry.group->attributes.x, slots[e - 1][0]) << e;
        EXPECT_EQ(entry.group->attributes.y, slots[e - 1][1]) << e;
        EXPECT_EQ(entry.group->priority(), 2);
        EXPECT_EQ(entry.number->priority(), 2);
        EXPECT_EQ(entry.number->first_base, 40);
        EXPECT_EQ(entry.number->next_base, 40);
        EXPECT_EQ(Shown(e), shown[e - 1]) << e;
    }
    // The values themselves are kept unclamped.
    EXPECT_EQ(gauge->entries[1].value, -5);
    EXPECT_EQ(gauge->entries[5].value, 150);
    // One gauge: making it again hands back the live one with the new values.
    EXPECT_EQ(make_element_power(*core, {0, 1, 2, 3, 4, 5}), gauge);
    EXPECT_EQ(Shown(1), 1u);
    EXPECT_EQ(Coats(), 0u);  // without pops
}

TEST_F(ElementGauge, ReservationsCountIntoTheNumbersWhileHeld) {
    Gauge({0, 10, 10, 10, 98, 0});
    auto spend_3 = std::make_shared<int32_t>(-3);
    auto spend_4 = std::make_shared<int32_t>(-4);
    auto spend_12 = std::make_shared<int32_t>(-12);
    auto gain_5 = std::make_shared<int32_t>(5);
    ep_reservations_t held{{1, {spend_3, spend_4}}, {3, {spend_12}}, {4, {gain_5}}, {7, {spend_3}}};
    show_ep_reservations(held);
    EXPECT_EQ(Shown(1), 3u);
    EXPECT_EQ(Shown(2), 10u);
    EXPECT_EQ(Shown(3), 0u);   // 10 - 12 shows 0
    EXPECT_EQ(Shown(4), 99u);  // 98 + 5 shows 99
    EXPECT_EQ(gauge->entries[3].reserved, -12);
    // A dropped reservation counts no more at the next showing; until then it does.
    spend_4.reset();
    EXPECT_EQ(Shown(1), 3u);
    show_ep_reservations(held);
    EXPECT_EQ(Shown(1), 7u);
    // Values change under the reservations.
    set_element_power({0, 20, 10, 10, 98, 0});
    EXPECT_EQ(Shown(1), 17u);
}

TEST_F(ElementGauge, SpentPointsGoAtOnceAndEarnedPointsWithoutAPlaceRaiseWithAPop) {
    Gauge({0, 10, 10, 10, 10, 10});
    auto change = std::make_unique<ep_change_t>();
    change->losses = {{1, 4}, {2, 0}, {3, -2}, {0, 5}, {6, 5}};
    change->add_gain(4, 17, {}, 3);  // a unit without a place
    change->add_gain(5, 18, {}, 0);  // nothing gained
    change->add_gain(6, 19, {}, 2);  // no such element
    change->add_gain(1, 20, {}, 1);  // a gain wins over a loss of the same element
    apply_ep_change(std::move(change));
    EXPECT_EQ(gauge->entries[1].value, 7);
    EXPECT_EQ(Shown(1), 7u);
    EXPECT_EQ(Shown(2), 10u);
    EXPECT_EQ(Shown(3), 10u);
    EXPECT_EQ(Shown(4), 13u);
    EXPECT_EQ(Shown(5), 10u);
    EXPECT_TRUE(gauge->flyers.empty());
    EXPECT_EQ(Coats(), 2u);  // elements 1 and 4 pop
}

TEST_F(ElementGauge, ANumberNeverDrawnGetsThePointsAtOnce) {
    Gauge({0, 5, 5, 5, 5, 5});
    auto change = std::make_unique<ep_change_t>();
    change->add_gain(2, 7, GoneUnitAt({1.0f, 2.0f, 3.0f}), 3);
    apply_ep_change(std::move(change));
    // Its bounds stand at FLT_MAX: no flight toward them.
    EXPECT_TRUE(gauge->flyers.empty());
    EXPECT_EQ(Shown(2), 8u);
    EXPECT_EQ(Coats(), 1u);
}

TEST_F(ElementGauge, FivePointsLandAtOneToTwoSecondsEachAddingOneWithAPop) {
    Gauge({0, 0, 0, 3, 0, 0});
    DrawnAt(3, 900.0f, 20.0f, 916.0f, 44.0f);
    auto change = std::make_unique<ep_change_t>();
    change->add_gain(3, 7, GoneUnitAt({1.0f, 2.0f, 3.0f}), 5);
    apply_ep_change(std::move(change));
    ASSERT_EQ(gauge->flyers.size(), 5u);
    EXPECT_EQ(Shown(3), 3u);  // nothing yet
    std::vector<double> landings;
    double t = 0.0;
    uint32_t seen = 3;
    for (int i = 0; i < 250 && !gauge->flyers.empty(); ++i) {
        Advance(0.01);
        t += 0.01;
        if (Shown(3) != seen) {
            EXPECT_EQ(Shown(3), seen + 1);  // one point at a time
            seen = Shown(3);
            landings.push_back(t);
        }
    }
    const double want[5] = {1.0, 1.25, 1.5, 1.75, 2.0};
    ASSERT_EQ(landings.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(landings[size_t(k)], want[k], 0.0101) << k;
    EXPECT_EQ(Shown(3), 8u);
    EXPECT_EQ(Coats(), 2u);  // the pops of the landings of the last third of a second
}

TEST_F(ElementGauge, AFlightLeapsUpHangsThenEasesIntoTheNumber) {
    Gauge({0, 0, 0, 0, 0, 0});
    DrawnAt(5, 900.0f, 20.0f, 920.0f, 40.0f);  // centre (910, 30)
    const win::D3DXVECTOR3 start(1.0f, 2.0f, 3.0f);
    auto change = std::make_unique<ep_change_t>();
    change->add_gain(5, 7, GoneUnitAt(start), 1);
    gauge->apply_change(*change);
    ASSERT_EQ(gauge->flyers.size(), 1u);
    element_power_t::flyer_t& f = *gauge->flyers.front();
    // s = 1.5: the leap is (120, -150); the last leg takes 0.3 s.
    ASSERT_EQ(f.path.size(), 4u);
    const double times[4] = {0.0, 0.6, 0.7, 1.0};
    const double exponents[4] = {1.0, 0.2, 1.0, 1.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.path[size_t(i)].time, times[i], 1e-12) << i;
        EXPECT_EQ(f.path[size_t(i)].exponent, exponents[i]) << i;
    }
    EXPECT_TRUE(std::isnan(f.path[0].offset[0]));
    EXPECT_EQ(f.path[1].offset[0], 120.0f);
    EXPECT_EQ(f.path[1].offset[1], -150.0f);
    EXPECT_TRUE(std::isnan(f.path[3].anchor[0]));
    EXPECT_EQ(f.path[3].offset[0], 910.0f);
    EXPECT_EQ(f.path[3].offset[1], 30.0f);
    // The head and its three fading copies, element 5's icon at the view scale.
    const double alphas[4] = {1.0, 0.8, 0.6, 0.4};
    for (int k = 0; k < 4; ++k) {
        const auto& [group, icon] = f.parts[size_t(k)];
        ASSERT_TRUE(group && icon) << k;
        EXPECT_EQ(group->priority(), 0x1800A);
        EXPECT_TRUE(group->attributes.absolute);
        EXPECT_EQ(icon->cell()->id, 1155);
        EXPECT_EQ(icon->attributes.scale_x, 1.5);
        EXPECT_DOUBLE_EQ(icon->attributes.alpha, alphas[k]);
        EXPECT_DOUBLE_EQ(icon->attributes.brightness, alphas[k]);
    }
    // Halfway through the last leg: ((0.85 - 0.7) / 0.3)^1.5 = 0.5^1.5 of the
    // way from the hanging point to the number's centre. The start (1, 2, 3)
    // projects to (1024, -288) under the identity on a 1024 x 576 viewport,
    // so the point hangs at (1144, -438).
    Advance(0.85);
    ASSERT_EQ(f.from, 2u);
    ASSERT_EQ(f.to, 3u);
    drawer::draw_context_t context;
    gauge->pre_draw(context);
    const double q = std::pow(0.5, 1.5);
    EXPECT_NEAR(f.parts[0].first->attributes.x, 1144.0 - 234.0 * q, 1e-3);
    EXPECT_NEAR(f.parts[0].first->attributes.y, -438.0 + 468.0 * q, 1e-3);
    // The trail: the only older sample (the start, at time 0) is kept while it
    // is the newest, so all three copies still stand at the start; the head's
    // sample joins the history.
    EXPECT_EQ(f.history.size(), 2u);
    for (int k = 1; k < 4; ++k) {
        EXPECT_NEAR(f.parts[size_t(k)].first->attributes.x, 1024.0, 1e-3) << k;
        EXPECT_NEAR(f.parts[size_t(k)].first->attributes.y, -288.0, 1e-3) << k;
    }
    // Next draw at the same time: the start is older than 0.15 s and goes;
    // the copies join the head.
    gauge->pre_draw(context);
    EXPECT_EQ(f.history.size(), 1u);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(f.parts[size_t(k)].first->attributes.x, f.parts[0].first->attributes.x);
    Advance(0.15);  // lands at 1.0 s
    EXPECT_TRUE(gauge->flyers.empty());
    EXPECT_EQ(Shown(5), 1u);
}

TEST_F(ElementGauge, ValuesSetDuringAFlightWaitForTheLastLanding) {
    Gauge({0, 1, 1, 1, 1, 1});
    DrawnAt(1, 0.0f, 0.0f, 10.0f, 10.0f);
    auto change = std::make_unique<ep_change_t>();
    change->add_gain(1, 7, GoneUnitAt({0.0f, 0.0f, 0.0f}), 2);
    apply_ep_change(std::move(change));
    set_element_power({0, 40, 1, 1, 1, 9});
    ASSERT_TRUE(gauge->pending);
    EXPECT_EQ(Shown(1), 1u);
    EXPECT_EQ(Shown(5), 1u);
    Advance(1.0);  // the first point lands
    EXPECT_EQ(Shown(1), 2u);
    Advance(0.35);  // the last lands; the waiting values replace the arrivals, without pops
    EXPECT_FALSE(gauge->pending);
    EXPECT_TRUE(gauge->flyers.empty());
    EXPECT_EQ(Shown(1), 40u);
    EXPECT_EQ(Shown(5), 9u);
    EXPECT_EQ(Coats(), 1u);  // the first landing's pop is over, the second's runs
}

TEST_F(ElementGauge, PoppingValuesPopOnlyTheChangedNumbers) {
    Gauge({0, 1, 2, 3, 4, 5});
    set_element_power_popping(*core, {0, 1, 7, 3, 4, 6});
    EXPECT_EQ(Shown(2), 7u);
    EXPECT_EQ(Coats(), 2u);
    auto* coat = dynamic_cast<element_power_t::coat_t*>(core->owned[0].get());
    ASSERT_TRUE(coat);
    EXPECT_EQ(coat->target->value, 7u);
    EXPECT_EQ(coat->target->priority(), 3);
    EXPECT_EQ(coat->target->attributes.alpha, 0.0);
    // After 1/6 s: progress 0.5, scale (0.5 x 0.5 + 1.25) x 2 = 3, alpha 0.5.
    Advance(1.0 / 6.0);
    EXPECT_NEAR(coat->progress, 0.5, 1e-12);
    EXPECT_NEAR(coat->target->attributes.scale_x, 3.0, 1e-12);
    EXPECT_NEAR(coat->target->attributes.alpha, 0.5, 1e-12);
    Advance(0.2);  // a third of a second in all: the pops are gone
    EXPECT_EQ(Coats(), 0u);
}

TEST_F(ElementGauge, WithoutAGaugeTheOperationsDoNothing) {
    apply_ep_change(std::make_unique<ep_change_t>());
    set_element_power({0, 1, 1, 1, 1, 1});
    set_element_power_popping(*core, {0, 1, 1, 1, 1, 1});
    show_ep_reservations({});
    EXPECT_FALSE(current_element_power());
    EXPECT_TRUE(core->owned.empty());
    // Dropping the only handle removes the gauge.
    Gauge({});
    std::weak_ptr<element_power_t> weak = gauge;
    gauge.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(current_element_power());
}

TEST_F(ElementGauge, TheUnitsFixStepHandsItsChangeToTheGauge) {
    Gauge({0, 2, 2, 2, 2, 2});
    auto change = std::make_unique<ep_change_t>();
    change->losses = {{2, 1}};
    battle::presentation::install_screen_shade(nullptr);
    battle::presentation::screen_shade().fix_unit_display(std::move(change));
    EXPECT_EQ(Shown(2), 1u);
    // Another record goes without effect.
    battle::presentation::screen_shade().fix_unit_display(std::make_unique<battle::calculator::units_fix_t>());
    EXPECT_EQ(Shown(2), 1u);
}

}  // namespace
