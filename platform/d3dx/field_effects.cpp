// The field's built-in effects: "NormalMap" (the field shader's eight
// techniques) and "ShadowMap" (the light-space shadow map's depth and
// receive passes), with the engine's technique and parameter names. The
// programs read the device's uniform block for the world matrix, the clip
// planes, the fog colour and the alpha test, which they do themselves.
#include "platform/d3d9/effect_program.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/effect_glsl.h"

namespace win {
namespace dxeffect {

namespace {

// Builds the two field effects as ready-made descriptions: GLSL text for each pass, the names of
// its samplers, the parameter names and a few default values. The programs start from the same
// header, a version line and then the device's uniform block, followed by 0/1 defines where the
// body has switches and by the shared body itself. That order matters, because GLSL wants the
// version directive first and the bodies read the block's uniforms. One vertex and one fragment
// text thus serve the eight field techniques, and one pair serves both shadow passes. The two
// functions at the end return a fresh Description by value and share no state.
std::string Header() { return std::string("#version 450 core\n") + kUniformBlockGlsl; }

// Shared vertex part of the field techniques. LightObj holds 8 records of 26
// floats in the light layout (type bits, diffuse, specular, ambient,
// position, direction, range, falloff, attenuation 0..2, theta, phi), in
// object space; theta weighs N.L and phi adds a constant share (lighting off).
constexpr char kFieldVertex[] = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor0;
layout(location = 4) in vec4 aTex0;
layout(location = 5) in vec4 aTex1;
layout(location = 12) in vec3 aTangent;
layout(location = 13) in vec3 aBinormal;
uniform mat4 mWV;
uniform mat4 mP;
uniform mat4 mTex0;
uniform mat4 mTex1;
uniform vec4 vEyePos;
uniform vec4 AmbientColor;
uniform float LightObj[208];
uniform float Material[17];
uniform vec4 vFog;
out vec4 vBase;      // lit colour without light 0's diffuse share
out vec4 vLight0;    // light 0's diffuse colour times the vertex colour
out vec2 vTheta0;    // light 0's theta and phi
out vec3 vLightT;    // direction to light 0 in tangent space
out vec3 vEyeT;      // direction to the eye in tangent space
out vec3 vNormalO;   // object-space normal and eye direction (cube maps)
out vec3 vEyeO;
out vec2 vUV0;
out vec2 vUV1;
out vec4 vClip;
out float vFogF;
out float gl_ClipDistance[6];
vec3 L3(int b) { return vec3(LightObj[b], LightObj[b + 1], LightObj[b + 2]); }
vec4 L4(int b) { return vec4(LightObj[b], LightObj[b + 1], LightObj[b + 2], LightObj[b + 3]); }
void main() {
    vec4 pos = vec4(aPos.xyz, 1.0);
    vec4 view = mWV * pos;
    gl_Position = mP * view;
    vClip = gl_Position;
    vec4 world = uWorld * pos;
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(world, uClipPlane[i]);
    vec3 n = normalize(aNormal);
    vec4 diffuse = aColor0;
    vec4 ambient = vec4(Material[4], Material[5], Material[6], Material[7]);
    vec4 emissive = vec4(Material[12], Material[13], Material[14], Material[15]);
    vec3 base = emissive.rgb + AmbientColor.rgb * ambient.rgb;
    vLight0 = vec4(0.0);
    vTheta0 = vec2(0.0);
    vLightT = vec3(0.0, 0.0, 1.0);
    vec3 t = aTangent, b = aBinormal;
    bool framed = dot(t, t) > 1e-8 && dot(b, b) > 1e-8;
    for (int i = 0; i < 8; ++i) {
        int r = i * 26;
        int type = floatBitsToInt(LightObj[r]);
        if (type < 1 || type > 3) continue;
        vec3 toLight;
        float att = 1.0;
        if (type == 3) {
            toLight = -normalize(L3(r + 16));
        } else {
            vec3 d = L3(r + 13) - pos.xyz;
            float dist = length(d);
            toLight = dist > 0.0 ? d / dist : n;
            float k = LightObj[r + 21] + LightObj[r + 22] * dist + LightObj[r + 23] * dist * dist;
            att = k > 0.0 ? 1.0 / k : 1.0;
        }
        vec3 lightColour = L4(r + 1).rgb * att;
        float theta = LightObj[r + 24], phi = LightObj[r + 25];
        if (type == 3 && i == 0) {
            vLight0 = vec4(lightColour * diffuse.rgb, 0.0);
            vTheta0 = vec2(theta, phi);
            vLightT = framed ? vec3(dot(toLight, t), dot(toLight, b), dot(toLight, n)) : vec3(0.0, 0.0, 1.0);
            if (!framed) vTheta0 = vec2(0.0, theta * max(dot(n, toLight), 0.0) + phi);
        } else {
            float w = type == 3 ? theta * max(dot(n, toLight), 0.0) + phi : max(dot(n, toLight), 0.0);
            base += lightColour * diffuse.rgb * w;
        }
    }
    vBase = vec4(base, diffuse.a);
    vec3 eye = vEyePos.xyz - pos.xyz;
    vEyeT = framed ? vec3(dot(eye, t), dot(eye, b), dot(eye, n)) : vec3(0.0, 0.0, 1.0);
    vNormalO = n;
    vEyeO = eye;
    vUV0 = (mTex0 * vec4(aTex0.xy, 1.0, 0.0)).xy;
    vUV1 = (mTex1 * vec4(aTex1.xy, 1.0, 0.0)).xy;
    vFogF = vFog.x + vFog.y * view.z;
}
)";

// The fragment part; the technique's switches are defines.
constexpr char kFieldFragment[] = R"(
uniform sampler2D DecaleTex;
uniform sampler2D NormalMap;
uniform sampler2D ReflectMap;
uniform samplerCube CubeMap;
uniform sampler2D UnderMap;
uniform float WaterWave;
uniform float UnderWave;
uniform float Aspect;
uniform float HeightScale;
uniform bool ReflectEnable;
uniform bool CubeEnable;
in vec4 vBase;
in vec4 vLight0;
in vec2 vTheta0;
in vec3 vLightT;
in vec3 vEyeT;
in vec3 vNormalO;
in vec3 vEyeO;
in vec2 vUV0;
in vec2 vUV1;
in vec4 vClip;
in float vFogF;
layout(location = 0) out vec4 Color;
void main() {
    vec2 uv = vUV0;
    vec3 n = vec3(0.0, 0.0, 1.0);
#if BUMP
#if PARALLAX
    float h = texture(NormalMap, uv).a;
    vec3 e = normalize(vEyeT);
    uv += (h * HeightScale - HeightScale * 0.5) * e.xy / max(abs(e.z), 0.1);
#endif
    n = normalize(texture(NormalMap, uv).xyz * 2.0 - 1.0);
    float ndotl = max(dot(n, normalize(vLightT)), 0.0);
#else
    float ndotl = 1.0;
#endif
    vec4 tex = texture(DecaleTex, uv);
#if TWO_STAGES
    vec4 second = texture(DecaleTex, vUV1);
    tex = vec4(tex.rgb * second.rgb, clamp(tex.a * second.a * 2.0, 0.0, 1.0));
#endif
    vec3 lit = vBase.rgb + vLight0.rgb * (vTheta0.x * ndotl + vTheta0.y);
    vec4 c = vec4(tex.rgb * lit, tex.a * vBase.a);
    vec2 screen = vec2(vClip.x / vClip.w * 0.5 + 0.5, -vClip.y / vClip.w * 0.5 + 0.5);
#if REFLECT || WATER
    vec3 mirror = vec3(0.0);
    float mirrored = 0.0;
    if (ReflectEnable) {
        vec2 wave = n.xy * WaterWave * vec2(1.0, max(Aspect, 1e-3));
        mirror = texture(ReflectMap, clamp(screen + wave, 0.0, 1.0)).rgb;
        mirrored = 1.0;
    } else if (CubeEnable) {
        vec3 e = normalize(vEyeO);
        vec3 nn = normalize(vNormalO + vec3(n.x, 0.0, n.y) * WaterWave);
        mirror = texture(CubeMap, reflect(-e, nn)).rgb;
        mirrored = 1.0;
    }
#endif
#if UNDER
    vec3 below = texture(UnderMap, clamp(screen + n.xy * UnderWave, 0.0, 1.0)).rgb;
#endif
#if WATER
    float facing = abs(normalize(vEyeT).z);
    float fresnel = mirrored * (0.2 + 0.6 * (1.0 - facing));
#if UNDER
    vec3 water = mix(below, c.rgb, 0.35);
    c = vec4(mix(water, mirror, fresnel), vBase.a);
#else
    c.rgb = mix(c.rgb, mirror, fresnel);
#endif
#elif REFLECT
    c.rgb = mix(c.rgb, mirror, 0.5 * mirrored);
#endif
    Color = EffectFinish(c, vFogF);
}
)";

// The defines must stand before the body, whose #if lines read them, and kEffectFinishGlsl must
// come after the uniform block it reads and before main, which calls EffectFinish. The switches
// are not fully independent: the texture read under UNDER reaches the colour only in the WATER
// branch, and with WATER on the REFLECT mix is not taken, since it is the #elif of the same chain.
std::string FieldFragment(bool bump, bool parallax, bool two, bool reflect, bool water, bool under) {
    // A switch that is off is still written, as 0, because GLSL treats an undefined name in #if as
    // an error and not as zero. The line end belongs to the string, as a directive runs to the end
    // of its line: d("BUMP", true) gives "#define BUMP 1" and a line end.
    auto d = [](const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); };
    return Header() + d("BUMP", bump) + d("PARALLAX", parallax) + d("TWO_STAGES", two) + d("REFLECT", reflect) +
           d("WATER", water) + d("UNDER", under) + kEffectFinishGlsl + kFieldFragment;
}

