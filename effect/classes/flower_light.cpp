/*
 * Emits ripples, wide rings, rising streaks and soft glows around a point for as long as it is
 * switched on. Each frame Update turns the elapsed time into tick counts and makes the parts from
 * the current position and size, so a change to either affects only parts made later. Each part
 * gets its motion and fade at creation and is not touched again. There is no time limit: only the
 * stop flag makes Update return false.
 */
#include "effect/classes/flower_light.h"

#include "effect/billboard.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace flower_parts {

const D3DXVECTOR3 kGroundAxis(0, 1, 0);

int32_t FlowerTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// One flat quad on the ground and one facing the camera, alike.
void FlatAndFacing(const char* texture, const BillboardRecord& record, double life, float grow) {
    CBillboard* pair[2] = {AddWorldQuad(texture, record, life, 5, false, kGroundAxis),
                           AddScreenBillboard(texture, record, life, 5)};
    for (CBillboard* b : pair) {
        if (!b) continue;
        // A grow of 0 keeps the record's size, as for the ripples; the wide ring starts at size 0
        // and needs the track to become visible.
        if (grow > 0) SizeTo(b, grow, grow, t_sqrt);
        AlphaFade(b, 0.1f, 0.7f);
    }
}

}  // namespace flower_parts

namespace efEffect {

CFlowerLight::CFlowerLight(const D3DXVECTOR3& p, float s, bool held)
    : CEffect(16, 1, 1, 0, RegisterModeFor(held)), position(p), size(s) {}

bool CFlowerLight::Update(double dt) {
    using namespace flower_parts;
    // Stop is tested before emitting, so an idling light can be ended too. Idling itself returns
    // true to stay alive.
    if (stop) return false;
    if (!emitting) return true;
    const double t = time;
    const D3DXVECTOR3 p = position;
    const float r = size;
    // This one count drives the ripples, streaks and glows, so each tick tries one of each.
    const int32_t tenths = FlowerTicks(0.1, t, dt);
    for (int32_t k = 0; k < tenths; ++k)
        FlatAndFacing("circle_02", BillboardInit(p, 0.9f * r, 0.9f * r, 0x28969632u), 0.5, 0);
    const int32_t rings = FlowerTicks(0.9, t, dt);
    for (int32_t k = 0; k < rings; ++k) FlatAndFacing("circle_11", BillboardInit(p, 0, 0, 0x3C969632u), 2.4, 1.2f * r);
    for (int32_t k = 0; k < tenths; ++k) {
        const float j = RandomFloat(0.2f, 0.4f) * r;
        const float q = RandomFloat(0.9f, 1.0f) * 0.90000004f * r;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 start = p + d * q;
        // With r = 10 a streak starts 8.1 to 9 from the centre, ends about 9.1 to 10.1 out and
        // climbs 9 to 13.5.
        const D3DXVECTOR3 end = p + d * (1.125f * q) + D3DXVECTOR3(0, RandomFloat(1.8f, 2.7f) * 0.5f * r, 0);
        CPrimitive* petal =
            AddWorldQuad("ball_03", BillboardInit(start, 0.1f * j, 2.0f * j, 0x78969632u), 1.2, 5, false, kGroundAxis);
        if (!petal) continue;
        PositionTo(petal, end, t_lerp);
        // The ground axis given at creation is replaced by the line of flight, so the streak lies
        // along its own path.
        D3DXVECTOR3 axis = end - start;
        D3DXVec3Normalize(&petal->axis, &axis);
        petal->orient = 1;
        petal->face_camera = 1;
        AlphaFade(petal, 0.2f, 0.8f);
    }
    for (int32_t k = 0; k < tenths; ++k) {
        const float v = RandomUnitFloat();
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        // The distance is drawn evenly over the radius and not over the area, so the glows gather
        // towards the centre.
        const D3DXVECTOR3 at = p + d * (v * r);
        const float g = RandomFloat(0.2f, 0.4f) * r;
        CBillboard* glow = AddScreenBillboard("ball_02", BillboardInit(at, g, 2.0f * g, 0x5D969632u), 1.4, 5);
        if (!glow) continue;
        PositionTo(glow, at + D3DXVECTOR3(0, RandomFloat(2.0f, 2.5f) * r, 0), t_lerp);
        AlphaFade(glow, 0.1f, 0.7f);
    }
    return true;
}

}  // namespace efEffect
