/*
 * Builds hit effects by stacking calls to the shared builders: a flash, slash or spray first, then
 * upright bursts, rings, smoke and sounds as the variant requires. The helpers in composed_hits
 * hold the stacks that several spawners share, and many spawners are layers over another one, so a
 * change to a lower layer shows in those above it. Element hits first turn a float of the request
 * into an element type and look up their colours from it. For triple slashes, the time returned by
 * the slash builder delays the spray and burst that follow.
 */
#include "effect/spawners/composed_hit_spawners.h"

#include "effect/builders/composite_builders.h"
#include "effect/builders/element_colours.h"
#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/particle_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"

namespace composed_hits {

// The shine flash pair of the streak sprays.
void ShinePair(const D3DXVECTOR3& p, float s) {
    // The two flashes differ in size alone. Their colours have 0 in the top byte, which is the
    // alpha of a D3DCOLOR.
    EmitShineFlash(0.2, p, 1.5f * s, 0x00C86432u, 0x00C83232u, 0);
    EmitShineFlash(0.2, p, 2.0f * s, 0x00C86432u, 0x00C83232u, 0);
}

// The blue stretched flash of the stretched-flash hits.
void BlueFlash(const D3DXVECTOR3& p, float s, float r) {
    // Has no spray of its own, unlike the orange and red flashes, because Id177 and Id178 add
    // sprays of different size and count.
    EmitHitFlashStretched(p, s, r, 0x8C5A5AE6u, 0xC85A5AE6u, 1.0f, 1, 0);
}

// The orange stretched flash and its spray.
void OrangeFlash(const D3DXVECTOR3& p, float s, float r) {
    EmitHitFlashStretched(p, s, r, 0xA0C85032u, 0xDCC85032u, 1.2f, 1, 0);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, 0x8CC86432u, 0.6, 8, 0);
}

// The red stretched flash and its spray.
void RedFlash(const D3DXVECTOR3& p, float s, float r) {
    EmitHitFlashStretched(p, s, r, 0x78DC4669u, 0xC8DC4669u, 2.0f, 0, 0);
    EmitGlowStreakSpray(p, 0.3f, 1.1f * s, 0x8CC86496u, 0.6, 6, 0);
}

void UprightBurst(const D3DXVECTOR3& p, float s, D3DCOLOR c, float width_factor) {
    // The factor 1.2 is applied here, so callers pass their plain scale.
    EmitStreakBurstUpright(p, 1.2f * s, c, 0.8, 12, width_factor, 0);
}

// The element type of the element hits: float parameter A, truncated.
uint32_t HitElement(const SpawnRequest& r) { return ElementTypeOf(r.value_a); }

// The flash, spray and ring of the element hits, with the upright burst
// before the ring where a streak colour is given.
void ElementHit(const D3DXVECTOR3& p, float s, float flash_size, float ring_size, D3DCOLOR spray, D3DCOLOR ring,
                const D3DCOLOR* flash, const D3DCOLOR* streak) {
    // A null flash or streak pointer leaves that part out. Without a flash, flash_size is not
    // read, which is why Id304 can pass 0 for it.
    if (flash) EmitHitFlash(p, flash_size, *flash, 0);
    // The spray follows the plain scale, not flash_size or ring_size, so variants with a smaller
    // flash or ring keep the same spray.
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, spray, 0.6, 8, 0);
    if (streak) UprightBurst(p, s, *streak, 0.5f);
    EmitDoubleRing(p, ring_size, ring, 0);
}

// The element slash: a stretched flash at the slash angle and its spray.
void ElementSlashHit(const SpawnRequest& r, bool burst) {
    D3DCOLOR glow = 0, core = 0, spray = 0, streak = 0;
    // The element comes from value_b here, since value_a already holds the slash angle; the
    // element hits above read it from value_a. The streak colour is fetched in both variants but
    // used with the burst alone.
    ElementSlashColours(ElementTypeOf(r.value_b), &glow, &core, &spray, &streak);
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    EmitHitFlashStretched(p, s, ElementSlashAngle(r), glow, core, 1.2f, 1, 0);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, spray, 0.6, 8, 0);
    if (burst) UprightBurst(p, s, streak, 0.5f);
    // One sound or the other is played, not both: "sb021" with the burst, "sb020" without.
    SpawnSounds({burst ? "sb021" : "sb020"});
}

