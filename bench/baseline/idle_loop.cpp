// The baselines of the idle program: bare SDL + OpenGL loops at 60 Hz on a
// 1024x576 window (a 4.5 context) for the seconds given as the first
// argument (10 when none). Run one under /usr/bin/time beside the program on
// the sample game showing a page, pinned to the same cores, to compare their
// CPU and resident memory.
//   bench_baseline_idle_loop [SECONDS]          the driver work of an
//       unchanged frame: a clear of an off-screen picture, one blit of it to
//       the window, one swap
//   bench_baseline_idle_loop SECONDS page       the driver work of the sample
//       game's first text page, as the program does it each frame: the clear,
//       the page's still picture copied in, the message text's three passes
//       (shadow and mask darken, the words add) each cut by the scissor to
//       the text drawn, the click-wait mark blended on, the settled scene's
//       save thumbnail (a filtered copy to 256 x 144 in 16 bits), then the
//       blit to the window and the swap
//   bench_baseline_idle_loop SECONDS minimal    the least a loop that shows
//       a picture does: a clear of the window and a swap
// At the end it prints one line on standard output: how evenly the frames
// came and the CPU the loop took (pacing.h), which bench_frame_pacing reads.
// With ORVEN4_FRAME_TIMES=FILE in the environment each frame's span is
// written as the program writes it: the frame's number, the milliseconds
// since the previous frame ended and the drawing thread's CPU milliseconds
// in them.
#include <sys/resource.h>
#include <time.h>

#include "bare_gl.h"
#include "pacing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

double ClockMs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// ORVEN4_FRAME_TIMES: each frame's number, wall and thread CPU milliseconds.
struct frame_times_t {
    std::FILE* file = nullptr;
    int frames = 0;
    double wall = 0, cpu = 0;
    frame_times_t() {
        const char* name = std::getenv("ORVEN4_FRAME_TIMES");
        if (!name || !*name) return;
        file = std::fopen(name, "w");
        wall = ClockMs(CLOCK_MONOTONIC);
        cpu = ClockMs(CLOCK_THREAD_CPUTIME_ID);
    }
    ~frame_times_t() {
        if (file) std::fclose(file);
    }
    frame_times_t(const frame_times_t&) = delete;
    frame_times_t& operator=(const frame_times_t&) = delete;
    void Ended() {
        if (!file) return;
        const double w = ClockMs(CLOCK_MONOTONIC), c = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        std::fprintf(file, "%d %.3f %.3f\n", ++frames, w - wall, c - cpu);
        wall = w;
        cpu = c;
    }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const char* const kVertex =
    "#version 450\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    gl_Position = vec4(position.x / 512.0 - 1.0, 1.0 - position.y / 288.0, 0.0, 1.0);\n"
    "    v_uv = uv;\n"
    "}\n";
const char* const kFragment =
    "#version 450\n"
    "in vec2 v_uv;\n"
    "layout(binding = 0) uniform sampler2D picture;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = texture(picture, v_uv); }\n";

GLuint Texture(GLenum format, int width, int height, unsigned char fill) {
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, format, width, height);
    glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4, fill);
    glTextureSubImage2D(t, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return t;
}

GLuint Framebuffer(GLuint texture) {
    GLuint f = 0;
    glCreateFramebuffers(1, &f);
    glNamedFramebufferTexture(f, GL_COLOR_ATTACHMENT0, texture, 0);
    return f;
}

// The sample game's first text page as the program draws it: the rectangles
// (pixels, top-left origin) of its quads and of the scissor of each text pass.
struct page_t {
    GLuint program = 0, vao = 0, vbo = 0;
    GLuint still = 0, still_fbo = 0, text = 0, mark = 0, thumb = 0, thumb_fbo = 0;

