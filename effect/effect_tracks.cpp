/*
 * Computes one frame's value of an animated parameter of one to four floats from its initial
 * value, the elapsed time and up to two parameter arrays. A typical track turns time into a
 * fraction of the duration, passes it through EaseValue and mixes its end points by the result. No
 * track keeps anything between calls, so a frame can be skipped or computed twice; only
 * EaseFlicker draws from a random generator. Tracks that divide by the duration rely on it being
 * above zero.
 */
#include "effect/effect_tracks.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_math.h"
#include "effect/effect_random.h"

namespace {

using namespace effect_math;

// Takes the sine in double and rounds only the result.
float Sin(double x) { return float(std::sin(x)); }

// out[i] = init[i] + c (to[i] - init[i]) for n components, in single precision.
void Blend(float* out, const float* init, const float* to, float c, int n) {
    // c is not limited to 0..1, so a curve that passes 1 overshoots the target. Each component
    // depends on its own index alone, so out may be the same array as init.
    for (int i = 0; i < n; ++i) out[i] = init[i] + c * (to[i] - init[i]);
}

bool BlendTrack(float* out, const float* init, double time, double duration, const track_easing_t& e,
                const float* p1, int n) {
    Blend(out, init, p1, EaseValue(e, time / duration), n);
    return true;
}

bool RateTrack(float* out, const float* init, double time, const track_easing_t& e, const float* p1, int n) {
    // Time goes into the curve undivided: with no curve, init 10, P1 2 and time 1.5 give 13.
    float c = EaseValue(e, time);
    for (int i = 0; i < n; ++i) out[i] = init[i] + p1[i] * c;
    return true;
}

// Quadratic Bezier A + 2s(B - A) + s^2 (C - 2B + A), per component.
void Bezier(float* out, const float* a, const float* b, const float* c, float s) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] + 2.0f * s * (b[i] - a[i]) + s * s * (c[i] - 2.0f * b[i] + a[i]);
}

// Splits the path at c = 0.5, where it passes through mid. The control points lie a quarter of
// (end - init) before and after mid, so both halves have the slope (end - init) / 2 there and the
// path has no kink. With init 0, mid 5 and end 8 the controls are 3 and 7.
void CurveThrough(float* out, const float* init, const float* mid, const float* end, float c) {
    float d = 2.0f * c;
    float control[3];
    if (c < 0.5f) {
        for (int i = 0; i < 3; ++i) control[i] = mid[i] - (end[i] - init[i]) / 4.0f;
        Bezier(out, init, control, mid, d);
    } else {
        for (int i = 0; i < 3; ++i) control[i] = mid[i] + (end[i] - init[i]) / 4.0f;
        Bezier(out, mid, control, end, d - 1.0f);
    }
}

}  // namespace

float EaseValue(const track_easing_t& easing, double x) {
    // The second test keeps a null curve from being called.
    if (const curve_t* c = std::get_if<curve_t>(&easing); c && *c) return (*c)(x);
    return float(x);
}

// Does not even copy init, so the caller must already have filled out.
bool TrackConstant(float*, const float*, double, double, const track_easing_t&, const float*, const float*) {
    return true;
}

bool TrackBlendFloat(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                     const float*) {
    return BlendTrack(out, init, t, d, e, p1, 1);
}
bool TrackBlendVec2(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                    const float*) {
    return BlendTrack(out, init, t, d, e, p1, 2);
}
bool TrackBlendVec3(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                    const float*) {
    return BlendTrack(out, init, t, d, e, p1, 3);
}
bool TrackBlendVec4(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                    const float*) {
    return BlendTrack(out, init, t, d, e, p1, 4);
}

bool TrackRateFloat(float* out, const float* init, double t, double, const track_easing_t& e, const float* p1,
                    const float*) {
    return RateTrack(out, init, t, e, p1, 1);
}
bool TrackRateVec3(float* out, const float* init, double t, double, const track_easing_t& e, const float* p1,
                   const float*) {
    return RateTrack(out, init, t, e, p1, 3);
}
bool TrackRateVec4(float* out, const float* init, double t, double, const track_easing_t& e, const float* p1,
                   const float*) {
    return RateTrack(out, init, t, e, p1, 4);
}

