#include "effect/classes/galaxy_ball.h"

#include <algorithm>

#include "effect/billboard.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_steps;

struct GalaxyLayer {
    D3DCOLOR colour;
    float size_factor;
    float spin;  // whole turns are 4 pi times this
};

constexpr GalaxyLayer kGalaxyLayers[4] = {
    {0xC8000000u, 1.0f, 0.0f},
    {0xB46464C8u, 0.8f, 1.0f},
    {0xB4643296u, 1.0f, -0.8f},
    {0xB43232C8u, 1.2f, 0.6f},
};

}  // namespace

CGalaxyBall::CGalaxyBall() : CEffect(16, 1, 1, 0, kRegisterUnheld) {}

bool CGalaxyBall::Update(double dt) {
    const double t = time;
    const float pi = effect_math::kPi;
    if (ReachesMark(t, dt, 0.01)) {
        for (int i = 0; i < 4; ++i) {
            const GalaxyLayer& layer = kGalaxyLayers[i];
            const float turn = float(i) * pi / 4;
            CBillboard* b = AddScreenBillboard(i == 0 ? "circle_02" : "galaxy01",
                                               BillboardInit(centre, 0, 0, layer.colour, turn), lifetime,
                                               i == 0 ? 2 : 5);
            if (!b) continue;
            const float to[2] = {layer.size_factor * radius, layer.size_factor * radius};
            const float early[2] = {grow_fraction, 0};
            b->SetTrack(kTrackSize, TrackBlendVec2Early, t_lerp, to, early);
            if (layer.spin != 0) RotationTo(b, turn + 4 * pi * layer.spin);
            const float fade_in = 0, fade_out = fade_start;
            b->SetTrack(kTrackAlpha, TrackFadeEnvelope, t_lerp, &fade_in, &fade_out);
            DepthTestOff(b);
            b->time = t;
        }
    }
    if (t < double(fade_start) * lifetime - 0.2) {
        const double g = std::min(t / (double(grow_fraction) * lifetime), 1.0);
        const int32_t n = CountPeriodicTicks(0.3 - 0.15 * g, t, dt);
        const float f = (0.29999998f * float(g) + 0.05f) * radius;
        for (int32_t k = 0; k < n; ++k) {
            for (int j = 0; j < 3; ++j) {
                D3DXVECTOR3 d;
                RandomDirection(&d);
                const D3DXVECTOR3 from = centre + d * (0.5f * f);
                const D3DXVECTOR3 to = centre + d * (2.2f * f);
                const D3DXVECTOR3 middle = (from + to) * 0.5f;
                const float amplitude = RandomFloat(1.8f, 2.2f) * f;
                const int32_t segments = RandomIntRange(4, 8);
                CreateLightningVolt(0.4, from, middle, to, (j == 0 ? 1.0f : 0.5f) * f, true, amplitude, segments, 5);
            }
        }
    }
    return t < lifetime;
}

}  // namespace efEffect
