// glslang and SPIRV-Cross behind one entry (platform/d3dx/hlsl_part.h): a
// module of its own, loaded only when a game's effect file is compiled.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx/effect_glsl.h"
#include "platform/d3dx/fx_compile.h"
#include "platform/d3dx/hlsl_part.h"

namespace win::dxeffect {
namespace {

// ---- HLSL to SPIR-V

void InitializeGlslang() {
    // glslang needs its process-wide setup before the first TShader is built; the flag runs it
    // once even when several threads compile their first shader together.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Parses, links and maps the HLSL, then writes SPIR-V. On a parse error `log` gets the shader's
// messages, on a link or mapping error the program's; when only the result is empty, the call
// fails with `log` untouched.
bool ToSpirv(const std::string& hlsl, bool vertex, const std::string& entry, std::vector<uint32_t>* spirv,
             std::string* log) {
    InitializeGlslang();
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = hlsl.c_str();
    shader.setStrings(&text, 1);
    // One call names the entry point in the SPIR-V, the other the HLSL function it comes from.
    // Both get the effect's name here; in the GLSL it becomes main() again, which ToPart looks
    // for.
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 450);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();  // the semantics reach the SPIR-V
    // HLSL interfaces need not state locations or bindings, so glslang hands them out. They matter
    // only inside the SPIR-V: ToPart takes them off or rewrites the declarations.
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    // The DX9 mode lets the old sampler types and semantics through. The same flags go to parse()
    // and link(), so both steps work under the same rules.
    const EShMessages messages =
        EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 110, false, messages)) {
        *log = shader.getInfoLog();
        return false;
    }
    // Declared after `shader`, so it is destroyed first: a TProgram keeps pointers to the shaders
    // added to it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        *log = program.getInfoLog();
        return false;
    }
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
    return !spirv->empty();
}

// ---- SPIR-V to the GLSL of a pass part

struct Semantic {
    std::string name;  // POSITION, COLOR, TEXCOORD, ...
    int index = 0;
};

// Splits a semantic into its upper-case name and trailing number, with 0 when there is none:
// "TexCoord3" gives TEXCOORD and 3, "COLOR" gives COLOR and 0, "SV_Position" gives POSITION and 0.
Semantic ParseSemantic(const std::string& text) {
    Semantic s;
    std::string u = AsciiUpper(text);
    if (u.rfind("SV_", 0) == 0) u = u == "SV_TARGET" ? "COLOR" : u.substr(3);
    size_t digits = u.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(u[digits - 1]))) --digits;
    s.name = u.substr(0, digits);
    // "SV_Target1" is not equal to SV_TARGET above, so it arrives here as TARGET with index 1 and
    // becomes COLOR 1.
    if (s.name == "TARGET") s.name = "COLOR";
    s.index = digits < u.size() ? std::atoi(u.c_str() + digits) : 0;
    return s;
}

// Base types other than int, uint and bool are written as float. Matrices and arrays have no form
// here; the caller refuses them.
std::string GlslType(const spirv_cross::SPIRType& t) {
    const char* scalar = t.basetype == spirv_cross::SPIRType::Int    ? "int"
                         : t.basetype == spirv_cross::SPIRType::UInt ? "uint"
                         : t.basetype == spirv_cross::SPIRType::Boolean ? "bool"
                                                                        : "float";
    // GLSL has no one-component vector type, so a single component is the plain scalar.
    if (t.vecsize == 1) return scalar;
    const char* prefix = t.basetype == spirv_cross::SPIRType::Int    ? "ivec"
                         : t.basetype == spirv_cross::SPIRType::UInt ? "uvec"
                         : t.basetype == spirv_cross::SPIRType::Boolean ? "bvec"
                                                                        : "vec";
    return prefix + std::to_string(t.vecsize);
}

// `v`, a vec4, as a value of `type` (`size` components).
std::string FromVec4(const std::string& v, const std::string& type, unsigned size) {
    static const char* const kSwizzle[] = {"", ".x", ".xy", ".xyz", ""};
    // The constructor also converts the components, as the source is a float vec4: "fx_a4" as a
    // vec2 gives "vec2(fx_a4.xy)", as an ivec4 "ivec4(fx_a4)".
    return type + "(" + v + kSwizzle[std::min(size, 4u)] + ")";
}

