// The camp's equipment screen: the key navigation over slots and sockets, the
// gem gauges, the equipment viewer's sockets, zoom and markers, the detail
// panels as rows, the reference and blink buttons, and the equipment phase
// run through the camp (dimming, page keys, clicks, the remembered focus).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "battle/data/bt_text.h"
#include "camp/camp_equip_lists.h"
#include "camp/camp_equip_phase.h"
#include "camp/camp_menu_phase.h"
#include "camp/camp_equip_viewers.h"
#include "tests/camp/camp_fixture.h"

namespace {

using namespace ronsel;
using camptest::CampTest;
using camptest::g_sounds;

// ---- key navigation -----------------------------------------------------------------------

// Slot 1 with three sockets, slot 2 without, slot 3 with two.
const std::vector<camp::equip_key_t> kLayout = {{1, -1}, {1, 0}, {1, 1}, {1, 2}, {2, -1}, {3, -1}, {3, 0}, {3, 1}};
// Short names that keep the table below narrow: N for no remembered socket column, R for the
// remove-all button and X for no move.
constexpr int32_t N = camp::kNoSocketColumn;
constexpr int32_t R = camp::kNavRemoveAll;
constexpr int32_t X = camp::kNavNone;

TEST(CampEquipNavigation, TheTableOfMoves) {
    // current and target are places in kLayout: 0, 4 and 5 are the buttons of slots 1, 2 and 3,
    // places 1 to 3 the sockets of slot 1, and 6 and 7 those of slot 3. fresh is false for an
    // auto-repeated key. column is the socket column remembered from earlier moves, and
    // column_after is what has to be remembered next.
    struct case_t {
        int32_t current, dx, dy;
        bool fresh;
        int32_t column;
        int32_t target, column_after;
        const char* what;
    };
    // Vertical moves keep the remembered column even where a slot cannot offer it: from remove-all
    // with column 5 the target is place 7, slot 3's last socket, yet 5 stays remembered. In this
    // table the column changes only when a sideways move goes from one socket to another.
    const case_t cases[] = {
        {0, 0, -1, true, N, R, N, "up from the slot-1 button: remove-all"},
        {0, 0, -1, false, N, R, N, "also on an auto-repeat"},
        {R, 0, 1, false, N, 0, N, "down from remove-all: the slot-1 button"},
        {R, 0, -1, true, N, 5, N, "up from remove-all without a column: the slot-3 button"},
        {R, 0, -1, true, 1, 7, 1, "up from remove-all: the slot-3 socket of the column"},
        {R, 0, -1, true, 5, 7, 5, "the nearest socket to a far column"},
        {R, 0, -1, true, -1, 5, -1, "column -1 is the slot button"},
        {R, 0, -1, false, 1, X, 1, "not on an auto-repeat"},
        {R, 1, 0, true, 1, X, 1, "sideways from remove-all: nothing"},
        {0, 0, 1, true, N, 3, N, "down into sockets without a column: the highest"},
        {0, 0, 1, true, 1, 2, 1, "down into sockets: the column"},
        {2, 0, 1, true, 1, 4, 1, "from a socket down: the next slot's button"},
        {4, 0, 1, true, 0, 5, 0, "an empty socket line is passed"},
        {4, 0, -1, true, 0, 1, 0, "up from the slot-2 button: slot-1 sockets"},
        {5, 0, -1, false, 0, 4, 0, "up from slot 3 passes slot 2's empty line"},
        {5, 0, 1, true, 0, 6, 0, "down from the slot-3 button into its sockets"},
        {6, 0, 1, true, 0, R, 0, "down on a fresh press from slot 3's last line: remove-all"},
        {6, 0, 1, false, 0, X, 0, "an auto-repeat stops at slot 3's last line"},
        {1, -1, 0, true, 0, 3, 2, "left from socket 0 wraps to the highest"},
        {1, -1, 0, false, 0, X, 0, "not on an auto-repeat"},
        {3, 1, 0, true, 2, 1, 0, "right from the last socket wraps to socket 0"},
        {1, 1, 0, false, 0, 2, 1, "right to the next socket, also repeated"},
        {0, 1, 0, true, N, X, N, "a slot button does not move sideways"},
        {X, 0, 1, true, N, X, N, "no current button: nothing here"},
    };
    // Both results are compared, because a wrong column would not show in this move but only in
    // the next vertical one.
    for (const case_t& c : cases) {
        const camp::equip_nav_t nav = camp::equip_navigate(kLayout, c.current, c.dx, c.dy, c.fresh, c.column);
        EXPECT_EQ(nav.target, c.target) << c.what;
        EXPECT_EQ(nav.socket_column, c.column_after) << c.what;
    }
}

TEST(CampEquipNavigation, SlotThreeWithoutSocketsEndsAtItsButton) {
    const std::vector<camp::equip_key_t> layout = {{1, -1}, {2, -1}, {2, 0}, {3, -1}};
    // Place 3 is slot 3's button and, as the slot has no sockets, also its last line. A fresh
    // press therefore goes on to remove-all, while an auto-repeat stops there.
    EXPECT_EQ(camp::equip_navigate(layout, 3, 0, 1, true, N).target, R);
    EXPECT_EQ(camp::equip_navigate(layout, 3, 0, 1, false, N).target, X);
    EXPECT_EQ(camp::equip_navigate(layout, 0, 0, 1, true, N).target, 1) << "slot 1 has no sockets: slot 2's button";
    // Slot 2 has one socket, at place 2, so the remembered column 5 falls back to it.
    EXPECT_EQ(camp::equip_navigate(layout, 1, 0, 1, true, 5).target, 2) << "no socket of the column: the highest";
    // Without a slot-1 button the upward search wraps round on a fresh press.
    const std::vector<camp::equip_key_t> no_first = {{1, 0}, {2, -1}};
    EXPECT_EQ(camp::equip_navigate(no_first, 0, 0, -1, true, N).target, 1);
    EXPECT_EQ(camp::equip_navigate(no_first, 0, 0, -1, false, N).target, X);
}

TEST(CampGemGauge, FullEmptyOrTheLevelsRange) {
    struct case_t {
        // e is the experience, lo the bound of the present level and hi that of the next one; a hi
        // of 0 marks the top level.
        double e, lo, hi;
        camp::gem_gauge_t expected;
    };
    // {0, 1, 1} is the full gauge and {0, 1, 0} the empty one. The order of the tests matters. No
    // experience is empty even where hi is 0, and 45 in 50..40 is full because reaching hi is
    // tested before lying below lo. Only a value truly between the bounds keeps its own range, so
    // a reversed range never reaches the gauge.
    const case_t cases[] = {
        {50, 10, 0, {0, 1, 1}},    // top level with experience: full
        {0, 0, 0, {0, 1, 0}},      // no experience: empty
        {40, 10, 40, {0, 1, 1}},   // reached the next level's bound
        {10, 10, 40, {0, 1, 0}},   // at the level's own bound: empty
        {25, 10, 40, {10, 40, 25}},
        {25, 50, 40, {0, 1, 0}},   // at or below the level's lower bound: empty
        {45, 50, 40, {0, 1, 1}},
    };
    for (const case_t& c : cases) {
        const camp::gem_gauge_t g = camp::gem_gauge(c.e, c.lo, c.hi);
        EXPECT_EQ(g.minimum, c.expected.minimum) << c.e << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(g.maximum, c.expected.maximum) << c.e << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(g.value, c.expected.value) << c.e << " in " << c.lo << ".." << c.hi;
    }
}

// ---- viewers, panels and buttons ---------------------------------------------------------

constexpr int32_t kSword = 0x0B000001;  // race 1's weapon: two big sockets and one little
constexpr int32_t kCharm = 0x0B000003;  // race 1's accessory without sockets
constexpr int32_t kAxe = 0x0B000002;    // race 1's weapon with one big socket, first in the file
constexpr int32_t kSpear = 0x0B000004;  // race 2's weapon
// The half and the full gem are two forms of one gem and differ by 0x10000 in their ids. The gem
// viewer's test relies on the pair to see the full form named beside the half one.
constexpr int32_t kHalfGem = 0x0B010100, kFullGem = 0x0B020100, kJinnGem = 0x0B030200;

// Writes a small set of items, gems and texts before each test and then makes a party of units 1
// and 2. Tests add equipment with Arm, start a camp where they need one, and compare against the
// numbers and words given here, so a change to this data changes many expectations.
class CampEquip : public CampTest {
protected:
    void SetUp() override {
        CampTest::SetUp();
        bt_equip_t sword{};
        sword.id = kSword;
        sword.kind = 1;
        sword.race = 1;
        sword.big_sockets = 2;
        sword.little_sockets = 1;
        sword.attack_element = 2;
        // The name of status[i] is text i + 1 of group 3: index 2 finds "3", ATK, and index 6
        // finds "7", AGI.
        sword.status[2] = 5;      // attack
        sword.status[6] = 1.5f;   // agility
        // These arrays are indexed by the element's own number, without the shift by one used for
        // the status names: 2 is Water, 3 Fire and 4 Wood.
        sword.offensive[2] = 10;
        sword.offensive[3] = -2.5f;
        sword.defensive[4] = -20;
        bt_equip_t charm{};
        charm.id = kCharm;
        charm.kind = 3;
        charm.race = 1;
        // -1 means no attack element, so the item's panel puts no element icon before the name.
        charm.attack_element = -1;
        bt_equip_t axe{};  // before the sword in the file
        axe.id = kAxe;
        axe.kind = 1;
        axe.race = 1;
        axe.big_sockets = 1;
        axe.attack_element = -1;
        axe.status[2] = 9;
        bt_equip_t spear = axe;  // another race's
        spear.id = kSpear;
        spear.race = 2;
        // The axe stands first although its id is higher than the sword's. Only so can the item
        // list's test tell file order from an order by id.
        battletest::WriteData("btEquip", battletest::Table<bt_equip_t>({axe, sword, charm, spear}));
        bt_gem_t half{}, full{}, jinn{};
        half.id = kHalfGem, half.kind = 4, half.icon = 0x31, half.group = 3;
        full.id = kFullGem, full.kind = 5, full.icon = 0x32;
        jinn.id = kJinnGem, jinn.kind = 6, jinn.icon = 0x33;
        battletest::WriteData("btGem", battletest::Table<bt_gem_t>({half, full, jinn}));
        // The keys are ids in decimal: 184549377 is 0x0B000001, the sword, and 184615168 is
        // 0x0B010100, the half gem. The three fire effects are 0x01010110, 0x01010120 and
        // 0x01010130, one for each level.
        battletest::WriteData("btText", battletest::Tree(R"j({
            "0": {"12": "(nameless)", "15": " attack", "17": "(empty)", "44": "%s power %d", "45": "%s guard %d",
                  "46": "%s edge %d", "47": "%s dull %d", "48": "%s weak %d", "49": "%s open %d",
                  "51": "<%s>", "52": "<%s|%s>", "55": "{%02x}%s%s", "56": "{%02x}%s%s[%06x]{%02x}%s%s",
                  "57": "Effects", "58": "In slots", "85": "???", "101": "Take every gem out"},
            "1": {"184549377": ["Sword", "A plain blade."], "184549379": ["Charm", "Lucky.", " of luck"],
                  "184549378": "Axe",
                  "184615168": ["Ember", "", " shard"], "184680704": ["Ember+", "", " stone"],
                  "16843024": "lv1 fire", "16843040": "lv2 fire", "16843056": "lv3 fire",
                  "318767393": ["x", "weapon fire"], "318767394": ["x", "protector fire"],
                  "318767395": ["x", "accessory fire"]},
            "2": {"2": "Water", "3": "Fire", "4": "Wood"},
            "3": {"3": "ATK", "7": "AGI"},
            "4": {"1": "Weapon", "2": "Protector", "3": "Accessory"},
            "5": {"1": ["Big socket", "Holds any gem."], "2": ["Little socket", "Holds a little."]}
        })j"));
        // Tables loaded by earlier code would hide the files just written, so they are dropped
        // after the last write and before the party is made from the new data.
        battletest::ForgetBattleData();
        Party({1, 2});
    }

