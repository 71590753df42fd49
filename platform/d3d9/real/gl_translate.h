// Direct3D values as OpenGL values: colours, blend factors and operations,
// compare functions, stencil operations, address modes and vertex elements.
#pragma once
#include "platform/d3d9/real/gl_calls.h"

#include "platform/d3d9/core.h"
#include "platform/d3d9/real/ff_program.h"

namespace win::d3d9gl::gl_translate {

// Row-major 4x4 product r = a * b (r may be a or b).
void Mul(const float* a, const float* b, float* r);
// A D3DCOLOR (0xAARRGGBB) as r, g, b, a floats.
void Color4(D3DCOLOR c, float* o);
void ColorValue(const D3DCOLORVALUE& c, float* o);
GLenum BlendFactor(DWORD blend);
// Source and destination factors; the BOTH(INV)SRCALPHA sources set both.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d);
GLenum BlendOp(DWORD op);
GLenum CompareFunc(DWORD func);
GLenum StencilOp(DWORD op);
GLenum Address(DWORD mode);
// Components of a declaration type.
int Components(BYTE type);
// The GL attribute format of a declaration type; false when GL has none.
bool AttribFormat(BYTE type, GLint* size, GLenum* gltype, GLboolean* norm);
// The attribute location of a vertex element, -1 when the programs read none.
int Location(const d3d9core::VertexAttrib& a);

}  // namespace win::d3d9gl::gl_translate
