#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "battle/data/bt_config.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using battletest::Tree;
using battletest::Count;
using battletest::WriteData;

class BattleConfig : public battletest::BattleDataTest {
protected:
    // A valid file of n entries, every one the integer 0.
    static std::vector<std::string> Zeros(size_t n) { return std::vector<std::string>(n, "0"); }
    static std::string Array(const std::vector<std::string>& items) {
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        return s + "]";
    }
};

TEST_F(BattleConfig, EntriesKeepFloat32OnlyWhenItIsExact) {
    auto items = Zeros(69);
    items[0] = "true";
    items[1] = "-5";
    items[2] = R"({"$u32": 4000000000})";
    items[3] = "0.5";
    items[4] = "0.95";
    items[5] = R"({"$f32": 0.95})";
    items[7] = "1e300";
    items[9] = R"({"$i64": 5000000000})";
    WriteData("btConfig", Tree(Array(items)));

    const auto& entries = bt_config_entries();
    ASSERT_EQ(entries.size(), 69u);
    EXPECT_TRUE(std::holds_alternative<bool>(entries[0]));
    EXPECT_TRUE(std::holds_alternative<int32_t>(entries[1]));
    EXPECT_TRUE(std::holds_alternative<uint32_t>(entries[2]));
    EXPECT_TRUE(std::holds_alternative<float>(entries[3]));   // 0.5 is exact in float32
    EXPECT_TRUE(std::holds_alternative<double>(entries[4]));  // 0.95 is not
    EXPECT_TRUE(std::holds_alternative<float>(entries[5]));
    EXPECT_TRUE(std::holds_alternative<double>(entries[7]));
    EXPECT_TRUE(std::holds_alternative<double>(entries[9]));  // too wide for int32: kept, not wrapped

    EXPECT_EQ(bt_config_float(4, 0), 0.95f);
    EXPECT_EQ(bt_config_real(4, 0), 0.95);
    EXPECT_EQ(bt_config_real(5, 0), double(0.95f));
    EXPECT_EQ(bt_config_float(3, 0), 0.5f);
    EXPECT_EQ(bt_config_int(1, 7), -5);
    EXPECT_EQ(bt_config_real(1, 7), -5.0);
    EXPECT_EQ(bt_config_int(4, 7), 0);  // a real truncates
    EXPECT_EQ(bt_config_int(7, 7), 7);  // out of the int32 range: the default
    EXPECT_EQ(bt_config_real(9, 0), 5000000000.0);
    EXPECT_EQ(bt_config_int(0, 7), 7);  // a boolean is no number
    EXPECT_TRUE(std::isinf(bt_config_float(7, 0)));
    EXPECT_EQ(bt_config_int(69, 42), 42);  // id equal to the length
    EXPECT_EQ(bt_config_float(-1, 2.5f), 2.5f);
    EXPECT_EQ(Count(Log(), "mismatch config id"), 0u) << Log();
}

