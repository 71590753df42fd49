// Fixtures of the battle data tests: data files in the fake file system (value
// trees from the vtree JSON form, tables from record structs), and a clean
// slate of every battle table before and after each test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/data/bt_config.h"
#include "battle/data/bt_text.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "battle/data/scenario_port.h"
#include "effect/effect_table.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/foundation/values/log_capture.h"
#include "tools/common/json.h"
#include "tools/common/vtree_json.h"

namespace battletest {

inline void ForgetBattleData() {
    ronsel::unload_battle_tables();
    for (int t = 0; t < int(ronsel::bt_table::count); ++t) ronsel::unload_bt_table(ronsel::bt_table(t));
}

inline void WriteData(const std::string& name, const std::string& bytes);
inline std::string Tree(const std::string& json);

// An active table without entries: a battle's data is made only with one.
inline void WriteEmptyActiveTable() { WriteData("btActive", Tree("[]")); }

class BattleDataTest : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        ForgetBattleData();
        WriteEmptyActiveTable();
    }
    void TearDown() override {
        // Effects a test's battle left running go with the test, not at exit.
        DeleteAllEffects();
        ForgetBattleData();
        LogTest::TearDown();
    }
};

// Gives a unit data the passives listed (through its passive source), each
// once per entry.
struct PassiveHolder : ronsel::has_passive_t {
    void collect(ronsel::passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const override {
        for (int32_t id : ids) ronsel::add_passive_commands(counts, id, kinds);
    }
    void collect_kind(ronsel::passiveinf::command_counts_t& counts, int32_t kind) const override {
        for (int32_t id : ids) ronsel::add_passive_commands(counts, id, {kind});
    }
    std::vector<int32_t> ids;
};

// How often part occurs in text.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline void WriteData(const std::string& name, const std::string& bytes) {
    platform::fake::Files().WriteFile("\\game\\data\\" + name + ".dat", bytes);
}

// The value tree of a JSON text (vtree's form; tags such as {"$f32": 0.5}).
inline std::string Tree(const std::string& json) {
    toolsjson::value doc;
    std::string error;
    if (!toolsjson::parser(json).parse(doc, error)) return "bad json: " + error;
    vtreejson::bytes_t out;
    if (!vtreejson::encoder().encode(doc, out, error)) return "bad tree: " + error;
    return std::string(out.begin(), out.end());
}

// An "FLD1" table of the records in the given (file) order.
template <class R>
std::string Table(const std::vector<R>& records) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int k = 0; k < 4; ++k) s.push_back(char(v >> (8 * k)));
    };
    std::string s = "FLD1";
    put32(s, uint32_t(16 + records.size() * sizeof(R)));
    put32(s, uint32_t(sizeof(R)));
    put32(s, uint32_t(records.size()));
    for (const R& r : records) s.append(reinterpret_cast<const char*>(&r), sizeof(R));
    return s;
}

}  // namespace battletest
