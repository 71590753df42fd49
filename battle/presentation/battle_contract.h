// The battle's answers to its contract (contracts/battle.h): the data globals
// of the script states, the reset of the battle data with the game state, the
// party data that save files carry, the party's items, members and names, and
// the "btImage" records as the scene framework's image cells.
#pragma once

#include "contracts/battle.h"

namespace ronsel::battle {

class BattleServices : public contracts::BattleStandIn {
public:
    void BindScenarioPort(lua_State* L) override;
    void ResetBattleData() override;
    bool WritePartyData(std::vector<uint8_t>& out) override;
    bool LoadPartyData(const uint8_t** position, const uint8_t* end) override;
    bool CheckPartyData(const uint8_t** position, const uint8_t* end) override;
    int32_t PartyAddItem(int32_t item, int32_t count) override;
    int32_t PartyItemCount(int32_t item) override;
    bool PartyItemOverflow(int32_t item, int32_t count) override;
    std::vector<int32_t> PartyMemberIds() override;
    std::string PartyNameOf(int32_t id) override;
    void PartyResetStatus() override;
    double PartyFactor() override;
    bool ModeExistsButHidden() override;
    // The row of the party's mini status panels centred on (x, y).
    std::shared_ptr<ronsel::mini_indicators_t> MakeMiniIndicators(int32_t x, int32_t y) override;
    const ronsel::shape::image_record_t* FindImageCell(int32_t id) override;
    uint32_t ImageCellGeneration() override;
    // The lines become modeless messages of the battle screen's comment area.
    std::shared_ptr<void> ShowMessageLine(core::core_t* mode, const basic_string_t<char>& line,
                                          int32_t kind) override;
};

// The one instance the application installs.
BattleServices& services();

}  // namespace ronsel::battle
