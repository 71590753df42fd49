// Smoke and dust clouds after a blow, a fall or a smoke item
// (efEffect::CSmoke, efEffect::CSmokeBall), ground shocks of spinning mesh
// rings (CEffectModel), the model bursts of the spark, ice and impact
// builders, and the dispatcher's fallback smoke column, which its caller
// owns (efEffect::CSmokeTest, returned as an owning handle).
#pragma once
#include <cstdint>
#include <memory>

#include "effect/classes/smoke_wind.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// ---- smoke
// A ground shock: spinning rings, two flat ring flashes and smoke.
void SpawnSmoke_Id187(const D3DXVECTOR3& position, float scale);
void SpawnSmoke_Id229(const D3DXVECTOR3& position, float scale);
void SpawnSmoke_Id190(const D3DXVECTOR3& position, float scale);
// SpawnSmoke_Id190 at the fixed scale 15.
void SpawnSmoke_Id61(const D3DXVECTOR3& position);
inline constexpr float kSmokeId61Scale = 15.0f;
// One smoke ring; the drift (may be null) is added to every puff.
void SpawnSmoke_Id3(const D3DXVECTOR3& position, float scale, const D3DXVECTOR3* drift);
// The same drifting along x by the value.
void SpawnSmoke_Id147(const D3DXVECTOR3& position, float scale, float drift_x);
void SpawnSmoke_Id141(const D3DXVECTOR3& position, float scale);
// Four smokes trailing behind the direction over 0.4 x float parameter A, and dust.
void SpawnSmoke_Id142(const SpawnRequest& request);
void SpawnSmoke_Id137(const SpawnRequest& request);
void SpawnSmoke_Id465(const D3DXVECTOR3& position, float scale);
// The smoke-screen item: a bubbling smoke ball and a disc of 600 puffs facing the camera.
void SpawnSmokeBall(const D3DXVECTOR3& position);
// The dispatcher's fallback: a smoke column that is not in the effect table.
// The caller owns it and must update and draw it; dropping the handle
// destroys it. Empty when the allocation yields nothing.
std::unique_ptr<efEffect::CSmokeTest> SpawnSmokeTest(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
inline constexpr D3DCOLOR kFallbackSmokeColour = 0x80808080u;

// ---- models
void SpawnEffectModel_Id139(const SpawnRequest& request);
void SpawnEffectModel_Id327(const SpawnRequest& request);
// Model bursts: a is the trail angle in degrees, f the mirror value.
void SpawnEffectModel_Id206(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id207(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id208(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id441(const D3DXVECTOR3& position, float scale);
void SpawnEffectModel_Id315(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id316(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id317(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id328(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id329(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id330(const D3DXVECTOR3& position, float scale, float a, float f);
void SpawnEffectModel_Id475(const D3DXVECTOR3& position, float scale);
void SpawnEffectModel_Id343(const D3DXVECTOR3& position, float scale);
void SpawnEffectModel_Id344(const D3DXVECTOR3& position, float scale);
void SpawnEffectModel_Id48(const D3DXVECTOR3& position);
void SpawnEffectModel_Id50(const D3DXVECTOR3& position);
void SpawnEffectModel_Id421(const D3DXVECTOR3& position);
