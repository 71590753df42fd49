// The bare SDL + OpenGL program the idle and frame-pacing figures compare
// with: a 4.5 compatibility context on a 1024x576 window, and the driver work
// of an unchanged frame (a clear of an off-screen picture, one blit of it to
// the window, one swap).
#pragma once

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace baregl {

// The window and its current context; the window is null (and nothing is
// left open) when no 4.5 context can be made.
struct window_t {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};
inline window_t OpenWindow(const char* title) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_t w;
    w.window = SDL_CreateWindow(title, 0, 0, 1024, 576, SDL_WINDOW_OPENGL);
    w.context = w.window ? SDL_GL_CreateContext(w.window) : nullptr;
    if (!w.context && w.window) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
    return w;
}

// A compiled shader of `kind` from GLSL source.
inline GLuint Shader(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

// The off-screen 1024x576 picture and its framebuffer.
struct picture_t {
    GLuint texture = 0, fbo = 0;
    picture_t() {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 1024, 576);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, 0);
    }
    ~picture_t() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
    picture_t(const picture_t&) = delete;
    picture_t& operator=(const picture_t&) = delete;
};

// One unchanged frame: clear the picture, blit it to the window, swap.
inline void DrawFrame(SDL_Window* window, const picture_t& picture) {
    glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
    glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, 1024, 576, 0, 576, 1024, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
}

}  // namespace baregl
