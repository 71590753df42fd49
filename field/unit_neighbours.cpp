/*
 * Decodes the "dunUnit" table into definitions on first use and searches them in table order by id
 * or name. The returned pointers lead into g_definitions, so they hold only until the state reset
 * clears it; the next lookup then loads the table again.
 */
#include "field/unit_neighbours.h"

#include <cstring>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/system/state_reset.h"
#include "shell/game_settings.h"

namespace field {
namespace {

std::vector<record180_t> g_table;
std::vector<UnitDefinition> g_definitions;

const foundation::StateReset kReset("field.unit_definitions", foundation::kSubsystemLayer, [] {
    g_table.clear();
    g_definitions.clear();
});

// Limits the level to 0 through 4: -1 gives 1, 3 gives 8 and 9 gives 16.
unsigned PowerOfTwo(int level) { return level <= 0 ? 1u : 1u << (level > 4 ? 4 : level); }

}  // namespace

bool EnsureUnitDefinitions() {
    if (g_table.empty()) {
        // Only a game with dungeons has their units.
        if (!load_optional_record_table(g_table, "dunUnit", "data", "dungeons")) return false;
        g_definitions.clear();
        for (const record180_t& r : g_table) g_definitions.push_back(DecodeUnitDefinition(r.bytes));
    }
    return !g_definitions.empty();
}

const UnitDefinition* FindUnitDefinitionByName(std::string_view name) {
    if (!EnsureUnitDefinitions()) return nullptr;
    // A name may fill its array without a final zero, so strnlen bounds the length.
    for (const UnitDefinition& d : g_definitions)
        if (std::string_view(d.name, strnlen(d.name, sizeof d.name)) == name) return &d;
    return nullptr;
}

const UnitDefinition* FindUnitDefinition(uint32_t id) {
    if (!EnsureUnitDefinitions()) return nullptr;
    for (const UnitDefinition& d : g_definitions)
        if (d.id == id) return &d;
    return nullptr;
}

unsigned SpriteTextureDivisor() { return PowerOfTwo(shell::get_char_reduce()); }
unsigned MeshTextureDivisor() { return PowerOfTwo(shell::get_field_reduce()); }

}  // namespace field
