/*
 * Builds the flash of a thrust hit out of short-lived models and quads. CHitThrust::Update runs
 * three schedules on one clock, for cones, stream rings and pulses, with colours from one of two
 * palettes picked by blue_look. The Make methods return false only when a model's shape cannot be
 * built, which ends the effect; a failed allocation just loses that piece. The derived classes
 * choose the stream colour and whether sounds play.
 */
#include "effect/classes/thrust_hits.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The light blue every blue part and CHitThrust2's stream rings end in.
constexpr D3DCOLOR kThrustLightBlue = 0x1E91FFu;
constexpr D3DCOLOR kThrustSkyBlue = 0xFF87CDEBu;  // alpha 255, red 135, green 205, blue 235

// The two palettes below are filled by position, so a change in field order must be made there
// too.
struct ThrustLook {
    D3DCOLOR cone;          // cone and pulse-streak parameter colours
    D3DCOLOR cone_bottom;   // cone vertex ramp, bottom row
    D3DCOLOR stream;        // stream-ring parameter colours
    D3DCOLOR streak;        // pulse-streak vertex colour, both rows
    D3DCOLOR pulse_ring;    // pulse ring colour
};

constexpr ThrustLook kThrustRed{0xFFFF6446u, 0xC83232u, 0x00C86432u, 0xC85032u, 0x64C89664u};
// The mask drops the alpha byte of the sky blue, leaving 0x87CDEB as the vertex colour.
constexpr ThrustLook kThrustBlue{kThrustSkyBlue, 0x3232C8u, 0x006464C8u, kThrustSkyBlue & 0xFFFFFFu, 0x646464C8u};

const ThrustLook& ThrustLookOf(uint8_t blue) { return blue ? kThrustBlue : kThrustRed; }

// A model of the thrust: kind 5, its cylinder shape, texture and aim along
// the thrust. Null when it cannot be allocated; `built` false (and the model
// deleted) when its shape cannot be built.
CEffectModel* ThrustModel(const EffectModelParams& params, double life, uint32_t columns, float top, float bottom,
                          const char* texture, const D3DXVECTOR3& axis, bool* built) {
    *built = true;
    CEffectModel* m = NewEffectModel(params, life, 5);
    if (!m) return nullptr;
    if (!m->model.BuildCylinder(columns, 1, top, bottom)) {
        // The model is deleted before anyone else sees it. Callers must read `built`, because a
        // null result alone also stands for a failed allocation, which they tolerate.
        delete m;
        *built = false;
        return nullptr;
    }
    m->SetTexture(texture);
    ModelAim(m, axis);
    return m;
}

}  // namespace

CHitThrust::CHitThrust(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, uint8_t blue, D3DCOLOR stream_bottom_red)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      direction(*d),
      size(s),
      blue_look(blue),
      stream_bottom_red_(stream_bottom_red) {
    for (const char* name : {"ball_02", "explo_00", "circle_11", "effect06", "effect09"})
        resources.PreloadTexture(name);
}

bool CHitThrust::MakeCone(float sign) {
    const ThrustLook& look = ThrustLookOf(blue_look);
    bool built = true;
    // The cone is set back from the target by 2.25 times the direction vector; as that is not
    // normalised, a length of 2 means 4.5 units.
    CEffectModel* m = ThrustModel(ModelParams(position - direction * 2.25f, {0, 3, 0}, 0, look.cone, look.cone, 0,
                                              0.01f, 2, 1),
                                  0.3, 16, 0.1f, 1.4f, "effect06", direction, &built);
    if (!m) return built;
    ModelScaleTo(m, {2 * size, 3, 2 * size}, t_sqrt);
    // Update passes 1 and -1, so the two cones twist opposite ways, by up to 45 degrees.
    ModelAngleTo(m, sign * RandomFloatUpTo(kPi / 4));
    ModelAlphaEnvelope(m, 0.3f, 0.4f);
    ModelRgbRamp(m, 0xFFFFFFu, look.cone_bottom);
    ModelParamAlphas(m, 100, 100);
    return true;
}

