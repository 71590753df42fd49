// Whole-screen and light effects: a zoom blur of a copy of the frame, a
// full-screen colour wash, a timed wait that draws nothing, a point light
// whose brightness follows an easing curve, and the auto light that holds a
// light and then fades it out.
//
// All are registered effects with pause group 1 and draw mask 1; the blur
// draws in pass 7, the wash in pass 8, the others are of kind 16.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/effect_light.h"
#include "effect/effect_table.h"
#include "foundation/system/curves.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

inline constexpr int32_t kScreenBlearPass = 7;
inline constexpr int32_t kScreenFadePass = 8;

// Blend modes of the colour wash; any other value blends by alpha.
inline constexpr int32_t kScreenFadeAdditive = 5;
inline constexpr int32_t kScreenFadeMultiply = 6;

// The screen-space drawing of one blur layer: the frame copy enlarged by
// `grow` pixels on every side, modulated by `alpha` (0 to 128).
struct ScreenBlearLayer {
    int32_t grow = 0;
    int32_t alpha = 0;
};

namespace efEffect {

class CScreenBlear final : public CEffect {
public:
    CScreenBlear(double duration, double fade_in_end, double fade_out_start, float spread, int32_t copies);
    // Gives its reference of the effect render target back.
    ~CScreenBlear() override;
    bool Update(double dt) override;
    // Takes the effect render target on the first draw (false, nothing drawn,
    // while there is none) and draws the enlarged, fainter layers over the
    // screen.
    bool Draw() override;
    // The envelope at the current time: 0 to 1.
    float Envelope() const;
    // The layers at an envelope value, from the innermost: none for 0 or 1
    // copies; at most kSpawnCountCap of them.
    std::vector<ScreenBlearLayer> Layers(float envelope) const;

    D3DTexture* frame_copy = nullptr;
    double duration;
    float spread;
    int32_t spread_pixels;  // trunc(virtual screen width x spread)
    int32_t copies;         // layers including the untouched picture
    float fade_in_end;      // fractions of the duration
    float fade_out_start;
};

class CScreenFade final : public CEffect {
public:
    CScreenFade(double duration, double fade_in_end, double fade_out_start, D3DCOLOR colour, int32_t blend);
    bool Update(double dt) override;
    // Fills the back buffer with the colour, its alpha scaled by the envelope.
    bool Draw() override;
    float Envelope() const;
    // The colour the fill uses at an envelope value (the blend decides how).
    D3DCOLOR FillColour(float envelope) const;

    double duration;
    D3DCOLOR colour;
    uint32_t alpha;  // the colour's alpha byte
    int32_t blend;
    float fade_in_end;
    float fade_out_start;
};

// Waits out the delay and then the duration; draws nothing.
class CFieldFade final : public CEffect {
public:
    CFieldFade(double duration, double delay);
    bool Update(double dt) override;

    double duration;
    double delay;
};

// A device point light on the effect light list. Without a fade-out it comes
// up over the fade-in (a fade-in of 0 keeps whatever range it was given);
// with one it falls from full to dark over that time, and then ends when the
// fade-out was started by an auto light, else stays dark.
class CLight final : public CEffect {
public:
    CLight(double fade_in, const D3DXVECTOR3& position, const float colour[4], float intensity, curve_t easing);
    // Leaves the light list and switches its device light off.
    ~CLight() override;
    bool Update(double dt) override;

    EffectLight light;
    float intensity;
    float attenuation_factor = 1.0f;
    float phase = 0;  // 0..1 before easing
    double fade_in;
    double fade_out = 0;
    bool ending = false;
    curve_t easing;
};

// Holds its light until the end of the hold, then hands it the fade-out
// (starting from the brightness it reached) and ends; the light fades out
// and ends by itself.
class CAutoLight final : public CEffect {
public:
    CAutoLight();
    bool Update(double dt) override;

    EffectHandle light;  // the light lives in the effect table on its own
    double hold_end = 0;
    double fade_out = 0;
};

}  // namespace efEffect

// Creators; null when the effect cannot be allocated.
efEffect::CScreenBlear* SpawnScreenBlear(double duration, double fade_in_end, double fade_out_start, float spread,
                                         int32_t copies);
efEffect::CScreenFade* SpawnScreenFade(double duration, double fade_in_end, double fade_out_start, D3DCOLOR colour,
                                       int32_t blend);
// Null, and nothing made, when duration and delay are both 0. The level is
// not kept: nothing reads it.
efEffect::CFieldFade* SpawnFieldFade(double duration, float level, double delay);
