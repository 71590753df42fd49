/*
 * Maps Direct3D 9 values to their GL equivalents without keeping state or calling GL. The enum
 * look-ups answer an unknown value with a default such as GL_ONE or GL_KEEP, so a render state can
 * be passed in unchecked. The vertex element functions report what cannot be used instead:
 * AttribFormat returns false and Location -1. Colours come out as four floats in r, g, b, a order.
 */
#include "platform/d3d9/real/gl_translate.h"

#include <cstring>

namespace win::d3d9gl::gl_translate {

using namespace win::d3d9core;

void Mul(const float* a, const float* b, float* r) {  // row-major 4x4, r = a * b
    // Built aside and copied at the end: writing into r directly would spoil an input that is the
    // same matrix.
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(r, t, sizeof t);
}

void Color4(D3DCOLOR c, float* o) {
    // For example 0x80FF4000 gives r 1.0, g 0.251, b 0.0 and a 0.502.
    o[0] = float((c >> 16) & 0xFF) / 255.0f;
    o[1] = float((c >> 8) & 0xFF) / 255.0f;
    o[2] = float(c & 0xFF) / 255.0f;
    o[3] = float(c >> 24) / 255.0f;
}

void ColorValue(const D3DCOLORVALUE& c, float* o) {
    o[0] = c.r;
    o[1] = c.g;
    o[2] = c.b;
    o[3] = c.a;
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        // The two BOTH values also end here when they come as a destination; as a source BlendPair
        // takes them first.
        default: return GL_ONE;
    }
}

void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
    if (src == D3DBLEND_BOTHSRCALPHA) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = BlendFactor(src);
        *d = BlendFactor(dst);
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Both APIs list the eight functions in the same order, D3D from 1 and GL from GL_NEVER:
// D3DCMP_LESSEQUAL (4) becomes GL_NEVER + 3, which is GL_LEQUAL. 0 and values above 8 always pass.
GLenum CompareFunc(DWORD f) { return f >= 1 && f <= 8 ? GLenum(GL_NEVER + (f - 1)) : GL_ALWAYS; }

GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        // The names cross over: GL_INCR stops at the largest value like D3D's INCRSAT, while D3D's
        // INCR wraps round and is GL_INCR_WRAP. The decrements follow the same pattern.
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum Address(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        // D3DTADDRESS_WRAP comes here too.
        default: return GL_REPEAT;
    }
}

int Components(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 1;
        case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT2N: case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_FLOAT16_2: return 2;
        case D3DDECLTYPE_FLOAT3: return 3;
        // Types that AttribFormat refuses count as 4 as well, so this number does not tell whether
        // a type can be used.
        default: return 4;
    }
}

bool AttribFormat(BYTE type, GLint* size, GLenum* gltype, GLboolean* norm) {
    *norm = GL_FALSE;
    switch (type) {
        // The four float types are numbered 0 to 3, so type + 1 is the count: FLOAT3 is 2 and
        // gives 3.
        case D3DDECLTYPE_FLOAT1: case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_FLOAT4:
            *size = type + 1; *gltype = GL_FLOAT; return true;
        // GL_BGRA in place of a count makes GL read the bytes as blue, green, red, alpha, the
        // order of a D3DCOLOR in memory; GL allows it only with normalized values.
        case D3DDECLTYPE_D3DCOLOR: *size = GL_BGRA; *gltype = GL_UNSIGNED_BYTE; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_UBYTE4: *size = 4; *gltype = GL_UNSIGNED_BYTE; return true;
        case D3DDECLTYPE_UBYTE4N: *size = 4; *gltype = GL_UNSIGNED_BYTE; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_SHORT2: *size = 2; *gltype = GL_SHORT; return true;
        case D3DDECLTYPE_SHORT4: *size = 4; *gltype = GL_SHORT; return true;
        case D3DDECLTYPE_SHORT2N: *size = 2; *gltype = GL_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_SHORT4N: *size = 4; *gltype = GL_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_USHORT2N: *size = 2; *gltype = GL_UNSIGNED_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_USHORT4N: *size = 4; *gltype = GL_UNSIGNED_SHORT; *norm = GL_TRUE; return true;
        case D3DDECLTYPE_FLOAT16_2: *size = 2; *gltype = GL_HALF_FLOAT; return true;
        case D3DDECLTYPE_FLOAT16_4: *size = 4; *gltype = GL_HALF_FLOAT; return true;
        // The size and GL type are not written on this path, so the caller must not use them after
        // false.
        default: return false;
    }
}

int Location(const VertexAttrib& a) {
    switch (a.usage) {
        case D3DDECLUSAGE_POSITION: case D3DDECLUSAGE_POSITIONT: return a.usage_index == 0 ? int(kAttrPosition) : -1;
        case D3DDECLUSAGE_NORMAL: return a.usage_index == 0 ? int(kAttrNormal) : -1;
        case D3DDECLUSAGE_COLOR: return a.usage_index == 0 ? int(kAttrColor0) : a.usage_index == 1 ? int(kAttrColor1) : -1;
        // The eight sets take consecutive locations: index 3 gives kAttrTexCoord0 + 3.
        case D3DDECLUSAGE_TEXCOORD: return a.usage_index < 8 ? int(kAttrTexCoord0) + a.usage_index : -1;
        case D3DDECLUSAGE_TANGENT: return a.usage_index == 0 ? int(kAttrTangent) : -1;
        case D3DDECLUSAGE_BINORMAL: return a.usage_index == 0 ? int(kAttrBinormal) : -1;
        default: return -1;
    }
}

}  // namespace win::d3d9gl::gl_translate