bool CHitThrust::MakeStreamRing(double t) {
    const ThrustLook& look = ThrustLookOf(blue_look);
    // q is the share of the effect's 0.35 s that has passed, capped because the last frame can
    // overshoot. At t = 0.2625 it is 0.75: the ring sits 2.25 sizes ahead of the target and opens
    // to a width of one size, against two at the start.
    const float q = float(std::min(t / 0.35, 1.0));
    const float angle = RandomFloatUpTo(kTwoPi);
    bool built = true;
    CEffectModel* m = ThrustModel(ModelParams(position + direction * (3 * size * q), {0, 2, 0}, angle, look.stream,
                                              look.stream, 0, 0.01f, 6, 1),
                                  0.225, 20, 0.4f, 1.0f, "effect06", direction, &built);
    if (!m) return built;
    const float w = 2 * size * std::sqrt(std::max(0.0f, 1 - q));
    ModelScaleTo(m, {w, 2, w}, t_sqrt);
    ModelAlphaEnvelope(m, 0.35f, 0.4f);
    // The colour given to the constructor counts only for the red look; the blue look replaces it.
    ModelRgbRamp(m, 0xFFFFFFu, blue_look ? kThrustLightBlue : stream_bottom_red_);
    ModelParamAlphas(m, 150, 100);
    return true;
}

bool CHitThrust::MakePulse() {
    const ThrustLook& look = ThrustLookOf(blue_look);
    const float angle = RandomFloatUpTo(kTwoPi);
    bool built = true;
    if (CEffectModel* m = ThrustModel(ModelParams(position, {size, 0, size}, angle, look.cone, look.cone, 0, 0.01f,
                                                  3, 0.8f),
                                      0.2, 16, 1.0f, 1.0f, "effect01", direction, &built)) {
        // The streak starts flat and wide and ends as a line: its width shrinks from size to 0
        // while its length grows from 0 to 6 sizes.
        ModelScaleTo(m, {0, 6 * size, 0}, t_sqrt);
        ModelRectTo(m, 0, 0, 1, 1, t_sqrt);
        ModelAlphaEnvelope(m, 0.3f, 0.6f);
        ModelRgbRamp(m, look.streak, look.streak);
        ModelParamAlphas(m, 50, 100);
    }
    // Tested before the ring is made, so a shape failure leaves no lone ring, while a failed
    // allocation still gets one.
    if (!built) return false;
    if (CPrimitive* ring = AddWorldQuad("circle_11", BillboardInit(position, 0, 0, look.pulse_ring),
                                        double(0.4f), 5, true, direction, false)) {
        SizeTo(ring, 1.3f * size, 1.3f * size, t_sqrt);
        AlphaFade(ring, 0.2f, 0.3f);
    }
    return true;
}

bool CHitThrust::Update(double dt) {
    const double t = time;
    if (ReachesMark(t, dt, 0.005)) {
        if (!MakeCone(1) || !MakeCone(-1)) return false;
    }
    // Ticks that fall into one frame share the same t, so their rings coincide in place and width
    // and differ only in angle.
    for (int32_t n = CountPeriodicTicks(0.045, t, dt); n > 0; --n)
        if (!MakeStreamRing(t)) return false;
    if (pulses_made < kPulseCount) {
        // The count is checked per tick as well, since a long frame can bring more ticks than
        // pulses remain.
        for (int32_t n = CountPeriodicTicks(0.035, t, dt); n > 0 && pulses_made < kPulseCount; --n) {
            if (!MakePulse()) return false;
            ++pulses_made;
        }
    }
    // Parts already made outlast this: a stream ring lives 0.225 s from its own start.
    return t < 0.35;
}

CHitThrust2::CHitThrust2(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, uint8_t blue)
    : CHitThrust(p, d, s, blue, kThrustLightBlue) {
    // The base constructor has already preloaded the textures when the sounds start.
    PlayEffectSound("ef704", 100, 0);
    PlayEffectSound("ef933", 100, 0);
}

CHitThrust3::CHitThrust3(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, uint8_t blue)
    : CHitThrust(p, d, s, blue, 0xFF6446u) {}

}  // namespace efEffect
