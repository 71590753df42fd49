// What the other subsystems ask of the battle data and the battle system:
// binding the battle's script port into the script host, resetting the
// battle data with the game state, and the party data that save files carry.
#pragma once
#include <cstdint>
#include <vector>

#include "contracts/contract.h"

struct lua_State;

namespace contracts {

class Battle {
public:
    virtual ~Battle() = default;
    // Binds the battle's script port ("ronsel::port") to the host's globals.
    virtual void BindScenarioPort(lua_State* L) = 0;
    // Forgets the battle data with a full reset of the game state.
    virtual void ResetBattleData() = 0;
    // Appends the party data (a value tree: "g", "units", "items", "drop").
    virtual bool WritePartyData(std::vector<uint8_t>& out) = 0;
    // Reads the party data from *position up to `end`, replaces the party and
    // moves *position past what it read; false when the data do not read.
    virtual bool LoadPartyData(const uint8_t** position, const uint8_t* end) = 0;
    // A battle or camp mode exists and is not shown yet (the scene is still busy).
    virtual bool ModeExistsButHidden() = 0;
};

class BattleStandIn : public Battle {
public:
    void BindScenarioPort(lua_State* L) override;
    void ResetBattleData() override;
    bool WritePartyData(std::vector<uint8_t>& out) override;
    bool LoadPartyData(const uint8_t** position, const uint8_t* end) override;
    bool ModeExistsButHidden() override;
};

Battle& battle();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_battle(Battle* implementation);

}  // namespace contracts
