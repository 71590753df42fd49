// The curves that shape timed changes of field units and scene objects: a
// progress p (elapsed / length, normally 0..1) maps to the factor by which
// the change from the start value to the target is applied:
//   value = start + (target - start) * curve(p).
// Units name a curve by a small id, scene-direction keys by a text; a key
// text that is no curve name names a global script function that computes
// the factor. The angle helpers serve units and objects alike.
#pragma once
#include "foundation/system/curves.h"

namespace field {

// Curve ids 0..22: 0 is no curve (null); 1 "t_lerp" ... 22 "t_rpow4" in the
// order of the curve name table. An id outside 0..22 gives the linear curve,
// so that a bad id from data still reaches its target.
curve_t CurveById(int id);
// The first curve of the name table whose name equals the text (case
// matters); "t_none" is the linear curve like "t_lerp". Null when none.
curve_t CurveByName(const char* name);
// The factor of a key whose text is no curve name: an empty (or null) text
// gives p; otherwise the global script function of that name is called with
// p and its first result is the factor, or p when the call fails. Data and
// scripts are one trust domain, so any global function may be named.
float EvaluateNamedCurve(const char* name, double p);
// The factor of a key's curve text: its curve when the text names one, else
// EvaluateNamedCurve.
float EvaluateCurveText(const char* name, double p);

// FloatMod, the remainder brought into 0..b, is the units' (field/base_unit.h).
// Direction id mod 8 (also for negative ids) times pi/4: 0 north ... 7 north-west.
float DirectionAngle(int id);
// The yaw of the vector (x, z): atan2(x, z).
float AngleOfVector(float x, float z);

}  // namespace field
