/*
 * Blends two key values by the formula for the key's type; for Bezier it first searches the time
 * curve for the parameter, then evaluates the value curve there.
 */
#include "sprite/spritestudio/ss_interpolate.h"

namespace {

float Cubic(float h, float p0, float p1, float p2, float p3) {
    float u = 1.0f - h;
    return u * u * u * p0 + 3.0f * u * u * h * p1 + 3.0f * u * h * h * p2 + h * h * h * p3;
}

}  // namespace

float SsBezierValue(float start, float end, float t, const SsCurve& curve) {
    const float x0 = curve.startKeyTime;
    const float x1 = curve.startKeyTime + curve.startTime;
    const float x2 = curve.endKeyTime + curve.endTime;
    const float x3 = curve.endKeyTime;
    const float target = x0 + (x3 - x0) * t;
    // This is Cubic at h = 0.5, the first comparison; steps from 0.125 down to 1/512 follow, so h
    // stays between 1/512 and 511/512. The search relies on time rising with h.
    const float mid = 0.125f * x0 + 0.375f * x1 + 0.375f * x2 + 0.125f * x3;
    float h = mid > target ? 0.25f : 0.75f;
    float step = 0.125f;
    for (int i = 0; i < 7; ++i, step *= 0.5f) {
        if (Cubic(h, x0, x1, x2, x3) > target)
            h -= step;
        else
            h += step;
    }
    return Cubic(h, start, curve.startValue + start, curve.endValue + end, end);
}

float SsInterpolate(SsIpType type, float t, float start, float end, const SsCurve& curve) {
    switch (type) {
    case SsIpType_linear:
        return start + (end - start) * t;
    case SsIpType_hermite: {
        float t2 = t * t, t3 = t2 * t;
        // The curve values are absolute here and become tangents by subtraction, while Bezier adds
        // them as offsets: 0 to 10 with curve values 8 and 10 gives 6 at t = 0.5.
        return (2 * t3 - 3 * t2 + 1) * start + (3 * t2 - 2 * t3) * end + (t3 - 2 * t2 + t) * (curve.startValue - start) +
               (t3 - t2) * (curve.endValue - end);
    }
    case SsIpType_bezier:
        return SsBezierValue(start, end, t, curve);
    case SsIpType_acceleration:
        return start + (end - start) * (t * t);
    case SsIpType_deceleration: {
        float u = 1.0f - t;
        return start + (end - start) * (1.0f - u * u);
    }
    default:
        return start;
    }
}
