// Three lightning effects built on the bolts and beams of effect_lightning:
// the thunder beam (two glowing beams spiralling out of a centre, trailed by
// bolts and sparks), the thunder bomb (a growing burst of running bolts with a
// flat ring model and flying sparks) and the thunder volt (a strike from above
// with a ground ring, a thunder ball and a glow, all after a delay).
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_lightning.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CThunderBeam final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, registered. Makes its two beams and
    // takes them out of the effect table: it updates, draws and deletes them.
    // The blue flag picks the blue colours and "beam_00"; the plain-bolt flag
    // keeps the bolts' default texture.
    CThunderBeam(double duration, const D3DXVECTOR3* centre, float scale, float radius, float start_angle, uint8_t blue,
                 uint8_t plain_bolt);
    ~CThunderBeam() override;
    // Ages the beams, feeds them the sweep and throws bolts and sparks behind
    // the heads; false once both beams have faded and dropped their
    // billboards, or at once when a beam is missing.
    bool Update(double dt) override;
    // Draws the beams that still show; false when a beam is missing.
    bool Draw() override;

    // The offset of the sweep at the normalised time u (clamped to 1).
    D3DXVECTOR3 PathOffset(float u) const;

    CEffectBeam* beams[2] = {nullptr, nullptr};  // owned, either may be null
    double duration;
    D3DXVECTOR3 centre;
    float scale;
    float radius;
    float start_angle;
    uint8_t blue;
    uint8_t plain_bolt;
    uint8_t swept = 0;

private:
    CEffectBeam* MakeBeam() const;
    void ThrowBoltsAndSparks(double sample_time);
    bool BeamShows(const CEffectBeam* beam) const { return !beam->finished || !beam->billboards.empty(); }
};

class CThunderBomb final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered; makes the flat ring
    // model; with the sound flag set plays the bomb's sounds.
    CThunderBomb(const D3DXVECTOR3* centre, float size, int32_t sound);
    // Arcs, strays and sparks by the effect time; false from 0.7 s on.
    bool Update(double dt) override;

    double duration = 0.7;
    D3DXVECTOR3 centre;
    float size;
    int32_t sound;
};

class CThunderVolt final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start time (negative = delay),
    // registered. Its strikes, ring, ball and timer wait `delay` seconds; a
    // positive delay adds a glow that brightens while it waits. Bit 0..7 of
    // flags: blue.
    CThunderVolt(const D3DXVECTOR3* position, float size, int32_t flags, double delay, double start_time);
    ~CThunderVolt() override;
    // Steps the timer billboard (not while the pause group is masked out);
    // true while it waits, then until its second has run.
    bool Update(double dt) override;
    // The timer billboard's rectangle widened by half its width on each side,
    // once its wait is over.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* timer = nullptr;  // owned, never drawn; may be null
    D3DXVECTOR3 position;
    float size;
    int32_t flags;
    double delay;
};

}  // namespace efEffect