bool TrackBallistic(float* out, const float* init, double t, double, const track_easing_t& e, const float* p1,
                    const float* p2) {
    float s = EaseValue(e, t);
    // With no curve s is the time: init 0, P1 10 and P2 -10 give 5 at time 1.
    for (int i = 0; i < 3; ++i) out[i] = init[i] + p1[i] * s + (p2[i] * 0.5f) * (s * s);
    return true;
}

bool TrackFadeEnvelope(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                       const float* p2) {
    double u = t / d;
    double a = p1[0], b = p2[0];
    // With a = 0.2 and b = 0.8, u = 0.9 gives 0.1 / 0.2 = 0.5. For a = 0 no u from 0 on reaches
    // the division by a.
    double f = u < a ? u / a : u < b ? 1.0 : (1.0 - u) / (1.0 - b);
    out[0] = EaseValue(e, f) * init[0];
    return true;
}

bool TrackBlendFloatEarly(float* out, const float* init, double t, double d, const track_easing_t& e,
                          const float* p1, const float* p2) {
    double l = double(p2[0]) * d;
    // Limits the curve's input, so after l the curve's value at 1 is held.
    Blend(out, init, p1, EaseValue(e, std::min(t, l) / l), 1);
    return true;
}

bool TrackBlendVec2Early(float* out, const float* init, double t, double d, const track_easing_t& e,
                         const float* p1, const float* p2) {
    double l = double(p2[0]) * d;
    // Limits the curve's result instead, so the curve does receive arguments above 1: P2[0] = 0.5,
    // duration 2 and time 1.5 pass 1.5, which without a curve is cut to 1.
    Blend(out, init, p1, std::min(EaseValue(e, t / l), 1.0f), 2);
    return true;
}

bool TrackTwoStageVec2(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                       const float* p2) {
    double l = double(p2[0]) * d;
    if (t < l) {
        Blend(out, init, p1, EaseValue(e, t / l), 2);
    } else {
        // The curve starts again from 0 for this stage. P2[0] = 0.25, duration 4 and time 2.5 pass
        // 1.5 / 3 = 0.5, which without a curve is halfway from P1 to P2[1].
        float c = EaseValue(e, (t - l) / (d - l));
        for (int i = 0; i < 2; ++i) out[i] = p1[i] + c * (p2[1] - p1[i]);
    }
    return true;
}

bool TrackHop(float* out, const float* init, double t, double d, const track_easing_t&, const float* p1,
              const float*) {
    double u = t / d;
    float c = float(u);
    // P1 is an absolute position: x and z arrive there, while y peaks at P1.y at u = 0.5 and is
    // back at init.y at u = 1.
    out[0] = init[0] + c * (p1[0] - init[0]);
    out[2] = init[2] + c * (p1[2] - init[2]);
    out[1] = init[1] + std::fabs(Sin(double(kPi) * u)) * (p1[1] - init[1]);
    return true;
}

bool TrackBounceHop(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                    const float*) {
    float c = EaseValue(e, t / d);
    float g, y;
    // P1 is an offset from init. c = 0.25 gives g = 0.35 at full height, c = 0.75 gives g = 0.85
    // at half height; at c = 0.5 both branches meet at g = 0.7 with y about 0.
    if (c < 0.5f) {
        g = 2.0f * c * 0.7f;
        y = Sin(double(2.0f * c * kPi)) * p1[1];
    } else {
        float k = (c - 0.5f) * 2.0f;
        g = 0.7f + 0.3f * k;
        y = Sin(double(k * kPi)) * (0.5f * p1[1]);
    }
    out[0] = init[0] + g * p1[0];
    out[1] = init[1] + y;
    out[2] = init[2] + g * p1[2];
    return true;
}

bool TrackCurveThrough(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                       const float* p2) {
    CurveThrough(out, init, p1, p2, EaseValue(e, t / d));
    return true;
}