    // Equips the sword on race 1 with the half gem in its socket 0.
    void Arm() {
        auto party = user_dat_t::instance();
        party->add_item(kSword, 1, false);
        // Two half gems are added and one is socketed, which leaves one free copy. The gem list (2
        // shown) and the remove-all question (2 in stock afterwards) count on this.
        party->add_item(kHalfGem, 2, false);
        std::shared_ptr<unit_dat_t> hero = Member(1);
        // The second part of the result is 0 on success. A failed ASSERT here leaves only Arm and
        // not the test that called it.
        ASSERT_EQ(hero->equip(kSword, false).second, 0);
        ASSERT_EQ(hero->equip_gem(kHalfGem, 1, 0, false).second, 0);
    }

    // Flattens one row into "x:text | x:text", so that positions and words are compared in one
    // string. A row that does not exist gives "-", which keeps it apart from a row without pieces.
    static std::string Row(const comment_item_t::rows_t& rows, int32_t row) {
        std::string out;
        auto it = rows.find(row);
        if (it == rows.end()) return "-";
        for (const auto& piece : it->second)
            out += (out.empty() ? "" : " | ") + std::to_string(piece.second) + ":" + std::string(piece.first.view());
        return out;
    }
};

TEST_F(CampEquip, SocketsFramesAndGemsOfASlot) {
    Arm();
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    ASSERT_TRUE(camp->equip_viewer);
    camp::equip_viewer_t& v = *camp->equip_viewer;
    EXPECT_EQ(v.drawer::node_t::priority(), 98318);
    EXPECT_EQ(v.attributes.x, -394);
    EXPECT_EQ(v.attributes.y, -199);
    EXPECT_EQ(v.row_pitch, 46.0f);
    const camp::equip_viewer_t::slot_row_t& weapon = v.rows[0];
    ASSERT_EQ(weapon.socket_frames.size(), 3u);
    ASSERT_EQ(weapon.socket_areas.size(), 3u);
    // The sockets stand 19 apart, starting at -41. Their hover areas are 18 wide, so neighbouring
    // areas leave a gap of 1 and do not overlap.
    const float xs[3] = {-41, -22, -3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(weapon.socket_frames[size_t(i)]->center_x, xs[i]);
        EXPECT_EQ(weapon.socket_frames[size_t(i)]->center_y, -24.0f);
        EXPECT_EQ(weapon.socket_areas[size_t(i)]->center_x, xs[i]);
        EXPECT_EQ(weapon.socket_areas[size_t(i)]->width, 18.0f);
        EXPECT_EQ(weapon.socket_areas[size_t(i)]->drawer::node_t::priority(), -1);
    }
    // There is one picture for each socketed gem and not one for each socket, so a place in this
    // list is not a socket number.
    ASSERT_EQ(weapon.gem_pictures.size(), 1u);
    EXPECT_EQ(weapon.gem_pictures[0]->center_x, -41.0f);
    EXPECT_EQ(std::string(weapon.name_text->text.view()), "Sword");
    EXPECT_EQ(std::string(v.rows[1].name_text->text.view()), "(empty)");
    EXPECT_EQ(weapon.row_area->center_x, -41.0f - 11 + 77);
    EXPECT_EQ(v.rows[2].row_area->center_y, -24.0f - 21 + 2 * 46.0f);
    // The slot and socket buttons: each slot's button, then its sockets.
    ASSERT_EQ(v.buttons.size(), 6u);
    // A socket of -1 stands for the slot's own button. The empty slots 2 and 3 have nothing else.
    // Other tests pick buttons by these places: 0 is the weapon, 1 its gem's socket, 3 the little
    // socket and 4 the empty protector slot.
    const int32_t keys[6][2] = {{1, -1}, {1, 0}, {1, 1}, {1, 2}, {2, -1}, {3, -1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v.buttons[i]->slot, keys[i][0]) << i;
        EXPECT_EQ(v.buttons[i]->socket, keys[i][1]) << i;
    }

    v.set_zoom(1.4f);
    EXPECT_EQ(v.row_pitch, 45.714287f);
    // The scale is a float widened to double, so the expected value has to be widened in the same
    // way; 1.4 written as a double would not compare equal.
    EXPECT_EQ(v.panel->attributes.scale_x, double(1.4f));
    // 1 / 1.4 = 0.7142857: the pictures inside the panel are shrunk by as much as the panel grows,
    // so they keep their size on the screen while the larger panel image replaces the normal one.
    EXPECT_EQ(v.panel_pictures->attributes.scale_x, double(0.7142857f));
    EXPECT_EQ(v.normal_image->attributes.alpha, 0.0);
    EXPECT_EQ(v.enlarged_image->attributes.alpha, 1.0);
    // Row n stands at -45 + n x the row pitch. A new pitch has to move the hover areas and the
    // texts together, or the pointer would meet a row beside its words.
    EXPECT_EQ(v.rows[1].row_area->center_y, -45.0f + 45.714287f);
    EXPECT_EQ(v.rows[1].name_text->center_y, -45.0f + 45.714287f);
    // 45.714287 units inside the panel are 64 on the screen.
    EXPECT_NEAR(v.row_pitch * 1.4f, 64.0f, 1e-4);
    v.set_zoom(1.0f);
    EXPECT_EQ(v.row_pitch, 46.0f);
    EXPECT_EQ(v.normal_image->attributes.alpha, 1.0);
}

TEST_F(CampEquip, SocketMarkersLiveWhileHeld) {
    Arm();
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::equip_viewer_t& v = *camp->equip_viewer;
    EXPECT_FALSE(v.socket_marker(1, 3)) << "the weapon has sockets 0 to 2";
    EXPECT_FALSE(v.socket_marker(2, 0)) << "the empty protector slot has none";
    // The viewer does not keep the marker alive. Whoever holds the returned handle decides how
    // long it glows, and a second request in that time gets the same object.
    std::shared_ptr<drawer::group_t> marker = v.socket_marker(1, 2);
    ASSERT_TRUE(marker);
    EXPECT_EQ(v.socket_marker(1, 2), marker) << "the live marker again";
    // 2 x 19 - 41 = -3, the centre of socket 2's frame.
    EXPECT_EQ(marker->attributes.x, 2 * 19.0 - 41.0);
    EXPECT_EQ(marker->attributes.y, -24.0);
    std::weak_ptr<drawer::group_t> weak = marker;
    marker.reset();
    EXPECT_TRUE(weak.expired()) << "the handle alone keeps it";

    // The marker of the weapon's first socket, which holds a gem, is drawn
    // over the gem's picture, and the picture over the socket's frame.
    marker = v.socket_marker(1, 0);
    ASSERT_TRUE(marker);
    const camp::equip_viewer_t::slot_row_t& weapon = v.rows[0];
    ASSERT_EQ(weapon.gem_pictures.size(), 1u);
    std::vector<const drawer::node_t*> order;
    // The children are visited in the order they are drawn, so a later place in this list means
    // nearer to the front.
    v.panel->children().for_each([&](drawer::node_t& node) { order.push_back(&node); });
    // A node that is not found gets the place order.size(), which is greater than any real one.
    // The ASSERT on the marker's place is needed for that reason: without it a marker missing from
    // the panel would pass as drawn over the gem.
    const auto place = [&](const drawer::node_t* node) {
        return std::find(order.begin(), order.end(), node) - order.begin();
    };
    const auto frame = place(weapon.socket_frames[0].get()), gem = place(weapon.gem_pictures[0].get()),
               glow = place(marker.get());
    ASSERT_LT(glow, std::ptrdiff_t(order.size())) << "the marker is drawn";
    EXPECT_LT(frame, gem) << "the gem over its socket's frame";
    EXPECT_LT(gem, glow) << "the marker over the gem";
}

TEST_F(CampEquip, TheItemPanelAsRows) {
    comment_item_t item;
    // On a false result there is nothing to show. This covers both the empty slot's id 0 and an id
    // that the table does not hold.
    EXPECT_FALSE(camp::item_detail_rows(0, item));
    EXPECT_FALSE(camp::item_detail_rows(0x0B000099, item)) << "no btEquip record";
    ASSERT_TRUE(camp::item_detail_rows(kSword, item));
    EXPECT_EQ(item.gaps, std::set<int32_t>{1});
    // Element 2's icon is 0x2A (40 + 2).
    EXPECT_EQ(Row(item.left, 0), "0:{2a}<Sword>");
    EXPECT_EQ(Row(item.left, 1), "14:A plain blade.");
    // Only bonuses other than 0 are listed. Each ends in two spaces, and a fraction is written
    // only where there is one: 5 but 1.5.
    EXPECT_EQ(Row(item.left, 4), "14:ATK 5  AGI 1.5  ");
    // Power on a weapon: 46 up, 47 down; -2.5 rounds to 2 (halves to even).
    EXPECT_EQ(Row(item.left, 5), "14:Water edge 10  Fire dull 2  ");
    // The word carries the sign and the number only the size: a defence of -20 reads as weak 20.
    EXPECT_EQ(Row(item.left, 6), "14:Wood weak 20  ");
    // Two big sockets (icon 0x2E) and one little (0x2D), ending 7 x (74 - 2 x 3) from the left.
    EXPECT_EQ(Row(item.right, 0), "476:{2e}{2e}{2d}");

    comment_item_t charm;
    ASSERT_TRUE(camp::item_detail_rows(kCharm, charm));
    EXPECT_EQ(Row(charm.left, 0), "0:<Charm| of luck>") << "a third string takes the second format, no element icon";
    EXPECT_EQ(Row(charm.left, 4), "-");
    EXPECT_EQ(Row(charm.left, 5), "-");
    EXPECT_TRUE(charm.right.empty());
}

TEST_F(CampEquip, DataFormatsNeverReachPrintf) {
    // Text 51 is used with a single string, which cannot serve %n and %p. Handed to printf, %n
    // would write to memory. The check is that the text comes back unexpanded, with the element
    // icon still put in front of it.
    battletest::WriteData("btText", battletest::Tree(R"({"0": {"51": "%n%s%p"}, "1": {"184549377": "Sword"}})"));
    battletest::ForgetBattleData();
    comment_item_t item;
    ASSERT_TRUE(camp::item_detail_rows(kSword, item));
    EXPECT_EQ(Row(item.left, 0), "0:{2a}%n%s%p") << "a refused format comes back as it stands";
}

TEST_F(CampEquip, TheGemPanelAsRows) {
    comment_item_t none;
    EXPECT_FALSE(camp::gem_detail_rows(0x01000001, 2, 2, false, 1, none));

    // A half gem in a big socket of the weapon: three levels; the unit has
    // level 2 and the party level 2.
    comment_item_t gem;
    ASSERT_TRUE(camp::gem_detail_rows(kHalfGem, 2, 2, false, 1, gem));
    // The gem's element (its group, 3) has icon 0x2B (40 + 3).
    EXPECT_EQ(Row(gem.left, 0), "0:{31}Ember shard | 301:{2b}Fire attack");
    EXPECT_EQ(Row(gem.left, 1), "14:Effects");
    // The first two columns belong to the level, but the third does not: it gives the gem's effect
    // in a weapon, a protector and an accessory, in line with the slot names on the right. Slot 1
    // was passed, so the weapon's words have the colour 808000 on both sides.
    EXPECT_EQ(Row(gem.left, 2), "28:Lv1 | 63:lv1 fire | 287:[808000]weapon fire");
    EXPECT_EQ(Row(gem.left, 3), "28:Lv2 | 63:lv2 fire | 287:protector fire");
    EXPECT_EQ(Row(gem.left, 4), "28:[808080]Lv3 | 63:[808080]??? | 287:accessory fire")
        << "level 3 is above the party's: hidden";
    EXPECT_EQ(Row(gem.left, 5), "-");
    EXPECT_EQ(Row(gem.right, 1), "273:In slots");
    EXPECT_EQ(Row(gem.right, 2), "273:[808000]Weapon");
    EXPECT_EQ(Row(gem.right, 3), "273:Protector");

    // In the gem viewer: both forms, five levels, 4 and 5 hidden without a full twin.
    comment_item_t viewer;
    ASSERT_TRUE(camp::gem_detail_rows(kHalfGem, 3, 5, true, 4, viewer));
    EXPECT_EQ(Row(viewer.left, 0), "0:{31}Ember shard[808080]{32}Ember+ stone | 301:{2b}Fire attack");
    // Level n stands in row n + 1. The party's level of 5 alone would uncover this one, but the
    // levels added by the full form stay hidden until a full gem is owned.
    EXPECT_EQ(Row(viewer.left, 6), "28:[808080]Lv5 | 63:[808080]???");
    EXPECT_EQ(Row(viewer.right, 2), "273:Weapon") << "slot 4 highlights no slot kind";

    // A jinn gem: one level, its effect at x 28 without a level text; slot 0 greys.
    comment_item_t jinn;
    // The slot kinds still take up three rows for a gem with one level, so rows 3 and 4 exist
    // without a level text.
    ASSERT_TRUE(camp::gem_detail_rows(kJinnGem, 1, 1, false, 0, jinn));
    EXPECT_EQ(Row(jinn.left, 2).substr(0, 3), "28:");
    EXPECT_EQ(Row(jinn.left, 3), "287:[808080]") << "only the slot rows: the jinn gem has no slot effect text";
    EXPECT_EQ(Row(jinn.right, 1), "273:[808080]In slots");
}

TEST_F(CampEquip, TheSocketPanelAsRows) {
    comment_item_t socket;
    // The argument is the socket's kind, 1 for big and 2 for little, and not its place in the
    // slot.
    ASSERT_TRUE(camp::socket_detail_rows(2, socket));
    EXPECT_EQ(Row(socket.left, 0), "0:Little socket");
    EXPECT_EQ(Row(socket.left, 1), "14:Holds a little.");
}

TEST_F(CampEquip, ReferenceButtonsFollowTheirTargetsBounds) {
    // The inside_ bounds are set by hand here; in the running camp they come from drawing. Until
    // there are bounds the focus point is NaN, which callers have to treat as no point at all.
    auto area = std::make_shared<battle::shapes::panel_drawer_t>(10.0f, 10.0f);
    camp::ref_button_t b(std::static_pointer_cast<shape::has_inside_t>(area), true);
    EXPECT_TRUE(std::isnan(b.focus_point().x)) << "not drawn yet";
    area->inside_left = 10, area->inside_top = 20, area->inside_right = 50, area->inside_bottom = 30;
    // The left and top edges belong to the button, the right and bottom ones do not, so two
    // buttons that touch never both claim a point.
    EXPECT_TRUE(b.hit_test({10, 20}));
    EXPECT_FALSE(b.hit_test({50, 25})) << "the right edge is outside";
    EXPECT_FALSE(b.hit_test({20, 30}));
    // Centre x 30, half height 5: (max(30, 50 - 5), 25).
    EXPECT_EQ(b.focus_point().x, 45.0f);
    EXPECT_EQ(b.focus_point().y, 25.0f);
    // The button does not own its target. Once the last handle is gone it has to miss even a point
    // that it hit before.
    area.reset();
    EXPECT_FALSE(b.hit_test({20, 25}));
    EXPECT_TRUE(std::isnan(b.focus_point().x)) << "the target is gone";
}

TEST_F(CampEquip, BlinkButtonsPulseWhileHighlighted) {
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::equip_viewer_t& v = *camp->equip_viewer;
    ASSERT_FALSE(v.buttons.empty());
    std::shared_ptr<camp::equip_viewer_t::button_t> b = v.buttons[0];
    std::shared_ptr<battle::shapes::panel_drawer_t> panel = b->panel.lock();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(b->glow);
    EXPECT_FLOAT_EQ(panel->color[3], 1.0f / 255.0f) << "drawn but invisible";
    EXPECT_EQ(b->glow->color[3], 0.0f);
    EXPECT_EQ(b->glow->attributes.blend_index, 2);
    EXPECT_EQ(b->glow->drawer::node_t::priority(), panel->drawer::node_t::priority() + 1);
    EXPECT_EQ(b->glow->width, panel->width);

    b->active = true;
    b->hovered = true;
    // update works out highlighted from the button's state and sets the starting brightness; the
    // pulse itself runs in advance.
    b->update(*camp);
    EXPECT_TRUE(b->highlighted);
    EXPECT_EQ(panel->color[3], 0.5f);
    EXPECT_EQ(b->glow->color[3], 1.0f);
    inputter::state_t s;
    s.running = true;
    s.elapsed = 0.25;
    b->advance(s);
    // The phase grows by 2 for each second, so 0.25 s give 0.5. The glow follows the size of
    // cos(phase) and the panel half of that, which keeps both at or above 0.
    EXPECT_FLOAT_EQ(b->glow->color[3], float(std::fabs(std::cos(0.5))));
    EXPECT_FLOAT_EQ(panel->color[3], float(0.5 * std::fabs(std::cos(0.5))));
    s.running = false;
    b->advance(s);
    EXPECT_EQ(b->phase, 0.5) << "no running time, no pulse";

    // Destroyed while highlighted: no highlight stays behind.
    std::shared_ptr<battle::shapes::panel_drawer_t> glow = b->glow;
    // The viewer's list and b both own the button, so both have to let go before its destructor
    // runs. The panel and the glow are held separately to read their colours afterwards.
    v.buttons.clear();
    b.reset();
    EXPECT_FLOAT_EQ(panel->color[3], 1.0f / 255.0f);
    EXPECT_EQ(glow->color[3], 0.0f);
}

// ---- the equipment phase --------------------------------------------------------------------

class CampEquipPhase : public CampEquip {
protected:
    // Opens the equipment phase as a player would: it starts the camp, lets it settle and clicks
    // the first command. It returns null when the camp did not start, so callers have to check the
    // result.
    std::shared_ptr<camp::system_t> OpenEquipment() {
        auto camp = StartCamp(camptest::kNoField);
        if (!camp) return nullptr;
        Settle(*camp);
        camp->command_selector->on_click(camp->command_selector->buttons[0], inputter::device::keyboard);
        return camp;
    }
    static std::shared_ptr<camp::equip_phase_t> Phase(camp::system_t& camp) {
        // Gives null whenever another phase is current, such as one of the lists, and can
        // therefore also tell whether the equipment phase is on top.
        return std::dynamic_pointer_cast<camp::equip_phase_t>(camp.master->current.lock());
    }
};

TEST_F(CampEquipPhase, TheCommandEnlargesTheViewerAndCancelRestoresIt) {
    Arm();
    auto camp = OpenEquipment();
    ASSERT_TRUE(camp);
    std::shared_ptr<camp::equip_phase_t> phase = Phase(*camp);
    ASSERT_TRUE(phase);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->equip_viewer->panel->attributes.scale_x, double(1.4f));
    EXPECT_EQ(camp->equip_viewer->attributes.x, -125);
    EXPECT_EQ(camp->equip_viewer->attributes.y, -8);
    EXPECT_EQ(camp->status_viewer->attributes.brightness, 0.65);
    EXPECT_EQ(camp->elements_viewer->attributes.brightness, 0.65);
    EXPECT_EQ(camp->name_viewer->attributes.brightness, 0.65);
    EXPECT_EQ(camp->gem_viewer->attributes.brightness, 0.5);
    EXPECT_EQ(phase->buttons.size(), 6u);
    ASSERT_TRUE(phase->remove_all_button);
    EXPECT_TRUE(phase->is_enabled_now());
    EXPECT_FALSE(camp->command_selector->is_enabled_now());

