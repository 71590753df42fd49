// The watery effects: a heap of bubbles that rise and pop over a ring of
// smoke, and one drop of a curse rain hitting the floor with its splash
// quads, droplets and splash cones.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// `count` animated bubbles (none for 0 or less), a smoke pair and four smoke rings.
void EmitBubbleCloud(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t count);
// A drop falling `back` along the pitch into the position over the life, then
// its splash, all after the delay.
void EmitRainSplash(double life, float back, const D3DXVECTOR3& position, float size, float pitch, D3DCOLOR colour,
                    double delay);
