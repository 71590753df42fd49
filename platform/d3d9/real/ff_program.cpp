/*
 * Turns a ProgramKey, a summary of fixed-function Direct3D state, into GLSL source for a vertex
 * and a fragment shader. CanonicalizeStages rewrites a key so that states with the same result
 * hash alike, and has to run before HashKey to have that effect. Both source builders read the
 * same key and find the stages in use through ActiveStages and StageSamples, which keeps the
 * outputs of one in step with the inputs of the other. State held in the key is fixed in the
 * shader text; matrices, colours, lights and other values arrive as uniforms.
 */
#include "platform/d3d9/real/ff_program.h"

#include "platform/d3d9/effect_program.h"

#include <cstddef>
#include <cstring>
#include <string>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace win {

// One macro feeds both shaders, so their declarations of the block cannot differ, which linking
// requires. With only vec4 members, std140 adds no padding: uStageConst starts at byte 48,
// uAlphaRef at 176, uPSConst at 192, and the block ends at 320. Code that fills the buffer depends
// on this order.
#define ORVEN4_PIXEL_BLOCK_GLSL \
    "layout(std140, binding = 1) uniform FFP {\n" \
    "    vec4 uFogColor; vec4 uFogParams;\n" \
    "    vec4 uTFactor; vec4 uStageConst[8]; vec4 uAlphaRef;\n" \
    "    vec4 uPSConst[8];\n" \
    "};\n"

// The vertex values as uniforms, in the order of kVertexUniformMember.
const char* const kUniformBlockGlsl =
    "uniform mat4 uWorld; uniform mat4 uWorldView; uniform mat4 uProj; uniform mat4 uTexMat[8];\n"
    "uniform vec4 uTarget; uniform vec4 uViewport;\n"
    "uniform vec4 uMatDiffuse; uniform vec4 uMatAmbient; uniform vec4 uMatSpecular; uniform vec4 uMatEmissive;\n"
    "uniform vec4 uMatPower; uniform vec4 uAmbient;\n"
    "uniform vec4 uLightDiffuse[8]; uniform vec4 uLightSpecular[8]; uniform vec4 uLightAmbient[8];\n"
    "uniform vec4 uLightPos[8]; uniform vec4 uLightDir[8]; uniform vec4 uLightAtt[8]; uniform vec4 uLightSpot[8];\n"
    "uniform vec4 uClipPlane[6];\n" ORVEN4_PIXEL_BLOCK_GLSL;

}  // namespace win

