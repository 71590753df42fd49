// The camp's answers to its contract (contracts/camp.h): the start of a camp
// by the port, for the whole party or for one battle unit.
#pragma once

#include "contracts/camp.h"

namespace ronsel::camp {

class CampServices : public contracts::Camp {
public:
    // The camp keeps no state between its runs: nothing to forget.
    void ResetCamp() override {}
    // Makes the camp system with the process-wide party data and pushes its
    // process "Camp"; the unit, when given, is a unit_dat_t.
    bool StartCamp(const std::shared_ptr<void>& unit, int32_t field_number) override;
};

// The one instance the application installs.
CampServices& services();

}  // namespace ronsel::camp
