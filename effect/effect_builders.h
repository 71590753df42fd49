// The shared builders of billboards, rings, sparks, lights and model effects
// that the effect classes call for their parts, by the names and argument
// forms those classes use (points by pointer). Each forwards to the builder
// or spawner routine that makes it (effect/builders/, effect/spawners/).
#pragma once
#include <cstdint>

#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Incomplete types are enough here because the builders hand these classes back by pointer. Code
// that calls a member of a result, or needs it converted to a base class, must include the class's
// own header first.
class CEffect;
class CBillboard;
class CPrimitive;
class CEffectModel;
namespace efEffect {
// These must be declared inside the namespace: the same names at global scope would be different
// types, and the declarations below would no longer match code that uses efEffect.
class CExplode;
class CRotateHit;
class CAutoLight;
class CFireSpear;
}  // namespace efEffect


// The table is a bare byte pointer with no length beside it, so caller and builder must agree on
// its size. The colour after it is an integer type like i1 to i3, so arguments shifted by one
// place there still compile.
efEffect::CExplode* CreateExplode(double duration, const D3DXVECTOR3* position, float size, float a, float b,
                                  const uint8_t* table, D3DCOLOR color, int i1, int i2, int i3);
// Takes neither a table nor a colour, unlike CreateExplode. Both flags are single bytes, so a
// wider value is cut to its low eight bits: 256 arrives as 0.
efEffect::CExplode* CreateExplodeDefault(double duration, const D3DXVECTOR3* position, float a, float b, float c,
                                         uint8_t flag, uint8_t last_flag);
// The colour comes as four floats with alpha last, and the duration closes the list, where
// CreateExplode opens with it.
efEffect::CRotateHit* CreateRotateHit(const D3DXVECTOR3* position, float size, float red, float green, float blue,
                                      float alpha, double duration);
// The colour is passed as a pointer to floats, so a packed D3DCOLOR variable is refused by the
// compiler here. The three times are all doubles in a row, and their order is not checked.
efEffect::CAutoLight* SpawnAutoLight(double fade_in, double hold, double fade_out, const D3DXVECTOR3* position,
                                     const float* color4, float intensity, curve_t easing);
// D3DCOLOR, here and below, is a packed 32-bit value with alpha in the top byte, then red, green
// and blue: 0x80FF0000 is pure red at alpha 128. It converts freely to and from int, so swapping
// colour and count compiles.
void SpawnBallSparks(const D3DXVECTOR3* position, float reach_x, D3DCOLOR color, int count);
void SpawnBillboards_Id169(const D3DXVECTOR3* position, float size);
// The stone count and the depth test are both ints side by side; only their order tells them
// apart.
void SpawnBlastWithStones(double lifetime, const D3DXVECTOR3* position, float inner, float outer, int stones,
                          int depth_test);
void SpawnCurseRaindrop(double fall_time, float fall_length, const D3DXVECTOR3* ground, float size, float slant,
                        D3DCOLOR color, double delay);
// The double d sits between two ints, and numbers convert silently: 0.5 passed one place late, as
// i2, arrives as 0.
CBillboard* SpawnEmberPuff(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                           const D3DXVECTOR3* direction, int i1, double d, int i2);
void SpawnEnchantSpark(const D3DXVECTOR3* position, float size, D3DCOLOR color);
void SpawnExplosionSprites(double lifetime, const D3DXVECTOR3* position, float size, int depth_test, double start);
// The normal is a parameter here, while SpawnFlatRing takes the same arguments without one and so
// leaves its caller no say in the orientation.
CBillboard* SpawnFacingRing(const char* texture, double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                            int kind, const D3DXVECTOR3* normal);
void SpawnFireGeyser(double duration, const D3DXVECTOR3* position, float width, float height);
// Shares its arguments with SpawnFirePuffKind up to the velocity. The kind has a function of its
// own and not a default argument, so a change to the shared part has to be made in both.
CBillboard* SpawnFirePuff(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color, const D3DXVECTOR3* velocity);
CBillboard* SpawnFirePuffKind(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                              const D3DXVECTOR3* velocity, int kind);
void SpawnFlameLick(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color);
// Unlike SpawnFlameLick, this gives the billboard back, so the caller can go on adjusting it. The
// rise comes between size and colour.
CBillboard* SpawnFlamePuff(double lifetime, const D3DXVECTOR3* position, float size, float rise, D3DCOLOR color);
CBillboard* SpawnFlatRing(const char* texture, double duration, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                          int kind);
// Answers with a bool, so the caller gets no billboard to adjust and must pass all it wants up
// front. It matches SpawnFlatRingGrow up to the easing and adds the depth test, which callers of
// the other cannot choose.
bool SpawnFlatRingFromTo(const char* texture, double lifetime, const D3DXVECTOR3* position, float start_size,
                         float end_size, D3DCOLOR color, int kind, curve_t easing, uint8_t depth_test);
