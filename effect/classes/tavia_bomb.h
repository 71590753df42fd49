// A timed bombardment, the burner it scatters, and a rain of fire:
//   CTaviaBomb      three violet rings glide into a point, a ring flashes
//                   there, and at 30 % of the duration the bomb bursts into
//                   sixteen pairs of burners in a star and seven ice bursts;
//   CTaviaBombFire  a burner throwing glowing embers from one point;
//   CSpecialFire    fire balls raining over a line 60 units wide for 1.6 s,
//                   blasts scattered around the target from 0.8 s to 2 s,
//                   then quiet until 3.2 s; the field brightens again when
//                   it goes.
// All are kind 16, pause group 1, draw mask 1 and registered: nobody holds them.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CBillboard;

namespace efEffect {

class CTaviaBomb final : public CEffect {
public:
    // Three "s_ring0" rings (duration D) gliding from 6 s around the centre
    // into it within the first fifth, turning and taking on violet.
    CTaviaBomb(double duration, const D3DXVECTOR3* centre, float size);
    // A flash ring at 0.2 D; the burst at 0.3 D, after which it is over.
    bool Update(double dt) override;

    double duration;
    D3DXVECTOR3 centre;
    float size;
};

class CTaviaBombFire final : public CEffect {
public:
    CTaviaBombFire(double duration, const D3DXVECTOR3& position, float ember_size, D3DCOLOR colour);
    // An ember every 0.05 s while the time before the frame is below the
    // duration; false from the duration on.
    bool Update(double dt) override;

    double duration;
    D3DXVECTOR3 position;
    float ember_size;
    D3DCOLOR colour;
};

// What the special fire is made from: the target point and a size. The
// bombardment itself has fixed dimensions (a 60-unit line of fire balls,
// blasts within 30 units); the size is kept with it.
struct SpecialFireRecord {
    D3DXVECTOR3 target;
    float size = 0;
};

class CSpecialFire final : public CEffect {
public:
    // An undrawn timer billboard (1 s, 100 x 100 at the target) for the
    // rectangle, "explo_16" kept loaded for the explosion sprites, and the
    // sounds "ef147" and "ef148".
    explicit CSpecialFire(const SpecialFireRecord& record);
    // Deletes the timer, fades the field back to full over 1 s and releases
    // the texture.
    ~CSpecialFire() override;
    // Fire balls every 0.03 s while t < 1.6, blasts every 0.2 s while
    // 0.8 <= t < 2, "ef077b" at 2 s; true while t < 3.2.
    bool Update(double dt) override;
    // The timer billboard's rectangle.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* timer = nullptr;  // owned; not in a manager, never drawn
    SEffectResources resources;
    D3DXVECTOR3 target;
    float size;
    int32_t blasts = 0;
};

}  // namespace efEffect
