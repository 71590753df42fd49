#include "effect/effect_builders.h"

#include "shell/seam_log.h"

namespace {

bool g_recording = false;
std::vector<std::string> g_calls;

// One builder call: noted and logged once; nothing is made.
void Called(const char* name) {
    if (g_recording) g_calls.emplace_back(name);
    shell::seam_called(name);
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

CBillboard* SpawnEmberPuff(double, const D3DXVECTOR3*, float, D3DCOLOR, const D3DXVECTOR3*, int, double, int) {
    Called("SpawnEmberPuff");
    return nullptr;
}

void SpawnEnchantSpark(const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnEnchantSpark");
}

void SpawnExplosionSprites(double, const D3DXVECTOR3*, float, int, double) {
    Called("SpawnExplosionSprites");
}

CBillboard* SpawnFacingRing(const char*, double, const D3DXVECTOR3*, float, D3DCOLOR, int, const D3DXVECTOR3*) {
    Called("SpawnFacingRing");
    return nullptr;
}

void SpawnFireGeyser(double, const D3DXVECTOR3*, float, float) {
    Called("SpawnFireGeyser");
}

CBillboard* SpawnFirePuff(double, const D3DXVECTOR3*, float, D3DCOLOR, const D3DXVECTOR3*) {
    Called("SpawnFirePuff");
    return nullptr;
}

CBillboard* SpawnFirePuffKind(double, const D3DXVECTOR3*, float, D3DCOLOR, const D3DXVECTOR3*, int) {
    Called("SpawnFirePuffKind");
    return nullptr;
}

void SpawnFlameLick(double, const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnFlameLick");
}

CBillboard* SpawnFlamePuff(double, const D3DXVECTOR3*, float, float, D3DCOLOR) {
    Called("SpawnFlamePuff");
    return nullptr;
}

CBillboard* SpawnFlatRing(const char*, double, const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnFlatRing");
    return nullptr;
}

bool SpawnFlatRingFromTo(const char*, double, const D3DXVECTOR3*, float, float, D3DCOLOR, int, curve_t, uint8_t) {
    Called("SpawnFlatRingFromTo");
    return false;
}

bool SpawnFlatRingGrow(const char*, double, const D3DXVECTOR3*, float, float, D3DCOLOR, int, curve_t) {
    Called("SpawnFlatRingGrow");
    return false;
}

CBillboard* SpawnFlyingSpark(const char*, double, const D3DXVECTOR3*, const D3DXVECTOR3*, float, D3DCOLOR, curve_t) {
    Called("SpawnFlyingSpark");
    return nullptr;
}

void SpawnGroundStreaks(const D3DXVECTOR3*, float, D3DCOLOR, double, int, float, double) {
    Called("SpawnGroundStreaks");
}

CPrimitive* SpawnGrowingPlate(const char*, double, const D3DXVECTOR3*, float, float, float, D3DCOLOR, int, const D3DXVECTOR3*) {
    Called("SpawnGrowingPlate");
    return nullptr;
}

CBillboard* SpawnGrowingRing(const char*, double, const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnGrowingRing");
    return nullptr;
}

void SpawnHitFlash(const D3DXVECTOR3*, float, D3DCOLOR, double) {
    Called("SpawnHitFlash");
}

void SpawnHitStreaks(const D3DXVECTOR3*, float, D3DCOLOR, double, int, float, double) {
    Called("SpawnHitStreaks");
}

void SpawnImpactRings(const D3DXVECTOR3*, float, D3DCOLOR, int, float, double) {
    Called("SpawnImpactRings");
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

void SpawnRingPulse(const D3DXVECTOR3*, float, D3DCOLOR, double) {
    Called("SpawnRingPulse");
}

CBillboard* SpawnRingSprite(const char*, double, const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnRingSprite");
    return nullptr;
}

CBillboard* SpawnRisingFlame(double, const D3DXVECTOR3*, float, float, D3DCOLOR, double) {
    Called("SpawnRisingFlame");
    return nullptr;
}

CBillboard* SpawnRisingFlameKind2(double, const D3DXVECTOR3*, float, float, D3DCOLOR, double) {
    Called("SpawnRisingFlameKind2");
    return nullptr;
}

CBillboard* SpawnRisingSmoke(double, const D3DXVECTOR3*, float, float, D3DCOLOR, float, int) {
    Called("SpawnRisingSmoke");
    return nullptr;
}

bool SpawnRubbleBurst(const char*, const D3DXVECTOR3*, float, float, float, D3DCOLOR, int, int, int) {
    Called("SpawnRubbleBurst");
    return false;
}

CBillboard* SpawnScatterSpark(double, const D3DXVECTOR3*, float, float, D3DCOLOR, uint8_t) {
    Called("SpawnScatterSpark");
    return nullptr;
}

void SpawnShineFlash(double, const D3DXVECTOR3*, float, D3DCOLOR, D3DCOLOR, double) {
    Called("SpawnShineFlash");
}

void SpawnSlashStreaks(const D3DXVECTOR3*, float, float, D3DCOLOR, double, int, double) {
    Called("SpawnSlashStreaks");
}

CBillboard* SpawnSlidingRay(double, const D3DXVECTOR3*, float, float, D3DCOLOR, float, float) {
    Called("SpawnSlidingRay");
    return nullptr;
}

void SpawnSmokeCloud(const D3DXVECTOR3*, float, D3DCOLOR, int) {
    Called("SpawnSmokeCloud");
}

CBillboard* SpawnSmokePuff(double, const D3DXVECTOR3*, float, D3DCOLOR, const D3DXVECTOR3*, uint8_t, double, int, float, int) {
    Called("SpawnSmokePuff");
    return nullptr;
}

CEffect* SpawnSmokeTest(const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnSmokeTest");
    return nullptr;
}

void SpawnSmokeTriple(const D3DXVECTOR3*, float, D3DCOLOR, const D3DXVECTOR3*, double, int, int, double) {
    Called("SpawnSmokeTriple");
}

void SpawnSparkBurst(const D3DXVECTOR3*, float, float, D3DCOLOR, double, int, double) {
    Called("SpawnSparkBurst");
}

void SpawnSparkle(double, const D3DXVECTOR3*, float, float, D3DCOLOR, int, double) {
    Called("SpawnSparkle");
}

CBillboard* SpawnSparkRay(double, const D3DXVECTOR3*, float, float, D3DCOLOR, float, float) {
    Called("SpawnSparkRay");
    return nullptr;
}

void SpawnSparkStarBurst(const D3DXVECTOR3*, float, D3DCOLOR) {
    Called("SpawnSparkStarBurst");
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

CBillboard* SpawnSpinningSprite(const char*, double, const D3DXVECTOR3*, float, float, D3DCOLOR, int) {
    Called("SpawnSpinningSprite");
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

void SpawnWarpCircleParticles(double, double, const D3DXVECTOR3*, float, D3DCOLOR, int, int, uint8_t) {
    Called("SpawnWarpCircleParticles");
}

CBillboard* SpawnWindRing(double, const D3DXVECTOR3*, float, float, D3DCOLOR, int) {
    Called("SpawnWindRing");
    return nullptr;
}

void SetBuilderRecording(bool on) { g_recording = on; }
std::vector<std::string> RecordedBuilderCalls() { return g_calls; }
void ClearBuilderCalls() { g_calls.clear(); }