bool TrackArc(float* out, const float* init, double t, double d, const track_easing_t&, const float* p1,
              const float* p2) {
    float apex[3];
    // P2 is an offset from the midpoint, not a position, so P2 = 0 gives a straight line.
    for (int i = 0; i < 3; ++i) apex[i] = (init[i] + p1[i]) / 2.0f + p2[i];
    CurveThrough(out, init, apex, p1, t_lerp(t / d));
    // The one track result that can be false: it tests the height just written, so the caller can
    // stop the track on landing.
    return out[1] > 0.0f;
}

bool TrackOrbitXZ(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                  const float*) {
    float c = EaseValue(e, t / d);
    // The radius starts at 0, so the path leaves from init itself; angle 0 points along +z.
    float theta = p1[1] + p1[2] * c;
    float r = p1[0] * c;
    out[0] = init[0] + r * Sin(theta);
    out[1] = init[1];
    out[2] = init[2] + r * float(std::cos(double(theta)));
    return true;
}

bool TrackSpiral(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                 const float* p2) {
    float c = EaseValue(e, t / d);
    // Blends the angles and the radius separately before turning them into a direction, so the
    // point sweeps around init and not along a straight line.
    float a = p1[0] + (p2[0] - p1[0]) * c;
    float b = p1[1] + (p2[1] - p1[1]) * c;
    float r = p1[2] + (p2[2] - p1[2]) * c;
    D3DXVECTOR3 dir;
    DirectionFromAngles(&dir, a, b);
    out[0] = init[0] + r * dir.x;
    out[1] = init[1] + r * dir.y;
    out[2] = init[2] + r * dir.z;
    return true;
}

bool TrackBlendWobble(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                      const float* p2) {
    float a = float(t / d);
    Blend(out, init, p1, EaseValue(e, a), 3);
    // Uses the plain fraction, not the eased one. The sine is about 0 at both ends, so the wobble
    // disturbs neither; its weight grows from 0.2 to 1, and a = 0.5 adds -0.6 P2.
    float w = Sin(double(3.0f * kPi * a)) * (0.8f * a + 0.2f);
    for (int i = 0; i < 3; ++i) out[i] += w * p2[i];
    return true;
}

bool TrackSinePulse2(float* out, const float* init, double t, double d, const track_easing_t&, const float* p1,
                     const float* p2) {
    float c = float(t / d);
    float phi;
    // The angle rests at P2[0] up to 15 %, then sweeps by P2[1]: c = 0.375 is halfway through the
    // sweep. From 60 % on the value is init whatever the angle was.
    if (c < 0.15f) {
        phi = p2[0];
    } else if (c < 0.6f) {
        phi = p2[0] + (c - 0.15f) / 0.45f * p2[1];
    } else {
        out[0] = init[0];
        out[1] = init[1];
        return true;
    }
    Blend(out, init, p1, std::fabs(Sin(phi)), 2);
    return true;
}

bool TrackRiseFloat(float* out, const float* init, double t, double d, const track_easing_t& e, const float* p1,
                    const float* p2) {
    // A slot that holds a curve counts as seed 0.
    const int32_t* seed = std::get_if<int32_t>(&e);
    int32_t k = seed ? *seed : 0;
    float u = float(t / d);
    // The wobble's time is frozen at 0.15 d before the second phase and at 0.6 d after it, so x
    // sways only in between and does not jump where the phases meet.
    double a;
    if (u < 0.15f) {
        Blend(out, init, p1, float(std::sqrt(double(u / 0.15f))), 3);
        a = double(0.15f) * d;
    } else if (u < 0.6f) {
        Blend(out, p1, p2, float(std::pow(double((u - 0.15f) / 0.45f), 1.5)), 3);
        a = t;
    } else {
        for (int i = 0; i < 3; ++i) out[i] = p2[i];
        a = double(0.6f) * d;
    }
    // Added in all phases, so x is generally off init at time 0 and off P2 at the end. Seed 50
    // shifts the sine by 4 * 0.5 = 2 radians.
    out[0] += 0.3f * Sin(4.0 * (double(k) / 100.0 + a));
    return true;
}

