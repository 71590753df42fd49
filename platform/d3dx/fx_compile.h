// Effect files of a game: the text of an ".fx" file (HLSL with its global
// parameters, textures, samplers, techniques and passes) made into the effect
// description the effect runtime draws with. The effect layer (techniques,
// passes, their states, sampler states, annotations, texture parameters) is
// read here; each pass's shaders go through glslang (HLSL to SPIR-V) and
// SPIRV-Cross (SPIR-V to GLSL), then get a small GLSL frame that ties them to
// the device's programs:
// - vertex inputs by semantic at the fixed-function attribute locations
//   (POSITION 0, NORMAL 1, COLOR0 2, COLOR1 3, TEXCOORDn 4 + n, TANGENT 12,
//   BINORMAL 13);
// - values between the parts by semantic under the generated programs' names
//   (COLOR0 vDiffuse, COLOR1 vSpecular, TEXCOORDn vTCn, FOG vFog), so a pass
//   with only a pixel shader runs with the generated vertex part;
// - the vertex part's POSITION is the clip position, moved half a pixel as
//   the generated programs move theirs, and the clip planes cut by the world
//   position of its POSITION input; the pixel part's colour goes through the
//   device's alpha test and fog;
// - global parameters are members of one uniform record per part ("fxv" in
//   the vertex part, "fxp" in the pixel part), set from the effect's values;
//   matrices reach the shaders as the engine sets them (mul(v, M) is v·M).
#pragma once
#include <string>

#include "platform/d3dx/d3dx9effect.h"

namespace win::dxeffect {

// The uniform records' names in the two parts.
inline constexpr const char* kFxVertexRecord = "fxv";
inline constexpr const char* kFxPixelRecord = "fxp";

// Compiles the text of an effect file; `name` names it in messages. False
// with the messages (file name and line first) in `errors`.
bool CompileEffectText(const std::string& text, const std::string& name, Description* out, std::string* errors);

}  // namespace win::dxeffect
