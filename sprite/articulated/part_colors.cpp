/*
 * Turns keyframe values into colour blends and vertex offsets, interpolates them between two keys
 * and works out final vertex colours. The interpolators read both keys afresh on each call, bring
 * them to a common shape and run each channel through SsInterpolate with the curve from KeyCurve.
 * The readers leave a field as it was when its value is missing or of the wrong type, so defaults
 * survive. BlendVertexColor then applies the player's colour and alpha, and PackColor gives the
 * 32-bit form.
 */
#include "sprite/articulated/part_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sprite/spritestudio/ss_interpolate.h"

namespace articulated {
namespace {

void ReadColorEntry(const dynamic_value& entry, BlendColor& color) {
    if (entry.tag() != dynamic_value::kObject) return;
    // Seeded with the present colour, so an unreadable rgba entry changes nothing.
    float rgba[4] = {color.r, color.g, color.b, color.a};
    ReadColorValue(entry["rgba"], rgba);
    color.r = rgba[0], color.g = rgba[1], color.b = rgba[2], color.a = rgba[3];
    ReadFloat(entry["rate"], color.rate);
}

// r, g, b, a, rate by number.
float& Channel(BlendColor& c, int k) {
    switch (k) {
    case 0: return c.r;
    case 1: return c.g;
    case 2: return c.b;
    case 3: return c.a;
    default: return c.rate;
    }
}

}  // namespace

// Other types go through to_float; out is written only when a float results.
bool ReadFloat(const dynamic_value& v, float& out) {
    if (v.tag() == dynamic_value::kFloat) {
        out = v.as_float();
        return true;
    }
    dynamic_value f = to_float(v);
    if (f.tag() != dynamic_value::kFloat) return false;
    out = f.as_float();
    return true;
}

void ReadColorValue(const dynamic_value& value, float* rgba) {
    uint32_t argb;
    switch (value.tag()) {
    case dynamic_value::kInt:
        argb = uint32_t(value.as_int());
        break;
    case dynamic_value::kUnsigned:
        argb = value.as_unsigned();
        break;
    case dynamic_value::kString:
        // The string is hexadecimal ARGB: "80FF0000" gives red 1 and alpha 128 / 255, about 0.502.
        // Text that is not hexadecimal reads as 0, transparent black.
        argb = uint32_t(std::strtoul(value.as_string().c_str(), nullptr, 16));
        break;
    default:
        return;
    }
    constexpr float k = 0.003921569f;  // 1 / 255
    rgba[0] = float((argb >> 16) & 0xFF) * k;
    rgba[1] = float((argb >> 8) & 0xFF) * k;
    rgba[2] = float(argb & 0xFF) * k;
    rgba[3] = float(argb >> 24) * k;
}

ColorBlendValue ReadColorBlendValue(const dynamic_value& value) {
    ColorBlendValue out;
    const dynamic_value& target = value["target"];
    if (target.tag() == dynamic_value::kInt) out.target = target.as_int();
    else if (target.tag() == dynamic_value::kString) {
        if (target.as_string() == "whole") out.target = 0;
        else if (target.as_string() == "vertex") out.target = 1;
    }
    const dynamic_value& type = value["blendType"];
    if (type.tag() == dynamic_value::kInt) out.blendType = type.as_int();
    else if (type.tag() == dynamic_value::kString) {
        const std::string& t = type.as_string();
        // An unknown name falls back to 0, whereas an unknown target name above keeps the default.
        out.blendType = t == "mix" ? 1 : t == "mul" ? 4 : t == "add" ? 2 : t == "sub" ? 3 : 0;
    }
    // A whole-part blend fills only the first colour; the per-vertex form fills four in the order
    // of kCornerNames.
    if (out.target == 0) ReadColorEntry(value["color"], out.colors[0]);
    else if (out.target == 1)
        for (int i = 0; i < 4; ++i) ReadColorEntry(value[kCornerNames[i]], out.colors[i]);
    return out;
}

SsCurve KeyCurve(const SsKeyframe& left, const SsKeyframe& right) {
    SsCurve curve = left.curve;
    // Only a bezier curve needs the times of its two keys; they go into a copy, so the keyframe
    // stays as it is.
    if (left.ipType == SsIpType_bezier) {
        curve.startKeyTime = float(left.time);
        curve.endKeyTime = float(right.time);
    }
    return curve;
}

const dynamic_value& RawSource(const SsKeyframe& key) {
    return key.rawValue.is_nil() ? key.value : key.rawValue;
}

ColorBlendValue InterpolateColorBlend(const SsKeyframe& left, const SsKeyframe& right, float ratio) {
    ColorBlendValue a = ReadColorBlendValue(RawSource(left));
    ColorBlendValue b = ReadColorBlendValue(RawSource(right));
    // The left key decides how many colours are interpolated, and the result keeps its target and
    // blend type. With any other target the left value is returned unchanged.
    const int count = a.target == 0 ? 1 : a.target == 1 ? 4 : 0;
    if (a.target != b.target) {
        // A right key with four colours is reduced to one by taking the maximum of each channel:
        // rates of 0.2, 0.8, 0 and 0.5 become 0.8.
        if (b.target == 1) {
            BlendColor top{0, 0, 0, 0, 0};
            for (BlendColor& c : b.colors)
                for (int k = 0; k < 5; ++k) Channel(top, k) = std::max(Channel(top, k), Channel(c, k));
            b.colors[0] = top;
        } else if (b.target == 0 && a.target == 1) {
            // The single right colour is spread over the four corners so that each left corner has
            // a partner.
            b.colors[1] = b.colors[2] = b.colors[3] = b.colors[0];
        }
    }
    const SsCurve curve = KeyCurve(left, right);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 5; ++k)
            Channel(a.colors[i], k) =
                SsInterpolate(left.ipType, ratio, Channel(a.colors[i], k), Channel(b.colors[i], k), curve);
    return a;
}

