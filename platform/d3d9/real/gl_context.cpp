#include "platform/d3d9/real/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <mutex>

#include "platform/d3d9/real/window_link.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/sdl_window.h"

namespace win::backend {
namespace {
std::atomic<SdlWindowResolver> g_resolver{nullptr};
}
void SetSdlWindowResolver(SdlWindowResolver r) { g_resolver.store(r); }
SDL_Window* ResolveSdlWindow(HWND window) {
    if (!window) return nullptr;
    SdlWindowResolver r = g_resolver.load();
    return r ? r(window) : sdl::WindowOf(window);
}
}  // namespace win::backend

namespace win::d3d9gl {

namespace {

GLContext g_context;

// Makes the context once; false when none can be made.
bool CreateContext() {
    GLContext& ctx = g_context;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log_printf("OpenGL: SDL video: %s", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    ctx.hidden = SDL_CreateWindow("orven4-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!ctx.hidden) {
        log_printf("OpenGL: window: %s", SDL_GetError());
        return false;
    }
    ctx.context = SDL_GL_CreateContext(ctx.hidden);
    if (!ctx.context) {
        log_printf("OpenGL: context: %s", SDL_GetError());
        SDL_DestroyWindow(ctx.hidden);
        ctx.hidden = nullptr;
        return false;
    }
    if (epoxy_gl_version() < 45) {
        log_printf("OpenGL: version 4.5 is needed, found %d.%d", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        SDL_GL_DeleteContext(ctx.context);
        SDL_DestroyWindow(ctx.hidden);
        ctx.context = nullptr;
        ctx.hidden = nullptr;
        return false;
    }
    ctx.current_window = ctx.hidden;
    ctx.thread = std::this_thread::get_id();
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    ctx.renderer = str(GL_RENDERER);
    ctx.vendor = str(GL_VENDOR);
    ctx.version = str(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &ctx.max_texture_size);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &ctx.max_clip_distances);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &ctx.max_texture_units);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ctx.ubo_alignment);
    glGetIntegerv(GL_MAX_SAMPLES, &ctx.max_samples);
    if (epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat a = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &a);
        ctx.max_anisotropy = int(a);
    }
    if (ctx.ubo_alignment <= 0) ctx.ubo_alignment = 256;
    ctx.ok = true;
    return true;
}

}  // namespace

GLContext* AcquireContext() {
    // Made on the first call; every later call (each draw makes the context
    // current through here) is one load of an atomic, no lock.
    static std::once_flag once;
    static std::atomic<GLContext*> made{nullptr};
    std::call_once(once, [] { made.store(CreateContext() ? &g_context : nullptr, std::memory_order_release); });
    return made.load(std::memory_order_acquire);
}

bool MakeCurrent(SDL_Window* window) {
    GLContext* c = AcquireContext();
    if (!c) return false;
    SDL_Window* w = window ? window : c->hidden;
    if (c->current_window == w) return true;
    if (SDL_GL_MakeCurrent(w, c->context) != 0) return false;
    c->current_window = w;
    return true;
}

}  // namespace win::d3d9gl
