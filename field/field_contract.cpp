#include "field/field_contract.h"

#include "field/model.h"

namespace field {

// The model list advances the current field map's animation, whichever model is asked for.
void FieldServices::UpdateModelAnimation(double dt, ::CModel*) { field::UpdateModelAnimation(dt, nullptr); }

FieldServices& services() {
    static FieldServices s;
    return s;
}

}  // namespace field