// The orange hit with smoke and scattered balls.
void OrangeSmokeHit(const SpawnRequest& r, bool burst) {
    // Both variants share everything but the upright burst and "ef060", which the flag adds. The
    // smoke sits below the point in proportion to the scale: with s = 2 it is 0.3 lower and has
    // size 0.6.
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    EmitHitFlash(p, s, 0xDCC83232u, 0);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, 0x8CC85032u, 0.6, 8, 0);
    if (burst) UprightBurst(p, s, 0xF0C83232u, 0.5f);
    EmitDoubleRing(p, 0.8f * s, 0xC8C85032u, 0);
    // The smoke burst takes a word it does not read where the colour would go.
    EmitSmokeBurst(0.5, p - D3DXVECTOR3(0, 0.15f * s, 0), 0.3f * s, int32_t(0xA0C85032u), 0.3);
    EmitBallScatter(0.5, p, 0.6f * s, 0xA0C85032u);
    SpawnSounds({"sb002", "sb005", "ef064"});
    if (burst) SpawnSounds({"ef060"});
}

// The two grow billboards of the white and element bursts, the second 0.05 s behind.
void GrowPair(const char* texture, double life, const D3DXVECTOR3& p, float size, D3DCOLOR c, double second_start) {
    // Two identical billboards, of which the second is shifted in time. second_start is negative
    // for a later start: Id303 passes -0.05 and Id380 passes -0.04. If the second cannot be made,
    // the first still shows.
    EmitGrowBillboard(texture, life, p, size, c, 5);
    if (CBillboard* b = EmitGrowBillboard(texture, life, p, size, c, 5)) StartAt(b, second_start);
}

}  // namespace composed_hits

using namespace composed_hits;

void EmitTripleSlashHit(const D3DXVECTOR3& p, float s, float r, D3DCOLOR glow, D3DCOLOR core, D3DCOLOR spray,
                        D3DCOLOR burst) {
    // The slashes have to come first, because they return the delay that the spray and the burst
    // wait for.
    const double d = EmitTripleSlash(p, s, r, glow, core);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, spray, 0.6, 8, d);
    EmitStreakBurstFlat(p, 1.2f * s, burst, 0.8, 12, 0.5f, d);
    // The sounds are given no delay, so d does not hold them back.
    SpawnSounds({"sb020", "sb023"});
}

// ---- stretched flashes

void SpawnBillboards_Id177(const D3DXVECTOR3& p, float s, float r) {
    BlueFlash(p, s, r);
    // This lighter spray, 0.8 * s with 4 as its count, is also what Id13 and Id438 show, as both
    // are built on this spawner.
    EmitGlowStreakSpray(p, 0.15f, 0.8f * s, 0x8C6464C8u, 0.6, 4, 0);
}

void SpawnBillboards_Id178(const D3DXVECTOR3& p, float s, float r) {
    BlueFlash(p, s, r);
    // The heavier version of the blue hit: the spray grows to 1.1 * s and its count to 8, and an
    // upright burst is added.
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, 0x8C6464C8u, 0.6, 8, 0);
    UprightBurst(p, s, 0xF03232C8u, 0.5f);
}

void SpawnBillboards_Id13(const D3DXVECTOR3& p, float s, float r) {
    SpawnBillboards_Id177(p, s, r);
    // The rings are the one thing added to Id177. Id14 does the same over Id178 with 2 in place of
    // 1, and the orange pair Id15 and Id16 follows the same pattern.
    EmitImpactRings(p, s, 0xC85A5AE6u, 1, 1.0f, 0);
}

void SpawnBillboards_Id14(const D3DXVECTOR3& p, float s, float r) {
    SpawnBillboards_Id178(p, s, r);
    EmitImpactRings(p, s, 0xC85A5AE6u, 2, 1.0f, 0);
}

void SpawnBillboards_Id438(const D3DXVECTOR3& p, float s) {
    // Takes no angle from the caller and picks one at random from a full turn, so repeated hits do
    // not look alike. The scale is halved before the layers apply their own factors: with s = 2
    // the flash gets 1 and the spray 0.8.
    SpawnBillboards_Id177(p, 0.5f * s, RandomFloat(0, effect_math::kTwoPi));
    EmitImpactRings(p, 0.5f * s, 0xC85A5AE6u, 1, 1.0f, 0);
    SpawnSounds({"ef014"});
}

void SpawnBillboards_Id173(const D3DXVECTOR3& p, float s, float r) { OrangeFlash(p, s, r); }

void SpawnBillboards_Id174(const D3DXVECTOR3& p, float s, float r) {
    OrangeFlash(p, s, r);
    UprightBurst(p, s, 0xF0C85032u, 0.5f);
}

void SpawnBillboards_Id15(const D3DXVECTOR3& p, float s, float r) {
    SpawnBillboards_Id173(p, s, r);
    EmitImpactRings(p, s, 0xDCC85032u, 1, 1.0f, 0);
}