// Makes a field technique's single pass. The vertex text takes no switches, so it computes the
// tangent-space vectors even for the techniques without a normal map; only the fragment text
// changes with the arguments.
Pass FieldPass(bool bump, bool parallax, bool two, bool reflect, bool water, bool under) {
    Pass p;
    p.name = "P0";
    p.vertex_glsl = Header() + kFieldVertex;
    p.fragment_glsl = FieldFragment(bump, parallax, two, reflect, water, under);
    // These are the uniform names of the fragment body and also names in the effect's parameter
    // list. Position in the list is the texture stage, so DecaleTex reads stage 0 and UnderMap
    // stage 4. The list stays the same when a switch removes a lookup, which keeps the stages
    // equal across the techniques.
    p.samplers = {"DecaleTex", "NormalMap", "ReflectMap", "CubeMap", "UnderMap"};
    return p;
}

// With DEPTH 1 the vertex is placed by mWVP and the same clip position goes on to be written as
// depth. With DEPTH 0 it is placed by mWV and mP, while mLVP gives the position to compare with
// that stored depth, so mLVP must lead to the same light space as the mWVP of the depth pass.
// Texture coordinates enter as (u, v, 1, 0), which makes the third column of mTex0 the offset: u
// 0.25 with an offset of 0.5 and no scaling becomes 0.75.
constexpr char kShadowVertex[] = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aTex0;
uniform mat4 mWVP;
uniform mat4 mWV;
uniform mat4 mP;
uniform mat4 mLVP;
uniform mat4 mTex0;
out vec2 vUV;
out vec4 vLight;
out float gl_ClipDistance[6];
void main() {
    vec4 pos = vec4(aPos.xyz, 1.0);
#if DEPTH
    gl_Position = mWVP * pos;
    vLight = gl_Position;
#else
    gl_Position = mP * (mWV * pos);
    vLight = mLVP * pos;
#endif
    vec4 world = uWorld * pos;
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(world, uClipPlane[i]);
    vUV = (mTex0 * vec4(aTex0.xy, 1.0, 0.0)).xy;
}
)";

