// Compound values of a part: the colour blend (VCOL: one colour for the whole
// part or one per corner) and the corner offsets (VERT), how they are read
// from key values and interpolated, and how a vertex colour is made from a
// part colour and the player's colour and alpha.
#pragma once
#include <cstdint>
#include <optional>

#include "foundation/values/dynamic_value.h"
#include "sprite/spritestudio/ss_model.h"

namespace articulated {

// Corners in the order of vertices, offsets and colours.
enum Corner : int { kCornerLT = 0, kCornerRT = 1, kCornerLB = 2, kCornerRB = 3 };
inline constexpr const char* kCornerNames[4] = {"LT", "RT", "LB", "RB"};

struct BlendColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f, rate = 1.0f;
};

struct ColorBlendValue {
    int target = 0;     // 0 whole part, 1 per corner
    int blendType = 0;  // 1 mix, 2 add, 3 sub, 4 mul, 0 not given (read, not used for drawing)
    BlendColor colors[4];
};

struct VertexOffsets {
    float xy[4][2] = {};  // per corner: x, y (y downward)
};

// A value as a float: a float as it is, another kind converted; false (out
// unchanged) when it does not convert.
bool ReadFloat(const dynamic_value& value, float& out);

// A colour as 0xAARRGGBB: an integer, or a text of hexadecimal digits (a
// text of decimal digits only is read as hexadecimal too). Channels 0..1 go
// to rgba[0..3]; any other value leaves rgba unchanged.
void ReadColorValue(const dynamic_value& value, float* rgba);
// A VCOL value as written in the file (the key's raw value, so that colour
// texts keep their digits).
ColorBlendValue ReadColorBlendValue(const dynamic_value& value);
ColorBlendValue InterpolateColorBlend(const SsKeyframe& left, const SsKeyframe& right, float ratio);
// Corner offsets of a VERT value; none when the LT corner cannot be read.
std::optional<VertexOffsets> ReadVertexOffsets(const dynamic_value& value);
std::optional<VertexOffsets> InterpolateVertexOffsets(const SsKeyframe& left, const SsKeyframe& right, float ratio);

// The curve handed to SsInterpolate between two keys: the left key's curve,
// with the key times filled in for Bezier keys.
SsCurve KeyCurve(const SsKeyframe& left, const SsKeyframe& right);
// The key value as written (texts never turned into numbers), or the value
// when the key has no raw form.
const dynamic_value& RawSource(const SsKeyframe& key);

struct ColorF {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
// A part colour under the player colour (ARGB), its alpha times alpha_factor.
ColorF BlendVertexColor(const ColorF& color, uint32_t player_color, float alpha_factor);
// 0..1 to 0..255: 255 at or above 1, 0 at or below 0 (and for NaN), else rounded.
uint32_t QuantizeChannel(float x);
uint32_t PackColor(const ColorF& c);

}  // namespace articulated
