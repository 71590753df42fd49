// Effects that surround a point for a while: the power charge (rays shooting
// in to the point or out from it), the singing aura (rays of light in three
// colours and expanding rings), the enchantment aura (rising sparks cycling
// through seven colours) and the glowing magic circle of a warp point.
//
// The charge and the aura run for a given time and end by themselves. The
// enchantment and the circle run until told: a holder that takes one at
// creation (held = true) keeps it out of the effect table and updates, draws
// and deletes it itself; without a holder it is registered like any other
// effect (kRegisterUnheld) and ends once it is set to alpha 0, or when its
// handle is deleted or every effect is.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CConcentrate final : public CResourceEffect {
public:
    // inward: the rays shoot in to the centre, else out from it. Loads "ball_03" and "ball_05".
    CConcentrate(double duration, double interval, const D3DXVECTOR3* centre, float ray_length, float ray_width,
                 D3DCOLOR colour, uint8_t inward, int32_t billboard_kind);
    // One ray per boundary of the interval grid; true while t < duration.
    bool Update(double dt) override;

    double duration;
    double interval;
    D3DXVECTOR3 centre;
    float ray_length;
    float ray_width;
    D3DCOLOR colour;
    uint8_t inward;
    int32_t billboard_kind;
};

class CAria final : public CResourceEffect {
public:
    // The centre is the position lowered by 1; the size is 0.75 x the size.
    // Plays "ef805" when the sound flag is set.
    CAria(double duration, const D3DXVECTOR3* centre, float size, int32_t sound, D3DCOLOR first, D3DCOLOR second,
          D3DCOLOR third);
    // Rings every 0.2 s between 0.3 s and 0.1 s before the end (while the
    // rings flag is on), three rays every 0.03 s; true while t < duration.
    bool Update(double dt) override;
    // Replaces the centre (not lowered).
    void SetPosition(const D3DXVECTOR3& p) override { centre = p; }
    void SetScale(float s) override { scale = s; }
    void SetAlpha(int32_t level) override;
    // Non-zero turns the rings on, zero off.
    bool SetFlag(int32_t on, int32_t ignored) override;

    double duration;
    D3DXVECTOR3 centre;
    float size;
    float scale = 1.0f;
    D3DCOLOR first, second, third;  // red, green and blue used
    int32_t alpha = 255;
    int32_t rings = 1;
};

class CEffectEnchant final : public CEffect {
public:
    // Kind 5. The colour 0x64000000 (alpha 100, no colour) makes the sparks
    // cycle through the rainbow.
    CEffectEnchant(const D3DXVECTOR3* position, float size, D3DCOLOR colour, bool held);
    // One spark every 0.05 s; never ends by itself while held.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // Level 0 stops it: an unheld enchantment then ends at its next update.
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    bool held;
    bool stopped = false;
};

class CCircleTrap final : public CResourceEffect {
public:
    // Loads "ball_03". A colour whose red, green and blue are all 0 becomes
    // white at its alpha and is drawn in billboard kind 6 (premultiplied);
    // other colours in kind 5. The circle starts fully populated: its clock
    // is set 1 s on and the emitter is run once for (0, 1] s.
    CCircleTrap(const D3DXVECTOR3* centre, float size, D3DCOLOR colour, uint8_t sparkle, bool held);
    // Emits while the alpha is not 0. Held, it never ends by itself; unheld,
    // it ends once its alpha (or its colour's alpha) is 0.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { centre = p; }
    void SetScale(float s) override { size = s; }
    void SetColor(D3DCOLOR argb) override { colour = argb; }
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 centre;
    float size;
    D3DCOLOR colour;
    int32_t alpha = 255;
    int32_t billboard_kind = 5;
    uint8_t sparkle;
    bool held;
};

}  // namespace efEffect
