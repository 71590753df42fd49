// The D3D formats as OpenGL texture formats.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

bool GLFormatFor(D3DFORMAT f, GLFormat* o) {
    *o = GLFormat{};
    auto set = [&](GLenum i, GLenum fmt, GLenum type, bool renderable) {
        o->internal = i;
        o->format = fmt;
        o->type = type;
        o->renderable = renderable;
    };
    switch (f) {
        case D3DFMT_A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); break;
        case D3DFMT_X8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); break;
        case D3DFMT_X8B8G8R8: set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_R5G6B5: set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true); break;
        case D3DFMT_A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); break;
        case D3DFMT_X1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true); break;
        case D3DFMT_X4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false); o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A2R10G10B10: set(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true); break;
        case D3DFMT_A2B10G10R10: set(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true); break;
        case D3DFMT_G16R16: set(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, true); o->swizzle[2] = GL_ONE; break;
        case D3DFMT_A16B16G16R16: set(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, true); break;
        case D3DFMT_A8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
            o->swizzle[0] = o->swizzle[1] = o->swizzle[2] = GL_ZERO;
            o->swizzle[3] = GL_RED;
            break;
        case D3DFMT_L8:
            set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_ONE;
            break;
        case D3DFMT_L16:
            set(GL_R16, GL_RED, GL_UNSIGNED_SHORT, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_ONE;
            break;
        case D3DFMT_A8L8: case D3DFMT_A4L4:
            set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false);
            o->swizzle[1] = o->swizzle[2] = GL_RED;
            o->swizzle[3] = GL_GREEN;
            o->expand_a4l4 = f == D3DFMT_A4L4;
            break;
        case D3DFMT_DXT1: set(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_DXT2: case D3DFMT_DXT3: set(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_DXT4: case D3DFMT_DXT5: set(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false); o->compressed = true; break;
        case D3DFMT_R16F: set(GL_R16F, GL_RED, GL_HALF_FLOAT, true); o->swizzle[1] = o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_G16R16F: set(GL_RG16F, GL_RG, GL_HALF_FLOAT, true); o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A16B16G16R16F: set(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true); break;
        case D3DFMT_R32F: set(GL_R32F, GL_RED, GL_FLOAT, true); o->swizzle[1] = o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_G32R32F: set(GL_RG32F, GL_RG, GL_FLOAT, true); o->swizzle[2] = o->swizzle[3] = GL_ONE; break;
        case D3DFMT_A32B32G32R32F: set(GL_RGBA32F, GL_RGBA, GL_FLOAT, true); break;
        default: return false;
    }
    return true;
}

GLenum GLDepthFormatFor(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
        case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
        case D3DFMT_D24S8: return GL_DEPTH24_STENCIL8;
        case D3DFMT_D32: return GL_DEPTH_COMPONENT32;
        case D3DFMT_D32F_LOCKABLE: return GL_DEPTH_COMPONENT32F;
        case D3DFMT_D24FS8: return GL_DEPTH32F_STENCIL8;
        default: return 0;  // D24X4S4 and D15S1 have no GL form
    }
}

int GLSamplesFor(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) {
    if (type == D3DMULTISAMPLE_NONE) return 0;
    GLContext* c = AcquireContext();
    if (!c || std::this_thread::get_id() != c->thread) return 0;
    GLenum internal = GLDepthFormatFor(format);
    if (!internal) {
        GLFormat f;
        if (!GLFormatFor(format, &f) || !f.renderable || f.compressed) return 0;
        internal = f.internal;
    }
    GLint n = 0;
    glGetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n <= 0) return 0;
    std::vector<GLint> counts(size_t(n), 0);
    glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, n, counts.data());
    if (type == D3DMULTISAMPLE_NONMASKABLE) {
        // The largest count up to 4, else the smallest there is.
        int best = 0, smallest = 0;
        for (GLint k : counts) {
            if (k > 1 && k <= 4) best = std::max(best, int(k));
            if (k > 1 && (!smallest || k < smallest)) smallest = int(k);
        }
        return best ? best : smallest;
    }
    for (GLint k : counts)
        if (k == GLint(type)) return int(k);
    return 0;
}

}  // namespace win::d3d9gl
