/*
 * Makes the single growing billboards and small stacks that the other builders dress their effects
 * with. Every function follows one path: create the billboard with its start values, leave or skip
 * on null, then set size, alpha and sometimes rotation targets that run over the life.
 * Screen-facing forms set the depth test themselves, and the world quads share WorldQuad.
 * Functions that take a delay or start apply it themselves; the others leave it to the caller, who
 * must check for null first.
 */
#include "effect/builders/grow_builders.h"

#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

using namespace effect_math;

// The world quad of these builders: align 0, axis (0, 1, 0), face-camera 0.
CPrimitive* WorldQuad(const char* texture, double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                      int32_t kind) {
    return AddWorldQuad(texture, BillboardInit(position, size, size, colour), life, kind);
}

}  // namespace

CBillboard* EmitGrowBillboard(const char* texture, double life, const D3DXVECTOR3& position, float size,
                              D3DCOLOR colour, int32_t kind) {
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(position, 0, 0, colour), life, kind);
    if (!b) return nullptr;
    SizeTo(b, size, size, t_sqrt);
    // The alpha is full from the first moment and falls after 70 % of the life: with a life of 0.4
    // s, from 0.28 s on.
    AlphaFade(b, 0, 0.7f);
    DepthTestOff(b);
    return b;
}

CBillboard* EmitGrowBillboardSoft(const char* texture, double life, const D3DXVECTOR3& position, float size,
                                  D3DCOLOR colour, int32_t kind) {
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(position, 0, 0, colour), life, kind);
    if (!b) return nullptr;
    SizeTo(b, size, size, t_sqrt2);
    AlphaFade(b, 0, 0.7f);
    DepthTestOff(b);
    return b;
}

CBillboard* EmitGrowQuad(const char* texture, double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                         int32_t kind, const D3DXVECTOR3* axis) {
    CPrimitive* q = WorldQuad(texture, life, position, 0, colour, kind);
    if (!q) return nullptr;
    SizeTo(q, size, size, t_sqrt);
    AlphaFade(q, 0, 0.7f);
    // The axis and the orient byte are set together, since the axis is meant to take effect only
    // with the byte. The vector is copied, so the caller's need not outlive the call.
    if (axis) {
        q->axis = *axis;
        q->orient = 1;
    }
    return q;
}

CBillboard* EmitGrowQuadSoft(const char* texture, double life, const D3DXVECTOR3& position, float size,
                             D3DCOLOR colour, int32_t kind) {
    CPrimitive* q = WorldQuad(texture, life, position, 0, colour, kind);
    if (!q) return nullptr;
    SizeTo(q, size, size, t_sqrt2);
    AlphaFade(q, 0, 0.7f);
    return q;
}

bool EmitGrowQuadEased(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                       float end_size, D3DCOLOR colour, int32_t kind, curve_t easing) {
    // The 1 switches the depth test on; all other behaviour lives in the depth variant, so the two
    // cannot drift apart.
    return EmitGrowQuadEasedDepth(texture, life, position, start_size, end_size, colour, kind, easing, 1);
}

bool EmitGrowQuadEasedDepth(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                            float end_size, D3DCOLOR colour, int32_t kind, curve_t easing, uint8_t depth_test) {
    // The quad is created at its start size, not at 0 as in the other quad builders, so a start
    // larger than the end gives a shrinking quad.
    CPrimitive* q = WorldQuad(texture, life, position, start_size, colour, kind);
    if (!q) return false;
    SizeTo(q, end_size, end_size, easing);
    AlphaFade(q, 0, 0.7f);
    q->depth_test = depth_test;
    return true;
}

CBillboard* EmitSpinGrow(const char* texture, double life, const D3DXVECTOR3& position, float start_size,
                         float end_size, D3DCOLOR colour, int32_t kind) {
    const float r0 = RandomFloatUpTo(kTwoPi);
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(position, start_size, start_size, colour, r0), life, kind);
    if (!b) return nullptr;
    // Equal sizes take the t_pow2 branch, which makes no difference as the size then stays put.
    SizeTo(b, end_size, end_size, start_size < end_size ? t_sqrt : t_pow2);
    // The angle grows with the life to keep the speed at one turn a second: a life of 0.5 s turns
    // it by half a circle.
    RotationTo(b, r0 + kTwoPi * float(life));
    AlphaFade(b, 0.3f, 0.7f);
    DepthTestOff(b);
    return b;
}

void EmitCrossFlash(double life, const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR colour,
                    uint8_t depth_test, double delay) {
    // The cross and the halo are made independently, so one may appear without the other.
    if (CBillboard* b = AddScreenBillboard("cross_01", BillboardInit(position, 0, 0, colour, rotation), life, 5)) {
        SizeTo(b, size, size, t_rsin);
        AlphaFade(b, 0.1f, 0.6f);
        b->depth_test = depth_test;
        StartAt(b, -delay);
    }
    const float halo = 0.3f * size;
    // Integer division: an alpha of 144 gives the halo 48, and an alpha below 3 gives 0. The halo
    // also starts at 0.3 x size rather than 0, so it is visible before it swells to 0.4.
    const D3DCOLOR halo_colour = WithAlpha(colour, AlphaOf(colour) / 3);
    if (CBillboard* b = AddScreenBillboard("circle_01", BillboardInit(position, halo, halo, halo_colour), life, 5)) {
        SizeTo(b, 0.4f * size, 0.4f * size, t_rsin);
        AlphaFade(b, 0.1f, 0.6f);
        b->depth_test = depth_test;
        StartAt(b, -delay);
    }
}

CBillboard* EmitStackedRings(const D3DXVECTOR3& position, float size, float height, const char* texture) {
    CBillboard* last = nullptr;
    for (int i = 0; i < 10; ++i) {
        const float turn = 0.06f * float(i);
        // The steps are tenths of the height counted from 0, so the top quad sits at 0.9 of it:
        // with a height of 5, at 4.5.
        const D3DXVECTOR3 at(position.x, position.y + float(i) / 10.0f * height, position.z);
        CPrimitive* q = AddWorldQuad(texture, BillboardInit(at, size, size, 0x502828C8u, turn), 1.4, 5);
        // A quad that could not be made leaves a gap, and the result is then the highest one that
        // was made. With all ten made, that one starts at -0.54, so a caller that sets its start
        // again breaks the sequence.
        if (!q) continue;
        RotationTo(q, turn + 0.4f);
        AlphaFade(q, 0.1f, 0.7f);
        StartAt(q, -0.06 * i);
        last = q;
    }
    return last;
}

void EmitBarrierRipple(const D3DXVECTOR3& centre, float size, D3DCOLOR colour, double start) {
    // The centre is raised by the size before anything is made, so callers pass the barrier's base
    // point.
    const D3DXVECTOR3 at(centre.x, centre.y + size, centre.z);
    CBillboard* b = AddScreenBillboard("mag_deff", BillboardInit(at, size, size, colour), 1.6, 5);
    if (!b) return;
    SizeTo(b, 1.7f * size, 1.7f * size, t_sqrt);
    AlphaFade(b, 0.2f, 0.7f);
    // The start is used as given, not negated as in EmitCrossFlash: a caller that wants a delay
    // passes a negative value.
    StartAt(b, start);
}
