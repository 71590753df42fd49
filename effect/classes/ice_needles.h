// The ice needles: rows of ice spikes that shoot out of the ground one after
// another, and the screen marker of the special ice spell.
//
//   CIceNeedle   a needle every 0.18 s, each larger than the one before and
//                stepped sideways by the tilt; five spikes fanned out per
//                needle, glows and wind rings. An undrawn tracker billboard per
//                needle grows over it and gives its screen rectangle.
//   CIceNeedle2  a needle every 0.05 s along a direction, all of one size, two
//                upright spikes each, double wind rings and a facing ring.
//   CIceSpecial  draws nothing: one undrawn tracker that grows over the area of
//                the special spell's volley gives its screen rectangle for 1.2 s.
//
// All are kind 5, pause group 1, draw mask 1. A needle effect made while its
// pause group is masked out neither steps its trackers nor makes needles.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

// Billboards an effect keeps for itself (never drawn, not in a manager) to
// measure the screen area it covers.
class IceTrackers {
public:
    // Each tracker's elapsed time grows by `step` and it is run; one that
    // has ended is destroyed.
    void Step(double step);
    void Add(CBillboard* tracker);
    // The screen rectangle of every live tracker.
    void AddRects(std::vector<EffectRect>& rects) const;
    bool empty() const { return items.empty(); }

    std::vector<std::unique_ptr<CBillboard>> items;
};

class CIceNeedle final : public CEffect {
public:
    static constexpr double kLife = 0.8;
    static constexpr double kInterval = 0.18;

    // The given start time (negative = delay); registered (mode 5) when
    // `register_it` is set, else held by its creator (mode 0). A count below
    // 1 is 1. The direction is the normalised (tilt, 3, 0). Keeps "ice_00",
    // "cross_00" and "wind_00" loaded.
    CIceNeedle(const D3DXVECTOR3* position, float tilt, float size, int32_t count, double start_time,
               bool register_it);
    // Destroys the trackers it still owns and releases its textures.
    ~CIceNeedle() override;
    // Steps the trackers, makes the needles due (the first on the first
    // update), plays "ef095" from 0.8 s on; false from (count - 1) x 0.18 +
    // 0.8 s on.
    bool Update(double dt) override;
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    SEffectResources resources;
    D3DXVECTOR3 position;
    float tilt;
    D3DXVECTOR3 direction;
    float size;
    uint32_t needles_made = 0;
    uint32_t count;
    IceTrackers trackers;

private:
    void MakeNeedle(uint32_t i);
};

class CIceNeedle2 final : public CEffect {
public:
    static constexpr double kLife = 0.5;
    static constexpr double kInterval = 0.05;

    // Start 0, registered. The direction is kept as given. A count below 1
    // is 1. Keeps "ice_00", "cross_00" and "wind_00" loaded.
    CIceNeedle2(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, float size, int32_t count);
    ~CIceNeedle2() override;
    // A needle on every 0.05 s boundary crossed until the count is made,
    // "ef095" and "ef376" from 0.5 s on; false from (count - 1) x 0.05 +
    // 0.5 s on.
    bool Update(double dt) override;

    SEffectResources resources;
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    float size;
    uint32_t needles_made = 0;
    uint32_t count;

private:
    // `before`: needles already made in this update (the facing ring waits 0.08 s for each).
    void MakeNeedle(uint32_t i, int32_t before);
};

class CIceSpecial final : public CEffect {
public:
    static constexpr double kLife = 1.2;

    // With a = 1.5 x the spawn scale: the position raised by 35 a, height
    // 35 a, width 1.5 a. The given start time (negative = delay). Nobody
    // holds it unless `held` says a holder takes it (register mode 0), so it
    // is registered by default.
    CIceSpecial(const D3DXVECTOR3* position, float spawn_scale, double start_time, bool held = false);
    ~CIceSpecial() override;
    // Keeps one tracker (made anew while it has none); false from 1.2 s on.
    bool Update(double dt) override;
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    double spare = 0.1;  // kept, not read
    D3DXVECTOR3 position;
    float height;
    float width;
    IceTrackers trackers;
};

}  // namespace efEffect