// Depth pass: the light-space depth into the red channel (cut-outs of the
// texture alpha are no casters). Receive pass: 1 where the light reaches,
// LightAmbient where a caster is nearer the light (four taps).
constexpr char kShadowFragment[] = R"(
uniform sampler2D SceneTex;
uniform sampler2D ShadowTex;
uniform float TexSize;
uniform float Bias;
uniform float LightAmbient;
in vec2 vUV;
in vec4 vLight;
layout(location = 0) out vec4 Color;
void main() {
    if (texture(SceneTex, vUV).a < 96.0 / 255.0) discard;
#if DEPTH
    Color = vec4(vLight.z / vLight.w, 0.0, 0.0, 1.0);
#else
    vec3 p = vLight.xyz / vLight.w;
    vec2 uv = vec2(p.x * 0.5 + 0.5, -p.y * 0.5 + 0.5);
    float lit = 1.0;
    if (vLight.w > 0.0 && all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))) && p.z <= 1.0) {
        float step = 1.0 / max(TexSize, 1.0);
        float shade = 0.0;
        for (int i = 0; i < 4; ++i) {
            vec2 o = vec2(float(i & 1), float(i >> 1)) * step - 0.5 * step;
            shade += p.z - Bias > texture(ShadowTex, uv + o).r ? 1.0 : 0.0;
        }
        lit = mix(1.0, LightAmbient, shade * 0.25);
    }
    Color = vec4(lit, lit, lit, 1.0);
#endif
}
)";