TEST_F(BattleConfig, UnknownTypesAreReportedAndLeaveTheDefault) {
    auto items = Zeros(69);
    items[10] = "\"fast\\u0007\"";
    items[11] = "[1, 2]";
    WriteData("btConfig", Tree(Array(items)));
    EXPECT_EQ(bt_config_float(10, 3.0f), 3.0f);
    EXPECT_EQ(bt_config_int(11, 4), 4);
    std::string log = Log();
    EXPECT_NE(log.find("battle\\btConfig(70): error: unknown config type. 10:"), std::string::npos) << log;
    EXPECT_NE(log.find("battle\\btConfig(70): error: unknown config type. 11:"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x07'), std::string::npos) << "control characters reach the log";
}

TEST_F(BattleConfig, CheckersReportMovedEntries) {
    auto items = Zeros(60);
    items[25] = "1";  // checker 1 holds a value
    items[6] = R"({"$f64": 0})";  // a real zero is no integer zero
    WriteData("btConfig", Tree(Array(items)));
    ensure_bt_config();
    std::string log = Log();
    EXPECT_NE(log.find("battle\\btConfig(86): error: mismatch config id. #6 checker0 is 0\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("battle\\btConfig(86): error: mismatch config id. #25 checker1 is 1\n"), std::string::npos);
    EXPECT_EQ(log.find("#32 checker2"), std::string::npos);
    // Id 68 lies past the 60 entries.
    EXPECT_NE(log.find("battle\\btConfig(88): error: mismatch config id. #68 checker7\n"), std::string::npos);
    EXPECT_EQ(Count(log, "mismatch config id"), 3u);
    EXPECT_EQ(bt_config_int(25, 9), 1);  // the check only reports
}

// Entries no battle can work with are named when the file loads: a file of
// zeros (the defaults' look-alike) has no grid, no distance between the two
// grids and hit curves that never hit.
TEST_F(BattleConfig, EntriesNoBattleCanWorkWithAreNamedAtLoad) {
    WriteData("btConfig", Tree(Array(Zeros(69))));
    ensure_bt_config();
    const std::string log = Log();
    for (const char* line : {
             "battle\\btConfig(120): warning: entry 5 (the automatic battle's speed) is 0: it must be above 0",
             "battle\\btConfig(120): error: entry 7 (the party's grid's columns) is 0: a grid needs a whole number "
             "of columns, at least 1\n",
             "error: entry 8 (the party's grid's rows) is 0: a grid needs a whole number of rows, at least 1\n",
             "error: entry 13 (the enemies' grid's columns) is 0:",
             "error: entry 14 (the enemies' grid's rows) is 0:",
             "error: entry 15 (the x of the enemies' first column) is 0: it must differ from entry 9",
             "error: entry 28 (the hit chance's curve) is 0: it must be above 0",
             "error: entry 30 (the hit chance's highest value) is 0: at 0 no attack ever hits",
             "error: entry 35 (the escape chance's curve) is 0: it must be above 0",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(Count(log, "btConfig(120)"), 9u) << log;
}

TEST_F(BattleConfig, AxesWithTwoEndsNeedTwoCellsAndWorkingFilesSayNothing) {
    // The guide's configuration: a 3 x 3 party grid from (-6, -2) to (-2, 2), a
    // 3 x 3 enemy grid from (2, -2) to (6, 2), the usual hit curves.
    auto items = Zeros(69);
    const char* values[][2] = {{"5", "1.0"},   {"7", "3"},    {"8", "3"},   {"9", "-6"},  {"10", "-2"},
                               {"11", "-2"},   {"12", "2"},   {"13", "3"},  {"14", "3"},  {"15", "2"},
                               {"16", "-2"},   {"17", "6"},   {"18", "2"},  {"26", "0.95"}, {"28", "2.0"},
                               {"30", "1.0"},  {"31", "0.5"}, {"33", "0.95"}, {"35", "2.0"}, {"37", "1.0"}};
    for (const auto& v : values) items[size_t(std::stoi(v[0]))] = v[1];
    WriteData("btConfig", Tree(Array(items)));
    ensure_bt_config();
    EXPECT_EQ(Count(Log(), "btConfig(120)"), 0u) << Log();

    // One column between two different x ends, one row between two z ends.
    unload_bt_config();
    items[7] = "1";
    items[14] = "1";
    WriteData("btConfig", Tree(Array(items)));
    ensure_bt_config();
    const std::string log = Log();
    EXPECT_NE(log.find("error: entry 7 (the party's grid's columns) is 1: columns from x -6 to x -2 (entries 9 and "
                       "11) need at least 2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("error: entry 14 (the enemies' grid's rows) is 1: rows from z -2 to z 2 (entries 16 and 18) "
                       "need at least 2\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "btConfig(120)"), 2u) << log;
}

TEST_F(BattleConfig, ARootThatIsNoArrayLeavesEveryGetterOnItsDefault) {
    WriteData("btConfig", Tree(R"({"5": 2.0})"));
    EXPECT_EQ(bt_config_real(5, 1.0), 1.0);
    EXPECT_EQ(bt_config_int(0, -1), -1);
    std::string log = Log();
    EXPECT_NE(log.find("rlib\\rdlDeserialize(81): error: deserialize. not array \"btConfig\""), std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "(88): error: mismatch config id."), 8u);
    EXPECT_EQ(Count(log, "deserialize. not array"), 1u);  // loaded once, not on every read
}

// A game without battles has no configuration: it is said once, as
// information, also when it is looked for again (a load), and nothing about
// it is an error.
TEST_F(BattleConfig, AMissingFileIsSaidOnceAsInformation) {
    EXPECT_EQ(bt_config_int(8, 3), 3);
    unload_bt_config();
    EXPECT_EQ(bt_config_int(8, 3), 3);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "battle\\btConfig: information: the game has no battle configuration \"btConfig\""), 1u)
        << log;
    EXPECT_EQ(Count(log, "error"), 0u) << log;
    EXPECT_EQ(Count(log, "not found"), 0u) << log;
}

TEST_F(BattleConfig, MissingFileGivesDefaultsAndUnloadReadsItAgain) {
    EXPECT_EQ(bt_config_real(4, DBL_MAX), DBL_MAX);
    auto items = Zeros(69);
    items[4] = "2.5";
    WriteData("btConfig", Tree(Array(items)));
    EXPECT_EQ(bt_config_real(4, DBL_MAX), DBL_MAX);  // still the failed load
    unload_bt_config();
    EXPECT_EQ(bt_config_real(4, DBL_MAX), 2.5);
}

}  // namespace
