// Clear and ColorFill: scissored clears of the bound or a given target.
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

// Clears colour, depth and stencil and fills surfaces, putting off a clear of the whole surface
// where it can. ClearNow flushes batched draws, then offers depth and stencil to DeferDepthClear
// and a colour-only clear to HoldColourClear; what neither takes is cleared at once, one scissored
// rectangle at a time. Put-off clears keep a reference to their surface until they are applied or
// dropped. FillOutOfPass does held clears and FillNow's fills on another framebuffer, then binds
// the previous one again. Since glClearBuffer obeys write masks and scissor, each path sets these
// first and then corrects the cached GL state.
bool GLDevice::CoversTarget(DWORD count, const D3DRECT* rects, const Surface* s) const {
    const LONG w = LONG(s->desc().Width), h = LONG(s->desc().Height);
    LONG x0 = LONG(viewport_.X), y0 = LONG(viewport_.Y);
    LONG x1 = x0 + LONG(viewport_.Width), y1 = y0 + LONG(viewport_.Height);
    // Several rectangles count as not covering, even if together they would; the caller then
    // clears them one by one.
    if (count > 1) return false;
    if (count == 1) {
        x0 = std::max(x0, rects[0].x1);
        y0 = std::max(y0, rects[0].y1);
        x1 = std::min(x1, rects[0].x2);
        y1 = std::min(y1, rects[0].y2);
    }
    // With a 640x480 surface and viewport, a rectangle of 0,0 to 640,240 leaves y1 at 240, below
    // 480, so the answer is false.
    return x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h;
}

bool GLDevice::DeferDepthClear(DWORD count, const D3DRECT* rects, DWORD flags, float z, DWORD stencil) {
    Surface* d = depth_stencil_;
    if (!d || d->gpu.aux || !(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return false;
    // Only a clear of every pixel: the viewport, or the one rectangle, covers the surface.
    if (!CoversTarget(count, rects, d)) return false;
    // A later whole clear replaces an earlier one; a depth-only clear keeps
    // the stencil value an earlier clear asked for.
    if (deferred_depth_ != d) {
        if (deferred_depth_) deferred_depth_->Release();
        d->AddRef();
        deferred_depth_ = d;
        deferred_flags_ = 0;
    }
    // Flags add up for one surface: a depth clear to 1.0 and then a stencil clear to 5 leave both
    // bits set, and ApplyDeferredDepthClear does them together.
    deferred_flags_ |= flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (flags & D3DCLEAR_ZBUFFER) deferred_z_ = z;
    if (flags & D3DCLEAR_STENCIL) deferred_stencil_ = stencil;
    return true;
}

// Needs a deferred clear to be present, and the framebuffer with that surface already bound: it
// neither tests for null nor binds anything.
void GLDevice::ApplyDeferredDepthClear() {
    Surface* d = deferred_depth_;
    // deferred_flags_ may stay as it is: with the pointer null, the next DeferDepthClear takes its
    // new-surface branch and zeroes it.
    deferred_depth_ = nullptr;
    const bool depth = deferred_flags_ & D3DCLEAR_ZBUFFER;
    const bool sten = (deferred_flags_ & D3DCLEAR_STENCIL) && HasStencil(d->desc().Format);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_SCISSOR_TEST);
    const GLint s = GLint(deferred_stencil_ & 0xFF);
    if (depth && sten) glClearBufferfi(GL_DEPTH_STENCIL, 0, deferred_z_, s);
    else if (depth) glClearBufferfv(GL_DEPTH, 0, &deferred_z_);
    else if (sten) glClearBufferiv(GL_STENCIL, 0, &s);
    // Put back what the clear changed.
    gl_.depth_write = -1;
    // The test was just switched off, so the cache can hold the real state, 0, instead of -1.
    gl_.scissor = 0;
    stencil_valid_ = false;
    gl_.stencil = -1;
    dirty |= kDirtyDepthStencil | kDirtyScissor;
    // Gives back the reference DeferDepthClear took; it comes last because the surface's format is
    // read above.
    d->Release();
}

bool GLDevice::HoldColourClear(DWORD count, const D3DRECT* rects, D3DCOLOR color) {
    Surface* rt = render_targets_[0];
    if (!rt || !CoversTarget(count, rects, rt) || rt->desc().MultiSampleType != D3DMULTISAMPLE_NONE) return false;
    for (int i = 1; i < 4; ++i)
        if (render_targets_[i]) return false;
    const D3DFORMAT f = rt->desc().Format;
    if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) return false;
    // Another target's held clear is done first; this target's is replaced.
    if (held_clear_ != rt) {
        ApplyHeldColourClear();
        // The texture is made now, without being cleared to zeros first.
        if (!EnsureSurfaceTexture(rt, true)) return false;
        rt->AddRef();
        held_clear_ = rt;
    }
    // Two whole clears with no draw between them, red then blue, end as a single blue fill.
    held_clear_colour_ = color;
    MarkDrawn(rt);  // so that a read of the surface comes through here first
    return true;
}

void GLDevice::ApplyHeldColourClear() {
    Surface* s = held_clear_;
    if (!s) return;
    // Emptied before the fill, so a nested call would return at the null check and not fill twice.
    held_clear_ = nullptr;
    if (const GLuint fbo = FramebufferFor(s, nullptr)) FillOutOfPass(s, fbo, nullptr, held_clear_colour_);
    s->Release();
}

