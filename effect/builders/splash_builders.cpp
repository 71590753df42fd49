/*
 * Spawns two effects as sets of short-lived billboards and quads that neither function keeps or
 * returns. A piece is created, then given its size, position and alpha tracks and a start time. A
 * negative start is a wait, which is how the bubbles follow one another and the splash holds back
 * for the drop. A creation call may return null; that piece is then skipped and the rest goes on.
 */
#include "effect/builders/splash_builders.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/cone_light_builders.h"
#include "effect/builders/fire_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"

namespace {

using namespace effect_math;

}  // namespace

void EmitBubbleCloud(const D3DXVECTOR3& p, float x, D3DCOLOR colour, int32_t count) {
    // When the resulting n is 0 the loop body, which divides by n, does not run.
    const int32_t n = SpawnCount(count);
    SpriteSheet sheet;
    sheet.loop_mode = 2;
    sheet.period = 1.0;
    // Two columns and two rows of half-texture cells cover the whole picture, so cell size, grid
    // and cell_count have to change together. The period of 1.0 equals the life given to
    // AddSpriteBillboard below.
    sheet.cell_width = sheet.cell_height = 0.5f;
    sheet.columns = sheet.rows = 2;
    sheet.cell_count = 4;
    sheet.first_cell = 0;
    sheet.easing = t_lerp;
    for (int32_t i = 0; i < n; ++i) {
        // The square root spreads the bubbles evenly over the disc instead of crowding the middle.
        // With n = 100, bubble 25 gets r = 0.5 * 4 = 2, which the factor x / 3 below turns into 2x
        // / 3.
        const float r = std::sqrt(float(i) / float(n)) * 4.0f;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 o = (d * r + D3DXVECTOR3(0, RandomFloat(0, 2.5f), 0)) * (x / 3.0f);
        const float h = RandomFloat(0.15f, 0.25f) * x / 3.0f;
        CBBSprite* b = AddSpriteBillboard("bubble_00", sheet, BillboardInit(p + o, h, h, colour), 1.0, 5);
        if (!b) continue;
        PositionTo(b, p + o + D3DXVECTOR3(0, RandomFloat(1.5f, 2.5f) * x / 6.0f, 0), t_lerp);
        AlphaFade(b, 0.1f, 0.7f);
        DepthTestOff(b);
        // Later bubbles lie farther out and start 0.02 apart, so the heap grows from the centre
        // outwards; 50 bubbles take 0.98 to appear.
        StartAt(b, -0.02 * i);
    }
    EmitSmokePair(p, x, colour, nullptr, 0);
    struct SmokeRing {
        float lift, radius;
    };
    // Rings of growing height and radius; the last two entries are equal, so the widest one is
    // laid down twice.
    for (const SmokeRing& s : {SmokeRing{0.15f, 0.6f}, SmokeRing{0.2f, 0.8f}, SmokeRing{0.25f, 1.0f},
                               SmokeRing{0.25f, 1.0f}}) {
        const D3DXVECTOR3 at = p + D3DXVECTOR3(0, s.lift * x, 0);
        efEffect::SmokeRecord record;
        record.position = &at;
        record.size_factor = 1.0f;
        record.period = 0.015;
        record.start_radius = 0;
        record.end_radius = s.radius * x;
        record.color = colour;
        auto* e = burst_parts::NewGated<efEffect::CSmoke>("efEffect::CSmoke", record);
        if (!e) continue;
        // Sets the clock ahead, the reverse of the negative starts above, so the ring begins with
        // 0.4 of its time already gone.
        e->time = 0.4;
    }
}

