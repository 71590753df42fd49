// The layer draw of one field pass: every drawn model, layer by layer in a
// fixed order with each layer's device states, the stencil marks of clip
// surfaces and pockets, and in the main pass the two extra passes of the
// shadow map. The draw hook may stop the pass between layers.
#pragma once
#include <cstdint>

namespace field {

class CFieldMap;

// 1 when every layer was drawn, 0 when the draw hook stopped the pass.
// The pass (FieldState().passMask) is the caller's: 0 main, 0x20 reflection,
// 0x4000000 under-water view.
int DrawFieldLayers(CFieldMap* map);

}  // namespace field
