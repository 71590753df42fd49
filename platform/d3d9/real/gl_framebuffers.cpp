// The framebuffer cache (one FBO per colour and depth pair), binding the
// current targets, and StretchRect as a framebuffer blit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

GLuint GLDevice::EnsureMultisampleColor(Surface* s) {
    if (s->container() || s->desc().MultiSampleType == D3DMULTISAMPLE_NONE) return 0;
    if (!s->gpu.aux) {
        GLFormat f;
        int samples = GLSamplesFor(s->desc().Format, s->desc().MultiSampleType);
        if (!samples || !GLFormatFor(s->desc().Format, &f)) return 0;
        glCreateRenderbuffers(1, &s->gpu.aux);
        glNamedRenderbufferStorageMultisample(s->gpu.aux, samples, f.internal, GLsizei(s->desc().Width),
                                              GLsizei(s->desc().Height));
    }
    return s->gpu.aux;
}

GLuint GLDevice::FramebufferFor(Surface* color, Surface* depth) {
    if (color->desc().MultiSampleType == D3DMULTISAMPLE_NONE || color->container())
        return TextureFramebufferFor(color, depth);
    // Drawing goes into the multisampled renderbuffer; the surface's texture
    // receives the resolved picture (ReadFramebufferFor).
    if (!EnsureSurfaceTexture(color)) return 0;
    GLuint ms = EnsureMultisampleColor(color);
    if (!ms) return 0;
    // Depth of another sample count cannot be attached: such a pass draws without it.
    if (depth && depth->desc().MultiSampleType != color->desc().MultiSampleType) depth = nullptr;
    GLuint rb = depth ? EnsureDepth(depth) : 0;
    const uint64_t key = (uint64_t(1) << 63) ^ (uint64_t(color->gpu.name) << 32) ^ (uint64_t(rb) << 8);
    auto it = fbos_.find(key);
    if (it != fbos_.end()) return it->second.fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms);
    return CompleteFramebuffer(fbo, key, color, color->gpu.name, depth, rb);
}

GLuint GLDevice::CompleteFramebuffer(GLuint fbo, uint64_t key, Surface* color, GLuint texture, Surface* depth,
                                     GLuint depth_buffer) {
    if (depth_buffer) {
        GLenum attach = HasStencil(depth->desc().Format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glNamedFramebufferRenderbuffer(fbo, attach, GL_RENDERBUFFER, depth_buffer);
    }
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log_printf("OpenGL: incomplete framebuffer for format %u (multisample type %u)",
                   unsigned(color->desc().Format), unsigned(color->desc().MultiSampleType));
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    fbos_[key] = FboEntry{fbo, texture, depth_buffer};
    return fbo;
}

void GLDevice::BindForBlit(GLuint read, GLuint draw) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    glDisable(GL_SCISSOR_TEST);
    gl_.scissor = 0;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.color_mask = 0xFFFFFFFF;
}

GLuint GLDevice::ReadFramebufferFor(Surface* s) {
    GLuint single = TextureFramebufferFor(s, nullptr);
    if (!single || s->container() || s->desc().MultiSampleType == D3DMULTISAMPLE_NONE || !s->gpu.aux) return single;
    GLuint ms = FramebufferFor(s, nullptr);
    if (!ms) return 0;
    GLint w = GLint(s->desc().Width), h = GLint(s->desc().Height);
    BindForBlit(ms, single);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    return single;
}

