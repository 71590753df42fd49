// The field's answers to its contract (contracts/field.h): field maps are
// loaded (or shared) and the model list advances the animation. The
// dungeon's reset comes with the dungeon; until then the stand-in answers.
#pragma once

#include "contracts/field.h"

namespace field {

class FieldServices : public contracts::FieldStandIn {
public:
    bool CreateFieldMap(const char* path, ::CFieldMap** out) override;
    ::CFieldMap* FindFieldMap(const char* path) override;
    void UpdateModelAnimation(double dt, ::CModel* model) override;
};

// The one instance the application installs.
FieldServices& services();

}  // namespace field
