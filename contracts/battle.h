// What the other subsystems ask of the battle data and the battle system:
// binding the battle's script port into the script host, resetting the
// battle data with the game state, the party data that save files carry, and
// the party's items, members and names that the game-data store forwards to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contracts/contract.h"
#include "foundation/values/shared_string.h"

struct lua_State;

namespace ronsel::core {
class core_t;
}
namespace ronsel::shape {
struct image_record_t;
}

namespace ronsel {
// The party's small indicator strip that the in-game menus show over their
// windows: made at a screen point, drawn by draw() each frame the owner wants
// it, gone with its last owner.
class mini_indicators_t {
public:
    virtual ~mini_indicators_t() = default;
    virtual void draw() = 0;
};
}  // namespace ronsel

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
    // The same reading without replacing the party: true, *position moved
    // past the data, when LoadPartyData would read them.
    virtual bool CheckPartyData(const uint8_t** position, const uint8_t* end) = 0;

    // The party's items, members and names, as the game-data store forwards
    // to them. Adds count pieces of the item (negative removes) within the
    // item's maximum; the change applied (0 for item 0).
    virtual int32_t PartyAddItem(int32_t item, int32_t count) = 0;
    // The free (stock) count of the item; 0 for one never held.
    virtual int32_t PartyItemCount(int32_t item) = 0;
    // The held (total) count plus count is above the item's maximum count.
    virtual bool PartyItemOverflow(int32_t item, int32_t count) = 0;
    // The ids of the party members, ascending.
    virtual std::vector<int32_t> PartyMemberIds() = 0;
    // The name of an item or member id; empty when it has none.
    virtual std::string PartyNameOf(int32_t id) = 0;
    // Restores the status of every party member.
    virtual void PartyResetStatus() = 0;
    // The party-wide factor that the members' passives give (1 when none applies).
    virtual double PartyFactor() = 0;
    // A battle or camp mode exists and is not shown yet (the scene is still busy).
    virtual bool ModeExistsButHidden() = 0;
    // The party's mini indicators at the screen point (x, y), for the menus;
    // the owner draws them; empty when none are made.
    virtual std::shared_ptr<ronsel::mini_indicators_t> MakeMiniIndicators(int32_t x, int32_t y) = 0;
    // The "btImage" record of the id as the image and number drawers' cell
    // (the table is loaded first when it must be), or null.
    virtual const ronsel::shape::image_record_t* FindImageCell(int32_t id) = 0;
    // Changes whenever the "btImage" records were freed or loaded again, so
    // that a holder of record pointers knows they are stale.
    virtual uint32_t ImageCellGeneration() = 0;
    // Shows a line of the scene framework's message phase in the mode through
    // the battle presentation's message lines (kind -1, 0 or 1); the line
    // stays on screen while the handle lives. Empty without a mode.
    virtual std::shared_ptr<void> ShowMessageLine(ronsel::core::core_t* mode,
                                                  const ronsel::basic_string_t<char>& line, int32_t kind) = 0;
};

class BattleStandIn : public Battle {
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
    std::shared_ptr<ronsel::mini_indicators_t> MakeMiniIndicators(int32_t x, int32_t y) override;
    const ronsel::shape::image_record_t* FindImageCell(int32_t id) override;
    uint32_t ImageCellGeneration() override;
    std::shared_ptr<void> ShowMessageLine(ronsel::core::core_t* mode, const ronsel::basic_string_t<char>& line,
                                          int32_t kind) override;
};

Battle& battle();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_battle(Battle* implementation);

}  // namespace contracts
