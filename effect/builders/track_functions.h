// Track functions some builders and spawners add to the effect framework's
// (effect_tracks.h): two that arrive early and hold, a polar pivot, a
// quadratic Bezier path and a horizontal orbit whose centre slides along x.
// Every track function has the framework's signature and returns true.
// (The effect camera's per-frame step is AdvanceEffectCamera, effect_camera.h.)
#pragma once
#include "effect/effect_tracks.h"
#include "foundation/system/curves.h"

// u = min(e(t / (p T)), 1) with p = P2[0]: reaches P1 at the fraction p of the life and holds it. [1]
bool TrackLerpFloatUntil(float*, const float*, double, double, const track_easing_t&, const float*, const float*);
// The same for two floats. [2]
bool TrackLerpVec2Until(float*, const float*, double, double, const track_easing_t&, const float*, const float*);
// The start pair holds a start and an end angle, P1 a start and an end
// radius; output (sin a r, -cos a r) with both blended by e(t / T). [2]
bool TrackPolarVec2(float*, const float*, double, double, const track_easing_t&, const float*, const float*);
// Quadratic Bezier from the start value through the pull of P1 to P2 by e(t / T). [3]
bool TrackBezierVec3(float*, const float*, double, double, const track_easing_t&, const float*, const float*);
// (angle, x shift, radius) blended from P1 to P2 by e(t / T): the point
// circles the start in the x-z plane while the circle slides along x. [3]
// (The framework's TrackOrbitXZ is the widening spiral.)
bool TrackOrbitSlideXZ(float*, const float*, double, double, const track_easing_t&, const float*, const float*);
