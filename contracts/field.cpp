#include "contracts/field.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Field& stand_in() {
    static FieldStandIn s;
    return s;
}
ContractSwitch<Field, stand_in> g_field;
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

Field& field() { return g_field.get(); }
void install_field(Field* implementation) { g_field.set(implementation); }

}  // namespace contracts
