// Four small effects that mostly live as long as their holder wants: the
// trap on the ground (a darkening shadow disc, a spider web and a ring that
// grow in and pulse once; it stays until its alpha is set to 0, then fades
// out in 0.5 s), the endless twinkle of rising, turning, pulsing crosses
// around a point, the simple heal (falling pulsing crosses and two pairs of
// sparkles for 0.4 s) and the petal shower (petals thrown up from above a
// point that flutter down to the ground).
//
// The twinkle and the simple heal are child effects: a holder that takes one
// at creation (held = true) keeps it out of the effect table and steps,
// draws and deletes it; without a holder it is registered like any other
// effect (kRegisterUnheld) and a twinkle then ends once its alpha is 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CSetTrap final : public CEffect {
public:
    // Kind 5, registered unless a holder takes it (`held`). Three owned
    // plates at the position (the shadow in billboard kind 6, a web and a
    // ring) grow in over 2 s; a second web and ring pulse once after 1 s in
    // the billboard managers; "ef109b" and "ef075" now, "ef107" after 1 s.
    CSetTrap(const D3DXVECTOR3* position, float size, bool held = false);
    // Deletes every plate.
    ~CSetTrap() override;
    // 0 starts the 0.5-s fade; other values do nothing.
    void SetAlpha(int32_t level) override;
    // Steps the plates (not while the pause group is masked out) and fades
    // them; false once the fade has run out.
    bool Update(double dt) override;
    // Draws the plates with an identity world transform; the shadow darkens
    // what lies below it (blend ZERO / INVSRCCOLOR).
    bool Draw() override;

    std::vector<CPrimitive*> plates;   // owned; a plate that could not be made stays null
    double fade_duration = 0;          // 0 until the fade starts
    double fade_time = 0;
    D3DCOLOR shadow_colour = 0x64FFFFFFu;
    D3DCOLOR plate_colour = 0xC86464C8u;
};

class CTwinkle final : public CResourceEffect {
public:
    // Kind 16, group 1, mask 1; held keeps it out of the effect table.
    // Preloads "cross_00".
    CTwinkle(const D3DXVECTOR3* position, float size, D3DCOLOR colour, bool held);
    // A rising, turning, pulsing cross every 0.2 s while the alpha level is
    // not 0. Held, it never ends by itself; unheld, it ends at alpha 0.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    void SetScale(float s) override { size = s; }
    void SetColor(D3DCOLOR argb) override { colour = argb; }
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;      // only its alpha byte is used
    int32_t alpha = 255;  // 0..255
    bool held;
};

class CSimpleHeal final : public CEffect {
public:
    // Kind 16, group 1, mask 1; held keeps it out of the effect table.
    CSimpleHeal(const D3DXVECTOR3* position, float size, bool held);
    // Crosses every 0.01 s and two sparkle pairs 0.1 s apart; ends at 0.4 s,
    // or at once when stopped.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // 0 stops it; any other value lets it go on.
    void SetAlpha(int32_t level) override { stopped = level == 0 ? 1 : 0; }

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour = 0x5050F0u;  // red, green, blue
    int32_t alpha = 200;
    int32_t sparkle_total = 2;
    int32_t sparkle_count = 0;
    int32_t stopped = 0;
};

class CSakura final : public CEffect {
public:
    // Kind 16, group 1, mask 1, registered, starting after `delay` seconds.
    // Petals "leaf00" of size 0.5 in 0xD2FFFFFF thrown from `origin` to the
    // ground height; `total` petals in all.
    CSakura(const D3DXVECTOR3& origin, float spread, int32_t total, float ground_height, double delay);
    // Ten petals every 0.01 s; false on the last one.
    bool Update(double dt) override;

    std::string texture_name = "leaf00";
    D3DXVECTOR3 origin;
    float petal_size = 0.5f;
    D3DCOLOR colour = 0xD2FFFFFFu;
    float spread;
    int32_t total;
    int32_t emitted = 0;
    float ground_height;
};

}  // namespace efEffect
