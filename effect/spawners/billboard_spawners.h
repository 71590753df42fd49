// Spawners that make no effect object but build their billboards with
// recipes of their own: a sphere of glowing balls, blood splashes, spider
// webs, cross glints, spinning magic circles, spiralling circles, bursts of
// sparks and bubbles and hit patterns on fixed offsets; and three shared
// routines (the spark pop, the blood splash, the green hit) that builders and
// effect classes also call.
#pragma once
#include <cstdint>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// ---- shared routines
// Sixteen sparks leaping up and falling, a shine flash; with the sound flag
// "sb002" (size up to 3) or "sb000". All of it starts after the delay (s).
void EmitSparkPop(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t sound, double delay = 0);
// Twenty-four animated blood sprites about the point and one large one; sounds.
void EmitBloodSplash(const D3DXVECTOR3& position, float size);
// A green stretched slash, spray, upright burst and rings.
void EmitGreenHit(const D3DXVECTOR3& position, float size, float rotation);

// The ball colour of SpawnBillboards_Cmd145 for an element type.
D3DCOLOR BallSphereColour(uint32_t element);

// ---- spawners
void SpawnBillboards_Cmd145(const D3DXVECTOR3& position, float scale, uint32_t element);
void SpawnBillboards_Id135(const SpawnRequest& request);
void SpawnBillboards_Id184(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
void SpawnBillboards_Id395(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id422(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id408(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id80(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id93(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id286(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id148(const SpawnRequest& request);
void SpawnBillboards_Id287(double duration, const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id294(const SpawnRequest& request);
void SpawnBillboards_Id462(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id471(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id473(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id474(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id180(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id181(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id26(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id179(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id461(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id241(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id242(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id243(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id161(const SpawnRequest& request);
