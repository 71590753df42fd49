/*
 * Adapts the spawn functions that take positions by pointer to the shared builders that take them
 * by reference. A call goes straight through to its builder, and where there is a result it is
 * handed back unchanged; no state is kept between calls and they need no order. Positions are
 * dereferenced without a test and must not be null, except in SpawnSmokeTest, which stores the
 * pointer. Other pointers, such as the optional vectors, are mostly passed on as they are. Many
 * neighbours share a signature and differ only in the builder they reach, so a mix-up between them
 * still compiles.
 */
#include "effect/effect_builders.h"

#include "effect/builders/cone_light_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/splash_builders.h"
#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/particle_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/fire_breath_spear.h"
#include "effect/classes/smoke_wind.h"
#include "effect/spawners/billboard_spawners.h"
#include "effect/spawners/composed_hit_spawners.h"
#include "effect/spawners/popup_ball_spawners.h"

// Dereferencing the position selects the overload that takes a reference, so this does not call
// itself.
void SpawnBillboards_Id169(const D3DXVECTOR3* position, float size) { SpawnBillboards_Id169(*position, size); }

// The enchantment's spark is the ball streak, with its one colour cycle.
void SpawnEnchantSpark(const D3DXVECTOR3* p, float s, D3DCOLOR c) { EmitBallStreak(*p, s, c); }

// The knife's sparks are the spark pop without its sound, started after the delay.
void SpawnKnifeSparks(const D3DXVECTOR3* p, float s, D3DCOLOR c, double delay) { EmitSparkPop(*p, s, c, 0, delay); }

// The wind rings of a spear at the start of its thrust: they stand at its
// poise point and lie across its direction.
void SpawnSpearWindRing(efEffect::CFireSpear* spear, double delay, D3DCOLOR c) {
    // A null spear makes no rings; the test must come first because the spear's fields are read in
    // the next statement.
    if (!spear) return;
    EmitSpearBurst(spear->poise, spear->direction, spear->size, delay, c);
}

