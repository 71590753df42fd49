// In-between values of key-frame tracks, number by number, in 32-bit floats.
#pragma once
#include "sprite/spritestudio/ss_model.h"

// t is 0 at the start key and 1 at the end key. Unknown types give start.
float SsInterpolate(SsIpType type, float t, float start, float end, const SsCurve& curve);
// The Bezier value: the curve's time parameter is found by a fixed search of
// eight comparisons (it always ends on an odd multiple of 1/512).
float SsBezierValue(float start, float end, float t, const SsCurve& curve);
