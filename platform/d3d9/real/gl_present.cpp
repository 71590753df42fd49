// Present (blit of the back buffer to the window, overlay, swap) and Reset.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/frame_pacer.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"
#include "platform/d3d9/real/window_link.h"
#include "platform/dialogs/real/menu_strip.h"
#include "platform/win32/menu.h"
#include "platform/win32/real/sdl_window.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

int GLDevice::RefreshRate(SDL_Window* target) const {
    if (!params_.Windowed && params_.FullScreen_RefreshRateInHz) return int(params_.FullScreen_RefreshRateInHz);
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(target);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
    return 60;
}

void GLDevice::RepaintMenuStrip(HWND hwnd) {
    // Not inside a scene (the back buffer holds a frame half drawn), before a
    // frame was presented since the back buffer was made, nor inside a
    // Present: the next Present paints the strip then (it stays due).
    if (!window_ || !OnDeviceThread() || presenting_ || !picture_shown_ || in_scene()) return;
    if (backend::sdl::HandleOf(SDL_GetWindowID(window_)) != hwnd) return;
    // Nor from inside a dialog's frame, whose contexts are current.
    GLContext* own = AcquireContext();
    void* current = SDL_GL_GetCurrentContext();
    if ((current && (!own || current != own->context)) || !dialogs_real::MenuStripMayDraw()) return;
    DoPresent(nullptr, nullptr, nullptr);
}

HRESULT GLDevice::DoPresent(const RECT*, const RECT*, HWND override_window) {
    SDL_Window* target = override_window ? backend::ResolveSdlWindow(override_window) : window_;
    if (!MakeCurrent(target)) return D3DERR_INVALIDCALL;
    struct Presenting {
        bool& flag;
        bool before;
        explicit Presenting(bool& f) : flag(f), before(f) { flag = true; }
        ~Presenting() { flag = before; }
    } presenting(presenting_);
    FlushBatch();
    ReleaseGarbage();
    // The compiler warm-up's context goes at a later Present than the first,
    // so that deleting it does not hold back the first frame.
    if (presented_ && !programs_.empty()) EndCompilerWarmUp(false);
    presented_ = true;
    if (!target) {
        glFlush();
        return D3D_OK;
    }
    GLuint fbo = ReadFramebufferFor(back_buffer_);
    if (!fbo) return D3DERR_INVALIDCALL;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(target, &dw, &dh);
    // A window with a menu bar keeps its top strip for it; the picture goes below.
    const HWND menu_window = backend::sdl::HandleOf(SDL_GetWindowID(target));
    const int strip = menu_window ? std::min(MenuStripHeight(menu_window), dh) : 0;
    const int full_h = dh;
    dh -= strip;
    GLint bw = GLint(back_buffer_->desc().Width), bh = GLint(back_buffer_->desc().Height);
    BindForBlit(fbo, 0);
    // Fit the back buffer into the window, keeping its aspect; the window's
    // row 0 is at the bottom, so this is where the picture is flipped.
    GLint x0 = 0, y0 = 0, x1 = dw, y1 = dh;
    if (dw != bw || dh != bh || strip) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        double s = std::min(double(dw) / bw, double(dh) / bh);
        GLint w = GLint(bw * s + 0.5), h = GLint(bh * s + 0.5);
        x0 = (dw - w) / 2;
        y0 = (dh - h) / 2;
        x1 = x0 + w;
        y1 = y0 + h;
    }
    glBlitFramebuffer(0, 0, bw, bh, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT,
                      (dw == bw && dh == bh) ? GL_NEAREST : GL_LINEAR);
    if (strip || (menu_window && dialogs_real::TrackingPopupMenu())) dialogs_real::DrawMenuStrip(menu_window, dw, full_h);
    if (menu_window) backend::MenuBarPainted(menu_window);
    int interval = params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    if (interval != swap_interval_) {
        SDL_GL_SetSwapInterval(interval);
        swap_interval_ = interval;
        pacer_.Restart();
        pacer_.SetRate(RefreshRate(target));
    }
    SDL_GL_SwapWindow(target);
    // Interval one waits for the next refresh. Where the driver's swap came
    // back sooner (no vsync), wait here for the next refresh time.
    if (interval == 1)
        if (int64_t until = pacer_.Next(MonotonicNow())) SleepUntilMonotonic(until);
    if (target == window_) picture_shown_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    return D3D_OK;
}

HRESULT GLDevice::DoReset(const D3DPRESENT_PARAMETERS& p) {
    if ((batch_.vertices || held_clear_) && MakeCurrent(window_)) FlushBatch();
    DropHeldColourClear();  // when the context could not be made current
    auto& q = const_cast<D3DPRESENT_PARAMETERS&>(p);
    if (q.Windowed && (!q.BackBufferWidth || !q.BackBufferHeight)) {
        int w = 0, h = 0;
        if (window_) SDL_GetWindowSize(window_, &w, &h);
        if (!q.BackBufferWidth) q.BackBufferWidth = UINT(w);
        if (!q.BackBufferHeight) q.BackBufferHeight = UINT(h);
    }
    if (q.BackBufferFormat == D3DFMT_UNKNOWN && q.Windowed) q.BackBufferFormat = D3DFMT_X8R8G8B8;
    GLFormat f;
    if (!q.BackBufferWidth || !q.BackBufferHeight || !GLFormatFor(q.BackBufferFormat, &f) || !f.renderable)
        return D3DERR_INVALIDCALL;
    if (q.EnableAutoDepthStencil && !GLDepthFormatFor(q.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    if (q.MultiSampleType != D3DMULTISAMPLE_NONE &&
        (!GLSamplesFor(q.BackBufferFormat, q.MultiSampleType) ||
         (q.EnableAutoDepthStencil && !GLSamplesFor(q.AutoDepthStencilFormat, q.MultiSampleType))))
        return D3DERR_INVALIDCALL;
    if (q.BackBufferCount == 0) q.BackBufferCount = 1;
    MakeCurrent(window_);
    // Full-screen operation keeps the desktop's mode: the window covers the display.
    if (window_) SDL_SetWindowFullscreen(window_, q.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    swap_interval_ = -1;  // the interval and the refresh rate are taken again
    picture_shown_ = false;
    bound_fbo_ = 0;
    dirty = kDirtyAll;
    return D3D_OK;
}

}  // namespace win::d3d9gl