// Both programs of a pass must get the same DEPTH value. A mismatch would still compile, since
// vLight has the same type in both branches, but the fragment part would then read a position from
// the wrong matrix. ShadowTex is listed for the depth pass too, though only the receive branch
// samples it, so SceneTex is stage 0 and ShadowTex stage 1 in both.
Pass ShadowPass(bool depth) {
    Pass p;
    p.name = depth ? "P0" : "P1";
    std::string define = std::string("#define DEPTH ") + (depth ? "1\n" : "0\n");
    p.vertex_glsl = Header() + define + kShadowVertex;
    p.fragment_glsl = Header() + define + kShadowFragment;
    p.samplers = {"SceneTex", "ShadowTex"};
    return p;
}

// Stores the raw bytes of the value under the name, replacing an earlier entry. T sets the size:
// 1.0f gives four bytes, where a plain 1.0 would be a double and give eight, so the type must
// match the GLSL uniform. The name is not added to defaults.integers, so this suits float
// parameters.
template <class T>
void Default(Description& d, const char* name, T value) {
    d.defaults.values[name].assign(reinterpret_cast<const uint8_t*>(&value),
                                   reinterpret_cast<const uint8_t*>(&value) + sizeof value);
}

}  // namespace

Description FieldNormalMapEffect() {
    Description d;
    // The flags are, in order, bump, parallax, two stages, reflect, water and under. Parallax
    // needs bump as well, because its code sits inside the #if BUMP block. In the water techniques
    // the mirror share grows as the view flattens: 0.2 when looking straight at the surface, 0.8
    // at a grazing angle, and 0 when neither ReflectEnable nor CubeEnable is set.
    d.techniques = {
        Technique{"DefaultMap", {FieldPass(false, false, false, false, false, false)}},
        Technique{"DefaultMap2", {FieldPass(false, false, true, false, false, false)}},
        Technique{"NormalMap", {FieldPass(true, false, false, false, false, false)}},
        Technique{"ParallaxMap", {FieldPass(true, true, false, false, false, false)}},
        Technique{"ReflectMap", {FieldPass(true, false, false, true, false, false)}},
        Technique{"WaterMap", {FieldPass(true, false, false, false, true, false)}},
        Technique{"UnderMap", {FieldPass(true, false, false, false, true, true)}},
        Technique{"WaterUnderMap", {FieldPass(true, false, false, true, true, true)}},
    };
    // Each uniform that the field's GLSL declares outside the device's block has its name here,
    // and so does each default set below. A uniform added to the shader text needs its name added
    // as well, or the effect does not list it as a parameter.
    d.parameters = {"mWV",      "mP",         "vEyePos",   "AmbientColor", "LightObj",  "Material",
                    "LightSpecular", "Power", "vFog",      "DecaleTex",    "mTex0",     "mTex1",
                    "NormalMap", "WaterWave", "ReflectMap", "Aspect",      "ReflectEnable", "CubeMap",
                    "CubeEnable", "UnderMap", "UnderWave", "HeightScale"};
    // Aspect scales only the vertical part of the ripple in the mirror lookup, so 1 leaves both
    // axes equal. With WaterWave at 0.06, a normal tilted fully to x moves the lookup by 0.06 of
    // the screen width.
    Default(d, "Aspect", 1.0f);
    Default(d, "WaterWave", 0.06f);
    Default(d, "UnderWave", 0.02f);
    // The height map's alpha shifts the texture coordinate around a middle level: at 0.03 a height
    // of 1 gives a factor of 0.015, a height of 0 gives -0.015 and 0.5 gives none, each times the
    // view slope.
    Default(d, "HeightScale", 0.03f);
    return d;
}

Description FieldShadowMapEffect() {
    Description d;
    // The order of the passes is part of the contract: the first writes the depth that the second
    // samples as ShadowTex, so the first has to be drawn and its target bound before the second
    // runs.
    d.techniques = {Technique{"RenderShadowScene", {ShadowPass(true), ShadowPass(false)}}};
    d.parameters = {"mWVP", "mWV", "mP", "mLVP", "mTex0", "SceneTex", "ShadowTex", "TexSize", "Bias",
                    "LightAmbient"};
    // At 1 the receive pass gives full light everywhere, so shadows show only once a lower value
    // is set. With 0.4 and two of the four taps shaded, the result is 1 - 0.5 * 0.6 = 0.7.
    Default(d, "LightAmbient", 1.0f);
    // The bias keeps a surface from shading itself through rounding. Against a stored depth of
    // 0.5, a point at 0.505 compares as 0.495 and stays lit, while one at 0.52 compares as 0.51
    // and is shaded.
    Default(d, "Bias", 0.01f);
    return d;
}

}  // namespace dxeffect
}  // namespace win