void SpawnBillboards_Id16(const D3DXVECTOR3& p, float s, float r) {
    // Three layers deep: Id174 brings the orange flash, its spray and the upright burst, and the
    // rings go on top. A change in OrangeFlash therefore reaches Id173, Id174, Id15 and Id16.
    SpawnBillboards_Id174(p, s, r);
    EmitImpactRings(p, s, 0xDCC85032u, 2, 1.0f, 0);
}

void SpawnBillboards_Id175(const D3DXVECTOR3& p, float s, float r) { RedFlash(p, s, r); }

void SpawnBillboards_Id176(const D3DXVECTOR3& p, float s, float r) {
    RedFlash(p, s, r);
    UprightBurst(p, s, 0xF0C83232u, 0.5f);
}

// ---- triple slashes

void SpawnBillboards_Id182(const D3DXVECTOR3& p, float s, float r) {
    const double d = EmitTripleSlash(p, s, r, 0x8CDC4669u, 0xC8DC4669u);
    // The light triple slash: a spray of 4 at 0.8 * s instead of 8 at 1.1 * s, no flat burst and
    // one sound. It cannot use EmitTripleSlashHit, which fixes those values.
    EmitGlowStreakSpray(p, 0.15f, 0.8f * s, 0x8CC86432u, 0.6, 4, d);
    SpawnSounds({"sb020"});
}

void SpawnBillboards_Id183(const D3DXVECTOR3& p, float s, float r) {
    // Glow and core share their red, green and blue and differ in alpha alone, 0x8C against 0xC8.
    // Id458 and Id459 keep to this with a green and an olive colour.
    EmitTripleSlashHit(p, s, r, 0x8CDC4669u, 0xC8DC4669u, 0x8CC86432u, 0xF0C83232u);
}

void SpawnBillboards_Id458(const D3DXVECTOR3& p, float s, float r) {
    EmitTripleSlashHit(p, s, r, 0x8C32C832u, 0xC832C832u, 0x8C64FA14u, 0xF0145014u);
}

void SpawnBillboards_Id459(const D3DXVECTOR3& p, float s, float r) {
    EmitTripleSlashHit(p, s, r, 0x8C969632u, 0xC8969632u, 0x8CC86432u, 0xF03C3C14u);
}

// ---- streak sprays and balls

void SpawnBillboards_Id169(const D3DXVECTOR3& p, float s) {
    EmitStreakSpray(p, 0.15f, 1.4f * s, 0xC8C83232u, 0.6, 12, 0);
    // Id17 gets its shine through this spawner, whereas Id171 makes a similar spray in another
    // colour with rings and no shine.
    ShinePair(p, s);
}

void SpawnBillboards_Id170(const D3DXVECTOR3& p, float s) {
    EmitStreakSpray(p, 0.1f, s, 0xC8C86432u, 1.0, 12, 0);
    ShinePair(p, s);
    UprightBurst(p, s, 0xF0C83232u, 1.0f);
}

void SpawnBillboards_Id17(const D3DXVECTOR3& p, float s) {
    SpawnBillboards_Id169(p, s);
    EmitImpactRings(p, s, 0xF0C85032u, 1, 1.0f, 0);
}

void SpawnBillboards_Id18(const D3DXVECTOR3& p, float s) {
    // Adds rings to Id170, with 2 where the lighter Id17 passes 1.
    SpawnBillboards_Id170(p, s);
    EmitImpactRings(p, s, 0xF0C85032u, 2, 1.0f, 0);
}

void SpawnBillboards_Id171(const D3DXVECTOR3& p, float s) {
    EmitStreakSpray(p, 0.15f, 1.4f * s, 0xC8C86432u, 0.6, 12, 0);
    EmitImpactRings(p, s, 0xF0C85032u, 1, 1.0f, 0);
}

void SpawnBillboards_Id172(const D3DXVECTOR3& p, float s) {
    // The same spray as in Id170; the shine pair gives way to rings, and the upright burst takes
    // another colour.
    EmitStreakSpray(p, 0.1f, s, 0xC8C86432u, 1.0, 12, 0);
    EmitImpactRings(p, s, 0xF0C85032u, 2, 1.0f, 0);
    UprightBurst(p, s, 0xF0C85032u, 1.0f);
}

void SpawnBillboards_Id11(const D3DXVECTOR3& p, float s) {
    EmitGravityBalls(p, 1.5f * s, 0xC8C86432u, 16);
    EmitImpactRings(p, s, 0xF0C85032u, 1, 1.4f, 0);
}