// Bound to the shared builders.
// The optional byte is the sphere flag (none: a ring); the three integers are
// the puff group, the puffs' depth-test flag and one the explosion does not read.
efEffect::CExplode* CreateExplode(double l, const D3DXVECTOR3* p, float s, float a, float b, const uint8_t* sphere,
                                  D3DCOLOR c, int group, int depth_test, int) {
    // A null sphere pointer and a pointer to 0 both give the ring. The depth flag is compared with
    // zero rather than cut to a byte, so 256 still counts as set.
    return MakeExplodeColoured(l, *p, s, a, b, sphere ? *sphere : 0, c, group, uint8_t(depth_test != 0));
}
// The letters are shifted against CreateExplode: here a, b and c are the three floats that fill
// the places of s, a and b there, and s is the sphere byte, passed by value. There is no colour
// and no puff group to give.
efEffect::CExplode* CreateExplodeDefault(double l, const D3DXVECTOR3* p, float a, float b, float c, uint8_t s, uint8_t z) {
    return MakeExplode(l, *p, a, b, c, s, z);
}
// The colour comes as four floats instead of a packed D3DCOLOR, and the double stands last, not
// first as in the explosion functions.
efEffect::CRotateHit* CreateRotateHit(const D3DXVECTOR3* p, float s, float r, float g, float b, float a, double l) {
    return MakeRotateHit(*p, s, r, g, b, a, l);
}
// The dispatcher's fallback column: nobody holds it, so it goes into the
// effect table (and leaves it when the mode's effects are cleared).
CEffect* SpawnSmokeTest(const D3DXVECTOR3* p, float scale, D3DCOLOR c) {
    // The record lives on the stack and holds the caller's pointer, not a copy of the position, so
    // both must stay valid while the effect is being constructed.
    efEffect::SmokeTestRecord record;
    record.position = p;
    record.size = scale;
    record.color = c;
    record.rate = 1.0;
    return burst_parts::NewGated<efEffect::CSmokeTest>("efEffect::CSmokeTest", record, false);
}
// The cast keeps only the low eight bits of z: 1 stays 1, but 256 would arrive as 0. The other
// functions here that take z as an int and cast it behave the same way, so pass 0 or a small
// value. The heavy argument stays a full int.
void SpawnBlastWithStones(double l, const D3DXVECTOR3* p, float b, float c, int heavy, int z) {
    EmitStoneImpact(l, *p, b, c, heavy, uint8_t(z));
}
// One float stands before the position and two after it; as they share a type, the compiler will
// not notice if two are swapped.
void SpawnCurseRaindrop(double l, float b, const D3DXVECTOR3* p, float c, float d, D3DCOLOR e, double f) {
    EmitRainSplash(l, b, *p, c, d, e, f);
}
void SpawnExplosionSprites(double l, const D3DXVECTOR3* p, float s, int z, double t) { EmitExplosionSprites(l, *p, s, uint8_t(z), t); }
void SpawnHitFlash(const D3DXVECTOR3* p, float x, D3DCOLOR c, double d) { EmitHitFlash(*p, x, c, d); }
void SpawnSmokeCloud(const D3DXVECTOR3* p, float x, D3DCOLOR c, int n) { EmitBubbleCloud(*p, x, c, n); }
// The vector n is handed on as a pointer, so what a null means is decided in EmitGrowQuad.
// SpawnFlatRing is the variant without it.
CBillboard* SpawnFacingRing(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k, const D3DXVECTOR3* n) {
    return EmitGrowQuad(t, l, *p, s, c, k, n);
}
void SpawnFireGeyser(double l, const D3DXVECTOR3* p, float w, float h) { EmitFlameColumn(l, *p, w, h); }
// Goes to the smoke puff builder despite its name, so a change to EmitSmokePuff shows here too.
// The Kind variant below differs in letting the caller choose k.
CBillboard* SpawnFirePuff(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v) {
    return EmitSmokePuff(l, *p, s, c, v);
}
CBillboard* SpawnFirePuffKind(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, int k) {
    return EmitSmokePuffKind(l, *p, s, c, v, k);
}
// Shares the ballistic family with SpawnSmokePuff, but takes z as an int and narrows it, while
// SpawnSmokePuff takes the byte directly.
CBillboard* SpawnEmberPuff(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, int z, double t, int g) {
    return EmitBallisticGlow(l, *p, s, c, v, uint8_t(z), t, g);
}
CBillboard* SpawnFlamePuff(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c) {
    return EmitFlameSmoke(l, *p, s, r, c);
}
// Uses the soft quad builder, while SpawnRingSprite uses the soft billboard builder; the two have
// the same parameters.
CBillboard* SpawnFlatRing(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k) {
    return EmitGrowQuadSoft(t, l, *p, s, c, k);
}
// Takes both sizes and the easing curve from the caller, and reports only a bool, so the sprite
// cannot be adjusted afterwards as with the functions that return a billboard. SpawnFlatRingGrow
// is the same without the byte z.
bool SpawnFlatRingFromTo(const char* t, double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k, curve_t e, uint8_t z) {
    return EmitGrowQuadEasedDepth(t, l, *p, a, b, c, k, e, z);
}
bool SpawnFlatRingGrow(const char* t, double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k, curve_t e) {
    return EmitGrowQuadEased(t, l, *p, a, b, c, k, e);
}
// The flat counterpart of SpawnHitStreaks, which takes the same arguments in the same order but
// reaches the upright builder.
void SpawnGroundStreaks(const D3DXVECTOR3* p, float s, D3DCOLOR c, double l, int n, float f, double d) {
    EmitStreakBurstFlat(*p, s, c, l, n, f, d);
}
// Returns a CPrimitive, not a CBillboard like the ring functions around it, so the result cannot
// be used in their place.
CPrimitive* SpawnGrowingPlate(const char* t, double l, const D3DXVECTOR3* p, float a, float b, float r, D3DCOLOR c, int k, const D3DXVECTOR3* n) {
    return EmitOrientedFlash(t, l, *p, a, b, r, c, k, n);
}
// The plain counterpart of SpawnRingSprite, which has the same parameters but reaches the soft
// builder.
CBillboard* SpawnGrowingRing(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k) {
    return EmitGrowBillboard(t, l, *p, s, c, k);
}
void SpawnHitStreaks(const D3DXVECTOR3* p, float s, D3DCOLOR c, double l, int n, float f, double d) {
    EmitStreakBurstUpright(*p, s, c, l, n, f, d);
}
void SpawnImpactRings(const D3DXVECTOR3* p, float s, D3DCOLOR c, int n, float f, double d) {
    EmitImpactRings(*p, s, c, n, f, d);
}
void SpawnRingPulse(const D3DXVECTOR3* p, float s, D3DCOLOR c, double d) { EmitDoubleRing(*p, s, c, d); }
CBillboard* SpawnRingSprite(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k) {
    return EmitGrowBillboardSoft(t, l, *p, s, c, k);
}
// Reaches the floor smoke builder, not EmitRisingSmoke, which belongs to SpawnRisingSmoke. The
// Kind2 variant takes the same arguments.
CBillboard* SpawnRisingFlame(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, double t) {
    return EmitFloorSmoke(l, *p, s, r, c, t);
}
CBillboard* SpawnRisingFlameKind2(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, double t) {
    return EmitFloorSmokeKind2(l, *p, s, r, c, t);
}
CBillboard* SpawnRisingSmoke(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, float a, int k) {
    return EmitRisingSmoke(l, *p, s, r, c, a, k);
}
// Two packed colours follow each other, c before e; swapping them compiles without a warning.
void SpawnShineFlash(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, D3DCOLOR e, double d) {
    EmitShineFlash(l, *p, s, c, e, d);
}
// Paired with SpawnSparkRay: the arguments are the same, but this one reaches the growing flare
// and the other the shrinking one.
CBillboard* SpawnSlidingRay(double l, const D3DXVECTOR3* p, float b, float w, D3DCOLOR c, float r, float e) {
    return EmitFlareGrow(l, *p, b, w, c, r, e);
}
CBillboard* SpawnSmokePuff(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, uint8_t z, double t, int g, float f, int k) {
    return EmitBallisticSmoke(l, *p, s, c, v, z, t, g, f, k);
}
void SpawnSmokeTriple(const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, double t, int k, int z, double f) {
    EmitSmokeTrio(*p, s, c, v, t, k, uint8_t(z), f);
}
void SpawnSparkle(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, int z, double d) {
    EmitCrossFlash(l, *p, s, r, c, uint8_t(z), d);
}
CBillboard* SpawnSparkRay(double l, const D3DXVECTOR3* p, float b, float w, D3DCOLOR c, float r, float e) {
    return EmitFlareShrink(l, *p, b, w, c, r, e);
}
void SpawnSparkStarBurst(const D3DXVECTOR3* p, float s, D3DCOLOR c) { EmitFlareSprayAt(*p, s, c); }
CBillboard* SpawnSpinningSprite(const char* t, double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k) {
    return EmitSpinGrow(t, l, *p, a, b, c, k);
}
// Both times come from the caller and nothing is remembered here, so the caller has to keep the
// clock going from one call to the next.
void SpawnWarpCircleParticles(double t, double dt, const D3DXVECTOR3* p, float s, D3DCOLOR c, int a, int k, uint8_t x) {
    EmitTrapCircle(t, dt, *p, s, c, a, k, x);
}
// Here c points to floats instead of being a packed colour, and it is passed on without being
// read.
efEffect::CAutoLight* SpawnAutoLight(double i, double h, double o, const D3DXVECTOR3* p, const float* c, float k, curve_t e) {
    return MakeAutoLight(i, h, o, *p, c, k, e);
}
// This and the next two functions take the same arguments; only SpawnLightSparks goes to the
// builder that adds a light.
void SpawnBallSparks(const D3DXVECTOR3* p, float x, D3DCOLOR c, int n) { EmitSparkSpray(*p, x, c, n); }
void SpawnImpactSparks(const D3DXVECTOR3* p, float x, D3DCOLOR c, int n) { EmitGravityBalls(*p, x, c, n); }
void SpawnLightSparks(const D3DXVECTOR3* p, float x, D3DCOLOR c, int n) { EmitSparksWithLight(*p, x, c, n); }
void SpawnFlameLick(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c) { EmitRisingStreak(l, *p, s, c); }
// Both end points are dereferenced, so neither may be null; the same holds for SpawnSparkTrail.
CBillboard* SpawnFlyingSpark(const char* t, double l, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s, D3DCOLOR c, curve_t e) {
    return EmitFlickerDart(t, l, *a, *b, s, c, e);
}
// The vector x is passed on as a pointer, unlike the position. The Flat variant differs only in
// its builder.
CEffectModel* SpawnModelBlast(double l, const D3DXVECTOR3* p, float s, D3DCOLOR a, D3DCOLOR b, const D3DXVECTOR3* x, float v) {
    return MakeModelRing(l, *p, s, a, b, x, v);
}
CEffectModel* SpawnModelBlastFlat(double l, const D3DXVECTOR3* p, float s, D3DCOLOR a, D3DCOLOR b, const D3DXVECTOR3* x, float v) {
    return MakeModelRingFlat(l, *p, s, a, b, x, v);
}
CEffectModel* SpawnModelDome(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k) { return MakeModelDome(l, *p, s, c, k); }
// The direction is dereferenced as well as the position, so both are required, as in
// SpawnStreakSpark.
void SpawnModelFlash(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float s, float r, float g, float b, float a) {
    MakeSwirlColumn(*p, *d, s, r, g, b, a);
}
bool SpawnRubbleBurst(const char* t, const D3DXVECTOR3* p, float a, float b, float s, D3DCOLOR c, int k, int n, int z) {
    return EmitBallisticShards(t, *p, a, b, s, c, k, n, uint8_t(z));
}
CBillboard* SpawnScatterSpark(double l, const D3DXVECTOR3* p, float r, float s, D3DCOLOR c, uint8_t z) {
    return EmitGlowScatter(l, *p, r, s, c, z);
}
// Has the same parameter types as SpawnSparkBurst, which reaches the glowing streak builder
// instead.
void SpawnSlashStreaks(const D3DXVECTOR3* p, float w, float s, D3DCOLOR c, double l, int n, double d) {
    EmitStreakSpray(*p, w, s, c, l, n, d);
}
void SpawnSparkBurst(const D3DXVECTOR3* p, float w, float r, D3DCOLOR c, double l, int n, double d) {
    EmitGlowStreakSpray(*p, w, r, c, l, n, d);
}
CBillboard* SpawnSparkTrail(const char* t, double l, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float w, D3DCOLOR c, curve_t e) {
    return EmitAfterImage(t, l, *a, *b, w, c, e);
}
CEffectModel* SpawnSpinCone(double l, const D3DXVECTOR3* p, float w, float h, float r, D3DCOLOR c) {
    return MakeConeModel(l, *p, w, h, r, c);
}
void SpawnStreakSpark(const D3DXVECTOR3* p, const D3DXVECTOR3* d, float w, float s, float r, float g, float b, float a) {
    EmitAxisStreak(*p, *d, w, s, r, g, b, a);
}
// Ends in an int and reports a bool, while SpawnTornadoRing ends in a float and returns nothing.
// Numbers convert silently between the two, so calling the wrong one can go unnoticed.
bool SpawnSwirlRing(double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, float r, float s, int k) {
    return EmitOrbitStreakKind(l, *p, a, b, c, r, s, k);
}
void SpawnTornadoRing(double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, float r, float s, float x) {
    EmitOrbitStreakXZ(l, *p, a, b, c, r, s, x);
}
// Returns the billboard itself, unlike the two orbit functions above, so a caller can go on to
// change it after testing for null.
CBillboard* SpawnWindRing(double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k) {
    return EmitGroundSwirl(l, *p, a, b, c, k);
}
