// Builders that make effect objects together with the flashes, rings, bolts
// and sounds that go with them: the lightning fan ending in a volt, drain
// orbs, the fire shot with its smoke fan, the explosion with its rings, the
// hit thrust and the rotate hit made from colour components.
#pragma once
#include <cstdint>

#include "effect/classes/dark_holes.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/skill_hits.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A shine flash, eight running bolts fanning out backwards and the lightning
// volt, which is returned; with register flag 0 it is held by the caller.
efEffect::CLightningVolt* EmitVoltBurst(const SpawnRequest& request, int32_t register_flag);
// One drain orb (efEffect::CDrain) from start to end: launched upwards in a
// random direction whose height is |y| + 2 + 2 x size before it is
// normalised, colour style 0 purple or 1 blue, homing at the speed, started
// after the delay. Null when the allocation yields nothing.
efEffect::CDrain* MakeDrainOrb(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float size, uint8_t colour_style,
                               double speed, double delay);
// Three drain orbs flying from start to end (red beams).
void EmitDrainOrbs(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float size, double delay);
// The same with purple beams.
void EmitDrainOrbsPurple(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float size, double delay);
// Eight smoke puffs fanning out along the facing direction and the fire shot, which is returned.
efEffect::CFireShoot* EmitFireShoot(const SpawnRequest& request, D3DCOLOR colour, uint8_t strong, int32_t b);
// Three rings and the explosion object, all after the delay.
void MakeExplosion(const D3DXVECTOR3& position, float size, double delay);
// The hit thrust along (sin angle, 0, cos angle) and its sounds.
void MakeHitThrust3(const D3DXVECTOR3& position, float size, float angle, double delay);
// The rotate hit in the colour packed from four components 0 to 1.
efEffect::CRotateHit* MakeRotateHit(const D3DXVECTOR3& position, float size, float red, float green, float blue,
                                    float alpha, double life);
