// Blunt and spinning hits: spinning cones and flashes (CRotateAttack,
// CRotateHit, CRotateBlow), the flat coloured shock disc of a combo hit
// (CCombo) and the staff and fist hits (CSkillHit1, CSkillHit10). Beside the
// class objects they lay rings, flash grids, lightning and rising sparks.
// The element-typed and the always-held combos make their objects under the
// group-2 creation switch.
#pragma once
#include <cstdint>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The sparks of the combo family: thirty "ball_02" rising from a disc of
// radius `size` about the position, the colour's alpha at 0.6 growing back
// to the whole colour, 0.01 s apart after the delay.
void EmitRisingSparkDisc(const D3DXVECTOR3& position, float size, D3DCOLOR colour, double delay);

// The combo colour pair (colour, end colour) by element type; any type but
// 1 to 6 takes the last row.
struct ComboColours {
    D3DCOLOR colour;
    D3DCOLOR end_colour;
};
ComboColours ComboColoursId5(uint32_t element);
ComboColours ComboColoursId338(uint32_t element);

// (position, scale)
void SpawnRotateAttack_Id189(const D3DXVECTOR3& position, float scale);
void SpawnRotateAttack_Id248(const D3DXVECTOR3& position, float scale);
void SpawnRotateAttack_Id209(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id439(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id437(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id84(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id55(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id463(const D3DXVECTOR3& position, float scale);
void SpawnRotateHit_Id464(const D3DXVECTOR3& position, float scale);
void SpawnRotateBlow_Id195(const D3DXVECTOR3& position, float scale);
void SpawnRotateBlow_Id212(const D3DXVECTOR3& position, float scale);
void SpawnCombo_Id10(const D3DXVECTOR3& position, float scale);
void SpawnCombo_Id185(const D3DXVECTOR3& position, float scale);
void SpawnCombo_Id186(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit1(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit10_Id188(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit10_Id230(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit10_Id231(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit10_Id440(const D3DXVECTOR3& position, float scale);
void SpawnSkillHit10_Id191(const D3DXVECTOR3& position, float scale);
// (position, scale, element type)
void SpawnCombo_Id5(const D3DXVECTOR3& position, float scale, int32_t element);
// (position, scale, sound flag)
void SpawnCombo_Id7(const D3DXVECTOR3& position, float scale, uint8_t sound);
void SpawnCombo_Id8(const D3DXVECTOR3& position, float scale, uint8_t sound);
// The request: position, scale and the element type from float parameter A.
void SpawnCombo_Id338(const SpawnRequest& request);