bool SpawnFlatRingGrow(const char* texture, double lifetime, const D3DXVECTOR3* position, float start_size, float end_size,
                       D3DCOLOR color, int kind, curve_t easing);
// Has the same parameter types in the same order as SpawnSparkTrail, so the compiler cannot tell a
// call to the wrong one. The start point goes before the target.
CBillboard* SpawnFlyingSpark(const char* texture, double lifetime, const D3DXVECTOR3* start, const D3DXVECTOR3* target, float size,
                             D3DCOLOR color, curve_t easing);
// SpawnHitStreaks has an identical signature, so the two can be exchanged by name alone. A change
// to one parameter list needs the other checked too.
void SpawnGroundStreaks(const D3DXVECTOR3* position, float size, D3DCOLOR color, double duration, int count,
                        float length_factor, double delay);
// The result is a CPrimitive, not a CBillboard as from the ring builders, so the two kinds of
// result cannot share a typed pointer. Rotation follows the two sizes as a third float.
CPrimitive* SpawnGrowingPlate(const char* texture, double lifetime, const D3DXVECTOR3* position, float start_size,
                              float end_size, float rotation, D3DCOLOR color, int kind, const D3DXVECTOR3* normal);
CBillboard* SpawnGrowingRing(const char* texture, double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                             int kind);
void SpawnHitFlash(const D3DXVECTOR3* position, float size, D3DCOLOR color, double delay);
void SpawnHitStreaks(const D3DXVECTOR3* position, float size, D3DCOLOR color, double duration, int count,
                     float length_factor, double delay);
// The ring count is an int just before a float factor: a factor of 1.5 given one place early is
// cut to 1 ring.
void SpawnImpactRings(const D3DXVECTOR3* position, float size, D3DCOLOR color, int rings, float size_factor, double delay);
void SpawnImpactSparks(const D3DXVECTOR3* position, float size, D3DCOLOR color, int count);
// The fourth argument is a delay, where SpawnImpactSparks and SpawnLightSparks take a count. A
// count of 8 passed here compiles and becomes a delay of 8.0.
void SpawnKnifeSparks(const D3DXVECTOR3* position, float size, D3DCOLOR color, double delay);
void SpawnLightSparks(const D3DXVECTOR3* position, float size, D3DCOLOR color, int count);
// SpawnModelBlastFlat takes exactly the same arguments. The start colour goes before the end
// colour, and as both are D3DCOLOR a swap is not caught.
CEffectModel* SpawnModelBlast(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR start_color,
                              D3DCOLOR end_color, const D3DXVECTOR3* axis, float v_extent);
CEffectModel* SpawnModelBlastFlat(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR start_color,
                                  D3DCOLOR end_color, const D3DXVECTOR3* axis, float v_extent);
CEffectModel* SpawnModelDome(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color, int kind);
// The float colour runs red, green, blue, alpha, while a D3DCOLOR holds alpha in its top byte; a
// packed colour taken apart for this call must put alpha last.
void SpawnModelFlash(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, float red, float green, float blue,
                     float alpha);
void SpawnRingPulse(const D3DXVECTOR3* position, float size, D3DCOLOR color, double delay);
CBillboard* SpawnRingSprite(const char* texture, double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color,
                            int kind);
// SpawnRisingFlameKind2 has the same signature, with the kind fixed by the name and not by an
// argument as in SpawnRisingSmoke.
CBillboard* SpawnRisingFlame(double lifetime, const D3DXVECTOR3* centre, float radius, float rise, D3DCOLOR color,
                             double pre_age);
CBillboard* SpawnRisingFlameKind2(double lifetime, const D3DXVECTOR3* centre, float radius, float rise, D3DCOLOR color,
                                  double pre_age);
CBillboard* SpawnRisingSmoke(double lifetime, const D3DXVECTOR3* position, float size, float rise, D3DCOLOR color,
                             float stretch, int kind);
// There is no lifetime argument, so the caller cannot set one. Three floats and later three ints
// stand in a row, which makes their order the thing to check in a call.
bool SpawnRubbleBurst(const char* texture, const D3DXVECTOR3* position, float spread, float lift, float size,
                      D3DCOLOR color, int kind, int count, int depth_test);
