/*
 * Checks how a party keeps its item counts, energy points, members and encounter power, and how it
 * comes through being written to bytes and read back. The tests share one current party, reached
 * through static functions of user_dat_t: instance() hands it out, while a load or a retry restore
 * puts a new object in its place. A pointer taken before a load therefore refers to a party that
 * is no longer current. Saved() and Load() wrap the two directions, and Tree() turns JSON text
 * into blobs for input the writer would not produce.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

#include "contracts/scenario.h"
#include "foundation/values/value_tree.h"
#include "tests/battle/data/party_fixture.h"

namespace {

using namespace partytest;
using battletest::Tree;
using battletest::WriteData;

// Static helpers suffice here because write and load act on the current party and not on an object
// the test passes in.
class PartyData : public PartyTest {
protected:
    static std::vector<uint8_t> Saved() {
        std::vector<uint8_t> out;
        // EXPECT is required because this function returns a value; ASSERT would need a void
        // function. The write also succeeds when no party exists.
        EXPECT_TRUE(user_dat_t::write(out));
        return out;
    }
    // Takes the string that Tree() yields, while the overload below takes the bytes of Saved().
    // Both hand the loader a begin and an end pointer, and both replace the current party.
    static std::shared_ptr<user_dat_t> Load(const std::string& bytes, bool* ok) {
        auto p = reinterpret_cast<const uint8_t*>(bytes.data());
        return user_dat_t::load(p, p + bytes.size(), ok);
    }
    static std::shared_ptr<user_dat_t> Load(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
        return user_dat_t::load(bytes.data(), bytes.data() + bytes.size(), ok);
    }
};

// {total, stock, rental} before, the change, the limit switch -> after.
TEST_F(PartyData, InventoryRule) {
    // In each row the resulting stock is total minus rental. Rental is the floor of a decrease:
    // {5, 2, 3} with -10 stops at total 3, stock 0. The delta is 64 bits wide, so 5 + 3000000000
    // is cut to INT32_MAX with the limit off, and INT32_MAX + INT32_MIN = -1 ends at 0.
    struct {
        int32_t id;
        item_count_t before;
        int64_t delta;
        bool unlimited;
        item_count_t after;
    } cases[] = {
        {kSword, {0, 0, 0}, 5, false, {1, 1, 0}},                   // plain items stack to 1
        {kSword, {0, 0, 0}, 5, true, {5, 5, 0}},
        {kGem, {0, 0, 0}, 150, false, {99, 99, 0}},
        {kGemFull, {3, 3, 0}, 20, false, {9, 9, 0}},
        {kGemFull, {12, 12, 0}, 1, false, {9, 9, 0}},               // an increase over the limit lowers it
        {kGemFull, {12, 12, 0}, -1, false, {11, 11, 0}},
        {kGem, {5, 2, 3}, -10, false, {3, 0, 3}},                   // held items stay owned
        {kGem, {5, 5, 0}, INT64_C(3000000000), true, {INT32_MAX, INT32_MAX, 0}},
        {kGem, {INT32_MAX, INT32_MAX, 0}, INT32_MIN, false, {0, 0, 0}},
    };
    auto party = user_dat_t::instance();
    for (const auto& c : cases) {
        // change_total edits the count in place, so each row works on a copy.
        item_count_t e = c.before;
        party->change_total(c.id, e, c.delta, c.unlimited);
        EXPECT_EQ(e.total, c.after.total) << std::hex << c.id << std::dec << " " << c.delta;
        EXPECT_EQ(e.stock, c.after.stock) << std::hex << c.id << std::dec << " " << c.delta;
        EXPECT_EQ(e.rental, c.after.rental);
    }
    EXPECT_EQ(party->add_item(0, 5, false), 0);
    EXPECT_EQ(party->add_item(kGem, 5, false), 5);
    EXPECT_EQ(party->set_stock_item(kGem, 2, false), 2);
    EXPECT_EQ(party->find_item(kGem).total, 2);
    // Looking up an item the party does not own yields zero counts and must not add an entry to
    // the map. The operands run left to right, so the map is inspected after the lookup.
    EXPECT_TRUE(party->find_item(kGem2).total == 0 && party->items().count(kGem2) == 0);
}

TEST_F(PartyData, ForcedEquipAndRoundTripOfCounts) {
    auto party = user_dat_t::instance();
    auto hero = Member(kHero);
    EXPECT_EQ(hero->equip(kSword, true), item_result_t(0, 0));  // free placement
    // A reference into the party's item map, not a copy. The forced equip created the sword:
    // nothing was in stock, yet the total is 1, with that one piece counted as rental.
    const item_count_t& e = party->find_item(kSword);
    EXPECT_EQ(e.total, 1);
    EXPECT_EQ(e.stock, 0);
    EXPECT_EQ(e.rental, 1);
    hero->unequip(1);
    EXPECT_EQ(party->find_item(kSword).stock, 1);
    // Without force the sword comes out of the stock that the unequip refilled, so the total stays
    // 1 instead of growing to 2.
    hero->equip(kSword, false);
    hero->unequip(1);
    EXPECT_EQ(party->find_item(kSword).total, 1);
    EXPECT_EQ(party->find_item(kSword).stock, 1);
    EXPECT_EQ(party->find_item(kSword).rental, 0);
}

TEST_F(PartyData, EnergyPoints) {
    auto party = user_dat_t::instance();
    // Out-of-range values are clamped and an unknown kind is ignored, both giving 0. Kinds start
    // at 1, and set_all_ep takes five values, so 6 is past the end.
    EXPECT_EQ(party->set_ep(3, -5), 0);
    EXPECT_EQ(party->set_ep(6, 5), 0);
    party->set_ep(1, 50);
    // The result is the change that took effect, not the one asked for: 50 + 200 stops at 99,
    // which is 49 more.
    EXPECT_EQ(party->add_ep(1, 200), 49);
    EXPECT_EQ(party->ep(1), 99);
    EXPECT_EQ(party->add_ep(1, INT32_MAX), 0);  // no wrap
    EXPECT_EQ(party->add_ep(1, INT32_MIN), -99);
    // Array index 0 is kind 1, so -1 becomes ep(1) = 0 and the 100 at index 2 becomes ep(3) = 99.
    int32_t all[5] = {-1, 5, 100, 7, 99};
    party->set_all_ep(all);
    EXPECT_EQ(party->ep(1), 0);
    EXPECT_EQ(party->ep(3), 99);
}

TEST_F(PartyData, MembersNeverHoldNull) {
    auto party = user_dat_t::instance();
    EXPECT_EQ(party->unit(kFoe), nullptr);
    EXPECT_EQ(party->unit(77), nullptr);
    EXPECT_TRUE(party->units().empty());
    // unit_en builds a separate unit on each call and leaves it outside the party, which is why
    // the member list is still empty below.
    auto a = party->unit_en(kFoe, 0), b = party->unit_en(kFoe, 0);
    EXPECT_TRUE(a && b && a != b);
    // Clearing the flag of a member who was not created yet succeeds without creating one. Setting
    // it for an id that cannot be a member fails.
    EXPECT_TRUE(party->set_exist(kMage, false));
    EXPECT_TRUE(party->units().empty());
    EXPECT_FALSE(party->set_exist(kFoe, true));
    EXPECT_TRUE(party->set_exist(kHero, true));
    EXPECT_TRUE(party->is_exist(kHero));
    party->all_down();
    // all_down leaves 1 HP, not 0.
    EXPECT_EQ(Member(kHero)->stored_hp(), 1.0f);
    party->repair(0);
    EXPECT_EQ(Member(kHero)->stored_hp(), 100.0f);
    EXPECT_EQ(party->max_gem_level(kGem), 1);
    EXPECT_EQ(party->existing_units().size(), 1u);
}

TEST_F(PartyData, EncounterPower) {
    // The two entries differ in id (0x13000111 and 0x13000112) and in the last number, 0.5 against
    // 0. A result of 0.5 below shows that the first id was the one looked up.
    WriteData("btPassive", Tree(R"([[318767377, [27, 0, 0, 0.5]], [318767378, [27, 0, 0, 0]]])"));
    auto party = user_dat_t::instance();
    EXPECT_EQ(party->encounter_power(), 1.0f);
    party->set_exist(kHero, true);
    auto hero = Member(kHero);
    party->add_item(kSword, 1, false);
    party->add_item(kGem, 1, false);
    hero->equip(kSword, false);
    hero->equip_gem(kGem, 1, 0, false);  // 0x13000111
    EXPECT_EQ(party->encounter_power(), 0.5f);
    hero->unequip_gem(1, 0);
    hero->equip_gem(kGem, 1, 1, false);  // slot-1 passive at a second socket: same id
    EXPECT_EQ(party->encounter_power(), 0.5f);
    party->add_item(kGem2, 1, false);
    hero->unequip_gem(1, 1);
    party->add_item(0x0B010101, 1, false);
    hero->equip_gem(0x0B010101, 1, 0, false);  // 0x13000111 too: gem | slot
    EXPECT_EQ(party->encounter_power(), 0.5f);
    // Equipment of a member who is not present has no effect, so the power returns to the neutral
    // 1.
    hero->set_exist(false);
    EXPECT_EQ(party->encounter_power(), 1.0f);
}

TEST_F(PartyData, SaveRoundTrip) {
    // continue_flag(false) further down picks the flag up from this script variable, so it has to
    // be set first.
    contracts::scenario().SetScriptVariable("ContinueFlag", 1);
    auto party = user_dat_t::instance();
    party->set_exist(kHero, true);
    // Fetching the mage creates the member without marking it present. This covers saving a member
    // whose exist flag is false.
    auto mage = Member(kMage);
    auto hero = Member(kHero);
    hero->set_level(3);
    hero->set_gem_level(kGem, 4);
    hero->equip(kSword, true);
    party->add_item(kGem, 5, false);
    party->add_item(kGem2, 1, false);
    hero->equip_gem(kGem, 1, 0, false);
    hero->equip_gem(kGem2, 1, 2, false);
    hero->set_hp(42.5f);
    party->set_ep(2, 17);
    party->continue_flag(false);
    party->drop_deck().probability = 0.3;
    party->drop_deck().draw();  // builds 200 cards, deals one
    // Copied before the load, which replaces the party. Four cards are enough, since the save
    // keeps the next four of the deck and not all of it.
    std::vector<bool> first(party->drop_deck().deck.begin(), party->drop_deck().deck.begin() + 4);
    // A copy of the generator in its state at the time of saving. At the end one number is drawn
    // from the copy and one from the loaded generator, and the two must agree.
    xorshift128_t rng = party->second_drop_generator();

    std::vector<uint8_t> bytes = Saved();
    const uint8_t* cursor = bytes.data();
    packed_value_t root = deserialize(cursor, bytes.data() + bytes.size(), false);
    ASSERT_TRUE(root.is_object());
    std::vector<std::string> keys;
    for (const auto& m : *root.members()) keys.push_back(std::string(m.first.c_str()));
    EXPECT_EQ(keys, std::vector<std::string>({"g", "units", "items", "drop", "ep"}));
    // Eight values, one more, then the four cards, which therefore start at index 9.
    EXPECT_EQ(root["drop"].size(), 8u + 1 + 4);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(root["drop"].at(9 + k).as_bool().first, bool(first[k])) << k;

    bool ok = false;
    auto loaded = Load(bytes, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(loaded, party);
    EXPECT_EQ(user_dat_t::current(), loaded);
    EXPECT_TRUE(party->units().empty());  // the old party was emptied
    auto h = loaded->find_unit(kHero);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(loaded->find_unit(kMage), nullptr);
    EXPECT_TRUE(h->exist());
    EXPECT_FALSE(loaded->find_unit(kMage)->exist());
    EXPECT_EQ(h->variant(), -1);
    EXPECT_EQ(h->level(), 3);
    EXPECT_EQ(h->exp(), 30);
    EXPECT_EQ(h->gem_level(kGem), 4);
    EXPECT_EQ(h->equipment(1), kSword);
    // The empty middle socket is kept as 0, so the second gem does not move up.
    EXPECT_EQ(h->gem_row(1), std::vector<int32_t>({kGem, 0, kGem2}));
    EXPECT_EQ(h->stored_hp(), 42.5f);
    // FLT_MAX is what a member reports whose HP was not set before the save.
    EXPECT_EQ(loaded->find_unit(kMage)->stored_hp(), FLT_MAX);
    const item_count_t& sword = loaded->find_item(kSword);
    EXPECT_EQ(sword.total, 1);
    EXPECT_EQ(sword.stock, 0);
    EXPECT_EQ(sword.rental, 1);
    EXPECT_EQ(loaded->find_item(kGem).total, 5);
    // Total 5 with one gem in a socket leaves 4 in stock. Putting saved equipment back on must not
    // count the piece a second time.
    EXPECT_EQ(loaded->find_item(kGem).stock, 4);
    EXPECT_EQ(loaded->ep(2), 17);
    EXPECT_TRUE(loaded->continue_flag_value());
    EXPECT_EQ(loaded->drop_deck().deck, first);
    EXPECT_EQ(loaded->second_drop_generator().next(), rng.next());
    (void)mage;
}

TEST_F(PartyData, UnitLevelAndExperienceFromTheSaveForm) {
    // A missing experience, or -1, is derived from the level: 5 gives 100. Any other experience
    // decides the level itself, so 35 gives level 3 despite lv 1, and -7 ends at the upper bound
    // with level 5. Levels outside the range are pulled to 1 or 5.
    struct {
        const char* unit;
        int32_t level, exp;
    } cases[] = {
        {R"({"lv": 5})", 5, 100},
        {R"({"lv": 5, "exp": -1})", 5, 100},
        {R"({"lv": 2, "exp": -7})", 5, 999999999},
        {R"({"lv": 4000})", 5, 100},
        {R"({"lv": -3})", 1, 0},
        {R"({"exp": 35, "lv": 1})", 3, 35},
        {R"({})", 1, 0},
    };
    for (const auto& c : cases) {
        bool ok = false;
        auto party = Load(Tree(std::string(R"({"g": [0], "units": [1, )") + c.unit + "]}"), &ok);
        ASSERT_TRUE(ok) << c.unit;
        auto h = party->find_unit(kHero);
        ASSERT_NE(h, nullptr) << c.unit;
        EXPECT_EQ(h->level(), c.level) << c.unit;
        EXPECT_EQ(h->exp(), c.exp) << c.unit;
    }
}

TEST_F(PartyData, LoadedCountsAndSocketsAreChecked) {
    bool ok = false;
    // Units are a flat list of id and record in turn; 2 has a number for its record and 7 has none
    // at all. Three totals face five item ids, which is logged, and the pairs that do match are
    // still loaded. In the ep list the value at index 1 belongs to kind 1, so 300 is kind 2 and -4
    // is kind 3.
    auto party = Load(Tree(R"({"g": [0, 7],
        "items": {"i": [184549377, 184615168, 184680704, 0, "x"], "t": [40, -5, 100000]},
        "units": [9, {"lv": 3}, 1, {"equip": [0, 184549377, 5], "gem_equip": [[184615168, 184615168, 184615168, 184615168, 184615168]]},
                  2, 5, 7],
        "ep": [1, 2, 300, -4]})"),
                      &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(party->continue_flag_value());                      // not a boolean
    EXPECT_NE(Log().find("Item data deserialize error. t:3:5"), std::string::npos);
    EXPECT_EQ(party->find_unit(kFoe), nullptr);
    EXPECT_EQ(party->find_unit(kMage), nullptr);
    auto h = party->find_unit(kHero);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->gem_row(1).size(), 3u);                               // only the sockets that exist
    const item_count_t& sword = party->find_item(kSword);               // 40 kept, one of them equipped
    EXPECT_EQ(sword.total, 40);
    EXPECT_EQ(sword.stock, 39);
    EXPECT_EQ(sword.rental, 1);
    EXPECT_EQ(party->find_item(kGem).total, 0 + 3);                     // -5 refused, three forced into sockets
    EXPECT_EQ(party->find_item(kGem).stock, 0);
    EXPECT_EQ(party->find_item(kGemFull).total, 100000);  // above the stack limit, kept as held
    EXPECT_EQ(party->ep(2), 99);
    EXPECT_EQ(party->ep(3), 0);
    EXPECT_EQ(party->ep(4), 0);
}

// A total the count cannot hold is refused; every other is kept as saved.
TEST_F(PartyData, LoadedTotalsOutsideTheCountAreRefused) {
    bool ok = false;
    // 2147483647 is INT32_MAX and still fits; one more does not. The 12 at the end shows that a
    // refused total does not stop the entries after it.
    auto party = Load(Tree(R"({"g": [0, true],
        "items": {"i": [184549377, 184615168, 184680704, 184680960], "t": [2147483647, -1, 2147483648, 12]}})"),
                      &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(party->find_item(kSword).total, 2147483647);
    EXPECT_EQ(party->find_item(kSword).stock, 2147483647);
    EXPECT_EQ(party->find_item(kGem).total, 0);
    EXPECT_EQ(party->find_item(0x0B020100).total, 0);
    EXPECT_EQ(party->find_item(0x0B020200).total, 12);
}

TEST_F(PartyData, MalformedBlobsAreRefused) {
    const std::string good = Tree(R"({"g": [0, true], "ep": [0, 5]})");
    // A blob needs a map at its root, with a list under g whose first element is an acceptable
    // integer. A map that has other keys but no g is refused, although the wholly empty map is
    // accepted as a new party.
    const std::string cases[] = {
        "",
        "\x99\x01\x02",
        Tree("[1, 2]"),
        Tree(R"({"units": []})"),
        Tree(R"({"g": []})"),
        Tree(R"({"g": 0})"),
        Tree(R"({"g": [-2147483648]})"),
        Tree(R"({"g": [{"$u32": 0}]})"),
        Tree(R"({"g": ["0"]})"),
        good.substr(0, good.size() / 2),
    };
    for (const std::string& bytes : cases) {
        // Starts as true so that the loader has to clear it.
        bool ok = true;
        auto party = Load(bytes, &ok);
        EXPECT_FALSE(ok) << testing::PrintToString(bytes);
        // A refused load still installs a fresh party as the current one, so callers are not left
        // without an object.
        ASSERT_NE(party, nullptr);
        EXPECT_EQ(user_dat_t::current(), party);
        EXPECT_EQ(party->ep(1), 0);
    }
    EXPECT_NE(Log().find("battle\\btData"), std::string::npos);
    bool ok = false;
    EXPECT_EQ(Load(good, &ok)->ep(1), 5);
    EXPECT_TRUE(ok);
}

TEST_F(PartyData, EmptyWriteReadsBackAsANewParty) {
    std::vector<uint8_t> bytes = Saved();  // no party: the empty map
    bool ok = false;
    auto party = Load(bytes, &ok);
    EXPECT_TRUE(ok);
    ASSERT_NE(party, nullptr);
    EXPECT_TRUE(party->units().empty());
    EXPECT_EQ(party->ep(1), 0);
}

TEST_F(PartyData, RetryTwiceGivesEqualParties) {
    EXPECT_FALSE(user_dat_t::restore_retry());
    auto party = user_dat_t::instance();
    party->set_exist(kHero, true);
    Member(kHero)->equip(kSword, true);
    Member(kHero)->set_level(4);
    party->add_item(kGem, 7, false);
    party->drop_deck().probability = 0.5;
    party->drop_deck().draw();
    ASSERT_TRUE(user_dat_t::save_retry());
    // Copied now, to prove later that restoring and saving again reproduces these bytes exactly,
    // deck and generator included.
    std::vector<uint8_t> snapshot = user_dat_t::retry_snapshot();
    Member(kHero)->set_level(1);

    ASSERT_TRUE(user_dat_t::restore_retry());
    auto first = user_dat_t::current();
    std::vector<uint8_t> a = Saved();
    // Changes the restored party, not the snapshot. The second restore must bring the seven gems
    // back.
    first->add_item(kGem, -7, false);  // the fight goes on and changes the party
    ASSERT_TRUE(user_dat_t::restore_retry());
    auto second = user_dat_t::current();
    // Both pointers are still held, so the second object cannot reuse the address of the first and
    // the comparison is meaningful.
    EXPECT_NE(first, second);
    EXPECT_EQ(Saved(), a);
    EXPECT_EQ(a, snapshot);
    EXPECT_EQ(second->find_unit(kHero)->level(), 4);
    EXPECT_EQ(second->find_item(kGem).total, 7);

    user_dat_t::erase_retry();
    EXPECT_FALSE(user_dat_t::restore_retry());
}

TEST_F(PartyData, InstanceLifetime) {
    auto a = user_dat_t::instance();
    EXPECT_EQ(user_dat_t::instance(), a);
    a->set_exist(kHero, true);
    user_dat_t::release_instance();
    // Releasing empties the party even though this pointer keeps the object itself alive.
    EXPECT_TRUE(a->units().empty());
    auto b = user_dat_t::instance();
    EXPECT_NE(a, b);
    // The serial tells two parties apart and rises by one with the new instance.
    EXPECT_EQ(b->serial(), a->serial() + 1);
}

TEST_F(PartyData, ContinueFlag) {
    auto party = user_dat_t::instance();
    EXPECT_FALSE(party->continue_flag(false));
    EXPECT_TRUE(party->continue_flag(true));
    // Resetting the script variable does not clear a flag that the party has already taken over.
    contracts::scenario().SetScriptVariable("ContinueFlag", 0);
    EXPECT_TRUE(party->continue_flag(false));  // stays set
}

}  // namespace
