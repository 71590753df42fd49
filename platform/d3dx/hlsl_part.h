// One shader of an effect file (an HLSL function of a pass) made into the
// GLSL of a pass part. The work is glslang's (HLSL to SPIR-V) and
// SPIRV-Cross's (SPIR-V to GLSL), which together are about half of the
// program's code; they live in a module of their own, liborven4-hlsl.so,
// loaded the first time a game's own effect file is compiled, so that a
// game without one never maps them (platform/d3dx/hlsl_module/).
#pragma once
#include <cctype>
#include <string>
#include <vector>

namespace win::dxeffect {

struct HlslPart {
    std::string glsl;
    std::vector<std::string> samplers;  // the sampler uniforms it reads (HLSL names)
    std::vector<std::string> records;   // the uniform records of its parameters
};

// The module's entry: the function `entry` of `hlsl` as the vertex part
// (`vertex`) or the pixel part; `where` names the shader in messages and
// `uniform_block` is the device's uniform block that every part's GLSL
// begins with. False with the message in `errors`. Never throws.
using HlslToGlslPart = bool (*)(const std::string& hlsl, bool vertex, const std::string& entry,
                                const std::string& where, const char* uniform_block, HlslPart* out,
                                std::string* errors);
inline constexpr char kHlslModuleFile[] = "liborven4-hlsl.so";
inline constexpr char kHlslModuleEntry[] = "orven4_hlsl_to_glsl_part";

// Upper case in ASCII (the effect layer's words and the semantics are
// matched without case).
inline std::string AsciiUpper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace win::dxeffect
