// What the input hands the order bar: faces in order, element chains of
// either side, the player's same-element links, and the installed element
// guide and auto mark of the battle screen.
#include <gtest/gtest.h>

#include "battle/presentation/order_bar_feed.h"
#include "battle/presentation/screen_answers.h"
#include "battle/presentation/screen_counters.h"
#include "battle/system/unit_body.h"
#include "shell/shell_state.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;
namespace calculator = ronsel::battle::calculator;
namespace unit = ronsel::battle::unit;
namespace phase = ronsel::battle::phase;
namespace presentation = ronsel::battle::presentation;
using ronsel::battle::battle_screen;
using ronsel::battle::install_battle_screen;

// Hands hand-built calculator orderings to phase::predicted_orders and reads back the faces and
// the three span lists, then checks where the bar and the element guide are put in the view. Entry
// ties an order entry to one of six units with ids 100 to 105, and those ids are what the spans
// are read by. The last two tests set the shell's view state first, since the placed nodes are
// checked straight after they are made.
class OrderBarFeed : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        for (int i = 0; i < 6; ++i) {
            units.push_back(unit::unit_t::make(nullptr, nullptr));
            units.back()->unit_id = 100 + i;
        }
        // Neither target gets an id here, so nothing in the fixture tells the two apart but the
        // objects themselves.
        target_a = unit::unit_t::make(nullptr, nullptr);
        target_b = unit::unit_t::make(nullptr, nullptr);
    }
    // The entry holds a plain pointer to the unit, so i must be 0 to 5 and the units vector must
    // outlive the ordering. The target is shared, which lets several entries name the same one.
    calculator::order_entry_t Entry(int i, int32_t side, int32_t element, std::shared_ptr<unit::unit_t> target) {
        calculator::order_entry_t e;
        e.unit = units[size_t(i)].get();
        e.side = side;
        e.point_type = element;
        e.targets = {std::move(target)};
        return e;
    }
    std::vector<std::shared_ptr<unit::unit_t>> units;
    std::shared_ptr<unit::unit_t> target_a, target_b;
};

TEST_F(OrderBarFeed, ChainsAndLinks) {
    calculator::ordering_t ordering;
    ordering.order = {
        Entry(0, 1, 1, target_a), Entry(1, 1, 2, target_a), Entry(2, 1, 3, target_a),  // a chain 1-2-3
        Entry(3, 1, 3, target_a),                                                        // a link 3-3
        Entry(4, 2, 5, target_b), Entry(5, 2, 1, target_b),                              // the enemy's chain 5-1
    };
    // 5 to 1 counts as a step to the next element, so chains wrap. Unit 102 ends the chain 100 to
    // 102 and opens the link with 103, so one entry can be in both.
    const orders_t o = phase::predicted_orders(ordering);
    ASSERT_EQ(o.order.size(), 6u);
    EXPECT_EQ(o.order[0].unit_id, 100);
    EXPECT_EQ(o.order[4].element, 5);
    EXPECT_EQ(o.order[4].face, 0);  // no body: no picture
    ASSERT_EQ(o.upper_blink_spans.size(), 1u);
    EXPECT_EQ(o.upper_blink_spans[0], std::make_pair(102, 100));  // (last, first)
    ASSERT_EQ(o.upper_spans.size(), 1u);
    EXPECT_EQ(o.upper_spans[0], std::make_pair(105, 104));
    ASSERT_EQ(o.lower_spans.size(), 1u);
    EXPECT_EQ(o.lower_spans[0], std::make_pair(103, 102));
}

TEST_F(OrderBarFeed, NoRunWithoutSharedTargetsOrAcrossSides) {
    calculator::ordering_t ordering;
    // 100 to 101 steps from 1 to 2 but changes target. 101 to 102 steps from 2 to 3 on one target
    // but changes side, and 101 to 103 has an enemy in between. The 3s of 102, 103 and 104
    // alternate sides.
    ordering.order = {Entry(0, 1, 1, target_a), Entry(1, 1, 2, target_b), Entry(2, 2, 3, target_b),
                      Entry(3, 1, 3, target_b), Entry(4, 2, 3, target_b)};
    const orders_t o = phase::predicted_orders(ordering);
    EXPECT_TRUE(o.upper_blink_spans.empty());
    EXPECT_TRUE(o.upper_spans.empty());
    EXPECT_TRUE(o.lower_spans.empty());  // links are the player's only
}

TEST_F(OrderBarFeed, BarSitsInTheViewportsTopRightCorner) {
    shell::shell_state().view_rect = win::RECT{10, 20, 1034, 596};
    shell::shell_state().view_scale = 1.5;
    auto core = pre_shared_make<rlibtest::bare_core_t>();
    auto bar = phase::show_order_bar(*core);
    // The bar takes the right edge 1034, not the width 1024, and the top edge 20.
    EXPECT_EQ(bar->drawer::node_t::attributes.x, 1034.0);
    EXPECT_EQ(bar->drawer::node_t::attributes.y, 20.0);
    EXPECT_EQ(bar->drawer::node_t::attributes.scale_x, 1.5);
    EXPECT_TRUE(bar->drawer::node_t::attributes.absolute);
}

TEST_F(OrderBarFeed, InstalledScreenMakesTheGuideAndTheAutoMark) {
    shell::shell_state().view_rect = win::RECT{10, 20, 1034, 596};
    auto core = pre_shared_make<rlibtest::bare_core_t>();
    install_battle_screen(&presentation::screen_answers());
    EXPECT_FALSE(battle_screen().make_auto_indicator(*core));  // no guide yet
    std::shared_ptr<void> guide = battle_screen().make_element_guide(*core);
    auto shown = std::static_pointer_cast<element_guid_t>(guide);
    EXPECT_EQ(shown, get_element_guide(*core));
    EXPECT_EQ(shown->drawer::node_t::attributes.x, 1034.0);
    EXPECT_EQ(shown->drawer::node_t::attributes.y, 20.0);
    EXPECT_TRUE(shown->drawer::node_t::attributes.absolute);
    std::shared_ptr<void> mark = battle_screen().make_auto_indicator(*core);
    EXPECT_TRUE(mark);
    EXPECT_FALSE(shown->auto_mark_picture.expired());
    // The picture lives through this pointer and the guide only watches it, so dropping the mark
    // ends the picture.
    mark.reset();
    EXPECT_TRUE(shown->auto_mark_picture.expired());
    // The installation outlasts the test object, so it is undone here for the tests that follow.
    install_battle_screen(nullptr);
}

}  // namespace
