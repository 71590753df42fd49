// What the other subsystems ask of the camp menu: its reset with the game
// state. Nothing of the camp is built yet.
#pragma once

#include "contracts/contract.h"

namespace contracts {

class Camp {
public:
    virtual ~Camp() = default;
    // Forgets the camp's state with a reset of the game state.
    virtual void ResetCamp() = 0;
};

class CampStandIn : public Camp {
public:
    void ResetCamp() override;
};

Camp& camp();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_camp(Camp* implementation);

}  // namespace contracts
