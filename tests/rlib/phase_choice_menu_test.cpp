/*
 * Drives the choice menu phase through a fake widget and checks what it builds, how it sizes and
 * draws rows, and which callbacks it runs. The fixture swaps the menu, font and measuring hooks of
 * the phase services, so opening a menu creates a fake_menu_t that the test finds again through
 * g_menus. A test fills a settings_t, opens the menu above the phase "below", then calls the
 * widget's own entry points (decide, cancel, move_to, input_filter) in place of a user. Decisions
 * and cancels are queued, so input_pass must run before their effect can be checked. The globals
 * steer the hooks and must be set before the menu is opened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/d3d/d3d_application.h"
#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "rlib/phase_choice_menu.h"
#include "tests/media/text/memory_font_device.h"
#include "tests/rlib/fake_menu_widget.h"
#include "tests/rlib/phase_fixture.h"

namespace phase_test {
namespace {

using namespace common::phase;
using menu_t = choice_menu_t;

// The number stands for the row's index, so a callback's value can be traced back to its row
// through number().
struct value_t : virtual_t {
    explicit value_t(int n) : n(n) {}
    int n;
};

// Weak pointers, so that this record does not keep a widget alive; a test can then see that a
// covered menu has dropped its own.
std::vector<std::weak_ptr<fake_menu_t>> g_menus;
std::vector<int32_t> g_font_sizes;
bool g_no_widget = false;
// Copied into each fake widget when it is made, so a change affects only menus opened afterwards.
float g_row_height = 30.0f;

// Something on_cursor keeps for a row; says when it goes.
struct row_token_t {
    int row;
    // Runs when the last holder lets go, which puts the moment of release in order among the other
    // noted events.
    ~row_token_t() { note("drop " + std::to_string(row)); }
};

class ChoiceMenu : public PhaseTest {
protected:
    void SetUp() override {
        PhaseTest::SetUp();
        MakeDevice();
        Scale(1024, 576);
        g_menus.clear();
        g_font_sizes.clear();
        g_no_widget = false;
        g_row_height = 30.0f;
        // The hook captures nothing and works through the globals. Since the fixture's wrapper
        // looks only at whether a hook is set, the null returned here reaches the menu and is not
        // replaced by a toolkit widget.
        services.menu = []() -> std::shared_ptr<menu_widget_t> {
            if (g_no_widget) return nullptr;
            auto m = std::make_shared<fake_menu_t>();
            m->row_height = g_row_height;
            g_menus.push_back(m);
            return m;
        };
        services.font = [](int32_t size) {
            g_font_sizes.push_back(size);
            auto font = std::make_shared<D3DFont>();
            // A start value with bits on both sides of the change under test: 0x27 without bits 0
            // to 2 is 0x20, and with 0x10400 set it is 0x10420, so bit 5 is seen to survive.
            font->draw_flags = 0x27;
            return font;
        };
        // Ten pixels a character, twenty high.
        services.measure = [](D3DFont* font, const basic_string_t<char>& text) {
            // "abcd" measures 40 by 20, which makes the expected layouts below simple sums. A null
            // font measures nothing, as in the toolkit's own version.
            return font ? std::pair<int32_t, int32_t>(int32_t(10 * text.size()), 20) : std::pair<int32_t, int32_t>(0, 0);
        };
        stage = top("T");
        // Gives the menu a phase to cover, so that closing the menu has something to activate
        // again.
        below = push(stage, "below");
    }
    void TearDown() override {
        // The phases go while the log and the services are still installed, because
        // PhaseTest::TearDown takes both away and destructors may still note lines.
        below.reset();
        stage.reset();
        mode.reset();
        g_menus.clear();
        PhaseTest::TearDown();
    }
    // The menu takes its scale from the back buffer size: 1024 by 576 counts as scale 1. Call this
    // before open, since font size and visible rows are settled while the menu is built.
    void Scale(unsigned w, unsigned h) {
        D3DApplication::Get()->params.BackBufferWidth = w;
        D3DApplication::Get()->params.BackBufferHeight = h;
    }
    // A null value is allowed and makes a different kind of row when it stands alone; see the
    // message line test.
    static menu_t::item_t row(const char* text, std::shared_ptr<virtual_t> value,
                              std::vector<basic_string_t<char>> columns = {}) {
        menu_t::item_t item;
        item.text = text;
        item.columns = std::move(columns);
        item.colour = 0xFF00FF00u;
        item.value = std::move(value);
        return item;
    }
    // n rows with values 0..n-1.
    menu_t::settings_t rows(int n) {
        menu_t::settings_t s;
        for (int i = 0; i < n; ++i) {
            // The same object goes into the row and into the member list, so a test can name a row
            // by values[i]. The list grows with each call, so the index equals the row number only
            // for the first call in a test.
            values.push_back(std::make_shared<value_t>(i));
            s.items.push_back(row("row", values.back()));
        }
        return s;
    }
    std::shared_ptr<menu_t> open(menu_t::settings_t s, device by = device::keyboard, bool return_point = false) {
        // pre_shared_make supplies the object's own shared pointer as the first constructor
        // argument, so it is not passed here. The menu is already active on return, with its
        // widget built.
        return pre_shared_make<menu_t>(stage, by, "command input", std::move(s), return_point);
    }
    // The newest widget, or null when none was made or the newest has been destroyed. The result
    // is a strong pointer: holding it keeps the widget alive after the menu lets go.
    std::shared_ptr<fake_menu_t> widget() { return g_menus.empty() ? nullptr : g_menus.back().lock(); }

    std::shared_ptr<test_top_t> stage;
    std::shared_ptr<test_phase_t> below;
    std::vector<std::shared_ptr<virtual_t>> values;
};

// The cast is unchecked, so the pointer must be non-null and must point to a value_t.
int number(const std::shared_ptr<virtual_t>& v) { return static_cast<value_t&>(*v).n; }

TEST_F(ChoiceMenu, ActivationBuildsTheWidgetFromTheRows) {
    auto m = open(rows(3));
    auto w = widget();
    ASSERT_TRUE(w);
    EXPECT_EQ(m->menu(), w);
    EXPECT_TRUE(m->is_active());
    EXPECT_FALSE(w->scroll_option);
    EXPECT_TRUE(w->wrap);
    EXPECT_TRUE(w->cancel_without_item);
    ASSERT_EQ(w->groups[0].size(), 3u);
    for (const auto& item : w->groups[0]) {
        EXPECT_EQ(item.kind, 0);
        EXPECT_EQ(item.colours[0], 0xFF00FF00u);
        EXPECT_EQ(item.colours[2], 0xFF00FF00u);
        EXPECT_TRUE(item.help.empty());
    }
    EXPECT_TRUE(w->headers.empty());
    EXPECT_EQ(w->scroll_value, 1.0f);
    // One request only, at 20 pixels for scale 1; a second entry would mean that the font was made
    // twice.
    EXPECT_EQ(g_font_sizes, std::vector<int32_t>{20});
    EXPECT_EQ(w->font()->draw_flags, 0x10420u);  // 0x10400 set, bits 0 to 2 cleared
    EXPECT_EQ(w->setups, 1);
    EXPECT_TRUE(w->opened);
    EXPECT_TRUE(mode->first_update);
}

TEST_F(ChoiceMenu, ExtraColumnsAreLaidOutFromTheWidestTexts) {
    auto s = rows(0);
    auto v = std::make_shared<value_t>(1);
    s.items.push_back(row("ab", v, {"x", "yyy"}));
    s.items.push_back(row("abcd", v, {"zz"}));
    auto m = open(s);
    // w0 = 40, columns 20 and 30 wide, gap 8.
    EXPECT_EQ(m->column_layout(), (std::vector<std::pair<int32_t, int32_t>>{{40, 28}, {68, 38}}));
    // The column pairs are an offset and a width with its gap: 20 + 8 = 28 starting at 40, then 30
    // + 8 = 38 starting at 68. The row ends at 68 + 38 = 106.
    EXPECT_EQ(widget()->item_width, 106.0f);
    EXPECT_EQ(widget()->view_width, 106.0f);
}

TEST_F(ChoiceMenu, AShownTitleIsAHeaderThatIsMeasuredAndCounted) {
    auto s = rows(3);
    s.title.text = "a long title";
    s.title.columns = {"col"};
    // The colour is what makes the title count; the next test leaves it out and gets no header
    // from the same texts.
    s.title.colour = 0xFFFFFF00u;
    auto m = open(s);
    auto w = widget();
    ASSERT_EQ(w->headers.size(), 1u);
    EXPECT_EQ(w->headers[0].kind, 0x132);
    EXPECT_EQ(w->headers[0].colours[1], 0xFFFFFF00u);
    // The title is wider than the rows: twelve characters give 120 for the first part, against 30
    // for "row", and "col" gives 30 + 8 = 38.
    EXPECT_EQ(m->column_layout(), (std::vector<std::pair<int32_t, int32_t>>{{120, 38}}));
    EXPECT_EQ(w->view_height, 180.0f);  // a header and five rows
}

TEST_F(ChoiceMenu, ATitleOfColourZeroIsNeitherShownMeasuredNorCounted) {
    auto s = rows(3);
    s.title.text = "a long title";
    s.title.columns = {"col"};
    auto m = open(s);
    EXPECT_TRUE(widget()->headers.empty());
    EXPECT_TRUE(m->column_layout().empty());
    // Three characters of "row" at ten pixels each. The title's 120 pixels play no part.
    EXPECT_EQ(widget()->item_width, 30.0f);
    EXPECT_EQ(widget()->view_height, 150.0f);  // min_rows 5
}

// Forty items are cut to 14 rows at scale 1 and to 19 at scale 1.8, eight items fit and take eight
// rows, and two items are raised to the minimum of five. The font grows from 20 to 28 pixels with
// the scale.
TEST_F(ChoiceMenu, VisibleRowsFollowTheScreenScale) {
    struct {
        unsigned w, h;
        int items;
        float height;
        int32_t font;
    } cases[] = {
        {1024, 576, 40, 14 * 30.0f, 20},
        {1844, 1037, 40, 19 * 30.0f, 28},  // scale 1.8
        {1024, 576, 8, 8 * 30.0f, 20},
        {1024, 576, 2, 5 * 30.0f, 20},
    };
    for (const auto& c : cases) {
        Scale(c.w, c.h);
        // Cleared for each case, so the comparison below sees only the request of the menu about
        // to open.
        g_font_sizes.clear();
        auto m = open(rows(c.items));
        EXPECT_EQ(widget()->view_height, c.height) << c.w << " " << c.items;
        EXPECT_EQ(g_font_sizes, std::vector<int32_t>{c.font});
        // Closes the menu with no successor, so the next case again opens directly above "below".
        m->switch_to(device::keyboard, nullptr);
    }
}

TEST_F(ChoiceMenu, TheVisibleHeightIsTheRowsTimesTheItemHeightFromNineTenthsUp) {
    // Three items still take the minimum of five rows. 5 x 30.125 = 150.625 gives 151, and 5 x
    // 30.02 = 150.1 gives 151 too, while an exact 150 stays 150: a tenth of a pixel is already
    // enough to reach the next whole one.
    const std::pair<float, float> cases[] = {{30.5f, 153.0f}, {30.125f, 151.0f}, {30.0f, 150.0f}, {30.02f, 151.0f}};
    for (const auto& [item_height, view_height] : cases) {
        g_row_height = item_height;
        auto m = open(rows(3));
        EXPECT_EQ(widget()->view_height, view_height) << item_height;
        m->switch_to(device::keyboard, nullptr);
    }
}

// With a null value the single row gets kind 2 where ordinary rows have kind 0. Deciding on it
// queues nothing, by key or by click, yet cancelling still works, so the player can leave the
// menu.
TEST_F(ChoiceMenu, ALoneRowWithoutValueIsAMessageLineThatCannotBeChosen) {
    menu_t::settings_t s;
    s.items.push_back(row("nothing to choose", nullptr));
    int chosen = 0;
    s.on_choice = [&](phase_t&, const menu_t::menu_ptr_t&, device, inputter::state_t&, const menu_t::value_ptr_t&) {
        ++chosen;
    };
    auto m = open(s);
    auto w = widget();
    ASSERT_EQ(w->groups[0].size(), 1u);
    EXPECT_EQ(w->groups[0][0].kind, 2);
    w->decide(fake_menu_t::menu_position_t{0, 0}, false);  // Return
    w->decide(fake_menu_t::menu_position_t{0, 0}, true);   // a click
    EXPECT_EQ(m->pending_events(), 0u);
    w->cancel(false);  // Escape: the default cancel
    // The cancel was only queued; this pass delivers it. The default handler then plays its sound
    // and closes the menu, which activates the phase below.
    input_pass();
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_FALSE(m->is_open());
    EXPECT_TRUE(below->is_active());
}

TEST_F(ChoiceMenu, DecidingWithoutAnItemActsAsACancelWhenTheWidgetSaysSo) {
    int cancels = 0;
    auto s = rows(2);
    s.on_cancel = [&](phase_t&, const menu_t::menu_ptr_t&, device, inputter::state_t&) { ++cancels; };
    auto m = open(s);
    // A decision with no position is ignored while the widget's decide_without is false, so
    // nothing is queued. Once the flag is true the same call is delivered as a cancel.
    widget()->decide(std::nullopt, false);
    EXPECT_EQ(m->pending_events(), 0u);
    widget()->decide_without = true;
    widget()->decide(std::nullopt, false);
    input_pass();
    EXPECT_EQ(cancels, 1);
}

TEST_F(ChoiceMenu, AChoiceReachesOnChoiceInTheInputPassWithItsValueAndDevice) {
    auto s = rows(4);
    std::vector<std::pair<int, int>> chosen;  // value, device
    // Holds the widget that the callback was given, so it can be compared with the one the test
    // found in g_menus.
    menu_t::menu_ptr_t seen_menu;
    s.on_choice = [&](phase_t& p, const menu_t::menu_ptr_t& menu, device by, inputter::state_t& st,
                      const menu_t::value_ptr_t& v) {
        chosen.emplace_back(number(v), int(by));
        seen_menu = menu;
        EXPECT_TRUE(p.is_active());
        EXPECT_TRUE(st.input_available);
    };
    auto m = open(s, device::mouse);
    auto w = widget();
    // The second argument marks a click. Row 2 then arrives as {2, 0}, where 0 is the mouse; the
    // later call with false gives {3, 1}, where 1 is the keyboard.
    w->decide(fake_menu_t::menu_position_t{0, 2}, true);
    EXPECT_TRUE(chosen.empty());  // queued until the input pass
    EXPECT_TRUE(mode->cursor_shown);
    input_pass();
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(seen_menu, w);
    EXPECT_TRUE(mode->cursor_shown);  // a click leaves the cursor shown
    w->decide(fake_menu_t::menu_position_t{0, 3}, false);
    input_pass();
    EXPECT_EQ(chosen.back(), std::make_pair(3, 1));
    EXPECT_FALSE(mode->cursor_shown);  // a key hides it until the mouse moves
    EXPECT_EQ(m->current_device(), device::keyboard);
}

TEST_F(ChoiceMenu, EventsArrivingWhileInputIsNotAvailableAreDropped) {
    auto s = rows(3);
    int calls = 0;
    s.on_choice = [&](phase_t&, const menu_t::menu_ptr_t&, device, inputter::state_t&, const menu_t::value_ptr_t&) {
        ++calls;
    };
    auto m = open(s);
    widget()->decide(fake_menu_t::menu_position_t{0, 1}, false);
    widget()->cancel(false);
    // A pass without available input still empties the queue. The second pass proves that the
    // events were discarded and not merely held back for later.
    input_pass(false);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m->pending_events(), 0u);
    EXPECT_TRUE(m->is_active());
    input_pass();
    EXPECT_EQ(calls, 0);
}

TEST_F(ChoiceMenu, AfterOnChoiceClosesThePhaseTheRestOfTheFramesEventsAreNotDelivered) {
    auto s = rows(3);
    int calls = 0;
    s.on_choice = [&](phase_t& p, const menu_t::menu_ptr_t&, device by, inputter::state_t& st,
                      const menu_t::value_ptr_t&) {
        ++calls;
        // Closes the menu from inside its own callback, while two more events of the same frame
        // are waiting behind this one.
        p.switch_to(by, nullptr);
    };
    auto m = open(s);
    auto w = widget();
    w->decide(fake_menu_t::menu_position_t{0, 0}, false);
    w->decide(fake_menu_t::menu_position_t{0, 1}, false);
    w->cancel(false);
    input_pass();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m->is_open());
    // Delivery stops at once: the second choice and the cancel stay in the queue of the closed
    // menu. The local pointer m is what still allows the question.
    EXPECT_EQ(m->pending_events(), 2u);
    EXPECT_TRUE(below->is_active());
    EXPECT_FALSE(m->menu());
}

TEST_F(ChoiceMenu, AnEmptyOnChoiceDropsTheChoice) {
    auto m = open(rows(3));  // no on_choice; the default on_cancel
    widget()->decide(fake_menu_t::menu_position_t{0, 1}, false);
    // The choice is queued even though no handler is set, unlike the message line above; it is
    // discarded only on delivery, and the menu stays open.
    EXPECT_EQ(m->pending_events(), 1u);
    input_pass();
    EXPECT_EQ(m->pending_events(), 0u);
    EXPECT_TRUE(m->is_active());
    EXPECT_TRUE(g_sounds.empty());
}

// The filter returns 0 each time, so it leaves the input as it is, and only remembers which device
// it came from. The remembered device shows in current_device after the next cursor move, which is
// why each check first calls set_cursor.
TEST_F(ChoiceMenu, TheInputFilterNotesTheDeviceOfMenuInputAndChangesNothing) {
    auto m = open(rows(3), device::pad);
    auto w = widget();
    EXPECT_EQ(w->input_filter(3, false, true), 0);
    w->set_cursor({0, 1}, true);
    EXPECT_EQ(m->current_device(), device::mouse);
    EXPECT_EQ(w->input_filter(15, false, false), 0);  // not a menu input code: the device stays
    w->set_cursor({0, 2}, true);
    EXPECT_EQ(m->current_device(), device::mouse);
    EXPECT_EQ(w->input_filter(14, true, false), 0);
    w->set_cursor({0, 0}, true);
    EXPECT_EQ(m->current_device(), device::keyboard);
}

TEST_F(ChoiceMenu, OnCursorKeepsObjectsForTheRowUnderTheCursorOnly) {
    auto s = rows(3);
    s.on_cursor = [](phase_t&, device by, const menu_t::value_ptr_t& v, phase_t::keep_list_t& keep) {
        note("cursor " + std::to_string(number(v)) + " " + dev(by));
        auto token = std::make_shared<row_token_t>();
        token->row = number(v);
        keep.push_back(token);
    };
    // Discards the lines noted while the fixture made and activated "below".
    take();
    auto m = open(s);
    // The covered phase is deactivated before the first row is reported, and the opening itself
    // counts as a cursor report for row 0.
    EXPECT_EQ(take(), (V{"deactivate below 1 depth 1", "cursor 0 1"}));
    widget()->move_to(2, true);
    // The old row's object is released before on_cursor runs for the new row, so the two rows'
    // objects do not overlap. The final digit is the device: 0 after a mouse move, 1 after a key.
    EXPECT_EQ(take(), (V{"drop 0", "cursor 2 0"}));
    widget()->move_to(1, false);
    EXPECT_EQ(take(), (V{"drop 2", "cursor 1 1"}));
    m->switch_to(device::keyboard, nullptr);
    // Closing releases the last row's object before the phase below becomes active.
    EXPECT_EQ(take(), (V{"drop 1", "activate below 1"}));
}

TEST_F(ChoiceMenu, ACoveredMenuIsRebuiltWithItsScrollAndCursor) {
    for (bool by_return : {true, false}) {
        // The last argument makes the menu a return point, which is needed for return_to on the
        // sub menu to stop here. Both ways of leaving the sub menu must restore the same state.
        auto m = open(rows(40), device::keyboard, true);
        // Weak, because a strong pointer here would keep the covered widget alive and spoil the
        // expiry check.
        std::weak_ptr<fake_menu_t> first = widget();
        EXPECT_TRUE(first.lock()->set_scroll_position(0, 90));
        first.lock()->move_to(7, false);
        auto sub = push(stage, "sub menu");
        EXPECT_TRUE(first.expired());  // dropped when covered
        EXPECT_EQ(m->saved_scroll(), std::make_pair(0.0f, 90.0f));
        EXPECT_FALSE(m->menu());
        if (by_return)
            sub->return_to(device::keyboard);
        else
            sub->switch_to(device::keyboard, nullptr);
        auto second = widget();
        ASSERT_TRUE(second);
        EXPECT_EQ(m->menu(), second);
        // The second widget starts fresh from the fake, so this scroll and the cursor row can only
        // come from what the menu saved when it was covered.
        EXPECT_EQ(second->scroll, std::make_pair(0.0f, 90.0f));
        EXPECT_EQ(second->cursor_.row, 7);
        EXPECT_TRUE(m->is_active());
        m->switch_to(device::keyboard, nullptr);
    }
}

TEST_F(ChoiceMenu, TheSelectedValueAndIsInitialPlaceTheCursor) {
    auto s = rows(5);
    // The same object that row 3 holds, so the cursor starts there.
    s.selected = values[3];
    auto m = open(s);
    EXPECT_EQ(widget()->cursor_.row, 3);
    m->switch_to(device::keyboard, nullptr);

    auto t = rows(0);
    // Reuses the first menu's items, so values[3] still names row 3; calling rows(5) again would
    // have made new objects.
    t.items = s.items;
    t.selected = values[3];
    int reported = -1;
    t.on_cursor = [&](phase_t&, device, const menu_t::value_ptr_t& v, phase_t::keep_list_t&) { reported = number(v); };
    // True for rows 1 to 4. The cursor ends on row 1, the first that matches, although the
    // selected value pointed to row 3.
    t.is_initial = [](phase_t&, const menu_t::value_ptr_t& v) { return number(v) >= 1; };
    auto n = open(t);
    EXPECT_EQ(widget()->cursor_.row, 1);  // is_initial runs last
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(widget()->current, 0);
}

TEST_F(ChoiceMenu, OnMenuSeesTheBuiltWidgetBeforeItOpens) {
    auto s = rows(2);
    // Starts as true, so the check below fails if on_menu is not called at all.
    bool was_open = true;
    s.on_menu = [&](phase_t&, const menu_t::menu_ptr_t& menu) {
        was_open = static_cast<fake_menu_t&>(*menu).opened;
        EXPECT_TRUE(menu->cursor_moved);
    };
    // The returned pointer is dropped at once, yet the widget can still be found afterwards,
    // because the stage's stack holds the menu.
    open(s);
    EXPECT_FALSE(was_open);
    EXPECT_TRUE(widget()->opened);
}

TEST_F(ChoiceMenu, WithoutAWidgetThePhaseStaysActiveAndReportsNothing) {
    g_no_widget = true;
    auto s = rows(2);
    int reports = 0;
    s.on_cursor = [&](phase_t&, device, const menu_t::value_ptr_t&, phase_t::keep_list_t&) { ++reports; };
    // Cleared first, so that the true seen below must come from opening the menu, even though no
    // widget was made.
    mode->first_update = false;
    auto m = open(s);
    EXPECT_TRUE(m->is_active());
    EXPECT_FALSE(m->menu());
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(mode->first_update);
    input_pass();
    EXPECT_TRUE(m->is_active());
}

TEST_F(ChoiceMenu, TheItemDrawerCentresOrAlignsTheColumnsRight) {
    auto s = rows(0);
    auto v = std::make_shared<value_t>(1);
    s.items.push_back(row("abcd", v, {"x", "yyy"}));
    s.items.push_back(row("ab", v, {"zz"}));
    // A centred row is drawn as its text alone: the column "zz" does not appear in the expected
    // output.
    s.items.back().centered = true;
    auto m = open(s);
    auto w = widget();
    std::vector<std::string> drawn;
    menu_row_draw_t r;
    r.font = w->font();
    r.x = 10.3f, r.y = 5.0f, r.width = 200.0f, r.height = 30.0f;
    r.draw_text = [&](int32_t x, int32_t y, const basic_string_t<char>& text, uint32_t colour) {
        drawn.push_back(std::string(text.view()) + "@" + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(colour, 0xFF00FF00u);
    };
    r.item = &w->groups[0][0];
    // Columns end at the right edge of their slot, and the fraction is cut off. For "x" that is
    // 10.3 + 40 + 28 - 10 = 68.3, drawn at 68; for "yyy" 10.3 + 68 + 38 - 30 = 86.3, drawn at 86.
    // The height gives 5 + (30 - 20) / 2 = 10.
    w->item_drawer(r);
    // Columns (40, 28) and (68, 38).
    EXPECT_EQ(drawn, (std::vector<std::string>{"abcd@10,10", "x@68,10", "yyy@86,10"}));
    drawn.clear();
    r.item = &w->groups[0][1];
    // Centred in the full width: 10.3 + (200 - 20) / 2 = 100.3, drawn at 100.
    w->item_drawer(r);
    EXPECT_EQ(drawn, std::vector<std::string>{"ab@100,10"});
    drawn.clear();
    // An item that did not come from the menu's rows; the drawer must cope with it and draw
    // nothing.
    fake_menu_t::menu_item_t bare;
    r.item = &bare;
    w->item_drawer(r);
    EXPECT_TRUE(drawn.empty());
}

// The menu's own font (20 pixels at scale 1) over the fixed-metric glyphs,
// whose line is the em, 20 pixels: a row 24 high at y = 240 gets its line at
// trunc((24 - 20) x 0.5 + 240 + 0.5) = 242, and the font draws every glyph
// box from there to 262, inside the row (no vertical shift); so does the
// last of five rows, whose glyphs end above the menu's bottom at 360.
// Glyph textures in memory for the length of a test; the fonts made meanwhile
// must be gone before it ends.
struct memory_fonts_t {
    memory_fonts_t() {
        // The device is registered by address before GDI+ starts, and the destructor undoes the
        // two steps in reverse. The object must therefore stay where it is while registered.
        set_font_device(&device);
        started = GDIPLUS::Initialize();
    }
    ~memory_fonts_t() {
        GDIPLUS::Shutdown();
        set_font_device(nullptr);
    }
    fonttest::MemoryFontDevice device;
    bool started = false;
};

TEST_F(ChoiceMenu, TheMenuFontDrawsEachRowsTextInsideItsRow) {
    memory_fonts_t fonts;
    ASSERT_TRUE(fonts.started);
    fonttest::MemoryFontDevice& device = fonts.device;
    // Calls a fresh base class object. Going through the fixture's services would call this same
    // hook again without end.
    services.font = [](int32_t size) { return phase_services_t{}.make_menu_font(size); };
    services.measure = [](D3DFont* font, const basic_string_t<char>& text) {
        return phase_services_t{}.measure_shared_text(font, text);
    };
    auto m = open(rows(5));
    auto w = widget();
    ASSERT_TRUE(w && w->font());
    EXPECT_EQ(w->font()->shared->description.shift, 0.0f);
    // The second row shows the same offset lower down: trunc(2 + 336 + 0.5) = 338, so its glyphs
    // run from 338 to 358, inside the row that ends at 360.
    struct Case { float y; int top; } cases[] = {{240.0f, 242}, {336.0f, 338}};
    for (const Case& c : cases) {
        device.draws_.clear();
        menu_row_draw_t r;
        r.font = w->font();
        r.x = 452.0f, r.y = c.y, r.width = 120.0f, r.height = 24.0f;
        r.draw_text = [&](int32_t x, int32_t y, const basic_string_t<char>& text, uint32_t) {
            r.font->DrawString(x, y, text.c_str(), nullptr);
        };
        r.item = &w->groups[0][0];
        w->item_drawer(r);
        // One draw call for each of the three letters.
        ASSERT_EQ(device.draws_.size(), 3u) << c.y;  // "row"
        for (const fonttest::DrawCall& d : device.draws_) {
            EXPECT_EQ(d.destination.top, float(c.top)) << c.y;
            EXPECT_EQ(d.destination.bottom, float(c.top + 20)) << c.y;
            EXPECT_LE(d.destination.bottom, c.y + 24.0f) << c.y;
        }
    }
    // The menu, its widget and its font go before the glyph textures' device.
    w.reset();
    m.reset();
    below.reset();
    // The stage's stack also holds the menu, so releasing m is not enough. These are fixture
    // members that would otherwise live until TearDown, after the local fonts object is gone.
    stage.reset();
    mode.reset();
}

TEST_F(ChoiceMenu, DestroyingAnActiveMenuDeactivatesItWithItsDevice) {
    auto s = rows(2);
    s.on_cursor = [](phase_t&, device, const menu_t::value_ptr_t& v, phase_t::keep_list_t& keep) {
        auto token = std::make_shared<row_token_t>();
        token->row = number(v);
        keep.push_back(token);
    };
    std::weak_ptr<menu_t> weak;
    {
        auto m = open(s, device::mouse);
        weak = m;
    }
    take();
    // Releasing the stage destroys the menu that its stack still holds. "~T" is noted first
    // because a derived destructor's body runs before its base and members are torn down; "below"
    // lasts until the fixture's own pointer is reset.
    stage.reset();
    below.reset();
    mode.reset();
    EXPECT_TRUE(weak.expired());
    // The row's object is released, but there is no "activate below": the phase underneath is not
    // brought back when the whole stage goes.
    EXPECT_EQ(take(), (V{"~T", "drop 0", "~below"}));
}

}  // namespace
}  // namespace phase_test

namespace {

TEST(MeasureSharedText, AnEmptyTextOrNoFontMeasuresNothing) {
    // The base class itself, without the fixture or its hooks, so this is the toolkit's own answer
    // for a null font.
    ronsel::common::phase::phase_services_t services;
    EXPECT_EQ(services.measure_shared_text(nullptr, basic_string_t<char>("abc")), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(services.measure_shared_text(nullptr, basic_string_t<char>()), (std::pair<int32_t, int32_t>{0, 0}));
}

}  // namespace
