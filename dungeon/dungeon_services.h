// The field's answers to its contract with the dungeon's part added: the
// dungeon's reset with the game state and its progress block in save data.
#pragma once

#include "field/field_contract.h"

namespace dungeon {

class DungeonFieldServices : public field::FieldServices {
public:
    void ResetDungeonState() override;
    void ResetDungeonGlobals(bool clear_all) override;
    bool WriteDungeonProgress(std::vector<uint8_t>& out) override;
    const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end) override;
    const uint8_t* CheckDungeonProgress(const uint8_t* position, const uint8_t* end) override;
    std::string DungeonFullName() override;
    bool DungeonRunning() override;
    void SetDungeonResult(int32_t value) override;
    void SetDungeonParam(int index, int32_t value) override;
    int32_t DungeonParam(int index) override;
};

// The one instance the application installs as the field contract.
DungeonFieldServices& services();

}  // namespace dungeon