void SpawnBillboards_Id468(const D3DXVECTOR3& p, float s, int32_t element) {
    // A negative element wraps to a large unsigned value (-1 becomes 0xFFFFFFFF), so handling of
    // the range is left to the colour lookups.
    const uint32_t t = uint32_t(element);
    // Rings and upright burst share this colour, while the balls take the element colour itself.
    const D3DCOLOR ring = ElementRingColour(t);
    EmitGravityBalls(p, s, ElementColour(t), 16);
    EmitImpactRings(p, s, ring, 2, 1.4f, 0);
    UprightBurst(p, s, ring, 1.0f);
}

// The orange row of the element ball hit.
void SpawnBillboards_Id168(const D3DXVECTOR3& p, float s) { SpawnBillboards_Id468(p, s, 0); }

// Reaches Id468 with element 0 by way of Id168, so the three stay alike as long as Id468 is the
// one that changes.
void SpawnBillboards_Id12(const D3DXVECTOR3& p, float s) { SpawnBillboards_Id168(p, s); }

void SpawnBillboards_Id444(const D3DXVECTOR3& p, float s) { EmitImpactCluster(p, s, 0); }

// ---- element hits

void SpawnBillboards_Id307(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0, flash = 0;
    // The null pointer stands for the streak colour, which this variant does not need.
    ElementHitColours(HitElement(r), &spray, &ring, &flash, nullptr);
    // The flash is drawn at half the scale; this and the missing "sb023" are what set it apart
    // from Id308.
    ElementHit(r.position, r.scale, 0.5f * r.scale, r.scale, spray, ring, &flash, nullptr);
    SpawnSounds({"sb024"});
}

void SpawnBillboards_Id308(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0, flash = 0;
    ElementHitColours(HitElement(r), &spray, &ring, &flash, nullptr);
    ElementHit(r.position, r.scale, r.scale, r.scale, spray, ring, &flash, nullptr);
    SpawnSounds({"sb024", "sb023"});
}

void SpawnBillboards_Id309(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0, flash = 0, streak = 0;
    // The full variant asks for the streak colour too and hands it to ElementHit, which then adds
    // the upright burst.
    ElementHitColours(HitElement(r), &spray, &ring, &flash, &streak);
    ElementHit(r.position, r.scale, r.scale, r.scale, spray, ring, &flash, &streak);
    SpawnSounds({"sb021", "sb023"});
}

void SpawnBillboards_Id304(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0;
    ElementHitColoursBright(HitElement(r), &spray, &ring, nullptr, nullptr);
    // The bright variants draw their ring at 0.8 of the scale, where Id307 to Id309 use the whole
    // scale. This one has neither flash nor streak, leaving just spray and ring.
    ElementHit(r.position, r.scale, 0, 0.8f * r.scale, spray, ring, nullptr, nullptr);
    SpawnSounds({"sb024"});
}

void SpawnBillboards_Id305(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0, flash = 0;
    ElementHitColoursBright(HitElement(r), &spray, &ring, &flash, nullptr);
    ElementHit(r.position, r.scale, r.scale, 0.8f * r.scale, spray, ring, &flash, nullptr);
    SpawnSounds({"sb024", "sb023"});
}

void SpawnBillboards_Id306(const SpawnRequest& r) {
    D3DCOLOR spray = 0, ring = 0, flash = 0, streak = 0;
    ElementHitColoursBright(HitElement(r), &spray, &ring, &flash, &streak);
    // The same stack as Id309 with the bright colours and the smaller ring.
    ElementHit(r.position, r.scale, r.scale, 0.8f * r.scale, spray, ring, &flash, &streak);
    SpawnSounds({"sb021", "sb023"});
}

void SpawnBillboards_Id297(const SpawnRequest& r) {
    const uint32_t e = HitElement(r);
    // Plays no sound here; Id302 and Id303 start from this fountain and add their own.
    EmitSparkFountain(r.position, r.scale, ElementColour(e), ElementGlowColour(e), ElementDeepColour(e));
}

void SpawnBillboards_Id302(const SpawnRequest& r) {
    SpawnBillboards_Id297(r);
    EmitStreakBurstFlat(r.position, r.scale, ElementColour(HitElement(r)), 1.0, 12, 1.0f, 0);
    SpawnSounds({"sb005"});
}

