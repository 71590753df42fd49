// The choice menu's widget over the toolkit's grid menu: items and headers,
// options, layout, the cursor with and without its report, and decide and
// cancel reported from the menu's own input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rlib/phase_menu_widget.h"
#include "rlib/phase_services.h"
#include "tests/rlib/phase_fixture.h"
#include "ui/menu2_menu.h"
#include "ui/menu2_registry.h"

namespace phase_test {
namespace {

using namespace common::phase;

// Tests work in both directions: they change the phase-side widget and read the effect on the
// toolkit menu, or feed input to the toolkit menu and read what the widget's callbacks got. The
// widget is held in each test body, so it has been released by the time TearDown looks at the
// registry.
class ToolkitMenu : public PhaseTest {
protected:
    void SetUp() override {
        PhaseTest::SetUp();
        MakeDevice();
        // The registry is global and outlives a single test. A widget left in it could be the one
        // FrontWidget() returns, and Toolkit() would then hand out the wrong object.
        menu2::GetWidgetRegistry() = menu2::CWidgets{};
        // Null selects the default services, and the tests rely on their new_menu() building a
        // real toolkit menu.
        install_phase_services(nullptr);
    }
    void TearDown() override {
        // Balloons have to go first because the next line demands an empty registry. After that,
        // only a menu that outlived its test could still be there and fail the check.
        menu2::GetWidgetRegistry().DropBalloons();
        EXPECT_TRUE(menu2::GetWidgetRegistry().empty());
        PhaseTest::TearDown();
    }
    static menu_item_t Item(const char* text, int32_t kind = menu_item_t::kOrdinary) {
        menu_item_t item;
        item.text = text;
        item.kind = kind;
        return item;
    }
    // The toolkit menu behind the widget: the only widget there is.
    static menu2::CMenu2* Toolkit() {
        // The result does not own the menu, so it is usable only while the test holds the widget.
        // A front widget of another type gives null, hence the ASSERT_NE after each call.
        return dynamic_cast<menu2::CMenu2*>(menu2::GetWidgetRegistry().FrontWidget());
    }
};

TEST_F(ToolkitMenu, TheDefaultServiceMakesAToolkitMenuHiddenUntilOpened) {
    std::shared_ptr<menu_widget_t> w = phase_services().new_menu();
    ASSERT_TRUE(w);
    menu2::CMenu2* m = Toolkit();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->visible, 0);
    EXPECT_FALSE(m->ItemBalloon);  // no help balloons
    EXPECT_EQ(w->current_group(), 0);
    EXPECT_EQ(w->group_count(), 1);
    EXPECT_EQ(w->cursor(), (menu_position_t{0, 0}));
    EXPECT_FALSE(w->decide_without_item());
    w->open(false, false);
    EXPECT_EQ(m->visible, 1);
    // The toolkit menu goes with the widget, so m must not be used past this point; only the
    // registry is still looked at.
    w.reset();
    EXPECT_TRUE(menu2::GetWidgetRegistry().empty());
}

TEST_F(ToolkitMenu, ItemsHeadersAndOptionsReachTheMenu) {
    std::shared_ptr<menu_widget_t> w = phase_services().new_menu();
    menu2::CMenu2* m = Toolkit();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(w->has_active_item());
    EXPECT_TRUE(w->set_header(0, Item("Title", menu_item_t::kHeader)));
    // There is one group, number 0, so group 1 is out of range and its header is refused.
    EXPECT_FALSE(w->set_header(1, Item("none")));
    // The header alone turns the answer from false to true: no row has been appended yet.
    EXPECT_TRUE(w->has_active_item());
    w->append_item(Item("first"));
    w->append_item(Item("second", 0x10));
    EXPECT_EQ(w->row_count(), 2);
    ASSERT_NE(w->item_at({0, 1}), nullptr);
    EXPECT_EQ(std::string(w->item_at({0, 1})->text.c_str()), "second");
    // Rows 0 and 1 exist, so row 2 is one past the end. Both a row and a group out of range answer
    // null.
    EXPECT_EQ(w->item_at({0, 2}), nullptr);
    EXPECT_EQ(w->item_at({1, 0}), nullptr);
    EXPECT_EQ(m->GetItem(menu2::GridT{0, 1})->text, "second");
    // The item's kind arrives as the toolkit item's flags with its value unchanged.
    EXPECT_EQ(m->GetItem(menu2::GridT{0, 1})->flags, 0x10u);
    EXPECT_EQ(m->groups[0].text, "Title");

    w->set_wrap(true);
    EXPECT_EQ(m->wrap[0], 1);
    EXPECT_EQ(m->wrap[1], 1);
    w->set_cancel_without_item(false);
    EXPECT_EQ(m->cancel_anywhere, 0);
    w->set_scroll_option(false);
    EXPECT_EQ(m->show_scroll_bars, 0);
    // With one group, -1 and 0 are accepted and 1 is refused.
    EXPECT_TRUE(w->select_group(-1));
    EXPECT_FALSE(w->select_group(1));
    EXPECT_TRUE(w->select_group(0));
}

TEST_F(ToolkitMenu, LayoutScrollAndCursor) {
    std::shared_ptr<menu_widget_t> w = phase_services().new_menu();
    menu2::CMenu2* m = Toolkit();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 6; ++i) w->append_item(Item(("row" + std::to_string(i)).c_str()));
    w->set_item_width(120);
    w->set_view_width(120);
    EXPECT_EQ(w->item_size(), (std::pair<float, float>{120, 24}));  // the line height of the height-20 font
    w->set_view_height(48);
    w->setup();
    EXPECT_EQ(m->size.x, 120.0f);
    EXPECT_EQ(m->size.y, 48.0f);
    // The menu's middle is 452 + 120 / 2 = 512 and 264 + 48 / 2 = 288, so a new size moves the
    // corner while the point (512, 288) stays the centre.
    EXPECT_EQ(m->x, 452.0f);  // centred
    EXPECT_EQ(m->y, 264.0f);
    EXPECT_EQ(w->frame_size(), (std::pair<float, float>{120, 48}));
    // A place given by the owner stays through the next layout.
    w->set_position(300, 500);
    EXPECT_EQ(m->x, 300.0f);
    EXPECT_EQ(m->y, 500.0f);
    EXPECT_TRUE(m->dirty & menu2::MENU_DIRTY_POSITION);
    w->setup();
    EXPECT_EQ(m->x, 300.0f);
    EXPECT_EQ(m->y, 500.0f);
    EXPECT_TRUE(w->set_scroll_position(0, 500));
    // The requested 500 is cut to the largest offset. The call still returned true because the
    // position changed; asking for 96 again changes nothing and returns false.
    EXPECT_EQ(w->scroll_position(), (std::pair<float, float>{0, 96}));  // 6 x 24 - 48
    EXPECT_FALSE(w->set_scroll_position(0, 96));

