// The animation controller of a ".x" file: its AnimationSet objects become
// keyframed sets (AnimTicksPerSecond, 4800 by default), registered on a new
// controller bound to the named frames of the loaded hierarchy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9anim.h"

namespace win::xfile {
struct Object;
}

namespace win::dxanim {

// *out stays null (and S_OK) when the file has no animation set;
// D3DXERR_INVALIDDATA with a reason in *error for malformed keys.
HRESULT BuildController(const std::vector<std::shared_ptr<const xfile::Object>>& objects, D3DXFRAME* root,
                        ID3DXAnimationController** out, std::string* error);

}  // namespace win::dxanim
