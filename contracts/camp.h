// What the other subsystems ask of the camp menu: its reset with the game
// state and the start of a camp by the port (camp/camp_contract.h answers).
#pragma once

#include <cstdint>
#include <memory>

#include "contracts/contract.h"

namespace contracts {

class Camp {
public:
    virtual ~Camp() = default;
    // Forgets the camp's state with a reset of the game state.
    virtual void ResetCamp() = 0;
    // Makes the camp core (with the process-wide party data, the given unit,
    // empty when a script opens the camp, and the btField id whose camp
    // picture it shows) and pushes its process "Camp". False when no camp
    // was made; an exception of the camp's constructor passes through to the
    // caller's guard.
    virtual bool StartCamp(const std::shared_ptr<void>& unit, int32_t field_number) = 0;
};

class CampStandIn : public Camp {
public:
    void ResetCamp() override;
    bool StartCamp(const std::shared_ptr<void>& unit, int32_t field_number) override;
};

Camp& camp();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_camp(Camp* implementation);

}  // namespace contracts