// The depth test is a single byte here but an int in SpawnRubbleBurst and SpawnExplosionSprites; a
// flag value above 255 would lose its upper bits here.
CBillboard* SpawnScatterSpark(double lifetime, const D3DXVECTOR3* position, float reach, float size, D3DCOLOR color,
                              uint8_t depth_test);
// Two colours stand side by side, the end colour second, followed by the delay.
void SpawnShineFlash(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color, D3DCOLOR end_color,
                     double delay);
// Same signature as SpawnSparkBurst, whose third argument is a reach and not a size.
void SpawnSlashStreaks(const D3DXVECTOR3* position, float width, float size, D3DCOLOR color, double duration, int count,
                       double delay);
// Matches SpawnSparkRay in all parameter types; only the meaning of the last float differs, a
// pivot reach here and a distance factor there. A value tuned for one does not carry over.
CBillboard* SpawnSlidingRay(double lifetime, const D3DXVECTOR3* position, float length, float width, D3DCOLOR color,
                            float rotation, float pivot_reach);
void SpawnSmokeCloud(const D3DXVECTOR3* position, float size, D3DCOLOR color, int bubbles);
// The tail mixes double, int, float and int, which convert into each other silently, so a skipped
// argument shows up only as a missing last one.
CBillboard* SpawnSmokePuff(double lifetime, const D3DXVECTOR3* position, float size, D3DCOLOR color, const D3DXVECTOR3* velocity,
                           uint8_t depth_test, double pre_age, int pause_value, float drift, int kind);
CEffect* SpawnSmokeTest(const D3DXVECTOR3* position, float scale, D3DCOLOR color);
void SpawnSmokeTriple(const D3DXVECTOR3* position, float size, D3DCOLOR color, const D3DXVECTOR3* extra_velocity,
                      double start_time, int kind, int depth_test, double life_divisor);
void SpawnSparkBurst(const D3DXVECTOR3* position, float width, float reach, D3DCOLOR color, double duration, int count,
                     double delay);
void SpawnSparkle(double lifetime, const D3DXVECTOR3* position, float size, float rotation, D3DCOLOR color, int depth_test,
                  double delay);
CBillboard* SpawnSparkRay(double lifetime, const D3DXVECTOR3* position, float length, float width, D3DCOLOR color,
                          float rotation, float distance_factor);
void SpawnSparkStarBurst(const D3DXVECTOR3* position, float size, D3DCOLOR color);
CBillboard* SpawnSparkTrail(const char* texture, double lifetime, const D3DXVECTOR3* from, const D3DXVECTOR3* to, float width,
                            D3DCOLOR color, curve_t alpha_easing);
// The only builder here that takes a live effect in place of a position, so the pointer must refer
// to an existing spear. The delay comes before the colour, the reverse of SpawnRingPulse: swapped,
// a delay of 0.2 would become colour 0.
void SpawnSpearWindRing(efEffect::CFireSpear* spear, double delay, D3DCOLOR color);
CEffectModel* SpawnSpinCone(double lifetime, const D3DXVECTOR3* position, float start_size, float end_size, float turn,
                            D3DCOLOR color);
CBillboard* SpawnSpinningSprite(const char* texture, double lifetime, const D3DXVECTOR3* position, float start_size,
                                float end_size, D3DCOLOR color, int kind);
void SpawnStreakSpark(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float width, float size, float red, float green,
                      float blue, float alpha);
// SpawnTornadoRing differs in type only at the end, where it takes a float travel: 2.5 passed as
// the kind here would be cut to 2. This one also reports success, the other returns nothing.
bool SpawnSwirlRing(double lifetime, const D3DXVECTOR3* centre, float start_size, float end_size, D3DCOLOR color,
                    float radius, float start_angle, int kind);
void SpawnTornadoRing(double lifetime, const D3DXVECTOR3* position, float start_size, float end_size, D3DCOLOR color,
                      float f, float start_angle, float travel);
// Alpha is passed as an int of its own although the colour has an alpha byte too, so a caller has
// to set both deliberately.
void SpawnWarpCircleParticles(double t, double dt, const D3DXVECTOR3* centre, float size, D3DCOLOR color, int alpha,
                              int kind, uint8_t sparkle);
CBillboard* SpawnWindRing(double lifetime, const D3DXVECTOR3* position, float start_size, float end_size, D3DCOLOR color,
                          int kind);
