// Blade skills: knife slashes (CKnifeSkill cuts, made by the knife-hit
// builders or here in place), the whirling knife cut (CKnifeSkill04), sword
// strikes (CSwordSkill, CSwordSkill04 and the sword burst around
// CSwordSkill05) and Nerith's seventh skill (CNerithSkill7). Many members only
// hand fixed values to the knife builders.
#pragma once
#include <cstdint>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// The most repetitions a count from data may ask of the counted knife
// spawners (Id235, Id236, Id237).
inline constexpr int32_t kKnifeSkillRepeatCap = kSpawnCountCap;

// The counted knife spawners' count: below 1 the member's default, else the
// count held to kKnifeSkillRepeatCap.
int32_t KnifeSkillRepeats(int32_t count, int32_t fallback);
// Their interval: the member's default unless it is above 0 and finite.
double KnifeSkillInterval(double interval, double fallback);
// The angle of SpawnKnifeSkill_Id211 in radians from degrees: a negative
// angle counts from 360, a negative mirror value turns it into 360 minus it.
float KnifeSkillMirroredAngle(float degrees, float mirror);

// (position, scale)
void SpawnKnifeSkill_Id164(const D3DXVECTOR3& position, float scale);
void SpawnKnifeSkill_Id210(const D3DXVECTOR3& position, float scale);
void SpawnKnifeSkill_Id214(const D3DXVECTOR3& position, float scale);
void SpawnKnifeSkill_Id166(const D3DXVECTOR3& position, float scale);
void SpawnKnifeSkill_Id442(const D3DXVECTOR3& position, float scale);
void SpawnSwordSkill04(const D3DXVECTOR3& position, float scale);
void SpawnSwordSkill05_Id205(const D3DXVECTOR3& position, float scale);
void SpawnSwordSkill05_Id260(const D3DXVECTOR3& position, float scale);
void SpawnSwordSkill05_Id262(const D3DXVECTOR3& position, float scale);
void SpawnNerithSkill7_Id203(const D3DXVECTOR3& position, float scale);
void SpawnNerithSkill7_Id470(const D3DXVECTOR3& position, float scale);
// (position): fixed sizes.
void SpawnKnifeSkill_Id65(const D3DXVECTOR3& position);
void SpawnKnifeSkill_Id66(const D3DXVECTOR3& position);
void SpawnKnifeSkill_Id396(const D3DXVECTOR3& position);
// (position, scale, angle in degrees, mirror value)
void SpawnKnifeSkill_Id211(const D3DXVECTOR3& position, float scale, float degrees, float mirror);
// (position, scale, count, interval in seconds): the effect-id dispatcher
// forms the count from float parameter A with RequestCount.
void SpawnKnifeSkill_Id235(const D3DXVECTOR3& position, float scale, int32_t count, double interval);
void SpawnKnifeSkill_Id236(const D3DXVECTOR3& position, float scale, int32_t count, double interval);
void SpawnKnifeSkill_Id237(const D3DXVECTOR3& position, float scale, int32_t count, double interval);
// (position, scale, angle in radians)
void SpawnKnifeSkill04(const D3DXVECTOR3& position, float scale, float angle);
void SpawnSwordSkill_Id201(const D3DXVECTOR3& position, float scale, float angle);
void SpawnSwordSkill_Id202(const D3DXVECTOR3& position, float scale, float angle);
// (position, scale, delay in seconds)
void SpawnNerithSkill7_Id351(const D3DXVECTOR3& position, float scale, double delay);
