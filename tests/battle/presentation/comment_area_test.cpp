// The comment stack and area (stack order, row places with shared gap space,
// cutting at slashes and line breaks over double-byte characters) and the
// three modeless message lists (newest only above and below, stacked in the
// centre, placements clamped).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/presentation/battle_contract.h"
#include "battle/presentation/comment_area.h"
#include "rlib/core.h"
#include "rlib/phase_services.h"
#include "tests/battle/presentation/battle_shape_fixture.h"
#include "tests/rlib/bare_core.h"

namespace {

using namespace ronsel;

using rlibtest::bare_core_t;

class Comments : public battletest::BattleShapeTest {
protected:
    void SetUp() override {
        BattleShapeTest::SetUp();
        core = pre_shared_make<bare_core_t>();
    }
    void TearDown() override {
        core.reset();
        BattleShapeTest::TearDown();
    }
    static comment_item_t Item(const char* text, int32_t row = 0) {
        comment_item_t item;
        item.add_comment_text(comment_item_t::kLeft, row, text);
        return item;
    }
    // The texts the area shows, with their places.
    static std::vector<std::string> Shown(const comment_area_t& area) {
        std::vector<std::string> out;
        for (const auto& t : area.texts)
            out.push_back(std::string(t->text.view()) + "@" + std::to_string(int(t->center_x)) + "," +
                          std::to_string(int(t->center_y)));
        return out;
    }
    std::shared_ptr<bare_core_t> core;
};

using lines = std::vector<std::string>;

TEST_F(Comments, TheNewestLiveCommentShows) {
    auto a = push_comment(Item("A"));  // pushed before the area exists
    auto area = get_shared_singleton(*core);
    EXPECT_EQ(get_shared_singleton(*core), area);
    EXPECT_EQ(Shown(*area), lines{"A@-260,-46"});
    auto b = push_comment(Item("B"));
    EXPECT_EQ(Shown(*area), lines{"B@-260,-46"});
    a.reset();  // under B: nothing visible changes
    EXPECT_EQ(Shown(*area), lines{"B@-260,-46"});
    auto c = push_comment(Item("C"));
    b.reset();
    EXPECT_EQ(Shown(*area), lines{"C@-260,-46"});
    c.reset();
    EXPECT_TRUE(area->texts.empty());
    EXPECT_TRUE(area->current.expired());
}

TEST_F(Comments, GapRowsShareSevenUnitsRoundedToEven) {
    comment_item_t item(2);
    item.gaps.insert(5);  // n = 2: 3.5 rounds to 4
    for (int32_t row : {0, 1, 2, 5}) item.add_comment_text(comment_item_t::kLeft, row, "x");
    item.add_comment_text(comment_item_t::kRight, 5, 4, "r");  // x = 4 * 14 / 2 = 28
    auto area = get_shared_singleton(*core);
    auto held = push_comment(std::move(item));
    EXPECT_EQ(Shown(*area), (lines{"x@-260,-46", "x@-260,-30", "x@-260,-10", "x@-260,42", "r@-232,42"}));
    EXPECT_EQ(area->texts.back()->fit_x, 2);
    EXPECT_EQ(area->texts.front()->fit_x, -2);
    EXPECT_EQ(area->texts.front()->color[3], 1.0f);
    EXPECT_EQ(area->texts.front()->color[0], 0.0f);
}

TEST_F(Comments, CuttingAtSlashesAndLineBreaks) {
    struct case_t {
        std::string text;
        lines pieces;
    } cases[] = {
        {"ab", {"ab"}},
        {"ab/cd", {"ab", "cd"}},
        {"ab//cd", {"ab"}},          // an empty piece after the first ends the cutting
        {"/ab", {"", "ab"}},         // an empty first piece is an empty line
        {"ab\ncd/", {"ab", "cd"}},   // the end of the text ends it too
        {"\x83/x/y", {"\x83/x", "y"}},   // '/' as a trail byte is part of its character
        {"ab/\x83", {"ab", "\x83"}},  // a lead byte at the very end stays one byte
        {"\x83", {"\x83"}},
    };
    for (const case_t& k : cases) {
        lines got;
        for (auto p : cut_comment_text(k.text)) got.emplace_back(p);
        EXPECT_EQ(got, k.pieces) << k.text;
    }
    auto area = get_shared_singleton(*core);
    auto held = push_comment(Item("one/two", 1));
    EXPECT_EQ(Shown(*area), (lines{"one@-260,-30", "two@-260,-14"}));
}

TEST_F(Comments, ModelessMessagesByPlacement) {
    auto y = [](const std::shared_ptr<modeless_message_t>& m) { return m->text->attributes.y; };
    auto up1 = get_sized_cache_entry(*core, "u1", -7);
    auto up2 = get_sized_cache_entry(*core, "u2", -1);
    EXPECT_EQ(up1->owner, up2->owner);
    EXPECT_EQ(y(up2), -248.0);
    EXPECT_EQ(up2->plate->attributes.alpha, 1.0);
    EXPECT_EQ(up1->text->attributes.alpha, 0.0);
    up2.reset();
    EXPECT_EQ(up1->text->attributes.alpha, 1.0);

    auto low = get_sized_cache_entry(*core, "l", 5);
    EXPECT_EQ(y(low), 176.0);
    EXPECT_NE(low->owner, up1->owner);
    EXPECT_EQ(low->text->priority(), modeless_message_t::kTextPriority);
    EXPECT_EQ(low->plate->priority(), modeless_message_t::kPlatePriority);

    auto c1 = get_sized_cache_entry(*core, "c1", 0);
    auto c2 = get_sized_cache_entry(*core, "c2", 0);
    auto c3 = get_sized_cache_entry(*core, "c3", 0);
    EXPECT_EQ(y(c1), -48.0);
    EXPECT_EQ(y(c2), -16.0);
    EXPECT_EQ(y(c3), 16.0);
    c1.reset();
    EXPECT_EQ(y(c2), -32.0);
    EXPECT_EQ(y(c3), 0.0);
    // The list goes with its last message; the next message makes a new one.
    std::weak_ptr<modeless_messages_t> list = c2->owner;
    c2.reset();
    c3.reset();
    EXPECT_TRUE(list.expired());
}

TEST_F(Comments, TheMessagePhaseLinesBecomeCentreMessages) {
    contracts::install_battle(&battle::services());
    auto line = contracts::battle().ShowMessageLine(core.get(), "line", 0);
    auto* m = static_cast<modeless_message_t*>(line.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->text->text.view()), "line");
    EXPECT_EQ(m->owner->placement, 0);
    EXPECT_FALSE(contracts::battle().ShowMessageLine(nullptr, "x", 0));
    contracts::install_battle(nullptr);
}

}  // namespace