// Runs in two phases tied by a + f: the drop waits f and flies for a, and the splash pieces start
// when it arrives. With a = 0.3 and f = 0.2 the splash begins 0.5 after the call.
void EmitRainSplash(double a, float b, const D3DXVECTOR3& p, float c, float d, D3DCOLOR e, double f) {
    const uint32_t alpha = AlphaOf(e);
    // The drop.
    {
        const float w = RandomFloat(0.04f, 0.06f) * c;
        const float h = RandomFloat(0.8f, 1.2f) * c;
        D3DXVECTOR3 v;
        DirectionFromAngles(&v, 0, d);
        // The drop shoots into p along v: it starts b back from p. The curse
        // rain's pitch of about 1.5 pi points v down, so its drops fall.
        const D3DXVECTOR3 start = p - v * b;
        if (CPrimitive* drop = AddWorldQuad("hit2", BillboardInit(start, w, 0, e), a, 2, false, D3DXVECTOR3(0, 1, 0), false)) {
            // The height starts at 0 and the width at w, so the drop stretches into a line and
            // thins to a third on its way.
            SizeTo(drop, w / 3.0f, h, t_lerp);
            PositionTo(drop, p, t_lerp);
            AlphaFade(drop, 0, 0.8f);
            StartAt(drop, -f);
            DepthTestOff(drop);
            drop->axis = -v;
            drop->orient = 1;
            drop->face_camera = 1;
        }
    }
    const double splash = -(a + f);
    // Integer division: alpha 255 gives 63 here and 7 for e3 below, and an alpha under 32 makes e3
    // fully transparent.
    const D3DCOLOR e2 = WithAlpha(e, alpha / 4);
    // Splash quads turning about the vertical.
    for (int i = 0; i < 6; ++i) {
        const float s = RandomFloat(0.1f, 0.15f) * c;
        const float rho = RandomFloatUpTo(kTwoPi);
        CPrimitive* q = AddWorldQuad("wind_00", BillboardInit(p, s, s, e2, rho), 0.5, 2, true, D3DXVECTOR3(0, 1, 0), false);
        if (!q) continue;
        SizeTo(q, 4 * s, 4 * s, t_sqrt);
        const bool positive = RandomUint(2) != 0;
        const float rate = RandomFloat(0.5f, 1.0f) * (positive ? 1.0f : -1.0f);
        q->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
        AlphaFade(q, 0.2f, 0.6f);
        q->depth_test = 1;
        StartAt(q, splash);
    }
    // Droplets thrown up and falling back.
    const float big_s = 0.12f * c;
    const float z = RandomFloat(0.02f, 0.03f) * c;
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR3 o;
        // The offset o serves twice: it is the droplet's start place around p and, times k1, its
        // sideways speed, so the droplets spread away from the hit point.
        RandomInShell(&o, 0.2f * big_s, big_s);
        const float size = RandomFloat(0.3f * z, 0.9f * z);
        // About half the drop's alpha, varied by 30 %: 255 is halved to 127 and gives 88 to 165.
        // The clamp keeps the value within one byte.
        const uint32_t da = uint32_t(std::min(255.0f, std::trunc(RandomFloat(0.7f, 1.3f) * float(alpha / 2))));
        const double life = RandomDouble(0.4, 0.6);
        CBillboard* drop = AddScreenBillboard("ball_03", BillboardInit(p + o, size, size, WithAlpha(e, da)), life, 2);
        if (!drop) continue;
        const float k1 = RandomFloat(1, 2), k2 = RandomFloat(1, 2);
        Ballistic(drop, D3DXVECTOR3(o.x * k1, o.y + k2 * 0.8f * c, o.z * k1), D3DXVECTOR3(0, -1.6f * c, 0));
        AlphaFade(drop, 0, 0.7f);
        drop->depth_test = 1;
        StartAt(drop, splash);
    }
    // Splash cones.
    const D3DCOLOR e3 = WithAlpha(e, alpha / 32);
    struct Cone {
        float width, height, top;
        D3DCOLOR colour;
    };
    // Two cone shapes, each in the quarter and the 1/32 alpha. MakeHopCone takes the wait as the
    // positive a + f, while StartAt needs it negated.
    for (const Cone& k : {Cone{0.04f * c, 0.8f * c, 1.0f, e2}, Cone{0.05f * c, 0.4f * c, 2.0f, e2},
                          Cone{0.04f * c, 0.8f * c, 1.0f, e3}, Cone{0.05f * c, 0.4f * c, 2.0f, e3}})
        MakeHopCone(0.4, p, k.width, k.height, k.top, k.colour, 2, a + f);
}
