// Fires that burn on the ground:
//   CGroundFire   a fire (or slow smoke) at one spot that burns until it is
//                 put out (SetAlpha(0) or SetColor with alpha 0); made for
//                 a holder, outside the effect table;
//   CGroundFlame  a row of flames springing up one after another along x,
//                 each a short CFlame with wind rings, optionally with an
//                 upper rising from it;
//   CFlame        one flame of such a row: smoke puffs on a fixed grid.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CBillboard;

namespace efEffect {

class CGroundFire final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, not in the effect table: the fire
    // runs until told, so its holder steps, draws, puts out and deletes it.
    CGroundFire(const D3DXVECTOR3* position, float size, float rise, D3DCOLOR colour, bool fire_variant);
    // Rising flames (0.6 s) or slow smoke (3 s) every 0.06 s, each given the
    // pre-age; false once the stop flag is set.
    bool Update(double dt) override;
    // A colour whose alpha byte is 0 puts the fire out; any other is ignored.
    void SetColor(uint32_t argb) override;
    // Level 0 puts the fire out.
    void SetAlpha(int32_t level) override;
    // n steps of 1/60 s, step i with the pre-age p - i/60; the pre-age is 0 afterwards.
    void PreWarm(int32_t steps, float p);

    float pre_age = 0;
    D3DXVECTOR3 position;
    float size;
    float rise;
    D3DCOLOR colour;
    uint8_t fire_variant;
    uint8_t stop = 0;
};

class CFlame final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered (nobody holds it).
    CFlame(double lifetime, double puff_lifetime, double puff_interval, const D3DXVECTOR3& position, float puff_size,
           float puff_rise, D3DCOLOR colour);
    // A flame puff every 0.03 s; false from the lifetime on.
    bool Update(double dt) override;

    double lifetime;
    double puff_lifetime;
    double puff_interval;
    D3DXVECTOR3 position;
    float puff_size;
    float puff_rise;
    D3DCOLOR colour;
};

class CGroundFlame final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start delay. `held`: a parent
    // effect keeps, steps and deletes the row; otherwise it is registered.
    CGroundFlame(const D3DXVECTOR3* origin, float step, float size, D3DCOLOR colour, uint32_t flame_count,
                 int32_t upper, double start_delay, bool held = false);
    ~CGroundFlame() override;
    // A flame every 0.1 s until the count is reached; false when the last
    // flame's marker is over (at once for a count of 0).
    bool Update(double dt) override;
    // The rectangles of the markers still alive.
    void AddScreenRect(std::vector<EffectRect>& rects) override;
    // When the row is over: (count - 1) 0.1 + 0.8 s, 0 for a count of 0.
    double EndTime() const;

    double flame_lifetime = 0.8;
    double flame_interval = 0.1;
    SEffectResources resources;
    D3DXVECTOR3 origin;
    float step;
    float size;
    D3DCOLOR colour;
    uint32_t flames_made = 0;
    uint32_t flame_count;
    int32_t upper;
    std::vector<CBillboard*> markers;  // owned; entries null once ended
};

}  // namespace efEffect

// The ground fire (0xA0C85032, rising flames, rise 4 size, 36 warm-up steps
// from 0.6 s) and the ground smoke (0xA0A0A0A0, slow smoke, rise 12 size + 15,
// 180 steps from 3 s): already burning when first drawn, handed to the
// caller, who holds it. Null when the allocation yields nothing.
std::unique_ptr<efEffect::CGroundFire> SpawnGroundFire_Id289(const D3DXVECTOR3& position, float size);
std::unique_ptr<efEffect::CGroundFire> SpawnGroundFire_Id290(const D3DXVECTOR3& position, float size);
