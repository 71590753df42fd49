#include "field/field_contract.h"

#include "field/field_map.h"
#include "field/model.h"

namespace field {

bool FieldServices::CreateFieldMap(const char* path, ::CFieldMap** out) {
    if (!out) return false;
    *out = nullptr;
    auto* map = new CFieldMap;
    if (!map->Create(path, "*", 0, nullptr, false)) {
        map->Release();
        return false;
    }
    *out = map;
    return true;
}

::CFieldMap* FieldServices::FindFieldMap(const char* path) { return FindFieldMapByMesh(path); }

// The model list advances the current field map's animation, whichever model is asked for.
void FieldServices::UpdateModelAnimation(double dt, ::CModel*) { field::UpdateModelAnimation(dt, nullptr); }

FieldServices& services() {
    static FieldServices s;
    return s;
}

}  // namespace field