    // The test's own handle would keep the closed phase alive, so only a weak one is kept to show
    // that the cancel really destroys it.
    std::weak_ptr<camp::equip_phase_t> weak = phase;
    phase.reset();
    g_sounds.clear();
    // 0x01 is the key code of Escape.
    EXPECT_TRUE(Frame(*camp, {0x01}));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_EQ(camp->equip_viewer->panel->attributes.scale_x, 1.0);
    EXPECT_EQ(camp->equip_viewer->attributes.x, -394);
    EXPECT_EQ(camp->equip_viewer->attributes.y, -199);
    EXPECT_EQ(camp->status_viewer->attributes.brightness, 1.0);
    EXPECT_EQ(camp->gem_viewer->attributes.brightness, 1.0);
    // Closing the phase and running the top level again are separate steps, so the command
    // selector takes input only after one more frame.
    EXPECT_TRUE(Frame(*camp));
    EXPECT_TRUE(camp->command_selector->is_enabled_now()) << "the top level runs again";
}

TEST_F(CampEquipPhase, APageKeyReopensThePhaseOnTheNextUnit) {
    auto camp = OpenEquipment();
    ASSERT_TRUE(camp);
    ASSERT_TRUE(Phase(*camp));
    EXPECT_EQ(camp->current_unit, Member(1));
    g_sounds.clear();
    NewPoll();
    g_DIApplication->keyRepeat[0xD1] = -1.0;  // Page Down starts a press
    // The phase closes in the input pass; the phase stack's step in the same
    // frame returns to the top level, which moves on and reopens.
    camp->update(1.0 / 60.0);
    // The shift goes back to 0 once it is served, so one press moves by one unit and not by
    // another in each later frame.
    EXPECT_EQ(camp->unit_memory.unit_shift, 0);
    EXPECT_EQ(camp->current_unit, Member(2));
    // Only the opening sound is heard: leaving by a page key does not play the cancel sound
    // "se002".
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    std::shared_ptr<camp::equip_phase_t> phase = Phase(*camp);
    ASSERT_TRUE(phase) << "a new equipment phase";
    EXPECT_EQ(camp->equip_viewer->panel->attributes.scale_x, double(1.4f));
    EXPECT_FALSE(camp->command_selector->is_enabled_now());

    // Both page keys together do nothing.
    NewPoll();
    // 0xD1 is Page Down and 0xC9 Page Up. Pressed together they must neither move the unit nor
    // close and reopen the phase, so the same phase object is expected below.
    g_DIApplication->keyRepeat[0xD1] = -1.0;
    g_DIApplication->keyRepeat[0xC9] = -1.0;
    camp->update(1.0 / 60.0);
    EXPECT_EQ(camp->unit_memory.unit_shift, 0);
    EXPECT_EQ(Phase(*camp), phase);
}