GLuint GLDevice::TextureFramebufferFor(Surface* color, Surface* depth) {
    if (!EnsureSurfaceTexture(color)) return 0;
    if (depth && depth->desc().MultiSampleType != D3DMULTISAMPLE_NONE) depth = nullptr;
    GLuint tex = color->container() ? color->container()->gpu.name : color->gpu.name;
    GLuint rb = depth ? EnsureDepth(depth) : 0;
    uint64_t key = (uint64_t(tex) << 32) ^ (uint64_t(rb) << 8) ^ (uint64_t(color->face()) << 4) ^ color->level_index();
    auto it = fbos_.find(key);
    if (it != fbos_.end()) return it->second.fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    if (color->container() && color->container()->cube())
        glNamedFramebufferTextureLayer(fbo, GL_COLOR_ATTACHMENT0, tex, GLint(color->level_index()), GLint(color->face()));
    else
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex, GLint(color->level_index()));
    return CompleteFramebuffer(fbo, key, color, tex, depth, rb);
}

Surface* GLDevice::DepthInUse(DepthUse use) const {
    Surface* d = depth_stencil_;
    if (!d || d->gpu.aux || use == DepthUse::kClearDepth) return d;
    if (use == DepthUse::kClearColour) return nullptr;
    // Without a depth test no pass writes depth; stencil is read and written only with its test.
    const bool stencil = HasStencil(d->desc().Format) && rs_[D3DRS_STENCILENABLE];
    return rs_[D3DRS_ZENABLE] != D3DZB_FALSE || stencil ? d : nullptr;
}

bool GLDevice::BindTargets(DepthUse use) {
    Surface* rt = render_targets_[0];
    if (!rt) return false;
    ApplyHeldColourClear();
    // Contents written on the CPU (fills, copies) reach the GPU first.
    EnsureSurfaceTexture(rt);
    Surface* depth = DepthInUse(use);
    if (!(dirty & kDirtyTargets) && bound_fbo_ && !(bound_without_depth_ && depth)) return true;
    GLuint fbo = FramebufferFor(rt, depth);
    if (!fbo) return false;
    bound_without_depth_ = depth_stencil_ && !depth;
    const bool deferred_clear = depth && depth == deferred_depth_ && depth->gpu.aux;
    if (fbo != bound_fbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        bound_fbo_ = fbo;
    }
    if (deferred_clear) ApplyDeferredDepthClear();
    dirty &= ~kDirtyTargets;
    dirty |= kDirtyViewport | kDirtyUniforms | kDirtyDepthStencil;
    vp_mode_ = -1;
    return true;
}

void GLDevice::MarkTargetDrawn() {
    if (!rehearsing_draws_) MarkDrawn(render_targets_[0]);  // a rehearsal draws nothing
}

void GLDevice::MarkDrawn(Surface* s) {
    ++OwnerOf(s).drawn;
    Level& l = s->level();
    l.gpu_newer = true;
    l.uploaded_gen = l.cpu_gen;
}

void GLDevice::AfterOutOfPassWrite(Surface* s) {
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    MarkDrawn(s);
}

HRESULT GLDevice::StretchNow(Surface* src, const RECT& sr, Surface* dst, const RECT& dr,
                             D3DTEXTUREFILTERTYPE filter) {
    GLFormat fs, fd;
    if (!GLFormatFor(src->desc().Format, &fs) || !fs.renderable || !GLFormatFor(dst->desc().Format, &fd) ||
        !fd.renderable || !MakeCurrent(window_))
        return E_NOTIMPL;
    FlushBatch();
    ReleaseGarbage();
    // A blit cannot write into multisampled storage.
    if (dst->desc().MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // A copy onto every pixel of a target not yet on the GPU makes its
    // texture without clearing it to zeros first.
    const bool whole = dr.left == 0 && dr.top == 0 && UINT(dr.right) == dst->desc().Width &&
                       UINT(dr.bottom) == dst->desc().Height;
    if (whole && src != dst && !EnsureSurfaceTexture(dst, true)) return E_NOTIMPL;
    GLuint from = ReadFramebufferFor(src), to = FramebufferFor(dst, nullptr);
    if (!from || !to) return E_NOTIMPL;
    BindForBlit(from, to);
    bool same = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                      same || filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    AfterOutOfPassWrite(dst);
    return D3D_OK;
}

}  // namespace win::d3d9gl
