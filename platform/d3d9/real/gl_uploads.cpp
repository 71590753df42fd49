// Resources on the GPU: textures made and filled from their CPU copies at
// first use, depth buffers, and read-back of drawn targets.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

// ---- resources on the GPU

namespace {

void UploadLevel(GLuint name, bool cube, UINT face, UINT lvl, const GLFormat& f, Level& l) {
    if (f.compressed) {
        GLsizei bytes = GLsizei(l.layout.pitch * l.layout.rows);
        if (cube)
            glCompressedTextureSubImage3D(name, GLint(lvl), 0, 0, GLint(face), GLsizei(l.width), GLsizei(l.height), 1,
                                          f.internal, bytes, l.data());
        else
            glCompressedTextureSubImage2D(name, GLint(lvl), 0, 0, GLsizei(l.width), GLsizei(l.height), f.internal, bytes,
                                          l.data());
    } else {
        const uint8_t* data = l.data();
        std::vector<uint8_t> expanded;
        if (f.expand_a4l4) {
            expanded.resize(size_t(l.width) * l.height * 2);
            for (UINT y = 0; y < l.height; ++y)
                for (UINT x = 0; x < l.width; ++x) {
                    uint8_t v = data[size_t(y) * l.layout.pitch + x];
                    expanded[(size_t(y) * l.width + x) * 2] = uint8_t((v & 0xF) * 17);
                    expanded[(size_t(y) * l.width + x) * 2 + 1] = uint8_t((v >> 4) * 17);
                }
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            data = expanded.data();
        }
        if (cube)
            glTextureSubImage3D(name, GLint(lvl), 0, 0, GLint(face), GLsizei(l.width), GLsizei(l.height), 1, f.format,
                                f.type, data);
        else
            glTextureSubImage2D(name, GLint(lvl), 0, 0, GLsizei(l.width), GLsizei(l.height), f.format, f.type, data);
        if (f.expand_a4l4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    l.uploaded_gen = l.cpu_gen;
}

GLuint MakeTexture(bool cube, UINT levels, const GLFormat& f, UINT w, UINT h) {
    GLuint name = 0;
    glCreateTextures(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, GLsizei(levels), f.internal, GLsizei(w), GLsizei(h));
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
    return name;
}

}  // namespace

bool GLDevice::EnsureTexture(TextureBase* t, const Level* overwritten) {
    GLFormat f;
    if (!GLFormatFor(t->format(), &f)) return false;
    if (!t->gpu.name) {
        t->gpu.name = MakeTexture(t->cube(), t->levels(), f, t->desc0().Width, t->desc0().Height);
        t->gpu.aux2 = 0;
    }
    uint32_t gen = t->any_gen.load();
    if (t->gpu.aux2 == gen) return true;
    for (UINT face = 0; face < t->faces(); ++face)
        for (UINT i = 0; i < t->levels(); ++i) {
            Level& l = t->level(face, i);
            if (l.uploaded_gen == l.cpu_gen || l.gpu_newer) continue;
            // A level never written on the CPU is all zeros: it is cleared on
            // the GPU instead of its untouched copy being read and uploaded,
            // and left as it is when the caller writes every pixel of it next.
            if (l.cpu_gen == kUnwrittenLevel && !f.compressed && !f.expand_a4l4) {
                if (&l != overwritten)
                    glClearTexSubImage(t->gpu.name, GLint(i), 0, 0, GLint(face), GLsizei(l.width),
                                       GLsizei(l.height), 1, f.format, f.type, nullptr);
                l.uploaded_gen = l.cpu_gen;
                continue;
            }
            const bool first_upload = l.uploaded_gen == 0;
            UploadLevel(t->gpu.name, t->cube(), face, i, f, l);
            if (first_upload && KeepsNoCpuCopy(t)) {
                TextureOpaque(t);  // known at this change count from the copy, before it goes
                ReleaseCpuCopy(l);
            }
        }
    t->gpu.aux2 = gen;
    return true;
}

// A large managed picture is mostly uploaded once and never locked again:
// after its first upload the texture holds it, and its CPU copy's pages are
// given back. A later lock reads the level back from the texture first (see
// TextureBase::LockLevel), and from then on the copy is kept. Smaller
// textures, mip chains, cube faces and formats the read-back does not serve
// keep their copies.
bool GLDevice::KeepsNoCpuCopy(TextureBase* t) {
    constexpr size_t kLargePicture = size_t(1) << 20;
    if (t->pool() != D3DPOOL_MANAGED || t->cube() || t->levels() != 1) return false;
    if (t->format() != D3DFMT_A8R8G8B8 && t->format() != D3DFMT_X8R8G8B8) return false;
    return t->level(0, 0).size() > kLargePicture;
}

void GLDevice::ReleaseCpuCopy(Level& l) {
    // The copy goes; a read-back makes it again from the texture.
    l.bytes = PixelBytes();
    l.gpu_newer = true;
}

bool GLDevice::EnsureSurfaceTexture(Surface* s, bool overwritten) {
    if (s->container()) return EnsureTexture(s->container(), overwritten ? &s->level() : nullptr);
    GLFormat f;
    if (!GLFormatFor(s->desc().Format, &f)) return false;
    Level& l = s->level();
    if (!s->gpu.name) {
        s->gpu.name = MakeTexture(false, 1, f, l.width, l.height);
        l.uploaded_gen = 0;
        // A CPU copy never written is all zeros: the new texture is cleared
        // to zeros instead of reading the copy's untouched pages to upload,
        // unless the caller writes every pixel of it next.
        if (l.cpu_gen == kUnwrittenLevel && !l.gpu_newer && !f.compressed && !f.expand_a4l4) {
            if (!overwritten) glClearTexImage(s->gpu.name, 0, f.format, f.type, nullptr);
            l.uploaded_gen = l.cpu_gen;
        }
    }
    if (l.uploaded_gen != l.cpu_gen && !l.gpu_newer) UploadLevel(s->gpu.name, false, 0, 0, f, l);
    return true;
}

GLuint GLDevice::EnsureDepth(Surface* s) {
    if (!s->gpu.aux) {
        GLenum fmt = GLDepthFormatFor(s->desc().Format);
        if (!fmt) return 0;
        glCreateRenderbuffers(1, &s->gpu.aux);
        if (s->desc().MultiSampleType != D3DMULTISAMPLE_NONE) {
            int samples = GLSamplesFor(s->desc().Format, s->desc().MultiSampleType);
            if (!samples) {
                glDeleteRenderbuffers(1, &s->gpu.aux);
                s->gpu.aux = 0;
                return 0;
            }
            glNamedRenderbufferStorageMultisample(s->gpu.aux, samples, fmt, GLsizei(s->desc().Width),
                                                  GLsizei(s->desc().Height));
        } else {
            glNamedRenderbufferStorage(s->gpu.aux, fmt, GLsizei(s->desc().Width), GLsizei(s->desc().Height));
        }
    }
    return s->gpu.aux;
}

HRESULT GLDevice::SyncToCpu(Level& level, Surface* s) {
    if (!OnDeviceThread()) return D3DERR_INVALIDCALL;
    // Held operations that write the surface were done on its way here (a
    // lock or a copy on the CPU finishes them first).
    if (!level.gpu_newer) return D3D_OK;
    FlushBatch();
    GLFormat f;
    if (IsDepthFormat(s->desc().Format) || !GLFormatFor(s->desc().Format, &f) || f.compressed || f.expand_a4l4) {
        level.gpu_newer = false;
        return D3D_OK;
    }
    GLuint fbo = ReadFramebufferFor(s);
    if (!fbo) return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, GLsizei(level.width), GLsizei(level.height), f.format, f.type, level.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, bound_fbo_);
    level.gpu_newer = false;
    level.uploaded_gen = level.cpu_gen;
    return D3D_OK;
}

}  // namespace win::d3d9gl