TEST_F(CampEquipPhase, ClicksOpenTheListsAndRememberTheSlotAndSocket) {
    Arm();
    auto camp = OpenEquipment();
    ASSERT_TRUE(camp);
    std::shared_ptr<camp::equip_phase_t> phase = Phase(*camp);
    ASSERT_TRUE(phase);
    g_sounds.clear();
    // A socket opens its gem list with the socket's marker; the phase drops its buttons meanwhile.
    std::shared_ptr<camp::equip_viewer_t::button_t> socket = phase->buttons[3].lock();
    // The phase holds the viewer's buttons weakly, so each has to be locked before use. Button 3
    // is socket 2 of the weapon.
    ASSERT_TRUE(socket);
    phase->on_click(socket, inputter::device::mouse);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(camp->unit_memory.equip_slot, 1);
    EXPECT_EQ(camp->unit_memory.equip_socket, 2);
    // A click on a socket also sets the column used by the arrow keys, so later vertical moves go
    // on from the clicked socket.
    EXPECT_EQ(phase->socket_column, 2);
    EXPECT_EQ(camp->last_device, inputter::device::mouse);
    auto gems = std::dynamic_pointer_cast<camp::equip_gem_phase_t>(camp->master->current.lock());
    ASSERT_TRUE(gems);
    EXPECT_EQ(gems->socket, 2);
    EXPECT_EQ(gems->socket_kind, 2) << "socket 2 is past the two big ones";
    EXPECT_TRUE(phase->buttons.empty());
    EXPECT_FALSE(phase->is_enabled_now());
    // A request returns a marker that is already alive. If the list did not hold one, this call
    // would make a new marker that dies with the reset below.
    std::shared_ptr<drawer::group_t> marker = camp->equip_viewer->socket_marker(1, 2);
    std::weak_ptr<drawer::group_t> weak_marker = marker;
    marker.reset();
    EXPECT_FALSE(weak_marker.expired()) << "the list holds the marker";
    // Cancel: the list goes with its marker and the phase runs again with new buttons.
    gems.reset();
    // The test's handle on the list was let go just before, because it would keep the list and its
    // marker alive after the cancel.
    EXPECT_TRUE(Frame(*camp, {0x01}));
    EXPECT_TRUE(weak_marker.expired());
    EXPECT_EQ(Phase(*camp), phase);
    EXPECT_EQ(phase->buttons.size(), 6u);
    EXPECT_TRUE(phase->is_enabled_now());
    EXPECT_TRUE(Frame(*camp));  // Escape up again

    g_sounds.clear();
    phase->on_click(phase->buttons[0].lock(), inputter::device::keyboard);
    EXPECT_TRUE(std::dynamic_pointer_cast<camp::equip_item_phase_t>(camp->master->current.lock()));
    // -1 records that the slot's own button was chosen and not one of its sockets.
    EXPECT_EQ(camp->unit_memory.equip_socket, -1);
    EXPECT_TRUE(Frame(*camp, {0x01}));
    EXPECT_TRUE(Frame(*camp));
    phase->on_click(phase->remove_all_button, inputter::device::keyboard);
    EXPECT_TRUE(std::dynamic_pointer_cast<camp::all_remove_phase_t>(camp->master->current.lock()));
    // The remove-all button is remembered as slot 4, one past the three real slots, and has no
    // socket.
    EXPECT_EQ(camp->unit_memory.equip_slot, 4);
    EXPECT_EQ(camp->unit_memory.equip_socket, -1);
    EXPECT_EQ(camp->equip_viewer->attributes.brightness, 0.65) << "the question dims the viewer";
    EXPECT_TRUE(Frame(*camp, {0x01}));
    EXPECT_EQ(camp->equip_viewer->attributes.brightness, 1.0);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se001", "se002", "se001", "se002"}));
    // Not an equipment button: refused.
    phase->on_click(camp->command_selector->buttons[0], inputter::device::mouse);
    EXPECT_EQ(g_sounds.back(), "se003");
    // A refused click leaves the remembered place alone.
    EXPECT_EQ(camp->unit_memory.equip_slot, 4);

    // The slot and socket are kept per unit.
    camp->set_current_unit(*Member(2), 1);
    // Unit 2 has chosen nothing yet and starts with slot 0 and no socket. Going back to unit 1
    // must bring back its slot 4, so a change of unit may not clear the memory.
    EXPECT_EQ(camp->unit_memory.equip_slot, 0);
    EXPECT_EQ(camp->unit_memory.equip_socket, -1);
    camp->set_current_unit(*Member(1), -1);
    EXPECT_EQ(camp->unit_memory.equip_slot, 4);
}

