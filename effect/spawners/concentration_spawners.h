// Power gathering into a point before a skill (streaks converging on the
// caster, flashing rings, spinning discs) and the casting circle of a spell,
// with the two character bombs that start from one.
//
// Everything made here is registered in the effect table (nobody holds it);
// the aria SpawnAria returns is the table's and stays valid only until the
// table next updates.
#pragma once
#include <cstdint>

#include "effect/classes/charge_auras.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The streak colour of SpawnConcentrate_Id414 and SpawnConcentrate_Id6 for a
// colour-set number (1 to 6), or `other` for any other number.
D3DCOLOR ConcentrateSetColour(int32_t set, D3DCOLOR other);

// The ring and the two particle colours (RGB) of an aria colour set.
struct AriaColours {
    D3DCOLOR ring, first, second;
};
AriaColours AriaColoursOf(uint32_t set);

// One charge of 30 streaks: life 0.15 s, interval 0.005 s, streak size 0.2,
// variant flag 0. Null when it could not be made.
efEffect::CConcentrate* MakeConcentrate(const D3DXVECTOR3& position, float radius, D3DCOLOR colour, int32_t kind);

void SpawnConcentrate_Id451(const D3DXVECTOR3& position, float height, float scale);
void SpawnConcentrate_Id414(const D3DXVECTOR3& position, int32_t colour_set);
void SpawnConcentrate_Id415(const D3DXVECTOR3& position, int32_t colour_set);
void SpawnConcentrate_Id6(const D3DXVECTOR3& position, int32_t colour_set);
void SpawnConcentrate_Id405(const D3DXVECTOR3& position, float scale);
void SpawnConcentrate_Id394(const D3DXVECTOR3& position);
void SpawnConcentrate_Id87(const D3DXVECTOR3& position);
void SpawnConcentrate_Id449(const D3DXVECTOR3& position, float scale, uint8_t counter_clockwise);
void SpawnConcentrate_Id403(const D3DXVECTOR3& position, float scale);
// Life from float parameter B (1.2 s when it is 0), colours by float
// parameter A truncated; null when it could not be made.
efEffect::CAria* SpawnAria(const SpawnRequest& request);
void SpawnBrisaBomb(const D3DXVECTOR3& position);
void SpawnTaviaBomb(const D3DXVECTOR3& position);
