// Programs an effect pass draws with in place of the generated
// fixed-function program. The effect runtime (platform/d3dx) makes one
// program per pass from GLSL text, installs it between BeginPass and EndPass
// and hands over its parameter values as same-named uniforms.
//
// What the GLSL text sees:
// - A pass may give a vertex part, a fragment part or both; the missing part
//   is the generated fixed-function one for the device's current states.
// - Vertex inputs use the fixed-function attribute locations: 0 position,
//   1 normal, 2 colour 0 (diffuse), 3 colour 1 (specular), 4..11 texture
//   coordinates 0..7.
// - The generated vertex part writes vDiffuse, vSpecular (vec4), vFog, vEyeZ
//   (float) and vTC0..vTC7 (vec4, the stage's coordinates after its texture
//   transform); a vertex part paired with the generated fragment part writes
//   what that one reads. The fragment part writes location 0.
// - A program may declare the generated programs' uniforms
//   (kUniformBlockGlsl below: the vertex values as uniforms of the program,
//   the rest as a block, std140, binding 1) to read the device's values:
//   world and projection, fog colour and parameters (start, end, density),
//   uAlphaRef (x reference 0..255, y alpha-test function 0 = off, z fog on,
//   w fog mode) and uClipPlane (world space; a vertex part writes
//   gl_ClipDistance[i] = dot(world position, uClipPlane[i]) for the enabled
//   planes, which the device switches on and off; a plane that is off is
//   all zeros, so a part may write the distances of all six). Alpha test and
//   fog are then the program's own work.
// - Attribute locations 12 and 13 carry the tangent and binormal.
// - Matrices arrive as the engine set them (row vectors): `M * v` in GLSL is
//   v·M. A sampler reads the texture of the stage its unit names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace win {

// The generated programs' uniforms as GLSL text.
extern const char* const kUniformBlockGlsl;

// One value for the program's uniform of the same name (an array uniform is
// named without "[0]"; names the program does not use are ignored).
struct D3DEffectUniform {
    enum Kind : uint8_t {
        kFloat,    // float, vector, matrix or array of them, in `floats`
        kInt,      // int, BOOL or arrays of them, in `ints`
        kTexture,  // a sampler reading texture unit `unit`
    };
    std::string name;
    Kind kind = kFloat;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    UINT unit = 0;
};

// Makes a program from GLSL text (either part may be empty, not both).
// Compile and link errors fail with D3DERR_INVALIDCALL and the compiler's
// log in `log`. E_NOTIMPL: the device is not one of this layer's.
HRESULT D3DCreateEffectProgram(IDirect3DDevice9* device, const std::string& vertex_glsl,
                               const std::string& fragment_glsl, DWORD* program, std::string* log);
HRESULT D3DDeleteEffectProgram(IDirect3DDevice9* device, DWORD program);
// Draws use `program` until it is set back to 0 (the generated program).
HRESULT D3DSetEffectProgram(IDirect3DDevice9* device, DWORD program);
// The uniform values the following draws give the installed program.
HRESULT D3DSetEffectUniforms(IDirect3DDevice9* device, const std::vector<D3DEffectUniform>& uniforms);

// Rehearsed draws: between the two calls the device's draws, clears, fills
// and copies change no picture. A device of the OpenGL backend hands each
// draw's states to a thread of its own, which draws them once on a context
// of its own, so that the driver makes (and keeps in its shader cache) the
// code for them there; the first real draw with those states then finds it
// made instead of waiting for it. Present fails while rehearsing.
// D3DERR_INVALIDCALL: begun twice, or ended without a beginning; E_NOTIMPL:
// the device is not one of this layer's.
HRESULT D3DBeginRehearsal(IDirect3DDevice9* device);
HRESULT D3DEndRehearsal(IDirect3DDevice9* device);

}  // namespace win