TEST_F(CampEquipPhase, FocusChangesAreRememberedOnlyAfterTheRestore) {
    Arm();
    auto camp = OpenEquipment();
    ASSERT_TRUE(camp);
    std::shared_ptr<camp::equip_phase_t> phase = Phase(*camp);
    ASSERT_TRUE(phase);
    std::shared_ptr<camp::equip_viewer_t::button_t> socket = phase->buttons[3].lock();
    ASSERT_TRUE(socket);
    // focus_delay is not 0 until the remembered focus has been put back. Focus changes in that
    // time must not be stored, or they would overwrite the very slot and socket that are about to
    // be restored.
    ASSERT_NE(phase->focus_delay, 0);
    phase->on_change(socket);
    EXPECT_EQ(camp->unit_memory.equip_slot, 0) << "before the restore nothing is remembered";
    // The remembered focus comes back in the fourth frame drawn after activation.
    for (int i = 0; i < 3; ++i) {
        // The delay counts draws and not seconds, so calling draw directly is enough to move it
        // on.
        phase->draw(*std::make_unique<drawer::draw_context_t>());
        EXPECT_NE(phase->focus_delay, 0) << i;
    }
    phase->draw(*std::make_unique<drawer::draw_context_t>());
    EXPECT_EQ(phase->focus_delay, 0);
    phase->on_change(socket);
    EXPECT_EQ(camp->unit_memory.equip_slot, 1);
    EXPECT_EQ(camp->unit_memory.equip_socket, 2);
    phase->on_change(phase->remove_all_button);
    EXPECT_EQ(camp->unit_memory.equip_slot, 4);
    // Remove-all has no item or gem to describe, so the phase shows a help text for it (text 101)
    // and drops it when the focus leaves.
    ASSERT_TRUE(phase->help_comment);
    EXPECT_EQ(std::string(phase->help_comment->left.at(0).at(0).first.view()), "Take every gem out");
    phase->on_change(nullptr);
    EXPECT_FALSE(phase->help_comment);
}

