// What the field units use of their neighbours, in one place: the unit
// definitions of the "dunUnit" table and the texture divisors of the settings.
// Their named effects come from the effect framework's contract
// (contracts/effects.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "field/base_unit.h"

namespace field {

// The definition of that id in the "dunUnit" table (loaded on first use), or null.
const UnitDefinition* FindUnitDefinition(uint32_t id);
// Loads the "dunUnit" table when it is empty; false when it stays empty.
bool EnsureUnitDefinitions();
// The first definition whose name equals `name` byte for byte, or null.
const UnitDefinition* FindUnitDefinitionByName(std::string_view name);

// The texture divisors of unit models: 2 raised to the sprite or the mesh
// texture-reduction setting.
unsigned SpriteTextureDivisor();
unsigned MeshTextureDivisor();

}  // namespace field
