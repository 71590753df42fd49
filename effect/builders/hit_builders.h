// The moment of a blow: the plain three-layer hit flash, the kill and knife
// strikes with the effect object that draws the cut, strike chains about a
// point, the finishing knife burst, three slashes across the view and the
// rings of the tenth skill hit.
#pragma once
#include <cstdint>

#include "effect/classes/slashes.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Two "ball_02" layers and a "hit1", growing from nothing, all starting after the delay.
void EmitHitFlash(const D3DXVECTOR3& position, float size, D3DCOLOR colour, double delay);
// Glows, rings, two flashes, a streak spray and the kill-cut object; sounds.
void EmitKillHit(const D3DXVECTOR3& position, float size, D3DCOLOR colour, D3DCOLOR streak_colour);
// As EmitKillHit with rings only, a shorter spray and the knife-cut object.
void EmitKnifeHit(const D3DXVECTOR3& position, float size, D3DCOLOR colour, D3DCOLOR streak_colour);
// `count` knife strikes at random points about the position, `interval` seconds apart.
void EmitKnifeHitChain(const D3DXVECTOR3& position, float size, int32_t count, uint8_t streak, double interval);
// 32 "ball_02" glints about the position, denser towards it, each sliding
// out from half to 0.9 of its reach (up to 0.8 x size) while it grows, and
// started up to 0.2 s late.
void EmitGlintScatter(const D3DXVECTOR3& position, float size, D3DCOLOR colour);
// Spark pop, rings, an upright burst, 32 glow balls and the knife-cut object,
// which is returned (null when it could not be made).
efEffect::CKnifeSkill* EmitKnifeBurst(const D3DXVECTOR3& position, float size, float length, float rotation, D3DCOLOR colour);
// Three stretched slashes across the view, shrinking; always 0.025 (the delay
// its callers give what they make next).
double EmitTripleSlash(const D3DXVECTOR3& position, float size, float angle, D3DCOLOR glow_colour, D3DCOLOR core_colour);
// Two "circle_04" rings and the tenth skill hit's object.
void MakeSkillHit10(const D3DXVECTOR3& position, float size, double delay);
