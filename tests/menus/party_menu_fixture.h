// The party menus' test fixture on the fake device: a scenario keeping its
// script variables, a party of three (members 10, 30, 20, named "M10" ...,
// with a stock table and a count of the mini indicators made), a dungeon
// that may be running and keeps its result and parameters, and a command
// menu listing the party rows a test names.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contracts/battle.h"
#include "contracts/field.h"
#include "contracts/scenario.h"
#include "menus/bindings/game_menu_functions.h"
#include "menus/game_data_store.h"
#include "menus/list_menus.h"
#include "menus/party_menus.h"
#include "tests/ui/ui_fixture.h"

namespace partytest {

class PartyScenario : public contracts::ScenarioStandIn {
public:
    int32_t GetScriptVariable(const char* name) override { return vars[name]; }
    void SetScriptVariable(const char* name, int32_t value) override { vars[name] = value; }
    std::map<std::string, int32_t> vars;
};

class PartyOfThree : public contracts::BattleStandIn {
public:
    int32_t PartyItemCount(int32_t item) override { return stock.count(item) ? stock[item] : 0; }
    std::vector<int32_t> PartyMemberIds() override { return {10, 30, 20}; }
    std::string PartyNameOf(int32_t id) override { return "M" + std::to_string(id); }
    std::shared_ptr<ronsel::mini_indicators_t> MakeMiniIndicators(int32_t, int32_t) override {
        ++indicators_made;
        return nullptr;
    }
    std::map<int32_t, int32_t> stock;
    int indicators_made = 0;
};

// A dungeon that may be running, keeping its result and parameters.
class PartyDungeon : public contracts::FieldStandIn {
public:
    bool DungeonRunning() override { return running; }
    void SetDungeonResult(int32_t value) override { result = value; }
    void SetDungeonParam(int index, int32_t value) override { params[index] = value; }
    int32_t DungeonParam(int index) override { return params[index]; }
    std::string DungeonFullName() override { return ""; }
    bool running = false;
    int32_t result = -1;
    std::map<int, int32_t> params;
};

class PartyMenuTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        contracts::install_scenario(&scenario_);
        contracts::install_battle(&party_);
        contracts::install_field(&dungeon_);
        menus::last_item() = 0;
    }
    void TearDown() override {
        CListMenu::CloseAll();
        contracts::install_scenario(nullptr);
        contracts::install_battle(nullptr);
        contracts::install_field(nullptr);
        menus::game_data_store().feats.clear();
        menus::game_data_store().award_feats.clear();
        menus::last_item() = 0;
        UiTest::TearDown();
    }
    void Press(BYTE key) {
        Frame({key});
        Frame();
    }
    // A command menu with the party rows it lists.
    CListMenu* CommandWith(std::initializer_list<int32_t> values) {
        EXPECT_TRUE(script_binding::ScriptGmCommand("", false));
        CListMenu* command = menus::FindMenu("Command");
        CFrameWindow* w = command->column_windows[0];
        w->ClearItems();
        for (int32_t v : values) w->AddItem(menus::MenuRow(menus::kRowCommand, menus::LabelOf(v), v));
        return command;
    }
    static std::vector<std::string> Texts(const CFrameWindow* w) {
        std::vector<std::string> out;
        for (const FrameWindowItem* i : w->items) out.push_back(i->text);
        return out;
    }
    PartyScenario scenario_;
    PartyOfThree party_;
    PartyDungeon dungeon_;
};

}  // namespace partytest