// A value of `size` float components as a vec4 (missing ones 0, w 1).
std::string ToVec4(const std::string& v, unsigned size) {
    // The inner constructor turns integer or bool values into floats first; a two-component
    // fx_out3 gives "vec4(vec2(fx_out3), 0.0, 1.0)".
    switch (size) {
        case 1: return "vec4(float(" + v + "), 0.0, 0.0, 1.0)";
        case 2: return "vec4(vec2(" + v + "), 0.0, 1.0)";
        case 3: return "vec4(vec3(" + v + "), 1.0)";
        default: return "vec4(" + v + ")";
    }
}

// Renames the shader's interface variables, lets SPIRV-Cross write the GLSL, turns those variables
// into plain globals and main() into fx_main(), then adds a main() that fills the inputs, calls it
// and hands the outputs on. Sampler and record names are appended to `out` along the way, so a
// failed call may leave some there; `glsl` is set only on success.
bool ToPart(const std::vector<uint32_t>& spirv, bool vertex, const std::string& where, const char* uniform_block,
            HlslPart* out, std::string* log) {
    try {
        spirv_cross::CompilerGLSL c(spirv);
        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        // Constant buffers come out as uniform structs instead of uniform blocks, so their members
        // are ordinary uniforms of the program.
        options.emit_uniform_buffer_as_plain_uniforms = true;
        c.set_common_options(options);
        const spirv_cross::ShaderResources r = c.get_shader_resources();
        // Separate textures, separate samplers and storage buffers have no counterpart in the
        // frame; combined samplers are the one way to read a texture.
        if (!r.separate_images.empty() || !r.separate_samplers.empty() || !r.storage_buffers.empty()) {
            *log = where + ": textures are read through samplers here (sampler2D, samplerCUBE, tex2D, texCUBE)";
            return false;
        }
        const std::string record = vertex ? kFxVertexRecord : kFxPixelRecord;
        for (size_t k = 0; k < r.uniform_buffers.size(); ++k) {
            // The first record has the bare name and further ones a number: fxv, fxv1, fxv2 in the
            // vertex part.
            const std::string name = k == 0 ? record : record + std::to_string(k);
            c.set_name(r.uniform_buffers[k].id, name);
            c.set_name(r.uniform_buffers[k].base_type_id, (vertex ? "FxV" : "FxP") + std::to_string(k));
            // The bindings glslang assigned must not reach the GLSL, since a plain uniform may not
            // carry a block's binding.
            c.unset_decoration(r.uniform_buffers[k].id, spv::DecorationBinding);
            c.unset_decoration(r.uniform_buffers[k].id, spv::DecorationDescriptorSet);
            out->records.push_back(name);
        }
        for (const auto& s : r.sampled_images) {
            c.unset_decoration(s.id, spv::DecorationBinding);
            c.unset_decoration(s.id, spv::DecorationLocation);
            c.unset_decoration(s.id, spv::DecorationDescriptorSet);
            out->samplers.push_back(c.get_name(s.id));
        }
        // The part's inputs and outputs become its own variables; the frame
        // below fills and reads them.
        std::string decls, before, after;
        // Sets, so that two inputs fed from the same attribute or varying still give one
        // declaration in the frame.
        std::set<int> attributes;
        std::set<std::string> varyings;
        bool position_in = false, position_out = false, colour_out = false;
        // Inputs and outputs share the counter, so no number is used twice: two inputs and one
        // output become fx_in0, fx_in1 and fx_out2.
        int counter = 0;
        std::vector<std::pair<std::string, std::string>> locals;  // name, type
        // Handles one input or output: checks its shape, renames it, notes it for the rewriting of
        // its declaration, and adds the line to `before` or `after` that ties it to the device's
        // name. It has to run ahead of c.compile(), which writes the new names.
        auto io = [&](const spirv_cross::Resource& res, bool input) -> bool {
            const spirv_cross::SPIRType& type = c.get_type(res.type_id);
            const std::string semantic_text = c.get_decoration_string(res.id, spv::DecorationUserSemantic);
            const Semantic s = ParseSemantic(semantic_text);
            if (type.columns > 1 || !type.array.empty()) {
                *log = where + ": the " + (input ? "input " : "output ") + semantic_text +
                       " is a matrix or an array; give it as vectors";
                return false;
            }
            const std::string var = std::string(input ? "fx_in" : "fx_out") + std::to_string(counter++);
            const std::string gtype = GlslType(type);
            c.set_name(res.id, var);
            c.unset_decoration(res.id, spv::DecorationLocation);
            locals.emplace_back(var, gtype);
            const unsigned size = type.vecsize;
            if (vertex && input) {
                // Stays -1 for a semantic without an attribute. COLOR1 gives 3 and TEXCOORD3 gives
                // 7.
                int location = -1;
                if (s.name == "POSITION") location = 0, position_in = true;
                else if (s.name == "NORMAL") location = 1;
                else if (s.name == "COLOR" && s.index < 2) location = 2 + s.index;
                else if (s.name == "TEXCOORD" && s.index < 8) location = 4 + s.index;
                else if (s.name == "TANGENT") location = 12;
                else if (s.name == "BINORMAL") location = 13;
                if (location < 0) {
                    *log = where + ": the vertex input " + semantic_text + " has no place here";
                    return false;
                }
                attributes.insert(location);
                // For a float3 POSITION this adds "fx_in0 = vec3(fx_a0.xyz);". The attribute is
                // always declared as a vec4, whatever the shader takes.
                before += "    " + var + " = " + FromVec4("fx_a" + std::to_string(location), gtype, size) + ";\n";
                return true;
            }
            if (vertex) {
                if (s.name == "POSITION") {
                    position_out = true;
                    after += "    gl_Position = " + ToVec4(var, size) + ";\n";
                } else if (s.name == "COLOR" && s.index < 2) {
                    after += std::string("    ") + (s.index == 0 ? "vDiffuse" : "vSpecular") + " = " +
                             ToVec4(var, size) + ";\n";
                } else if (s.name == "TEXCOORD" && s.index < 8) {
                    after += "    vTC" + std::to_string(s.index) + " = " + ToVec4(var, size) + ";\n";
                } else if (s.name == "FOG") {
                    // vFog is a single float. Going through a vec4 lets the same text take the
                    // first component of an output of any size, and point size and depth do
                    // likewise.
                    after += "    vFog = " + ToVec4(var, size) + ".x;\n";
                } else if (s.name == "PSIZE") {
                    after += "    gl_PointSize = " + ToVec4(var, size) + ".x;\n";
                } else {
                    *log = where + ": the vertex output " + semantic_text + " has no place here";
                    return false;
                }
                return true;
            }
            if (input) {
                std::string from;
                // gl_FragCoord lies at pixel centres, while VPOS counts whole pixels: 10.5 less
                // 0.5 is pixel 10.
                if (s.name == "COLOR" && s.index < 2) from = s.index == 0 ? "vDiffuse" : "vSpecular";
                else if (s.name == "TEXCOORD" && s.index < 8) from = "vTC" + std::to_string(s.index);
                else if (s.name == "VPOS" || s.name == "POSITION") from = "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)";
                else if (s.name == "FOG") from = "vec4(vFog)";
                else {
                    *log = where + ": the pixel input " + semantic_text + " has no place here";
                    return false;
                }
                // Picks out the bare varying names. "vec4(vFog)" also starts with a v, but its
                // bracket keeps it out; vFog is declared separately below, because the end of
                // main() reads it in any case.
                if (from.rfind("v", 0) == 0 && from.find('(') == std::string::npos) varyings.insert(from);
                before += "    " + var + " = " + FromVec4(from, gtype, size) + ";\n";
                return true;
            }
            if (s.name == "COLOR" && s.index == 0) {
                colour_out = true;
                // This local `c` is what the last line of the pixel main() gives to EffectFinish,
                // hence the check below that a COLOR0 was seen.
                after += "    vec4 c = " + ToVec4(var, size) + ";\n";
            } else if (s.name == "DEPTH") {
                after += "    gl_FragDepth = " + ToVec4(var, size) + ".x;\n";
            }
            return true;  // the colours of further targets are not drawn
        };
        for (const auto& res : r.stage_inputs)
            if (!io(res, true)) return false;
        for (const auto& res : r.stage_outputs)
            if (!io(res, false)) return false;
        if (vertex && !position_out) {
            *log = where + ": the vertex shader gives no POSITION";
            return false;
        }
        if (!vertex && !colour_out) {
            *log = where + ": the pixel shader gives no COLOR0";
            return false;
        }
        // The names set above take effect here, so later searches can rely on fx_inN and fx_outN.
        std::string body = c.compile();
        // Its declarations of the inputs and outputs become plain variables.
        for (const auto& [var, type] : locals) {
            // The space and the semicolon keep fx_in1 from matching fx_in10. The first match is
            // the declaration, which stands ahead of the functions using it: "layout(location = 0)
            // in vec3 fx_in0;" becomes "vec3 fx_in0;".
            const size_t at = body.find(" " + var + ";");
            if (at == std::string::npos) continue;
            // On the very first line rfind gives npos, and adding 1 wraps that to 0, the start of
            // the text.
            const size_t line = body.rfind('\n', at) + 1;
            body.replace(line, at + var.size() + 2 - line, type + " " + var + ";");
        }
        // #version must come first in a shader, and the frame writes its own line above the
        // uniform block.
        if (const size_t version = body.find("#version"); version != std::string::npos)
            body.erase(version, body.find('\n', version) + 1 - version);
        const size_t main = body.find("void main()");
        if (main == std::string::npos) {
            *log = where + ": no entry point";
            return false;
        }
        // 11 is the length of "void main()". The name has to be freed, as the frame defines main()
        // itself.
        body.replace(main, 11, "void fx_main()");
        std::string g = std::string("#version 450 core\n") + uniform_block;
        if (vertex) {
            for (int a : attributes)
                g += "layout(location = " + std::to_string(a) + ") in vec4 fx_a" + std::to_string(a) + ";\n";
            // Declared in full whether or not the shader writes them; the defaults in main() below
            // give a pixel part defined values for those it leaves out.
            g += "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout float vEyeZ;\n";
            for (int i = 0; i < 8; ++i) g += "out vec4 vTC" + std::to_string(i) + ";\n";
            // Redeclared with a size because the loops in main() index it with a variable.
            g += "out float gl_ClipDistance[6];\n";
        } else {
            for (const std::string& v : varyings) g += "in vec4 " + v + ";\n";
            g += "in float vFog;\nlayout(location = 0) out vec4 fxColor;\n";
            g += kEffectFinishGlsl;
        }
        g += body;
        g += "void main() {\n";
        if (vertex) {
            g += "    vDiffuse = vec4(1.0);\n    vSpecular = vec4(0.0);\n    vFog = 1.0;\n";
            for (int i = 0; i < 8; ++i) g += "    vTC" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
        // The order matters: the defaults come first, then the inputs, the shader, and the
        // outputs, which overwrite the defaults.
        g += before + "    fx_main();\n" + after;
        // These lines read gl_Position, so they follow `after`, which writes it. For the half
        // pixel: the viewport's width covers 2w in clip space, so w / width is half a pixel; at
        // 640 wide that is 1/640 of a range of 2.
        if (vertex) {
            g += "    vEyeZ = gl_Position.w;\n";
            // The clip planes cut by the world position of the vertex.
            g += position_in ? "    vec4 fx_world = uWorld * vec4(fx_a0.xyz, 1.0);\n"
                               "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(fx_world, uClipPlane[i]);\n"
                             : "    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;\n";
            // D3D samples at integer pixel positions: half a pixel right and down.
            g += "    gl_Position.x += gl_Position.w / uViewport.x;\n    gl_Position.y -= gl_Position.w / uViewport.y;\n";
        } else {
            g += "    fxColor = EffectFinish(c, vFog);\n";
        }
        g += "}\n";
        out->glsl = std::move(g);
        return true;
    } catch (const std::exception& e) {
        *log = where + ": " + e.what();
        return false;
    }
}

}  // namespace
}  // namespace win::dxeffect

// The symbol that kHlslModuleEntry names. A symbol looked up by name is not checked for its type,
// so the signature must be kept equal to HlslToGlslPart by hand. `out` should come in empty, since
// names are appended to it.
extern "C" __attribute__((visibility("default"))) bool orven4_hlsl_to_glsl_part(
    const std::string& hlsl, bool vertex, const std::string& entry, const std::string& where,
    const char* uniform_block, win::dxeffect::HlslPart* out, std::string* errors) noexcept {
    using namespace win::dxeffect;
    // ToPart catches its own exceptions, but ToSpirv and the string work here can throw too, and
    // an exception leaving a noexcept function ends the program.
    try {
        std::vector<uint32_t> spirv;
        std::string log;
        if (!ToSpirv(hlsl, vertex, entry, &spirv, &log)) {
            // glslang's lines read "ERROR: 0:LINE: ..."; they are the file's lines.
            *errors = where + ":\n" + log;
            return false;
        }
        return ToPart(spirv, vertex, where, uniform_block, out, errors);
    } catch (const std::exception& e) {
        *errors = where + ": " + e.what();
        return false;
    }
}