// ---- the lists -------------------------------------------------------------------------------

struct snapshot_t {
    int32_t item;
    std::vector<int32_t> sockets;
    std::vector<std::pair<int32_t, item_count_t>> stock;
    float hp, mp;
    bool operator==(const snapshot_t& o) const {
        // The lists are compared place by place, so their order counts too. Total, stock and
        // rental are each compared, since equal totals could hide a copy that moved from one to
        // another.
        auto same = [](const auto& a, const auto& b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].first != b[i].first || a[i].second.total != b[i].second.total ||
                    a[i].second.stock != b[i].second.stock || a[i].second.rental != b[i].second.rental)
                    return false;
            return true;
        };
        // HP and MP are compared exactly: a preview has to put the old values back and may not
        // come near them by calculation.
        return item == o.item && sockets == o.sockets && same(stock, o.stock) && hp == o.hp && mp == o.mp;
    }
};

// Reads all that a preview may disturb: the slot's item, its sockets, the party's whole item list
// and the unit's stored vitals. Take one before and one after and compare them.
snapshot_t Snapshot(unit_dat_t& unit, int32_t slot) {
    return {unit.equipment(slot), unit.gem_row(slot), user_dat_t::instance()->item_listing(), unit.stored_hp(),
            unit.stored_mp()};
}

