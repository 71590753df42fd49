/*
 * Computes animated values from a start value, parameter arrays and the elapsed time. The
 * functions keep no state: they turn t into an eased fraction u, blend their inputs by it and
 * write the result to out. LerpUntil does the work for the two early-arriving versions, which
 * differ in their number of components.
 */
#include "effect/builders/track_functions.h"

#include <algorithm>
#include <cmath>

namespace {

bool LerpUntil(float* out, const float* init, double t, double life, const track_easing_t& e, const float* p1,
               const float* p2, int n) {
    // p2[0] is the share of the life the blend takes: with 0.2 and a life of 2 the span is 0.4, so
    // a linear easing is halfway at t = 0.2.
    const double span = double(p2[0]) * life;
    // Reached at once when the span is empty (p or the life 0 or below, or
    // not a number): t / span would be infinite or not a number.
    const float u = span > 0 ? std::min(EaseValue(e, t / span), 1.0f) : 1.0f;
    for (int i = 0; i < n; ++i) out[i] = init[i] + (p1[i] - init[i]) * u;
    return true;
}

}  // namespace

bool TrackLerpFloatUntil(float* out, const float* init, double t, double life, const track_easing_t& e,
                         const float* p1, const float* p2) {
    return LerpUntil(out, init, t, life, e, p1, p2, 1);
}

bool TrackLerpVec2Until(float* out, const float* init, double t, double life, const track_easing_t& e,
                        const float* p1, const float* p2) {
    return LerpUntil(out, init, t, life, e, p1, p2, 2);
}

bool TrackPolarVec2(float* out, const float* init, double t, double life, const track_easing_t& e, const float* p1,
                    const float*) {
    const float u = EaseValue(e, t / life);
    // init holds angles here, not a point. Angle 0 gives (0, -r) and a quarter turn gives (r, 0).
    const float a = init[0] + (init[1] - init[0]) * u;
    const float r = p1[0] + (p1[1] - p1[0]) * u;
    out[0] = float(std::sin(double(a))) * r;
    out[1] = -float(std::cos(double(a))) * r;
    return true;
}

bool TrackBezierVec3(float* out, const float* init, double t, double life, const track_easing_t& e, const float* p1,
                     const float* p2) {
    const float u = EaseValue(e, t / life);
    for (int i = 0; i < 3; ++i) {
        const float pull = p1[i] - init[i];
        // Expanded form of the curve: u = 0 gives init and u = 1 gives p2. It bends towards p1 but
        // need not reach it: for the values 0, 1, 0 the result at u = 0.5 is 0.5.
        out[i] = init[i] + 2.0f * u * pull + u * u * ((p2[i] - p1[i]) - pull);
    }
    return true;
}

bool TrackOrbitSlideXZ(float* out, const float* init, double t, double life, const track_easing_t& e,
                       const float* p1, const float* p2) {
    const float u = EaseValue(e, t / life);
    // Angles are blended without wrapping, so a difference of 4 pi means two full circles.
    const float angle = p1[0] + (p2[0] - p1[0]) * u;
    const float shift = p1[1] + (p2[1] - p1[1]) * u;
    const float radius = p1[2] + (p2[2] - p1[2]) * u;
    out[0] = init[0] + float(std::cos(double(angle))) * radius + shift;
    out[1] = init[1];
    out[2] = init[2] + float(std::sin(double(angle))) * radius;
    return true;
}
