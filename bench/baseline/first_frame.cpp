// The baseline of bench_first_frame: a bare SDL + OpenGL program doing the
// driver work of the game's first frame (a 4.5 context on a 1024x576 window,
// two shaders linked into a program, one draw into an off-screen picture, one
// blit of it to the window, one swap), then "first frame" on standard output.
// It links SDL and OpenGL only.
#include "bare_gl.h"

#include <cstdio>

namespace {

const char* const kVertex =
    "#version 450\n"
    "const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
    "void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 450\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = vec4(0.125, 0.1875, 0.25, 1.0); }\n";

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const baregl::window_t w = baregl::OpenWindow("bare");
    if (!w.window) return 1;
    SDL_Window* window = w.window;
    SDL_GLContext context = w.context;
    GLuint program = glCreateProgram();
    glAttachShader(program, baregl::Shader(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, baregl::Shader(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    GLuint picture = 0, fbo = 0, vao = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &picture);
    glTextureStorage2D(picture, 1, GL_RGBA8, 1024, 576);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, picture, 0);
    glCreateVertexArrays(1, &vao);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, 1024, 576);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, 1024, 576, 0, 576, 1024, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    std::printf("first frame\n");
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
