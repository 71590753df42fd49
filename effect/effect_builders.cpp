#include "effect/effect_builders.h"

#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/builders/streak_builders.h"
#include "foundation/system/seam_log.h"

namespace {

bool g_recording = false;
std::vector<std::string> g_calls;

// One builder call: noted and logged once; nothing is made.
void Called(const char* name) {
    if (g_recording) g_calls.emplace_back(name);
    foundation::seam_called(name);
}

}  // namespace

efEffect::CExplode* CreateExplode(double, const D3DXVECTOR3*, float, float, float, const uint8_t*, D3DCOLOR, int, int, int) {
    Called("CreateExplode");
    return nullptr;
}

efEffect::CExplode* CreateExplodeDefault(double, const D3DXVECTOR3*, float, float, float, uint8_t, uint8_t) {
    Called("CreateExplodeDefault");
    return nullptr;
}

efEffect::CRotateHit* CreateRotateHit(const D3DXVECTOR3*, float, float, float, float, float, double) {
    Called("CreateRotateHit");
    return nullptr;
}

efEffect::CAutoLight* SpawnAutoLight(double, double, double, const D3DXVECTOR3*, const float*, float, curve_t) {
    Called("SpawnAutoLight");
    return nullptr;
}

void SpawnBallSparks(const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnBallSparks");
}

void SpawnBillboards_Id169(const D3DXVECTOR3*, float) {
    Called("SpawnBillboards_Id169");
}

void SpawnBlastWithStones(double, const D3DXVECTOR3*, float, float, int, int) {
    Called("SpawnBlastWithStones");
}

void SpawnCurseRaindrop(double, float, const D3DXVECTOR3*, float, float, D3DCOLOR, double) {
    Called("SpawnCurseRaindrop");
}

void SpawnEnchantSpark(const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnEnchantSpark");
}

void SpawnExplosionSprites(double, const D3DXVECTOR3*, float, int, double) {
    Called("SpawnExplosionSprites");
}

void SpawnFlameLick(double, const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnFlameLick");
}

CBillboard* SpawnFlyingSpark(const char*, double, const D3DXVECTOR3*, const D3DXVECTOR3*, float, D3DCOLOR, curve_t) {
    Called("SpawnFlyingSpark");
    return nullptr;
}

void SpawnHitFlash(const D3DXVECTOR3*, float, D3DCOLOR, double) {
    Called("SpawnHitFlash");
}

void SpawnImpactSparks(const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnImpactSparks");
}

void SpawnKnifeSparks(const D3DXVECTOR3*, float, D3DCOLOR, double) {
    Called("SpawnKnifeSparks");
}

void SpawnLightSparks(const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnLightSparks");
}

CEffectModel* SpawnModelBlast(double, const D3DXVECTOR3*, float, D3DCOLOR, D3DCOLOR, const D3DXVECTOR3*, float) {
    Called("SpawnModelBlast");
    return nullptr;
}

CEffectModel* SpawnModelBlastFlat(double, const D3DXVECTOR3*, float, D3DCOLOR, D3DCOLOR, const D3DXVECTOR3*, float) {
    Called("SpawnModelBlastFlat");
    return nullptr;
}

CEffectModel* SpawnModelDome(double, const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnModelDome");
    return nullptr;
}

void SpawnModelFlash(const D3DXVECTOR3*, const D3DXVECTOR3*, float, float, float, float, float) {
    Called("SpawnModelFlash");
}

bool SpawnRubbleBurst(const char*, const D3DXVECTOR3*, float, float, float, D3DCOLOR, int, int, int) {
    Called("SpawnRubbleBurst");
    return false;
}

CBillboard* SpawnScatterSpark(double, const D3DXVECTOR3*, float, float, D3DCOLOR, uint8_t) {
    Called("SpawnScatterSpark");
    return nullptr;
}

void SpawnSlashStreaks(const D3DXVECTOR3*, float, float, D3DCOLOR, double, int, double) {
    Called("SpawnSlashStreaks");
}

void SpawnSmokeCloud(const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnSmokeCloud");
}

CEffect* SpawnSmokeTest(const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnSmokeTest");
    return nullptr;
}

void SpawnSparkBurst(const D3DXVECTOR3*, float, float, D3DCOLOR, double, int, double) {
    Called("SpawnSparkBurst");
}

