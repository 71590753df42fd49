#include "contracts/field.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Field& field_stand_in() {
    static FieldStandIn s;
    return s;
}
ContractSwitch<Field, field_stand_in> g_field;
}  // namespace

bool FieldStandIn::CreateFieldMap(const char*, CFieldMap** out) {
    if (out) *out = nullptr;
    foundation::seam_called("CFieldMap::Create");
    return false;
}
// No map is loaded without the field.
CFieldMap* FieldStandIn::FindFieldMap(const char*) { return nullptr; }
void FieldStandIn::UpdateModelAnimation(double, CModel*) { foundation::seam_called("UpdateModelAnimation"); }
void FieldStandIn::ResetDungeonState() { foundation::seam_called("ResetDungeonState"); }

void FieldStandIn::ResetDungeonGlobals(bool) { foundation::seam_called("ResetDungeonGlobals"); }
// Without the dungeon its block is empty both ways.
bool FieldStandIn::WriteDungeonProgress(std::vector<uint8_t>&) {
    foundation::seam_called("dungeon progress (write)");
    return true;
}
const uint8_t* FieldStandIn::ReadDungeonProgress(const uint8_t* position, const uint8_t*) {
    foundation::seam_called("dungeon progress (read)");
    return position;
}

Field& field() { return g_field.get(); }
void install_field(Field* implementation) { g_field.set(implementation); }

}  // namespace contracts
