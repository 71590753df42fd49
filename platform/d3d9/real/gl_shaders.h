// Compiling and linking GLSL, shared by the generated fixed-function
// programs and the effect programs.
#pragma once
#include "platform/d3d9/real/gl_calls.h"

#include <cstdint>
#include <string>

namespace win::d3d9gl {

// Compiles one part; 0 on failure with `log` (may be null) set to
// "<what> part: <compiler log>". `counted`: whether ShaderCompileCount
// counts it (a device's own compiles; not the rehearsals' on their thread).
GLuint CompileShader(GLenum type, const std::string& source, const char* what, std::string* log,
                     bool counted = true);
// How many counted parts CompileShader has compiled so far (all threads).
uint64_t ShaderCompileCount();
// Links two compiled parts (left for the caller to delete); 0 on failure
// with `log` (may be null) set to "link: <linker log>".
GLuint LinkProgram(GLuint vertex, GLuint fragment, std::string* log);

}  // namespace win::d3d9gl
