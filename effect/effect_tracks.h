// Track functions and the effect framework's easing curves.
//
// A track function animates a value of 1 to 4 floats every frame:
// (out, initial value, time, duration, easing, P1, P2) -> whether the track
// goes on (it matters only after the duration). u below is time / duration.
// The easing slot is a variant: an easing curve for almost every track, or
// an integer seed for TrackRiseFloat, which takes no curve. A track that
// needs a curve and finds none (a null curve or a seed) eases linearly.
//
// Every curve computes in double and returns a single-precision float;
// constants that the curves and tracks share with single-precision code are
// written as floats.
#pragma once
#include <cstdint>
#include <variant>

#include "foundation/system/curves.h"

using track_easing_t = std::variant<curve_t, int32_t>;
using track_fn_t = bool (*)(float* out, const float* init, double time, double duration,
                            const track_easing_t& easing, const float* p1, const float* p2);

// The curve of the slot applied to x; linear when the slot holds no curve.
float EaseValue(const track_easing_t& easing, double x);

// ---- track functions (value count in brackets)
bool TrackConstant(float* out, const float* init, double time, double duration, const track_easing_t& e,
                   const float* p1, const float* p2);  // writes nothing
bool TrackBlendFloat(float*, const float*, double, double, const track_easing_t&, const float*, const float*);  // [1]
bool TrackBlendVec2(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [2]
bool TrackBlendVec3(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [3]
bool TrackBlendVec4(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [4]
// init + P1 * e(time): the curve gets seconds, not u.
bool TrackRateFloat(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [1]
bool TrackRateVec3(float*, const float*, double, double, const track_easing_t&, const float*, const float*);    // [3]
bool TrackRateVec4(float*, const float*, double, double, const track_easing_t&, const float*, const float*);    // [4]
// s = e(time): init + P1 s + (P2 / 2) s^2 (P1 velocity, P2 acceleration).
bool TrackBallistic(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [3]
// Fade in over the fraction P1, hold, fade out from the fraction P2: e(f) * init.
bool TrackFadeEnvelope(float*, const float*, double, double, const track_easing_t&, const float*, const float*);  // [1]
// The blend completes at the fraction P2 of the duration and holds.
bool TrackBlendFloatEarly(float*, const float*, double, double, const track_easing_t&, const float*,
                          const float*);  // [1]
// The same for the size slot: completes at the fraction P2[0].
bool TrackBlendVec2Early(float*, const float*, double, double, const track_easing_t&, const float*,
                         const float*);  // [2]
// Grows to P1 until the fraction P2[0], then towards the single value P2[1].
bool TrackTwoStageVec2(float*, const float*, double, double, const track_easing_t&, const float*,
                       const float*);  // [2]
// One hop to P1 at the height P1.y (no curve).
bool TrackHop(float*, const float*, double, double, const track_easing_t&, const float*, const float*);       // [3]
// Two hops: 70 % of the way at full height, 30 % at half height.
bool TrackBounceHop(float*, const float*, double, double, const track_easing_t&, const float*, const float*); // [3]
// A smooth path from init through P1 to P2 (two quadratic Bezier halves).
bool TrackCurveThrough(float*, const float*, double, double, const track_easing_t&, const float*,
                       const float*);  // [3]
// An arc from init to P1 over the apex (init + P1) / 2 + P2, linear in u; ends
// as soon as the point is at or below the ground (y <= 0).
bool TrackArc(float*, const float*, double, double, const track_easing_t&, const float*, const float*);       // [3]
// Circles out from init in the x-z plane: radius P1.x c, angle P1.y + P1.z c.
bool TrackOrbitXZ(float*, const float*, double, double, const track_easing_t&, const float*, const float*);   // [3]
// (yaw, pitch, radius) blend from P1 to P2 around init.
bool TrackSpiral(float*, const float*, double, double, const track_easing_t&, const float*, const float*);    // [3]
// Blend to P1 plus a fading wobble sin(3 pi a) (0.8 a + 0.2) P2.
bool TrackBlendWobble(float*, const float*, double, double, const track_easing_t&, const float*,
                      const float*);  // [3]
// |sin phi| pulse towards P1 until 60 % of the duration (no curve).
bool TrackSinePulse2(float*, const float*, double, double, const track_easing_t&, const float*,
                     const float*);  // [2]
// Rise to P1 (square root, to 15 %), on to P2 (power 1.5, to 60 %), hold; x
// wobbles by 0.3 sin(4 (k / 100 + a)) with the integer seed k of the easing slot.
bool TrackRiseFloat(float*, const float*, double, double, const track_easing_t&, const float*,
                    const float*);  // [3]

// ---- easing curves of the effect framework (t_pi3 and t_pi4 are in curves.h)
float EaseRampFrom20(double x);
float EaseSqrtIn20(double x);
float EaseDropBounce(double x);
float EaseSquareIn20(double x);
float EaseLinearIn30(double x);
float EaseFlicker(double x);  // 1 or 0 at random (one generator step); x ignored
float EaseHoldThenFall(double x);
float EaseLateRamp(double x);
float EaseSqrtInHoldOut(double x);
float EaseSqrtIn15(double x);
float EaseSqrtIn15f(double x);
float EaseSqrtIn25(double x);
float EaseSqrtIn40(double x);
float EasePlateau50_85(double x);
float EasePlateau05_90(double x);
float EasePlateau05_70(double x);
float EasePulse10(double x);