// Gives up the held clear without doing it: the reference goes and the colour is never written.
void GLDevice::DropHeldColourClear() {
    if (held_clear_) held_clear_->Release();
    held_clear_ = nullptr;
}

HRESULT GLDevice::ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!MakeCurrent(window_)) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && depth_stencil_) ++OwnerOf(depth_stencil_).drawn;
    if ((flags & D3DCLEAR_STENCIL) && depth_stencil_) ++OwnerOf(depth_stencil_).stencil_drawn;
    // Kept-back draws go first (a held colour clear never waits beside them:
    // the first draw after it does it).
    if (batch_.vertices) FlushBatch();
    ReleaseGarbage();
    if (DeferDepthClear(count, rects, flags, z, stencil)) {
        // A clear of target and depth goes on as a colour-only clear once depth is deferred, and
        // so can still be held below.
        flags &= ~DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        if (!flags) return D3D_OK;
    }
    if (flags == D3DCLEAR_TARGET && HoldColourClear(count, rects, color)) return D3D_OK;
    // An earlier held clear must land before this one, or it would later paint over a clear of
    // only part of the target.
    ApplyHeldColourClear();
    // A colour clear of every pixel of a target not yet on the GPU makes its
    // texture without clearing it to zeros first.
    if ((flags & D3DCLEAR_TARGET) && render_targets_[0] && CoversTarget(count, rects, render_targets_[0]))
        EnsureSurfaceTexture(render_targets_[0], true);
    if (!BindTargets(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) ? DepthUse::kClearDepth : DepthUse::kClearColour))
        return D3DERR_INVALIDCALL;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    float c[4];
    Color4(color, c);
    // glClearBuffer ignores the viewport, so each rectangle is cut to it by hand.
    LONG vx0 = LONG(viewport_.X), vy0 = LONG(viewport_.Y);
    LONG vx1 = vx0 + LONG(viewport_.Width), vy1 = vy0 + LONG(viewport_.Height);
    D3DRECT whole{vx0, vy0, vx1, vy1};
    if (!count) {
        count = 1;
        rects = &whole;
    }
    for (DWORD i = 0; i < count; ++i) {
        LONG x0 = std::max(rects[i].x1, vx0), y0 = std::max(rects[i].y1, vy0);
        LONG x1 = std::min(rects[i].x2, vx1), y1 = std::min(rects[i].y2, vy1);
        // Outside the viewport nothing is left to clear, and glScissor rejects a negative size. A
        // rectangle from x 600 to 700 in a 640 wide viewport at 0 becomes 600 to 640, a width of
        // 40.
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        if (flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, c);
        bool depth = flags & D3DCLEAR_ZBUFFER, sten = (flags & D3DCLEAR_STENCIL) && HasStencil(depth_stencil_->desc().Format);
        // Depth and stencil go in one call when both are asked for; stencil keeps its low 8 bits,
        // so 0x1FF clears to 0xFF.
        if (depth && sten) glClearBufferfi(GL_DEPTH_STENCIL, 0, z, GLint(stencil & 0xFF));
        else if (depth) glClearBufferfv(GL_DEPTH, 0, &z);
        else if (sten) {
            GLint s = GLint(stencil & 0xFF);
            glClearBufferiv(GL_STENCIL, 0, &s);
        }
    }
    // Put back what the clear changed.
    gl_.color_mask = 0xFFFFFFFF;
    gl_.depth_write = -1;
    gl_.scissor = 1;
    // The last glScissor was a clear rectangle, so the cached one no longer holds.
    std::fill(std::begin(gl_.sc), std::end(gl_.sc), -1);
    stencil_valid_ = false;
    gl_.stencil = -1;
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyDepthStencil | kDirtyScissor;
    if (flags & D3DCLEAR_TARGET) MarkTargetDrawn();
    return D3D_OK;
}

// Fills the surface through its own framebuffer; a null r means all of it. The viewport plays no
// part, and r must already lie within the surface's coordinates as the caller wants them.
void GLDevice::FillOutOfPass(Surface* s, GLuint fbo, const RECT* r, D3DCOLOR color) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.color_mask = 0xFFFFFFFF;
    if (r) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(r->left, r->top, r->right - r->left, r->bottom - r->top);
        gl_.scissor = 1;
        std::fill(std::begin(gl_.sc), std::end(gl_.sc), -1);
    } else {
        glDisable(GL_SCISSOR_TEST);
        // No glScissor call was made on this branch, so the cached rectangle in gl_.sc still
        // holds.
        gl_.scissor = 0;
    }
    float c[4];
    Color4(color, c);
    glClearBufferfv(GL_COLOR, 0, c);
    // Only the draw binding was changed, so only it is put back to the framebuffer the device
    // counts as bound.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, bound_fbo_);
    AfterOutOfPassWrite(s);
}

HRESULT GLDevice::FillNow(Surface* s, const RECT& r, D3DCOLOR color) {
    GLFormat f;
    // These refusals come before any GL work, so batched draws are still waiting when E_NOTIMPL is
    // returned here.
    if (!GLFormatFor(s->desc().Format, &f) || !f.renderable || !MakeCurrent(window_)) return E_NOTIMPL;
    // Draws already batched must reach the GPU before the fill, or they would land on top of it.
    FlushBatch();
    ReleaseGarbage();
    GLuint fbo = FramebufferFor(s, nullptr);
    if (!fbo) return E_NOTIMPL;
    FillOutOfPass(s, fbo, &r, color);
    return D3D_OK;
}

}  // namespace win::d3d9gl