    std::vector<menu_position_t> moved;
    w->cursor_moved = [&](menu_position_t p) { moved.push_back(p); };
    w->set_cursor({0, 2}, false);
    EXPECT_EQ(w->cursor(), (menu_position_t{0, 2}));
    EXPECT_TRUE(moved.empty());
    // The second argument decides whether cursor_moved is called. The silent move to row 2 left no
    // entry, so the list holds row 3 alone.
    w->set_cursor({0, 3}, true);
    EXPECT_EQ(moved, (std::vector<menu_position_t>{{0, 3}}));
}

TEST_F(ToolkitMenu, DecideAndCancelComeFromTheMenusInput) {
    std::shared_ptr<menu_widget_t> w = phase_services().new_menu();
    menu2::CMenu2* m = Toolkit();
    ASSERT_NE(m, nullptr);
    w->append_item(Item("a"));
    w->append_item(Item("b"));
    struct Heard {
        bool decided;
        std::optional<menu_position_t> at;
        bool by_mouse;
    };
    std::vector<Heard> heard;
    std::vector<int32_t> codes;
    w->decide_cancel = [&](bool d, std::optional<menu_position_t> at, bool by_mouse) {
        heard.push_back({d, at, by_mouse});
    };
    // A result of 0 lets the code stand, and any other value replaces it. That is why decide and
    // cancel pass through here unchanged.
    w->input_filter = [&](int32_t code, bool, bool) {
        codes.push_back(code);
        return code == menu2::INPUT_DOWN ? int32_t(menu2::INPUT_DECIDE) : 0;
    };
    w->set_cursor({0, 1}, false);
    m->Input(menu2::SInputEvent{menu2::INPUT_DECIDE, menu2::EVENT_DOWN, 0, 0}, 0);
    m->Input(menu2::SInputEvent{menu2::INPUT_CANCEL, menu2::EVENT_DOWN, 0, 0}, 0);
    m->Input(menu2::SInputEvent{menu2::INPUT_DOWN, menu2::EVENT_DOWN, 0, 0}, 0);  // the filter turns it into decide
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[0].decided);
    EXPECT_EQ(heard[0].at, (menu_position_t{0, 1}));
    EXPECT_FALSE(heard[1].decided);
    EXPECT_FALSE(heard[1].at);  // cancel without an item is the default
    EXPECT_TRUE(heard[2].decided);
    // The filter is given the code as it came in, before replacement, so the third entry is the
    // down key and not decide.
    EXPECT_EQ(codes, (std::vector<int32_t>{menu2::INPUT_DECIDE, menu2::INPUT_CANCEL, menu2::INPUT_DOWN}));
}

}  // namespace
}  // namespace phase_test