TEST_F(CampEquip, APreviewLeavesSlotSocketsStockAndVitalsAsTheyWere) {
    Arm();
    auto party = user_dat_t::instance();
    std::shared_ptr<unit_dat_t> hero = Member(1);
    // The gem in the middle socket, so that a smaller item moves it and the
    // way back needs the socket list padded again.
    ASSERT_EQ(hero->unequip_gem(1, 0).second, 0);
    ASSERT_EQ(hero->equip_gem(kHalfGem, 1, 1, false).second, 0);
    // Stock above the cap of one (an axe added without the limit), which a
    // capped addition would lose.
    party->set_stock_item(kAxe, 3, true);
    ASSERT_EQ(party->find_item(kAxe).stock, 3);
    // Low, uneven vitals make a change visible: a preview that refilled the unit or held it to
    // other maximums would not come back to 7.5 and 3.
    hero->set_hp(7.5f);
    hero->set_mp(3.0f);
    const snapshot_t before = Snapshot(*hero, 1);
    const float attack_before = hero->total_status().attack;

    // The axe has one socket and the gem sits in the sword's second one, so trying the axe
    // disturbs the sockets as well as the slot. All of it has to be undone when the status is
    // returned.
    const status_t axe = camp::preview_item(*hero, 1, kAxe);
    EXPECT_EQ(axe.attack, attack_before - 5 + 9) << "the axe's bonus instead of the sword's";
    EXPECT_TRUE(Snapshot(*hero, 1) == before);
    (void)camp::preview_item(*hero, 1, 0);
    EXPECT_TRUE(Snapshot(*hero, 1) == before) << "an emptied slot";
    (void)camp::preview_gem(*hero, 1, 2, kFullGem);
    (void)camp::preview_gem(*hero, 1, 1, 0);
    (void)camp::preview_gem(*hero, 1, 1, kHalfGem);
    // The three calls cover a gem the party does not own, an emptied socket and the gem that is
    // already there.
    EXPECT_TRUE(Snapshot(*hero, 1) == before) << "gem previews";
    EXPECT_EQ(hero->total_status().attack, attack_before);
    {
        // A guard put back on its own at the end of a scope (as on an exception).
        camp::preview_guard_t guard(*hero, 1, {kAxe});
        // This really equips the axe. The guard's destructor undoes it at the closing brace, so
        // the comparison has to stand after the scope.
        ASSERT_EQ(hero->equip(kAxe, true).second, 0);
        // The axe has one big socket, so the gem row shrinks from three places to one, and the
        // guard has to bring back the longer row.
        EXPECT_EQ(hero->gem_row(1).size(), 1u);
    }
    EXPECT_TRUE(Snapshot(*hero, 1) == before) << "the guard's own put-back";
}

TEST_F(CampEquip, TheItemListHoldsWhatFitsInFileOrder) {
    Arm();
    auto party = user_dat_t::instance();
    party->add_item(kAxe, 1, false);
    party->add_item(kSpear, 1, false);
    party->add_item(kCharm, 1, false);
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    auto list = pre_shared_make<camp::equip_item_phase_t>(camp.get(), Member(1), 1);
    // The list notes the equipped item when it is made. This is how the sword can be listed
    // without a free copy.
    EXPECT_EQ(list->equipped_item, kSword);
    camp::menu_phase_t::list_t rows = list->make_list();
    EXPECT_EQ(rows.header.left, std::vector<std::string>{"Weapon"});
    std::vector<int32_t> ids;
    for (const auto& r : rows.items) ids.push_back(dynamic_cast<camp::equip_any_phase_t::item_t&>(*r).id);
    // The equipped sword has no free copy but is listed; the spear is another
    // race's and the charm another slot's.
    EXPECT_EQ(ids, (std::vector<int32_t>{kAxe, kSword}));
    EXPECT_EQ(rows.items[0]->left, std::vector<std::string>{"Axe"});
    // The cursor starts on the equipped item, here the second row, and not simply on the first.
    EXPECT_TRUE(list->is_initial(*rows.items[1]));
    EXPECT_FALSE(list->is_initial(*rows.items[0]));

    // Choosing the equipped item succeeds and closes the list with "se001".
    camp->master->push(list);
    g_sounds.clear();
    std::weak_ptr<camp::equip_item_phase_t> weak = list;
    camp::equip_any_phase_t::item_t sword;
    // decide goes by the row's id, so a row made by hand with nothing else set is enough.
    sword.id = kSword;
    list->decide(&sword, inputter::device::keyboard);
    list.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_EQ(Member(1)->equipment(1), kSword);
}

TEST_F(CampEquip, ARefusedItemKeepsTheListOpen) {
    Arm();
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    auto list = pre_shared_make<camp::equip_item_phase_t>(camp.get(), Member(1), 1);
    camp->master->push(list);
    g_sounds.clear();
    camp::equip_any_phase_t::item_t axe;
    axe.id = kAxe;  // none in stock
    list->decide(&axe, inputter::device::mouse);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
    // After a refusal the same list object stays current, so the player can choose again without
    // reopening it.
    EXPECT_EQ(camp->master->current.lock(), list);
    // This row is of the base type and has no id. decide has to find out the row's real type and
    // refuse, before it reads a member that is not there.
    camp::menu_phase_t::item_t foreign;
    list->decide(&foreign, inputter::device::mouse);
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"se003", "se003"})) << "a row of another kind";
    EXPECT_EQ(camp->master->current.lock(), list);
}

TEST_F(CampEquip, TheGemListCountsTheSocketsGemOnceMore) {
    Arm();  // one half gem socketed, one free
    auto party = user_dat_t::instance();
    party->add_item(kJinnGem, 1, false);
    party->add_item(kFullGem, 1, false);
    std::shared_ptr<unit_dat_t> hero = Member(1);
    ASSERT_EQ(hero->equip_gem(kFullGem, 1, 1, false).second, 0);  // none of it free now
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    // This id is not among the gems listed below, which forces the fallback to the first row.
    camp->unit_memory.gem_phase_memory = 0x0B010900;  // not in the list
    // The last three arguments are slot 1, socket 0 and the socket's kind, 1 for a big one.
    auto list = pre_shared_make<camp::equip_gem_phase_t>(camp.get(), hero, 1, 0, 1);
    EXPECT_EQ(list->current_gem(), kHalfGem);
    camp::menu_phase_t::list_t rows = list->make_list();
    EXPECT_EQ(rows.header.left, std::vector<std::string>{""});
    // The right side has two columns; the count is the second, which is why the loop below reads
    // place 1.
    EXPECT_EQ(rows.header.right.size(), 2u);
    std::vector<std::string> shown;
    for (const auto& r : rows.items) shown.push_back(r->left.at(0) + " x" + r->right.at(1));
    // The sword is no gem; the full gem sits in another socket with no free copy.
    EXPECT_EQ(shown, (std::vector<std::string>{"{31}Ember x 2", "{33} x 1"}));
    EXPECT_EQ(camp->unit_memory.gem_phase_memory, kHalfGem) << "the first row when the remembered gem is absent";

    // Choosing a gem sockets it with "sc001"; the removal row (no row object) empties the socket with "sc002".
    camp->master->push(list);
    g_sounds.clear();
    list->decide(nullptr, inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"sc002"});
    // The socket keeps its place in the row and holds 0, so the numbers of the other sockets do
    // not move.
    EXPECT_EQ(hero->gem_row(1)[0], 0);
}

