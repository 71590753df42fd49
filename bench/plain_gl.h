// Helpers of the plain-OpenGL baselines that run in the engine's own GL
// context, interleaved with the engine's frames: program building, an
// off-screen target, a guard that saves the GL state a baseline touches and
// puts it back (the Direct3D layer keeps its own cache of GL state, which
// must stay true between the interleaved frames), and the counters that
// compare the two.
#pragma once
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace plain_gl {

inline GLuint Program(const char* vertex, const char* fragment) {
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vertex, nullptr);
    glShaderSource(f, 1, &fragment, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "plain GL program: %s\n", log);
    }
    return program;
}

// A colour texture (RGBA8 unless told; sampled nearest, as a Direct3D
// device samples by default) with an optional depth-stencil buffer, and the
// framebuffer drawing into them.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    GLsizei width = 0, height = 0;

    void Make(GLsizei w, GLsizei h, bool with_depth, GLenum format = GL_RGBA8) {
        width = w;
        height = h;
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, format, w, h);
        glTextureParameteri(color, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(color, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        if (with_depth) {
            glCreateRenderbuffers(1, &depth);
            glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, w, h);
            glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
    // Binds it with a viewport over the whole of it.
    void Bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
    }
    ~Target() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
    }
};

// Saves the GL state a baseline frame may change and restores it when it
// goes out of scope.
class StateGuard {
public:
    StateGuard() {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture1_);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler1_);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb_);
        glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &ubo_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        blend_ = glIsEnabled(GL_BLEND);
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
        depth_ = glIsEnabled(GL_DEPTH_TEST);
        stencil_ = glIsEnabled(GL_STENCIL_TEST);
        cull_ = glIsEnabled(GL_CULL_FACE);
        clip0_ = glIsEnabled(GL_CLIP_DISTANCE0);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src_rgb_);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst_rgb_);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &src_a_);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst_a_);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq_rgb_);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eq_a_);
        glGetIntegerv(GL_DEPTH_FUNC, &depth_func_);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
        glGetBooleanv(GL_COLOR_WRITEMASK, color_mask_);
        glGetIntegerv(GL_CULL_FACE_MODE, &cull_mode_);
        glGetIntegerv(GL_FRONT_FACE, &front_face_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_color_);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clear_depth_);
    }
    ~StateGuard() {
        glUseProgram(GLuint(program_));
        glBindVertexArray(GLuint(vao_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb_));
        glBindTextureUnit(0, GLuint(texture_));
        glBindSampler(0, GLuint(sampler_));
        glBindTextureUnit(1, GLuint(texture1_));
        glBindSampler(1, GLuint(sampler1_));
        glActiveTexture(GLenum(active_));
        glBindBuffer(GL_UNIFORM_BUFFER, GLuint(ubo_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        Set(GL_BLEND, blend_);
        Set(GL_SCISSOR_TEST, scissor_);
        Set(GL_DEPTH_TEST, depth_);
        Set(GL_STENCIL_TEST, stencil_);
        Set(GL_CULL_FACE, cull_);
        Set(GL_CLIP_DISTANCE0, clip0_);
        glBlendFuncSeparate(GLenum(src_rgb_), GLenum(dst_rgb_), GLenum(src_a_), GLenum(dst_a_));
        glBlendEquationSeparate(GLenum(eq_rgb_), GLenum(eq_a_));
        glDepthFunc(GLenum(depth_func_));
        glDepthMask(depth_mask_);
        glColorMask(color_mask_[0], color_mask_[1], color_mask_[2], color_mask_[3]);
        glCullFace(GLenum(cull_mode_));
        glFrontFace(GLenum(front_face_));
        glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], clear_color_[3]);
        glClearDepth(clear_depth_);
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    static void Set(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }

    GLint active_ = 0, texture_ = 0, sampler_ = 0, texture1_ = 0, sampler1_ = 0;
    GLint program_ = 0, vao_ = 0, draw_fb_ = 0, read_fb_ = 0, ubo_ = 0;
    GLint viewport_[4] = {};
    GLboolean blend_ = 0, scissor_ = 0, depth_ = 0, stencil_ = 0, cull_ = 0, clip0_ = 0;
    GLint src_rgb_ = 0, dst_rgb_ = 0, src_a_ = 0, dst_a_ = 0, eq_rgb_ = 0, eq_a_ = 0;
    GLint depth_func_ = 0, cull_mode_ = 0, front_face_ = 0;
    GLboolean depth_mask_ = 0, color_mask_[4] = {};
    GLfloat clear_color_[4] = {}, clear_depth_ = 1;
};

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The counters of an engine figure against its plain-GL one, both in
// seconds summed over the iterations: layer_ms, plain_gl_ms and
// speed_vs_plain_gl (plain GL time / engine time; 1 is as fast).
inline void Compare(benchmark::State& state, double ours, double gl) {
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["layer_ms"] = ours * 1000.0 / n;
    state.counters["plain_gl_ms"] = gl * 1000.0 / n;
    state.counters["speed_vs_plain_gl"] = ours > 0 ? gl / ours : 0;
}

// The same counters from the medians of per-iteration times (seconds),
// which a busy machine's spikes move less than the means.
inline void CompareMedians(benchmark::State& state, std::vector<double> ours, std::vector<double> gl) {
    if (ours.empty() || gl.empty()) return;
    std::sort(ours.begin(), ours.end());
    std::sort(gl.begin(), gl.end());
    const double a = ours[ours.size() / 2], b = gl[gl.size() / 2];
    state.counters["layer_ms"] = a * 1000.0;
    state.counters["plain_gl_ms"] = b * 1000.0;
    state.counters["speed_vs_plain_gl"] = a > 0 ? b / a : 0;
}

// The drawing thread's CPU beside the wall-time ratio, both summed over the
// iterations in seconds: layer_cpu_ms and plain_gl_cpu_ms a frame, and
// cpu_x_plain_gl, the engine's CPU as a multiple of plain GL's (2 is twice
// as costly).
inline void CompareCpu(benchmark::State& state, double ours, double gl) {
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["layer_cpu_ms"] = ours * 1000.0 / n;
    state.counters["plain_gl_cpu_ms"] = gl * 1000.0 / n;
    state.counters["cpu_x_plain_gl"] = gl > 0 ? ours / gl : 0;
}

}  // namespace plain_gl
