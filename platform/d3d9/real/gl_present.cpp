// Present (the back buffer drawn onto the window, overlay, swap) and Reset.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/time.h"
#include "platform/d3d9/frame_pacer.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_shaders.h"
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

// The back buffer reaches the window as one textured rectangle rather than a
// framebuffer blit: the driver builds its blit routine the first time a
// context blits (about 50 ms of the first frame on llvmpipe), while this
// program is as small as programs come; later frames cost what a blit does.
bool GLDevice::DrawPictureToWindow(GLuint texture, GLint x0, GLint y0, GLint x1, GLint y1, bool linear) {
    if (!present_program_ && !present_program_failed_) {
        static const char* const kVertex = R"(#version 450 core
noperspective out vec2 vUV;
// 1 when the clip origin is the upper left: the window's rows then run down.
layout(location = 0) uniform float uTopDown;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vUV = vec2(p.x, uTopDown > 0.5 ? p.y : 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";
        static const char* const kFragment = R"(#version 450 core
noperspective in vec2 vUV;
layout(binding = 0) uniform sampler2D uPicture;
layout(location = 0) out vec4 oColor;
void main() { oColor = texture(uPicture, vUV); })";
        std::string log;
        GLuint v = CompileShader(GL_VERTEX_SHADER, kVertex, "vertex", &log);
        GLuint f = v ? CompileShader(GL_FRAGMENT_SHADER, kFragment, "fragment", &log) : 0;
        present_program_ = v && f ? LinkProgram(v, f, &log) : 0;
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        if (!present_program_) {
            // The framebuffer blit stays.
            present_program_failed_ = true;
            log_printf("OpenGL: the program that presents the picture cannot be made (%s)", log.c_str());
            return false;
        }
        glCreateVertexArrays(1, &present_vao_);
        glCreateSamplers(1, &present_sampler_);
        glSamplerParameteri(present_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(present_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (!present_program_) return false;
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(present_sampler_, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(present_sampler_, GL_TEXTURE_MAG_FILTER, filter);
    // What the draw changes is put back as it was, so the device's record of
    // the GL state stays true.
    GLint program = 0, vao = 0, viewport[4] = {}, fill[2] = {GL_FILL, GL_FILL};
    GLint origin = GL_LOWER_LEFT;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_POLYGON_MODE, fill);
    const GLenum caps[] = {GL_BLEND,          GL_DEPTH_TEST,       GL_STENCIL_TEST,      GL_CULL_FACE,
                           GL_CLIP_DISTANCE0, GL_CLIP_DISTANCE1,   GL_CLIP_DISTANCE2,    GL_CLIP_DISTANCE3,
                           GL_CLIP_DISTANCE4, GL_CLIP_DISTANCE5,   GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB,
                           GL_SAMPLE_ALPHA_TO_COVERAGE};
    bool on[std::size(caps)];
    for (size_t i = 0; i < std::size(caps); ++i)
        if ((on[i] = glIsEnabled(caps[i]) == GL_TRUE)) glDisable(caps[i]);
    if (fill[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(x0, y0, x1 - x0, y1 - y0);
    glUseProgram(present_program_);
    glUniform1f(0, origin == GL_UPPER_LEFT ? 1.0f : 0.0f);
    glBindVertexArray(present_vao_);
    glBindTextureUnit(0, texture);
    glBindSampler(0, present_sampler_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindSampler(0, bound_sampler_[0]);
    glBindTextureUnit(0, bound_tex_[0]);
    glBindVertexArray(GLuint(vao));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (fill[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GLenum(fill[0]));
    for (size_t i = 0; i < std::size(caps); ++i)
        if (on[i]) glEnable(caps[i]);
    return true;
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
    RepaintWindow();
}

HRESULT GLDevice::PresentNow(SDL_Window* target) {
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
    const bool scaled = dw != bw || dh != bh;
    if (scaled || strip) {
        double s = std::min(double(dw) / bw, double(dh) / bh);
        GLint w = GLint(bw * s + 0.5), h = GLint(bh * s + 0.5);
        x0 = (dw - w) / 2;
        y0 = (dh - h) / 2;
        x1 = x0 + w;
        y1 = y0 + h;
    }
    // Where the window still shows the last picture presented but for a box
    // of it, only that box is copied; the borders and the strip stay.
    std::optional<RECT> part;
    if (target == window_ && !scaled &&
        (!menu_window ||
         (!dialogs_real::TrackingPopupMenu() && dialogs_real::MenuStripUnchanged(menu_window, dw, full_h))))
        part = PresentArea(dw, full_h, strip);
    shown_differs_.known = false;
    const GLuint picture = back_buffer_->gpu.name;
    auto draw_picture = [&] {
        if (!picture || !DrawPictureToWindow(picture, x0, y0, x1, y1, scaled))
            glBlitFramebuffer(0, 0, bw, bh, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    };
    if (part) {
        if (part->right > part->left && part->bottom > part->top) {
            // The back buffer's rows run down from y1.
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0 + part->left, y1 - part->bottom, part->right - part->left, part->bottom - part->top);
            draw_picture();
            glDisable(GL_SCISSOR_TEST);  // as BindForBlit left it
            std::fill(std::begin(gl_.sc), std::end(gl_.sc), -1);
        }
    } else {
        if (scaled || strip) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        draw_picture();
        if (strip || (menu_window && dialogs_real::TrackingPopupMenu()))
            dialogs_real::DrawMenuStrip(menu_window, dw, full_h);
    }
    if (menu_window) backend::MenuBarPainted(menu_window);
    // A scripted run on the fixed step without pacing presents at once.
    const bool unpaced = FixedStepRate() && !FixedStepPaced();
    int interval = params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE || unpaced ? 0 : 1;
    if (interval != swap_interval_) {
        SDL_GL_SetSwapInterval(interval);
        swap_interval_ = interval;
        pacer_.Restart();
        pacer_.SetRate(RefreshRate(target));
    }
    drivertime::Call(SDL_GL_SwapWindow, target);
    // Interval one waits for the next refresh. Where the driver's swap came
    // back sooner (no vsync), wait here for the next refresh time.
    if (interval == 1)
        if (int64_t until = pacer_.Next(MonotonicNow())) SleepUntilMonotonic(until);
    if (target == window_) {
        picture_shown_ = true;
        shown_ = {true, SerialOf(OwnerOf(back_buffer_)), BackBufferMarks(), dw, full_h, strip};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, bound_fbo_);
    vp_mode_ = -1;
    dirty |= kDirtyRaster | kDirtyScissor;
    return D3D_OK;
}

HRESULT GLDevice::DoReset(const D3DPRESENT_PARAMETERS& p) {
    // The frame's held operations are done; the frames after the reset are
    // compared with none before it.
    FinishHeldOperations();
    last_states_.clear();
    last_frame_.clear();
    repeated_ = false;
    frame_.clear();
    written_.clear();
    window_current_ = false;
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
    DropFrameStart();
    // Full-screen operation keeps the desktop's mode: the window covers the display.
    if (window_) SDL_SetWindowFullscreen(window_, q.Windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    swap_interval_ = -1;  // the interval and the refresh rate are taken again
    picture_shown_ = false;
    shown_.valid = false;
    bound_fbo_ = 0;
    dirty = kDirtyAll;
    return D3D_OK;
}

}  // namespace win::d3d9gl