// ---- curves

float EaseRampFrom20(double x) {
    // Lies just below 0.2, so x = 0.2 already takes the ramp, which reaches 1 at about x = 0.5.
    constexpr double kStart = 0.19999999999999998;
    if (x < kStart) return 0.0f;
    return float(std::min((x - kStart) / 0.3, 1.0));
}

float EaseSqrtIn20(double x) { return float(std::sqrt(std::min(x / 0.2, 1.0))); }

// Rises to 1 at x = 0.15, drops to 0.5 at 0.3, bounces once to 0.75 at 0.4 and rests at 0.5, so a
// blend driven by it settles halfway and not at its target.
float EaseDropBounce(double x) {
    if (x < 0.3) {
        double y = x / 0.3;
        double s = std::fabs(std::sin(double(kPi) * y));
        return float(y < 0.5 ? s : 0.5 + 0.5 * s);
    }
    if (x < 0.5) return float(0.5 + 0.25 * std::fabs(std::sin(double(kPi) * (x - 0.3) / 0.2)));
    return 0.5f;
}

float EaseSquareIn20(double x) {
    if (x >= 0.2) return 1.0f;
    double y = x / 0.2;
    return float(y * y);
}

float EaseLinearIn30(double x) { return x < 0.3 ? float(x / 0.3) : 1.0f; }

// The tracks call EaseValue once per evaluation, so all components of a value flip together.
float EaseFlicker(double) { return RandomUint(2) == 0 ? 1.0f : 0.0f; }

float EaseHoldThenFall(double x) {
    if (x < 0.2) return 1.0f;
    if (x >= 0.6) return 0.0f;
    return float(1.0 - (x - 0.2) / 0.4);
}

// Has no upper limit: x above 1 gives more than 1.
float EaseLateRamp(double x) { return x < 0.65 ? 0.0f : float((x - 0.65) / 0.35); }

float EaseSqrtInHoldOut(double x) {
    if (x < 0.15) return float(std::sqrt(x / 0.15));
    if (x < 0.6) return 1.0f;
    return float(1.0 - (x - 0.6) / 0.4);
}

float EaseSqrtIn15(double x) { return x < 0.15 ? float(std::sqrt(x / 0.15)) : 1.0f; }

float EaseSqrtIn15f(double x) {
    // Slightly above 0.15, the same rounded value as the 0.15f limits in the tracks; otherwise
    // this equals EaseSqrtIn15.
    constexpr double k = double(0.15f);
    return x < k ? float(std::sqrt(x / k)) : 1.0f;
}

float EaseSqrtIn25(double x) { return x < 0.25 ? float(std::sqrt(4.0 * x)) : 1.0f; }

float EaseSqrtIn40(double x) { return x < 0.4 ? float(std::sqrt(x / 0.4)) : 1.0f; }

float EasePlateau50_85(double x) {
    if (x < 0.5) return float(2.0 * x);
    // Falls from 1 at 0.85 to 0 at 1, with 0.5 at 0.925; past x = 1 the result is negative.
    if (x > 0.85) return float((1.0 - x) / 0.15);
    return 1.0f;
}

float EasePlateau05_90(double x) {
    if (x < 0.05) return float(x / 0.05);
    if (x > 0.9) return float((1.0 - x) / 0.1);
    return 1.0f;
}

float EasePlateau05_70(double x) {
    if (x < 0.05) return float(x / 0.05);
    // The divisor is 1.0 - 0.7 as double arithmetic yields it, so the fall starts from 1 without a
    // step.
    if (x > 0.7) return float((1.0 - x) / 0.30000000000000004);
    return 1.0f;
}

// The factor is about 10 pi, so x from 0 to 1 gives ten humps, with peaks at 0.05, 0.15 and so on.
float EasePulse10(double x) { return float(std::fabs(std::sin(double(31.415928f) * x))); }
