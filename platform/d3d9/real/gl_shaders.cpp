/*
 * Turns GLSL text into shader objects and pairs of them into programs, asking GL for the status
 * after each step; a failure deletes the object just made and returns 0 with the driver's log.
 */
#include "platform/d3d9/real/gl_shaders.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace win::d3d9gl {

namespace {
std::atomic<uint64_t> g_shader_compiles{0};
}

uint64_t ShaderCompileCount() { return g_shader_compiles.load(std::memory_order_relaxed); }

GLuint CompileShader(GLenum type, const std::string& source, const char* what, std::string* log, bool counted) {
    GLuint sh = glCreateShader(type);
    const char* p = source.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    // Failed compiles count too; relaxed order is enough because the number guards no other data.
    if (counted) g_shader_compiles.fetch_add(1, std::memory_order_relaxed);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok) return sh;
    GLint length = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &length);
    // GL gives a length of 0 when there is no log; one byte still leaves a terminator for the
    // strlen below.
    std::string text(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(sh, GLsizei(text.size()), nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    if (log) *log = std::string(what) + " part: " + text;
    glDeleteShader(sh);
    return 0;
}

GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string* log) {
    GLuint p = glCreateProgram();
    glAttachShader(p, vertex);
    glAttachShader(p, fragment);
    glLinkProgram(p);
    // Detached even after a failed link, so that the caller's glDeleteShader frees the parts at
    // once instead of when the program goes.
    glDetachShader(p, vertex);
    glDetachShader(p, fragment);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) return p;
    GLint length = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &length);
    std::string text(size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(p, GLsizei(text.size()), nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    if (log) *log = "link: " + text;
    glDeleteProgram(p);
    return 0;
}

}  // namespace win::d3d9gl