std::optional<VertexOffsets> ReadVertexOffsets(const dynamic_value& value) {
    VertexOffsets out;
    // NaN marks the left-top x as unread; if it is still there at the end, the whole value counts
    // as absent, whatever the other corners held.
    out.xy[kCornerLT][0] = std::nanf("");
    for (int i = 0; i < 4; ++i) {
        const dynamic_value& corner = value[kCornerNames[i]];
        if (corner.tag() == dynamic_value::kArray) {
            const auto& items = corner.array();
            if (!items.empty()) ReadFloat(items[0], out.xy[i][0]);
            float y = 0;
            // y changes sign on reading, here and in the string form.
            if (items.size() >= 2 && ReadFloat(items[1], y)) out.xy[i][1] = -y;
        } else if (corner.tag() == dynamic_value::kString) {
            const char* text = corner.as_string().c_str();
            char* rest = nullptr;
            out.xy[i][0] = float(std::strtod(text, &rest));
            // Parsing continues where x ended, so "3 -4.5" gives x = 3 and y = 4.5.
            out.xy[i][1] = -float(std::strtod(rest, nullptr));
        }
    }
    if (std::isnan(out.xy[kCornerLT][0])) return std::nullopt;
    return out;
}

std::optional<VertexOffsets> InterpolateVertexOffsets(const SsKeyframe& left, const SsKeyframe& right, float ratio) {
    std::optional<VertexOffsets> a = ReadVertexOffsets(left.value);
    std::optional<VertexOffsets> b = ReadVertexOffsets(right.value);
    // With offsets in only one key, those are used as they are; with none in either, the result is
    // empty.
    if (!a) return b;
    if (!b) return a;
    const SsCurve curve = KeyCurve(left, right);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            a->xy[i][k] = SsInterpolate(left.ipType, ratio, a->xy[i][k], b->xy[i][k], curve);
    return a;
}

uint32_t QuantizeChannel(float x) {
    if (x >= 1.0f) return 255;
    // Negated so that NaN also becomes 0. In between, the value is rounded: 0.5 gives int(127.5 +
    // 0.5) = 128.
    if (!(x > 0.0f)) return 0;
    return uint32_t(x * 255.0f + 0.5f);
}

uint32_t PackColor(const ColorF& c) {
    return QuantizeChannel(c.a) << 24 | QuantizeChannel(c.r) << 16 | QuantizeChannel(c.g) << 8 | QuantizeChannel(c.b);
}

ColorF BlendVertexColor(const ColorF& c, uint32_t player, float alpha_factor) {
    ColorF out;
    if (player == 0xFFFFFFFFu) {
        out = c;
    } else {
        const float pr = float((player >> 16) & 0xFF), pg = float((player >> 8) & 0xFF), pb = float(player & 0xFF),
                    pa = float(player >> 24);
        // Tested after quantizing, so a vertex colour of 0.999 in each channel still counts as
        // white and takes the player's colour exactly.
        if (PackColor(c) == 0xFFFFFFFFu)
            out = ColorF{pr / 255.0f, pg / 255.0f, pb / 255.0f, pa / 255.0f};
        else
            out = ColorF{pr * c.r / 255.0f, pg * c.g / 255.0f, pb * c.b / 255.0f, pa * c.a / 255.0f};
    }
    // Applied in every case, including the white player colour that skips the multiplication.
    out.a *= alpha_factor;
    return out;
}

}  // namespace articulated