void SpawnBillboards_Id303(const SpawnRequest& r) {
    SpawnBillboards_Id297(r);
    const D3DCOLOR c = ElementColour(HitElement(r));
    // Larger than in Id302, which passes the plain scale. With a scale of 2 the burst gets 2.4 and
    // the pair below grows to 3.
    EmitStreakBurstFlat(r.position, 1.2f * r.scale, c, 1.0, 12, 1.0f, 0);
    // The pair overlaps for most of its 0.4 s, and each billboard is drawn with the alpha of the
    // element colour halved.
    GrowPair("circle_11", 0.4, r.position, 1.5f * r.scale, AlphaHalved(c), -0.05);
    SpawnSounds({"sb006"});
}

void SpawnBillboards_Id298(const SpawnRequest& r) {
    EmitElementSlash(r, 0);
    SpawnSounds({"sb024"});
}

// Converts value_a from degrees to radians, adding one turn if it is negative and mirroring it if
// direction is negative. For value_a = -30 the angle is 330 degrees, about 5.76; with direction -1
// it becomes 30 degrees, about 0.524. A direction of 0 does not mirror.
float ElementSlashAngle(const SpawnRequest& r) {
    float a = r.value_a;
    if (a < 0) a += 360.0f;
    if (r.direction < 0) a = 360.0f - a;
    return a * (effect_math::kPi / 180.0f);
}

void SpawnBillboards_Id299(const SpawnRequest& r) { ElementSlashHit(r, false); }

void SpawnBillboards_Id300(const SpawnRequest& r) { ElementSlashHit(r, true); }

void SpawnBillboards_Id292(const SpawnRequest& r) { OrangeSmokeHit(r, false); }

void SpawnBillboards_Id293(const SpawnRequest& r) { OrangeSmokeHit(r, true); }

void SpawnBillboards_Id380(const SpawnRequest& r) {
    EmitStreakBurstFlat(r.position, 0.6f * r.scale, 0xC8FFFFFFu, 0.8, 12, 1.0f, 0);
    SpawnSounds({"sc015"});
    // The second circle starts 0.04 s after the first, and both last 0.32 s, so the pair is over
    // after about 0.36 s.
    GrowPair("circle_30", 0.32, r.position, 1.8f * r.scale, 0x64FFFFFFu, -0.04);
}

// ---- motes, smoke, wind and others

void SpawnBillboards_Id83(const D3DXVECTOR3& p, float s) { EmitRisingMotes(p, s, 0xC8643296u, 5); }

void SpawnBillboards_Id319(const D3DXVECTOR3& p, float s) { EmitRisingMotes(p, s, 0xC83232C8u, 5); }

void SpawnBillboards_Id410(const D3DXVECTOR3& p, float s) { EmitRisingMotes(p, s, 0xC8969632u, 5); }

void SpawnBillboards_Id460(const D3DXVECTOR3& p, float s) {
    // The motes of Id83, Id319 and Id410 in another colour, and the one of the four that also
    // plays a sound here.
    EmitRisingMotes(p, s, 0xC8C83232u, 5);
    SpawnSounds({"ef098"});
}

void SpawnBillboards_Id291(const D3DXVECTOR3& p, float s) { EmitRisingBubble(p, s); }

// The velocity is passed by address and handed on untouched.
void SpawnBillboards_Id2(const D3DXVECTOR3& p, float s, const D3DXVECTOR3* velocity) {
    EmitSmokePair(p, s, 0xA0F0F0F0u, velocity, 0);
}

void SpawnBillboards_Id146(const SpawnRequest& r) {
    // value_a serves as the x component of the velocity; y and z stay 0. The vector is a local, so
    // its address holds good just until this function returns.
    const D3DXVECTOR3 v(r.value_a, 0, 0);
    SpawnBillboards_Id2(r.position, r.scale, &v);
}

// The column plays "ef073", "ef810" and "ef098" itself.
void SpawnBillboards_Id35(const D3DXVECTOR3& p, float s) { EmitWhirlwindColumn(p, s, 1.1f * s + 3.3f, 0); }

void SpawnBillboards_Id63(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target) {
    EmitWindStrike(flight_time, start, target, 1);
}

void SpawnBillboards_Id450(const D3DXVECTOR3& p, float s, uint8_t ccw) {
    // Id448 has the same values and sounds but uses the screen builder, so a change of look has to
    // be made in both.
    EmitWindRingSwirl(p, s, 0xC8C85032u, 3, 3.2f, ccw);
    SpawnSounds({"sb021", "ef908", "ef909", "ef044"});
}

void SpawnBillboards_Id448(const D3DXVECTOR3& p, float s, uint8_t ccw) {
    EmitWindRingSwirlScreen(p, s, 0xC8C85032u, 3, 3.2f, ccw);
    SpawnSounds({"sb021", "ef908", "ef909", "ef044"});
}