TEST_F(CampEquip, TheRemoveAllQuestion) {
    Arm();
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    std::shared_ptr<unit_dat_t> hero = Member(1);
    auto question = pre_shared_make<camp::all_remove_phase_t>(camp.get(), std::weak_ptr<unit_dat_t>(hero));
    camp::menu_phase_t::list_t rows = question->make_list();
    ASSERT_EQ(rows.items.size(), 2u);
    EXPECT_FALSE(rows.has_header());
    EXPECT_TRUE(rows.items[0]->plain);
    EXPECT_FALSE(question->is_initial(*rows.items[0]));
    // A confirm key pressed by accident then changes nothing, since the row that empties the
    // sockets has to be chosen on purpose.
    EXPECT_TRUE(question->is_initial(*rows.items[1])) << "the cursor starts on the refusing row";

    camp->master->push(question);
    g_sounds.clear();
    question->decide(rows.items[0].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    // The sockets are emptied to 0 and not removed: the sword still has three.
    EXPECT_EQ(hero->gem_row(1), (std::vector<int32_t>{0, 0, 0}));
    // One copy was free and one comes out of the socket: 1 + 1 = 2.
    EXPECT_EQ(user_dat_t::instance()->find_item(kHalfGem).stock, 2) << "back in the stock";
    EXPECT_TRUE(camp->equip_viewer->rows[0].gem_pictures.empty()) << "the viewers show it at once";

    // The unit gone: refused.
    std::weak_ptr<unit_dat_t> gone;
    // An empty weak pointer acts like one whose unit has been destroyed, so the question must
    // check it at the moment of the answer and not only when it is made.
    auto orphan = pre_shared_make<camp::all_remove_phase_t>(camp.get(), gone);
    camp->master->push(orphan);
    g_sounds.clear();
    orphan->decide(rows.items[0].get(), inputter::device::keyboard);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se003"});
}

TEST_F(CampEquipPhase, TheDimmedPanelsDrawDarker) {
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);
    // The vertex colours are written while drawing, so a draw has to come before each reading; a
    // changed brightness alone does not touch them.
    camp->draw();
    EXPECT_EQ(camp->status_viewer->background->vertices()[0].color, 0xFFFFFFFFu);
    camp->command_selector->on_click(camp->command_selector->buttons[0], inputter::device::keyboard);
    EXPECT_TRUE(Frame(*camp));
    camp->draw();
    // 255 x 0.65 = 165.75, taken to the nearest whole number.
    EXPECT_EQ(camp->status_viewer->background->vertices()[0].color, 0xFFA6A6A6u);
}

TEST_F(CampEquip, TheViewersDetailFollowsTheFocusedButton) {
    Arm();
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    Settle(*camp);  // the first update after the run passes no time
    camp::equip_viewer_t& v = *camp->equip_viewer;
    ASSERT_EQ(v.buttons.size(), 6u);
    // The first piece of row 0 is enough to tell item, gem and socket panels apart. A missing
    // panel gives "none", so a wrong result is reported and not read through a null pointer.
    auto text0 = [](const std::shared_ptr<comment_item_t>& c) {
        return c ? std::string(c->left.at(0).at(0).first.view()) : std::string("none");
    };
    v.on_change(v.buttons[0]);
    EXPECT_EQ(text0(v.detail), "{2a}<Sword>") << "the slot's item";
    v.on_change(v.buttons[1]);
    EXPECT_EQ(text0(v.detail), "{31}Ember shard") << "the socketed gem";
    v.on_change(v.buttons[3]);
    EXPECT_EQ(text0(v.detail), "Little socket") << "an empty little socket";
    v.on_change(v.buttons[4]);
    EXPECT_FALSE(v.detail) << "an empty slot has no item panel";
    // Off every button the last panel stays for 0.1 s of running time.
    v.on_change(v.buttons[3]);
    // The viewer's detail is empty as soon as the focus leaves, while the old panel lives on for a
    // moment elsewhere. Only a weak handle can watch this without prolonging it.
    std::weak_ptr<comment_item_t> last = v.detail;
    v.on_change(nullptr);
    EXPECT_FALSE(v.detail);
    EXPECT_FALSE(last.expired());
    EXPECT_TRUE(Frame(*camp, {}, {}, 0.05));
    EXPECT_FALSE(last.expired());
    // 0.05 + 0.06 = 0.11 s, just past the limit of 0.1 s.
    EXPECT_TRUE(Frame(*camp, {}, {}, 0.06));
    EXPECT_TRUE(last.expired());
}

TEST_F(CampEquip, TheGemViewerShowsLevelsAndTheFullTwinWhenOwned) {
    Arm();
    std::shared_ptr<unit_dat_t> hero = Member(1);
    auto camp = StartCamp(camptest::kNoField);
    ASSERT_TRUE(camp);
    camp::gem_viewer_t& v = *camp->gem_viewer;
    // There is a row for each of the ids 0x0B010100 to 0x0B010F00 in steps of 0x100, although the
    // test data hold only the first of these gems. A gem without a record still keeps its row.
    ASSERT_EQ(v.rows.size(), 15u);
    EXPECT_EQ(v.rows[0].button->gem, kHalfGem);
    EXPECT_EQ(v.rows[14].button->gem, 0x0B010F00);
    // The rows stand 24 apart: -154 + 24 x 14 = 182 for the last one.
    EXPECT_EQ(v.rows[14].row_area->center_y, -154.0f + 24 * 14);
    EXPECT_EQ(std::string(v.rows[0].level_text->text.view()), "1");
    EXPECT_EQ(v.rows[0].gauge->value, 0.0) << "no experience: empty";
    v.on_change(v.rows[0].button);
    ASSERT_TRUE(v.detail);
    EXPECT_EQ(std::string(v.detail->left.at(0).at(0).first.view()), "{31}Ember shard[808080]{32}Ember+ stone")
        << "the half gem while no full one is owned";
    user_dat_t::instance()->add_item(kFullGem, 1, false);
    // The focus is given again to build the panel anew, now with the full gem in stock.
    v.on_change(v.rows[0].button);
    EXPECT_EQ(std::string(v.detail->left.at(0).at(0).first.view()), "{31}Ember shard[000000]{32}Ember+ stone")
        << "the full twin is shown when owned (colour 0: the draw colour)";
    v.on_change(nullptr);
    // Unlike the equipment viewer's panel, this one has no grace time after the focus leaves.
    EXPECT_FALSE(v.detail) << "dropped at once";
}

TEST(CampMenuColumns, WidthsOnlyGrowAndTheLastHeaderTextMayBeLeftOut) {
    std::vector<int32_t> widths;
    // Three texts with the last left out make two columns. The list of widths has to grow to that
    // count even where no font can measure, since later code counts the columns by it.
    camp::menu_phase_t::measure_columns(nullptr, widths, {"a", "b", "c"}, true);
    EXPECT_EQ(widths, (std::vector<int32_t>{0, 0})) << "without a font nothing is measured, the columns still count";
    widths = {5, 9};
    // A row with fewer texts than there are columns neither shortens the list nor lowers a width,
    // so rows can be measured one after another in any order.
    camp::menu_phase_t::measure_columns(nullptr, widths, {"a"}, false);
    EXPECT_EQ(widths, (std::vector<int32_t>{5, 9}));
}

}  // namespace