CBillboard* SpawnSparkTrail(const char*, double, const D3DXVECTOR3*, const D3DXVECTOR3*, float, D3DCOLOR, curve_t) {
    Called("SpawnSparkTrail");
    return nullptr;
}

void SpawnSpearWindRing(efEffect::CFireSpear*, double, D3DCOLOR) {
    Called("SpawnSpearWindRing");
}

CEffectModel* SpawnSpinCone(double, const D3DXVECTOR3*, float, float, float, D3DCOLOR) {
    Called("SpawnSpinCone");
    return nullptr;
}

void SpawnStreakSpark(const D3DXVECTOR3*, const D3DXVECTOR3*, float, float, float, float, float, float) {
    Called("SpawnStreakSpark");
}

bool SpawnSwirlRing(double, const D3DXVECTOR3*, float, float, D3DCOLOR, float, float, int) {
    Called("SpawnSwirlRing");
    return false;
}

void SpawnTornadoRing(double, const D3DXVECTOR3*, float, float, D3DCOLOR, float, float, float) {
    Called("SpawnTornadoRing");
}

CBillboard* SpawnWindRing(double, const D3DXVECTOR3*, float, float, D3DCOLOR, int) {
    Called("SpawnWindRing");
    return nullptr;
}

// Bound to the shared builders.
CBillboard* SpawnFacingRing(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k, const D3DXVECTOR3* n) {
    return EmitGrowQuad(t, l, *p, s, c, k, n);
}
void SpawnFireGeyser(double l, const D3DXVECTOR3* p, float w, float h) { EmitFlameColumn(l, *p, w, h); }
CBillboard* SpawnFirePuff(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v) {
    return EmitSmokePuff(l, *p, s, c, v);
}
CBillboard* SpawnFirePuffKind(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, int k) {
    return EmitSmokePuffKind(l, *p, s, c, v, k);
}
CBillboard* SpawnEmberPuff(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, const D3DXVECTOR3* v, int z, double t, int g) {
    return EmitBallisticGlow(l, *p, s, c, v, uint8_t(z), t, g);
}
CBillboard* SpawnFlamePuff(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c) {
    return EmitFlameSmoke(l, *p, s, r, c);
}
CBillboard* SpawnFlatRing(const char* t, double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, int k) {
    return EmitGrowQuadSoft(t, l, *p, s, c, k);
}
bool SpawnFlatRingFromTo(const char* t, double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k, curve_t e, uint8_t z) {
    return EmitGrowQuadEasedDepth(t, l, *p, a, b, c, k, e, z);
}
bool SpawnFlatRingGrow(const char* t, double l, const D3DXVECTOR3* p, float a, float b, D3DCOLOR c, int k, curve_t e) {
    return EmitGrowQuadEased(t, l, *p, a, b, c, k, e);
}
void SpawnGroundStreaks(const D3DXVECTOR3* p, float s, D3DCOLOR c, double l, int n, float f, double d) {
    EmitStreakBurstFlat(*p, s, c, l, n, f, d);
}
CPrimitive* SpawnGrowingPlate(const char* t, double l, const D3DXVECTOR3* p, float a, float b, float r, D3DCOLOR c, int k, const D3DXVECTOR3* n) {
    return EmitOrientedFlash(t, l, *p, a, b, r, c, k, n);
}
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
CBillboard* SpawnRisingFlame(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, double t) {
    return EmitFloorSmoke(l, *p, s, r, c, t);
}
CBillboard* SpawnRisingFlameKind2(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, double t) {
    return EmitFloorSmokeKind2(l, *p, s, r, c, t);
}
CBillboard* SpawnRisingSmoke(double l, const D3DXVECTOR3* p, float s, float r, D3DCOLOR c, float a, int k) {
    return EmitRisingSmoke(l, *p, s, r, c, a, k);
}
void SpawnShineFlash(double l, const D3DXVECTOR3* p, float s, D3DCOLOR c, D3DCOLOR e, double d) {
    EmitShineFlash(l, *p, s, c, e, d);
}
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
void SpawnWarpCircleParticles(double t, double dt, const D3DXVECTOR3* p, float s, D3DCOLOR c, int a, int k, uint8_t x) {
    EmitTrapCircle(t, dt, *p, s, c, a, k, x);
}

void SetBuilderRecording(bool on) { g_recording = on; }
std::vector<std::string> RecordedBuilderCalls() { return g_calls; }
void ClearBuilderCalls() { g_calls.clear(); }