    page_t() {
        program = glCreateProgram();
        glAttachShader(program, baregl::Shader(GL_VERTEX_SHADER, kVertex));
        glAttachShader(program, baregl::Shader(GL_FRAGMENT_SHADER, kFragment));
        glLinkProgram(program);
        still = Texture(GL_RGBA8, 1024, 576, 0x40);
        still_fbo = Framebuffer(still);
        text = Texture(GL_RGB565, 1024, 248, 0x80);
        mark = Texture(GL_RGBA8, 18, 18, 0xC0);
        thumb = Texture(GL_RGB565, 256, 144, 0);
        thumb_fbo = Framebuffer(thumb);
        // Two triangles a quad: the shadow (two pixels down and right), the
        // mask (the text texture's upper half), the words (its lower half),
        // the mark.
        std::vector<float> v;
        auto quad = [&](float l, float t, float r, float b, float u0, float v0, float u1, float v1) {
            const float c[6][4] = {{l, t, u0, v0}, {r, t, u1, v0}, {l, b, u0, v1},
                                   {l, b, u0, v1}, {r, t, u1, v0}, {r, b, u1, v1}};
            for (const auto& p : c) v.insert(v.end(), p, p + 4);
        };
        quad(2, 454, 1026, 578, 0, 0, 1, 0.5f);
        quad(0, 452, 1024, 576, 0, 0, 1, 0.5f);
        quad(0, 452, 1024, 576, 0, 0.5f, 1, 1);
        quad(866, 544, 884, 562, 0, 0, 1, 1);
        glCreateBuffers(1, &vbo);
        glNamedBufferStorage(vbo, GLsizeiptr(v.size() * sizeof(float)), v.data(), 0);
        glCreateVertexArrays(1, &vao);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 4 * sizeof(float));
        glEnableVertexArrayAttrib(vao, 0);
        glEnableVertexArrayAttrib(vao, 1);
        glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float));
        glVertexArrayAttribBinding(vao, 0, 0);
        glVertexArrayAttribBinding(vao, 1, 0);
    }
    ~page_t() {
        const GLuint framebuffers[2] = {still_fbo, thumb_fbo}, textures[4] = {still, text, mark, thumb};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteTextures(4, textures);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    page_t(const page_t&) = delete;
    page_t& operator=(const page_t&) = delete;

    // A scissor given with a top-left origin, as the program's is.
    static void Scissor(int left, int top, int right, int bottom) {
        glScissor(left, 576 - bottom, right - left, bottom - top);
    }

    void DrawFrame(SDL_Window* window, const baregl::picture_t& picture) const {
        glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
        glViewport(0, 0, 1024, 576);
        glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBlitNamedFramebuffer(still_fbo, picture.fbo, 0, 0, 1024, 576, 0, 0, 1024, 576, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, text);
        glEnable(GL_BLEND);
        glEnable(GL_SCISSOR_TEST);
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        Scissor(148, 429, 605, 563);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        Scissor(146, 427, 603, 561);
        glDrawArrays(GL_TRIANGLES, 6, 6);
        glBlendFunc(GL_ONE, GL_ONE);
        glDrawArrays(GL_TRIANGLES, 12, 6);
        glDisable(GL_SCISSOR_TEST);
        glBindTextureUnit(0, mark);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 18, 6);
        glDisable(GL_BLEND);
        glBlitNamedFramebuffer(picture.fbo, thumb_fbo, 0, 0, 1024, 576, 0, 0, 256, 144, GL_COLOR_BUFFER_BIT,
                               GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, 1024, 576, 0, 576, 1024, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const bool page = argc > 2 && std::strcmp(argv[2], "page") == 0;
    const bool minimal = argc > 2 && std::strcmp(argv[2], "minimal") == 0;
    if (!(seconds > 0) || (argc > 2 && !page && !minimal) || argc > 3) {
        std::fprintf(stderr, "usage: %s [SECONDS [page|minimal]]\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const baregl::window_t w = baregl::OpenWindow("bare");
    if (!w.window) return 1;
    SDL_GL_SetSwapInterval(1);
    {
        const baregl::picture_t picture;
        std::optional<page_t> drawn_page;
        if (page) drawn_page.emplace();
        frame_times_t times;
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::nanoseconds(1000000000 / 60);
        const auto start = clock::now();
        const auto end = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
        const double cpu0 = CpuSeconds();
        auto next = start;
        std::vector<double> ends_ms;  // each frame's end: its swap and the wait after it done
        ends_ms.reserve(size_t(seconds * 61) + 2);
        while (clock::now() < end) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            if (drawn_page) {
                drawn_page->DrawFrame(w.window, picture);
            } else if (minimal) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                SDL_GL_SwapWindow(w.window);
            } else {
                baregl::DrawFrame(w.window, picture);
            }
            next += period;
            if (clock::now() < next) std::this_thread::sleep_until(next);
            else next = clock::now();
            ends_ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
            times.Ended();
        }
        pacing::summary_t summary = pacing::Summarize(ends_ms, 1000.0 / 60.0);
        const double wall = std::chrono::duration<double>(clock::now() - start).count();
        summary.cores = wall > 0 ? (CpuSeconds() - cpu0) / wall : 0;
        pacing::Print(stdout, summary);
    }
    SDL_GL_DeleteContext(w.context);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return 0;
}
