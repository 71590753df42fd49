// The field services of the scene framework's field container, answered by
// the field code: scene settings over one SFieldMapInfo, field maps made
// and loaded here, their animation sets, the frame render and the model
// clock.
#pragma once

namespace field {

// Installs them into the scene framework.
void InstallFieldContainerServices();

}  // namespace field