namespace win::d3d9gl {

// Offsets count floats, not bytes: a field 64 bytes into VertexUniforms gets 16. The count is the
// GLSL array length and has to match the declaration in kUniformBlockGlsl.
#define ORVEN4_MEMBER(name, field, count, matrix) \
    {name, uint16_t(offsetof(VertexUniforms, field) / sizeof(float)), count, matrix}
// An entry left out would still compile and leave a zeroed element at the end, so the table has to
// grow together with kVertexUniformMembers.
const VertexUniformMember kVertexUniformMember[kVertexUniformMembers] = {
    ORVEN4_MEMBER("uWorld", world, 1, true),
    ORVEN4_MEMBER("uWorldView", world_view, 1, true),
    ORVEN4_MEMBER("uProj", proj, 1, true),
    ORVEN4_MEMBER("uTexMat", tex, 8, true),
    ORVEN4_MEMBER("uTarget", target, 1, false),
    ORVEN4_MEMBER("uViewport", viewport, 1, false),
    ORVEN4_MEMBER("uMatDiffuse", mat_diffuse, 1, false),
    ORVEN4_MEMBER("uMatAmbient", mat_ambient, 1, false),
    ORVEN4_MEMBER("uMatSpecular", mat_specular, 1, false),
    ORVEN4_MEMBER("uMatEmissive", mat_emissive, 1, false),
    ORVEN4_MEMBER("uMatPower", mat_power, 1, false),
    ORVEN4_MEMBER("uAmbient", ambient, 1, false),
    ORVEN4_MEMBER("uLightDiffuse", light_diffuse, 8, false),
    ORVEN4_MEMBER("uLightSpecular", light_specular, 8, false),
    ORVEN4_MEMBER("uLightAmbient", light_ambient, 8, false),
    ORVEN4_MEMBER("uLightPos", light_pos, 8, false),
    ORVEN4_MEMBER("uLightDir", light_dir, 8, false),
    ORVEN4_MEMBER("uLightAtt", light_att, 8, false),
    ORVEN4_MEMBER("uLightSpot", light_spot, 8, false),
    ORVEN4_MEMBER("uClipPlane", clip_plane, 6, false),
};
#undef ORVEN4_MEMBER

// Looked up at every draw that changed a state the program depends on.
uint64_t HashKey(const ProgramKey& k) { return XXH3_64bits(&k, sizeof k); }

namespace {

const char* const kBlock = kUniformBlockGlsl;
// The generated fragment part declares only the block: its programs read
// nothing else.
const char* const kPixelBlock = ORVEN4_PIXEL_BLOCK_GLSL;
#undef ORVEN4_PIXEL_BLOCK_GLSL

std::string N(int i) { return std::to_string(i); }

// Returns a GLSL expression for the share of the pixel's own colour: 1 is no fog, 0 is fog colour
// only. Linear fog with start 10 and end 50 gives (50 - 20) / 40 = 0.75 at distance 20. The max
// keeps the divisor positive; when start is not below end, the result becomes a step from 1 to 0
// at the end distance.
std::string FogFactor(int mode, const std::string& d) {
    switch (mode) {
        case D3DFOG_LINEAR:
            return "clamp((uFogParams.y - " + d + ") / max(uFogParams.y - uFogParams.x, 1e-20), 0.0, 1.0)";
        case D3DFOG_EXP: return "clamp(exp(-uFogParams.z * " + d + "), 0.0, 1.0)";
        case D3DFOG_EXP2: return "clamp(exp(-(uFogParams.z * " + d + ") * (uFogParams.z * " + d + ")), 0.0, 1.0)";
        default: return "1.0";
    }
}

// Decides whether the stage's texture value tN exists in the shader, so it has to be true wherever
// Arg or Op writes that name. The two texture-alpha blends read tN.a even if no argument selects
// the texture, hence their own tests. Arguments count even when the operation ignores them, which
// costs a needless fetch but never leaves a name undeclared.
bool StageSamples(const StageKey& s, bool grey_stage0 = false) {
    if (grey_stage0) return true;
    auto uses = [](uint8_t a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    if (s.color_op == D3DTOP_DISABLE) return false;
    return uses(s.color_arg1) || uses(s.color_arg2) || uses(s.color_arg0) ||
           (s.alpha_op != D3DTOP_DISABLE && (uses(s.alpha_arg1) || uses(s.alpha_arg2) || uses(s.alpha_arg0))) ||
           s.color_op == D3DTOP_BLENDTEXTUREALPHA || s.color_op == D3DTOP_BLENDTEXTUREALPHAPM ||
           s.alpha_op == D3DTOP_BLENDTEXTUREALPHA || s.alpha_op == D3DTOP_BLENDTEXTUREALPHAPM;
}

// The chain ends at the first stage whose colour operation is disabled or 0, whatever later stages
// hold: MODULATE, DISABLE, ADD gives 1. The grey shader reads stage 0 only, so it counts as one
// stage regardless of the operations.
int ActiveStages(const ProgramKey& k) {
    if (k.grey_shader) return 1;
    int n = 0;
    while (n < 8 && k.stages[n].color_op != D3DTOP_DISABLE && k.stages[n].color_op != 0) ++n;
    return n;
}

}  // namespace

// Rewrites the active stages in place to one spelling per result, so that fewer programs are
// built. Each rewrite has to leave the output of FragmentShaderSource unchanged, and the steps run
// in an order where later ones finish what earlier ones produce.
void CanonicalizeStages(ProgramKey& k) {
    if (k.grey_shader || k.effect_part) return;
    const int stages = ActiveStages(k);
    for (int i = 0; i < stages; ++i) {
        StageKey& st = k.stages[i];
        const auto canonical = [&](uint8_t& op, uint8_t& a0, uint8_t& a1, uint8_t& a2, bool alpha) {
            if (alpha && (op == D3DTOP_DISABLE || op == 0)) return;
            // Plain arguments only: a complement or replicate of 1 is not 1.
            if (st.texture_kind == 0 && op == D3DTOP_MODULATE && (a1 == D3DTA_TEXTURE) != (a2 == D3DTA_TEXTURE)) {
                // An untextured stage samples as 1, so modulating by it yields the other argument:
                // TEXTURE * DIFFUSE becomes SELECTARG1 of DIFFUSE. The surviving argument has to
                // move into a1, since that is the one SELECTARG1 reads.
                if (a1 == D3DTA_TEXTURE) a1 = a2;
                op = D3DTOP_SELECTARG1;
            }
            // The fragment shader starts with cur equal to the diffuse colour, so in stage 0 the
            // two names mean the same. Only the selector bits change; complement and replicate
            // stay, so CURRENT with complement (0x11) becomes DIFFUSE with complement (0x10).
            if (i == 0 && !k.colours_unbounded) {
                for (uint8_t* a : {&a0, &a1, &a2})
                    if ((*a & D3DTA_SELECTMASK) == D3DTA_CURRENT) *a = uint8_t((*a & ~D3DTA_SELECTMASK) | D3DTA_DIFFUSE);
            }
            // Has to come before the clearing below, which would otherwise wipe a2 before it is
            // copied to a1.
            if (op == D3DTOP_SELECTARG2) {
                op = D3DTOP_SELECTARG1;
                a1 = a2;
            }
            // Unused arguments become 0, which is DIFFUSE. Besides merging keys, this stops
            // StageSamples from counting a texture that is never read, as with SELECTARG1 of
            // DIFFUSE and a leftover TEXTURE in a2.
            if (op != D3DTOP_MULTIPLYADD && op != D3DTOP_LERP) a0 = 0;
            if (op == D3DTOP_SELECTARG1) a2 = 0;
        };
        canonical(st.color_op, st.color_arg0, st.color_arg1, st.color_arg2, false);
        canonical(st.alpha_op, st.alpha_arg0, st.alpha_arg1, st.alpha_arg2, true);
    }
}

// Each input keeps a fixed location (position 0, normal 1, colours 2 and 3, texture coordinates
// from 4) whether or not the others are present, so attribute set-up does not depend on the key.
// Inputs the key lacks are not declared, and each use below has to test the same flag.
std::string VertexShaderSource(const ProgramKey& k) {
    std::string s = "#version 450 core\n";
    s += kBlock;
    s += "layout(location = 0) in vec4 aPos;\n";
    if (k.has_normal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (k.has_diffuse) s += "layout(location = 2) in vec4 aColor0;\n";
    if (k.has_specular) s += "layout(location = 3) in vec4 aColor1;\n";
    for (int i = 0; i < 8; ++i)
        if (k.texcoord_sizes[i]) s += "layout(location = " + N(4 + i) + ") in vec4 aTex" + N(i) + ";\n";
    std::string flat = k.flat_shading ? "flat " : "";
    s += flat + "out vec4 vDiffuse;\n" + flat + "out vec4 vSpecular;\nout float vFog;\nout float vEyeZ;\n";
    int stages = k.all_coords ? 8 : ActiveStages(k);
    // The outputs have to cover each vTC the fragment shader declares. The grey shader always
    // declares vTC0, even without a texture, which is why its flag goes into StageSamples. With
    // all_coords all eight are written.
    auto writes_coords = [&](int i) { return k.all_coords || StageSamples(k.stages[i], k.grey_shader); };
    for (int i = 0; i < stages; ++i)
        if (writes_coords(i)) s += "out vec4 vTC" + N(i) + ";\n";
    // Sized for all six planes so that plane i stays at index i when lower planes are off.
    // Pretransformed vertices write no clip distances.
    if (k.clip_planes && !k.pretransformed) s += "out float gl_ClipDistance[" + N(6) + "];\n";
    s += "void main() {\n";
    std::string diffuse_in = k.has_diffuse ? "aColor0" : "vec4(1.0)";
    std::string specular_in = k.has_specular ? "aColor1" : "vec4(0.0)";
    if (k.pretransformed) {
        // The fourth component of a pretransformed position is 1/w. Multiplying by w cancels in
        // the later divide, so the pixel position is kept while w still drives perspective-correct
        // interpolation. On an 800 wide target x = 400 gives 400.5 / 800 * 2 - 1 = 0.00125; with
        // aPos.w = 0.5, w is 2 and clip x is 0.0025. A zero is taken as w = 1.
        s += "    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
             "    vec2 ndc = vec2((aPos.x + 0.5) / uTarget.x * 2.0 - 1.0, 1.0 - (aPos.y + 0.5) / uTarget.y * 2.0);\n"
             "    gl_Position = vec4(ndc * w, aPos.z * w, w);\n"
             "    vEyeZ = w;\n";
        s += "    vDiffuse = " + diffuse_in + ";\n    vSpecular = " + specular_in + ";\n";
        // Pretransformed vertices carry their fog factor in the specular alpha; without a specular
        // colour, 1.0 means no fog.
        s += "    vFog = " + std::string(k.has_specular ? "aColor1.a" : "1.0") + ";\n";
    } else {
        std::string pos = k.position_size == 4 ? "aPos" : "vec4(aPos.xyz, 1.0)";
        s += "    vec4 P4 = uWorldView * " + pos + ";\n    vec3 P = P4.xyz;\n";
        // The shift that follows is multiplied by w because the divide comes later. Normalised
        // coordinates span 2 across the viewport, so 1 / 800 = 0.00125 is half a pixel at a width
        // of 800.
        s += "    gl_Position = uProj * P4;\n";
        // D3D samples at integer pixel positions: move half a pixel right and down.
        s += "    gl_Position.x += gl_Position.w / uViewport.x;\n    gl_Position.y -= gl_Position.w / uViewport.y;\n";
        s += "    vEyeZ = P.z;\n";
        // Clip planes are tested in world space, which needs the position transformed by uWorld
        // alone. Vertices with a negative distance lie on the clipped side.
        if (k.clip_planes) {
            s += "    vec4 Pw = uWorld * " + pos + ";\n";
            for (int i = 0; i < 6; ++i)
                if (k.clip_planes & (1 << i))
                    s += "    gl_ClipDistance[" + N(i) + "] = dot(Pw, uClipPlane[" + N(i) + "]);\n";
        }
        if (k.lighting) {
            // Lighting works in eye space. A missing normal becomes zero, so ndl is 0 for each
            // light and only the emissive and ambient terms are left.
            s += k.has_normal ? "    vec3 Nrm = mat3(uWorldView) * aNormal;\n" : "    vec3 Nrm = vec3(0.0);\n";
            // The test leaves a zero normal alone; normalising it would divide by zero.
            if (k.normalize_normals) s += "    if (dot(Nrm, Nrm) > 0.0) Nrm = normalize(Nrm);\n";
            // A material colour comes from the vertex only if the key allows it and the vertex has
            // that colour. Without the second test the shader could name an input it never
            // declared.
            auto source = [&](uint8_t src, const char* mat) -> std::string {
                if (k.color_vertex && src == D3DMCS_COLOR1 && k.has_diffuse) return "aColor0";
                if (k.color_vertex && src == D3DMCS_COLOR2 && k.has_specular) return "aColor1";
                return mat;
            };
            s += "    vec4 md = " + source(k.diffuse_source, "uMatDiffuse") + ";\n";
            s += "    vec4 ma = " + source(k.ambient_source, "uMatAmbient") + ";\n";
            s += "    vec4 ms = " + source(k.specular_source, "uMatSpecular") + ";\n";
            s += "    vec4 me = " + source(k.emissive_source, "uMatEmissive") + ";\n";
            s += "    vec3 amb = uAmbient.rgb, dif = vec3(0.0), spe = vec3(0.0);\n";
            // V points from the vertex to the eye, which sits at the origin looking along +z.
            // Without a local viewer one fixed direction serves all vertices; with it, a vertex
            // exactly at the eye falls back to that direction.
            s += k.local_viewer ? "    vec3 V = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                                : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
            for (int j = 0; j < 8; ++j) {
                int t = k.light_types[j];
                // Type 0 marks an empty slot and emits no code. Light j keeps its own uniform
                // index, so gaps between lights are fine.
                if (!t) continue;
                std::string J = N(j);
                s += "    {\n        vec3 L; float att = 1.0;\n";
                if (t == D3DLIGHT_DIRECTIONAL) {
                    s += "        L = -normalize(uLightDir[" + J + "].xyz);\n";
                } else {
                    // uLightAtt.x is the range, z and w the constant and linear factors, and
                    // uLightSpot.x the quadratic one. Factors 1, 0.1 and 0.01 at distance 10 give
                    // 1 / (1 + 1 + 1), about 0.33. Beyond the range the light contributes nothing,
                    // and the lower bound avoids dividing by zero when all factors are 0.
                    s += "        vec3 d = uLightPos[" + J + "].xyz - P; float dist = length(d);\n"
                         "        L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                         "        att = dist > uLightAtt[" + J + "].x ? 0.0 : 1.0 / max(uLightAtt[" + J +
                         "].z + uLightAtt[" + J + "].w * dist + uLightSpot[" + J + "].x * dist * dist, 1e-20);\n";
                    if (t == D3DLIGHT_SPOT) {
                        // The cone is compared by cosines, so larger means closer to the axis:
                        // full strength above ct, none at or below cp. In between, ct = 0.9, cp =
                        // 0.8 and rho = 0.85 give 0.5, raised to the falloff in uLightAtt.y.
                        s += "        float rho = dot(normalize(uLightDir[" + J + "].xyz), -L);\n"
                             "        float ct = uLightSpot[" + J + "].y, cp = uLightSpot[" + J + "].z;\n"
                             "        att *= rho > ct ? 1.0 : (rho <= cp ? 0.0 : pow(max((rho - cp) / max(ct - cp, 1e-20), 0.0), uLightAtt[" +
                             J + "].y));\n";
                    }
                }
                s += "        amb += uLightAmbient[" + J + "].rgb * att;\n"
                     "        float ndl = max(dot(Nrm, L), 0.0);\n"
                     "        dif += uLightDiffuse[" + J + "].rgb * ndl * att;\n";
                // The highlight needs ndl above 0, or surfaces facing away from the light could
                // still shine.
                if (k.specular_enable)
                    s += "        if (ndl > 0.0) spe += uLightSpecular[" + J +
                         "].rgb * pow(max(dot(Nrm, normalize(L + V)), 0.0), uMatPower.x) * att;\n";
                s += "    }\n";
            }
            // Alpha comes from the diffuse source alone; lights do not affect it. Clamping here,
            // before interpolation, gives the stages colours within 0..1, which the fragment
            // shader counts on when it drops a clamp.
            s += "    vDiffuse = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n";
            s += "    vSpecular = clamp(vec4(ms.rgb * spe, ms.a), 0.0, 1.0);\n";
        } else {
            s += "    vDiffuse = " + diffuse_in + ";\n    vSpecular = " + specular_in + ";\n";
        }
        // Vertex fog applies only while table fog is off; table fog is worked out per pixel from
        // vEyeZ instead, and vFog stays at 1.
        if (k.fog_enable && k.fog_table_mode == D3DFOG_NONE && k.fog_vertex_mode != D3DFOG_NONE) {
            std::string d = k.range_fog ? "length(P)" : "abs(P.z)";
            s += "    vFog = " + FogFactor(k.fog_vertex_mode, d) + ";\n";
        } else {
            s += "    vFog = 1.0;\n";
        }
    }
    for (int i = 0; i < stages; ++i) {
        const StageKey& st = k.stages[i];
        if (!writes_coords(i)) continue;
        // A stage may read another stage's coordinate set: stage 1 with coord_index 0 uses aTex0.
        // The bound is tested first because the index goes straight into texcoord_sizes; an index
        // out of range or an absent set yields zeros.
        std::string tc = st.coord_index < 8 && k.texcoord_sizes[st.coord_index]
                             ? "aTex" + N(st.coord_index)
                             : std::string("vec4(0.0)");
        if (st.transform_count) {
            // With two coordinates the input is (u, v, 1), so the offset is taken from the
            // matrix's third column: (0.25, 0.5) with an offset of (0.1, 0) gives (0.35, 0.5).
            // Other counts use the full matrix with w = 1, where the offset sits in the fourth
            // column.
            if (st.transform_count == 2)
                s += "    vTC" + N(i) + " = vec4((mat3(uTexMat[" + N(i) + "]) * vec3(" + tc + ".xy, 1.0)).xy, 0.0, 1.0);\n";
            else
                s += "    vTC" + N(i) + " = uTexMat[" + N(i) + "] * vec4(" + tc + ".xyz, 1.0);\n";
        } else {
            s += "    vTC" + N(i) + " = " + tc + ";\n";
        }
    }
    s += "}\n";
    return s;
}

namespace {

// Yields one operand as text. The complement is applied to the whole vec4 before the alpha is
// replicated, so TEXTURE with both flags reads (vec4(1.0) - t0).aaaa.rgb, that is 1 - alpha.
// Reversing the steps would apply the suffixes to the wrong value.
std::string Arg(uint8_t a, int stage, bool alpha) {
    std::string base;
    switch (a & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: base = "diffuse"; break;
        case D3DTA_CURRENT: base = "cur"; break;
        case D3DTA_TEXTURE: base = "t" + std::to_string(stage); break;
        case D3DTA_TFACTOR: base = "uTFactor"; break;
        case D3DTA_SPECULAR: base = "specular"; break;
        case D3DTA_TEMP: base = "tmp"; break;
        case D3DTA_CONSTANT: base = "uStageConst[" + std::to_string(stage) + "]"; break;
        default: base = "cur"; break;
    }
    if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    if (a & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
    return base + (alpha ? ".a" : ".rgb");
}

// Returns an expression without outer brackets, so the caller has to wrap it before using it in a
// larger one. In the blends the first argument is the one shown at weight 1, because mix(a2, a1,
// w) returns a1 for w = 1.
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage,
               bool alpha) {
    std::string sw = alpha ? ".a" : ".rgb";
    std::string T = "t" + std::to_string(stage);
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 + " * " + a2;
        case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
        case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
        case D3DTOP_ADD: return a1 + " + " + a2;
        case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
        case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
        case D3DTOP_SUBTRACT: return a1 + " - " + a2;
        case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + T + ".a)";
        case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + T + ".a)";
        case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
        case D3DTOP_DOTPRODUCT3:
            // The channel suffix is cut off and .rgb put back so that the subtraction applies to
            // the plain operand. The dot is a scalar, and adding it to vec3(0.0) spreads it to
            // three channels. Two inputs of (1, 0.5, 0.5) give 4 * 0.25 = 1.
            return "vec3(0.0) + 4.0 * dot(" + a1.substr(0, a1.size() - sw.size()) + ".rgb - 0.5, " +
                   a2.substr(0, a2.size() - sw.size()) + ".rgb - 0.5)";
        case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
        case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default: return a1;
    }
}

// Operations whose result lies within 0..1 when their arguments do: their
// result needs no clamp then.
bool KeepsUnitRange(uint8_t op) {
    // ADDSMOOTH belongs here because a + b - ab equals 1 - (1 - a)(1 - b). ADD does not, as 1 + 1
    // is 2, nor SUBTRACT, as 0 - 1 is -1. Leaving an operation out costs only a spare clamp;
    // listing a wrong one lets values escape the range.
    switch (op) {
        case D3DTOP_SELECTARG1: case D3DTOP_SELECTARG2: case D3DTOP_MODULATE: case D3DTOP_ADDSMOOTH:
        case D3DTOP_BLENDDIFFUSEALPHA: case D3DTOP_BLENDTEXTUREALPHA: case D3DTOP_BLENDFACTORALPHA:
        case D3DTOP_BLENDCURRENTALPHA: case D3DTOP_LERP:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Runs the stages in order on cur and tmp, then adds specular, mixes in fog and tests alpha. Fog
// has to follow specular so that highlights fade as well; neither changes alpha, so the test sees
// what the stages left.
std::string FragmentShaderSource(const ProgramKey& k) {
    std::string s = "#version 450 core\n";
    s += kPixelBlock;
    std::string flat = k.flat_shading ? "flat " : "";
    s += flat + "in vec4 vDiffuse;\n" + flat + "in vec4 vSpecular;\nin float vFog;\nin float vEyeZ;\n";
    int stages = ActiveStages(k);
    for (int i = 0; i < stages && !k.grey_shader; ++i) {
        const StageKey& st = k.stages[i];
        if (!StageSamples(st)) continue;
        s += "in vec4 vTC" + N(i) + ";\n";
        // The sampler binding is the stage number. A stage that reads its texture but has none
        // bound declares no sampler and gets white below.
        if (st.texture_kind == 1) s += "layout(binding = " + N(i) + ") uniform sampler2D uTex" + N(i) + ";\n";
        if (st.texture_kind == 2) s += "layout(binding = " + N(i) + ") uniform samplerCube uTex" + N(i) + ";\n";
    }
    if (k.grey_shader) {
        // The engine's grey-scale pixel shader: lerp_sat(c3, dot(t0, c0), t0) * v0.
        s += "in vec4 vTC0;\n";
        s += k.stages[0].texture_kind == 2 ? "layout(binding = 0) uniform samplerCube uTex0;\n"
                                           : "layout(binding = 0) uniform sampler2D uTex0;\n";
        s += "layout(location = 0) out vec4 oColor;\nvoid main() {\n";
        s += k.stages[0].texture_kind == 0 ? "    vec4 t0 = vec4(1.0);\n"
             : k.stages[0].texture_kind == 2 ? "    vec4 t0 = texture(uTex0, vTC0.xyz);\n"
                                             : "    vec4 t0 = texture(uTex0, vTC0.xy);\n";
        // The weights of c0 are written into the text; only c3 is read from the uniforms. At c3 =
        // 0 the texture colour stays, at 1 it is fully grey: pure red becomes 0.29891 in all three
        // channels.
        s += "    float g = dot(t0.rgb, vec3(0.29891, 0.58661, 0.11448));\n"
             "    vec4 cur = clamp(uPSConst[3] * vec4(g) + (vec4(1.0) - uPSConst[3]) * t0, 0.0, 1.0);\n"
             "    cur = clamp(cur * vDiffuse, 0.0, 1.0);\n";
    } else {
    s += "layout(location = 0) out vec4 oColor;\nvoid main() {\n";
    // With no active stage the loop emits nothing and the diffuse colour becomes the result.
    s += "    vec4 diffuse = vDiffuse, specular = vSpecular, cur = vDiffuse, tmp = vec4(0.0);\n";
    for (int i = 0; i < stages; ++i) {
        const StageKey& st = k.stages[i];
        std::string I = N(i);
        if (StageSamples(st)) {
            if (st.texture_kind == 1) s += "    vec4 t" + I + " = texture(uTex" + I + ", vTC" + I + ".xy);\n";
            else if (st.texture_kind == 2) s += "    vec4 t" + I + " = texture(uTex" + I + ", vTC" + I + ".xyz);\n";
            else s += "    vec4 t" + I + " = vec4(1.0);\n";
        }
        std::string rgb, a;
        // These four operations use the first argument both as colour and as replicated alpha,
        // which Op cannot express from its ready-made strings, so they are built here from the raw
        // argument bits.
        if (st.color_op == D3DTOP_MODULATEALPHA_ADDCOLOR)
            rgb = Arg(st.color_arg1, i, false) + " + " + Arg(st.color_arg1 | D3DTA_ALPHAREPLICATE, i, false) + " * " +
                  Arg(st.color_arg2, i, false);
        else if (st.color_op == D3DTOP_MODULATECOLOR_ADDALPHA)
            rgb = Arg(st.color_arg1, i, false) + " * " + Arg(st.color_arg2, i, false) + " + " +
                  Arg(st.color_arg1 | D3DTA_ALPHAREPLICATE, i, false);
        else if (st.color_op == D3DTOP_MODULATEINVALPHA_ADDCOLOR)
            rgb = "(vec3(1.0) - " + Arg(st.color_arg1 | D3DTA_ALPHAREPLICATE, i, false) + ") * " +
                  Arg(st.color_arg2, i, false) + " + " + Arg(st.color_arg1, i, false);
        else if (st.color_op == D3DTOP_MODULATEINVCOLOR_ADDALPHA)
            rgb = "(vec3(1.0) - " + Arg(st.color_arg1, i, false) + ") * " + Arg(st.color_arg2, i, false) + " + " +
                  Arg(st.color_arg1 | D3DTA_ALPHAREPLICATE, i, false);
        else
            rgb = Op(st.color_op, Arg(st.color_arg0, i, false), Arg(st.color_arg1, i, false),
                     Arg(st.color_arg2, i, false), i, false);
        bool no_texture = st.texture_kind == 0;
        if (st.alpha_op == D3DTOP_DISABLE || st.alpha_op == 0)
            a = "cur.a";
        else if (no_texture && ((st.alpha_op == D3DTOP_SELECTARG1 && (st.alpha_arg1 & 0x3F) == D3DTA_TEXTURE) ||
                                (st.alpha_op == D3DTOP_SELECTARG2 && (st.alpha_arg2 & 0x3F) == D3DTA_TEXTURE)))
            a = "cur.a";  // a stage without a texture passes the alpha through (vertex-alpha fades)
        else if (st.alpha_op == D3DTOP_DOTPRODUCT3)
            a = "4.0 * dot(" + Arg(st.alpha_arg1, i, false) + " - 0.5, " + Arg(st.alpha_arg2, i, false) + " - 0.5)";
        else if (st.alpha_op >= D3DTOP_MODULATEALPHA_ADDCOLOR && st.alpha_op <= D3DTOP_MODULATEINVCOLOR_ADDALPHA)
            a = Arg(st.alpha_arg1, i, true);
        else
            a = Op(st.alpha_op, Arg(st.alpha_arg0, i, true), Arg(st.alpha_arg1, i, true),
                   Arg(st.alpha_arg2, i, true), i, true);
        // The stage's arguments lie within 0..1 when the vertex colours and its
        // texture do (factors and constants are colours; the current and
        // temporary values are earlier stages' results, kept within 0..1):
        // an operation that keeps that range needs no clamp.
        const bool bounded = !k.colours_unbounded && !st.texture_unbounded;
        const bool rgb_bounded = bounded && KeepsUnitRange(st.color_op);
        // Comparing the text catches the pass-through cases, whose alpha operation may be DISABLE
        // or 0 and so is not in KeepsUnitRange.
        const bool a_bounded = bounded && (a == "cur.a" || KeepsUnitRange(st.alpha_op));
        const std::string rgb_out = rgb_bounded ? "vec3(" + rgb + ")" : "clamp(vec3(" + rgb + "), 0.0, 1.0)";
        const std::string a_out = a_bounded ? "float(" + a + ")" : "clamp(float(" + a + "), 0.0, 1.0)";
        // DOTPRODUCT3 in the colour operation goes to every channel, alpha included.
        std::string result = "vec4(" + rgb_out + ", " + a_out + ")";
        std::string target = st.result_temp ? "tmp" : "cur";
        // The result goes through r first, so its alpha can be replaced before cur or tmp changes.
        // Braces let each stage reuse the name.
        s += "    { vec4 r = " + result + ";\n";
        if (st.color_op == D3DTOP_DOTPRODUCT3) s += "      r.a = r.r;\n";
        s += "      " + target + " = r; }\n";
    }
    // Added once after the last stage, to the colour only, and clamped because the sum can pass 1.
    if (k.specular_enable) s += "    cur.rgb = clamp(cur.rgb + specular.rgb, 0.0, 1.0);\n";
    }
    if (k.fog_enable) {
        if (k.fog_table_mode != D3DFOG_NONE)
            s += "    float f = " + FogFactor(k.fog_table_mode, "abs(vEyeZ)") + ";\n";
        else
            s += "    float f = clamp(vFog, 0.0, 1.0);\n";
        s += "    cur.rgb = mix(uFogColor.rgb, cur.rgb, f);\n";
    }
    if (k.alpha_test_func && k.alpha_test_func != D3DCMP_ALWAYS) {
        static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        // The comparison value indexes the table above, and 0 means the test is off. Alpha is
        // rounded to a whole 0..255 step so that equality works: 0.5 becomes floor(128.0) = 128
        // and passes >= against a reference of 128. uAlphaRef.x therefore has to be on the 0..255
        // scale.
        int f = k.alpha_test_func;
        if (f == D3DCMP_NEVER) s += "    discard;\n";
        else if (f >= 2 && f <= 7)
            s += "    if (!(floor(cur.a * 255.0 + 0.5) " + std::string(ops[f]) + " uAlphaRef.x)) discard;\n";
    }
    s += "    oColor = cur;\n}\n";
    return s;
}

}  // namespace win::d3d9gl
