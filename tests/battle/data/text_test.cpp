/*
 * Checks the lookup of battle texts by group and number, which loads the btText file on first use.
 * Tests write the file as JSON, read texts through Text and Item, and count warnings in the log.
 * The loaded table is shared state: it outlives a rewrite of the file until unload_bt_text or the
 * creation of the battle info drops it, and a failed load is remembered in the same way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "battle/data/bt_text.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using battletest::Tree;
using battletest::Count;
using battletest::WriteData;

class BattleTexts : public battletest::BattleDataTest {};

std::string Text(int32_t group, int32_t number) { return std::string(find_bt_text(group, number).view()); }
std::string Item(int32_t group, int32_t number, unsigned index) {
    return std::string(find_bt_text_item(group, number, index).view());
}

TEST_F(BattleTexts, SinglesListsAndKeys) {
    // Keys are compared as numbers: "abc" counts as 0, "02" adds to group 2, and "007" and "7" are
    // both 7, where the later list wins. Inside a list null reads as empty and 5 as "5".
    WriteData("btText", Tree(R"({
        "1": {"7": "seven", "8": ["x", "y", "z"], "9": ["one"], "10": [null, "s"], "11": [], "12": [5, "n"]},
        "abc": {"1": "group zero"},
        "2": {"007": ["a"], "7": ["b", "c"]},
        "02": {"3": "merged"}
    })"));
    struct {
        int32_t group, number;
        const char* text;
    } singles[] = {{1, 7, "seven"}, {1, 8, "x"},    {1, 9, "one"}, {1, 10, ""}, {1, 11, ""},
                   {1, 12, "5"},    {0, 1, "group zero"}, {2, 7, "b"}, {2, 3, "merged"}, {3, 1, ""}, {1, 99, ""}};
    for (const auto& c : singles) EXPECT_EQ(Text(c.group, c.number), c.text) << c.group << "/" << c.number;
    // A list of one behaves like a single text, so 1/9 has no item 0. An index past the end gives
    // an empty text.
    struct {
        int32_t group, number;
        unsigned index;
        const char* text;
    } items[] = {{1, 8, 0, "x"}, {1, 8, 2, "z"}, {1, 8, 3, ""}, {1, 9, 0, ""}, {1, 10, 0, ""}, {1, 10, 1, "s"},
                 {1, 7, 0, ""},  {2, 7, 0, "b"}, {2, 7, 1, "c"}, {2, 7, 2, ""}, {1, 12, 0, "5"}, {1, 12, 1, "n"}};
    for (const auto& c : items) EXPECT_EQ(Item(c.group, c.number, c.index), c.text) << c.group << "/" << c.number;
    // Equal texts share one string.
    EXPECT_EQ(find_bt_text(1, 8).buffer(), find_bt_text_item(1, 8, 0).buffer());
    EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(BattleTexts, WarningsForEachKindOfDamage) {
    // Number 2 and the key with a control character hold values of the wrong type; groups 2 and 3
    // are not objects, hence two group warnings.
    WriteData("btText", Tree(R"({"1": {"1": "ok", "2": 5, "k\u0001": true}, "2": [1], "3": "x"})"));
    EXPECT_EQ(Text(1, 1), "ok");
    std::string log = Log();
    EXPECT_NE(log.find("battle\\btText("), std::string::npos) << log;
    EXPECT_NE(log.find("): warning: btText unknown value type. 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): warning: btText unknown value type. k\\x01\n"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "btText unknown group type."), 2u);

    // Without this the table already loaded would keep answering and the bad root would not be
    // read.
    unload_bt_text();
    WriteData("btText", Tree(R"(["a"])"));
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_EQ(Count(Log(), "btText unknown root type."), 1u);
}

TEST_F(BattleTexts, AMissingFileWarnsOnceUntilTheNextUnload) {
    EXPECT_EQ(Text(1, 1), "");
    EXPECT_EQ(Item(1, 1, 0), "");
    WriteData("btText", Tree(R"({"1": {"1": "late"}})"));
    EXPECT_EQ(Text(1, 1), "");  // a failed load is not retried
    EXPECT_EQ(Count(Log(), "btText load error."), 1u) << Log();
    unload_bt_text();
    EXPECT_EQ(Text(1, 1), "late");
}

TEST_F(BattleTexts, CreatingTheBattleInfoReadsTheTextsAgain) {
    WriteData("btText", Tree(R"({"1": {"1": "old"}})"));
    EXPECT_EQ(Text(1, 1), "old");
    WriteData("btText", Tree(R"({"1": {"1": "new"}})"));
    // No explicit unload here: creating the battle info alone must drop the old table.
    auto battle = acquire_battle_info();
    EXPECT_EQ(Text(1, 1), "new");
}

TEST_F(BattleTexts, ThreadsRacingForTheFirstLookupLoadOnce) {
    std::string json = "{\"4\": {";
    for (int i = 0; i < 2000; ++i) json += (i ? ",\"" : "\"") + std::to_string(i) + "\": \"t" + std::to_string(i) + "\"";
    json += "}}";
    WriteData("btText", Tree(json));
    for (int round = 0; round < 20; ++round) {
        unload_bt_text();
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        auto worker = [&](int number) {
            ready.fetch_add(1);
            // Spins until both threads have arrived, so their first lookups overlap.
            while (ready.load() < 2) {
            }
            for (int k = 0; k < 50; ++k) {
                // Steps of 37 wrap at 2000: starting at 1000, k = 49 gives 2813 % 2000 = 813.
                int n = (number + k * 37) % 2000;
                if (find_bt_text(4, n).view() != "t" + std::to_string(n)) wrong.fetch_add(1);
            }
        };
        std::thread a(worker, round);
        std::thread b(worker, round + 1000);
        a.join();
        b.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
    // With the file gone, two racing first lookups give one warning.
    platform::fake::Files().Clear();
    // Clear removed the folder and the log too. Both are made again, and the empty log keeps
    // earlier warnings out of the count.
    testsupport::MakeUserFolder();
    platform::fake::Files().WriteFile(get_log_path(), "");
    unload_bt_text();
    std::thread a([] { (void)find_bt_text(1, 1); });
    std::thread b([] { (void)find_bt_text(1, 2); });
    a.join();
    b.join();
    EXPECT_EQ(Count(Log(), "btText load error."), 1u) << Log();
}

}  // namespace
