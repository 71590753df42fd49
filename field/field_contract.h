// The field's answers to its contract (contracts/field.h): the model list
// advances the animation. Loading a field map and the dungeon's reset come
// with the field map and the dungeon; until then the stand-in answers.
#pragma once

#include "contracts/field.h"

namespace field {

class FieldServices : public contracts::FieldStandIn {
public:
    void UpdateModelAnimation(double dt, ::CModel* model) override;
};

// The one instance the application installs.
FieldServices& services();

}  // namespace field
