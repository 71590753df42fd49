/*
 * Resolves curve ids, curve texts and direction ids to the function or number that a timed change
 * needs; a text that yields neither a curve nor a script result falls back to the progress itself,
 * so the change runs linearly.
 */
#include "field/interpolation_curves.h"

#include <cmath>

#include "field/field_constants.h"
#include "script/lua_script.h"

namespace field {

namespace {
// The single-precision pi and its quarter.
constexpr float kQuarterPi = kPi / 4.0f;
}  // namespace

curve_t CurveById(int id) {
    if (id == 0) return nullptr;
    if (id < 0 || id > 22) return t_lerp;
    return curve_by_index(id);
}

curve_t CurveByName(const char* name) {
    curve_t curve = find_curve(name);
    // "t_none" and "t_lerp" are one curve.
    return curve == t_none ? t_lerp : curve;
}

float EvaluateNamedCurve(const char* name, double p) {
    if (!name || !*name) return float(p);
    LuaScript* host = LuaScript::Instance();
    if (!host) return float(p);
    ScriptValueList args;
    args.PushNumber(p);
    ScriptValueList results;
    if (!host->CallFunction(name, &results, 1, &args)) return float(p);
    return float(results.GetNumber(0));
}

float EvaluateCurveText(const char* name, double p) {
    if (curve_t curve = CurveByName(name)) return curve(p);
    return EvaluateNamedCurve(name, p);
}

float DirectionAngle(int id) {
    // The remainder takes the sign of id: -1 % 8 is -1, and adding 8 gives 7.
    int n = id % 8;
    if (n < 0) n += 8;
    return float(n) * kQuarterPi;
}

// x comes first, so the angle is measured from the z axis: (0, 1) gives 0, (1, 0) a quarter turn.
float AngleOfVector(float x, float z) { return std::atan2(x, z); }

}  // namespace field
