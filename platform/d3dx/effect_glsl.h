// GLSL shared by the effects' programs.
#pragma once

namespace win::dxeffect {

// The alpha test of the device state (uAlphaRef.y the function, 0 = off)
// and its fog (uAlphaRef.z on) on a finished colour: `vec4 EffectFinish(vec4
// colour, float fog)` discards what the test refuses and mixes in the fog
// colour by the fog factor (1 none). Needs the device's uniform block
// (kUniformBlockGlsl) before it.
inline constexpr char kEffectFinishGlsl[] = R"(
bool EffectAlphaPasses(float a) {
    int f = int(uAlphaRef.y + 0.5);
    float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5), r = uAlphaRef.x;
    if (f == 0 || f == 8) return true;
    if (f == 1) return false;
    if (f == 2) return v < r;
    if (f == 3) return v == r;
    if (f == 4) return v <= r;
    if (f == 5) return v > r;
    if (f == 6) return v != r;
    return v >= r;
}
vec4 EffectFinish(vec4 c, float fog) {
    if (!EffectAlphaPasses(c.a)) discard;
    if (uAlphaRef.z > 0.5) c.rgb = mix(uFogColor.rgb, c.rgb, clamp(fog, 0.0, 1.0));
    return clamp(c, 0.0, 1.0);
}
)";

}  // namespace win::dxeffect
