// Dark, ice and draining magic: the black hole (a thunder ball and dark rings
// at a point), the dark magic (a gathering dark sphere that bursts into a
// cluster of black holes), the blizzard (wind streaks and snow blowing across
// a point) and the two homing beams, the byako (a head flying straight from a
// start to a target in a set time) and the drain (a head that curves from a
// launch direction onto its target at 60 units a second), each trailing a
// beam and shedding sparks.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_lightning.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

// An effect timed by a billboard of its own: a white, untextured billboard
// (never drawn) that grows to the size with t_sqrt4 over the duration. The
// effect steps it and lasts as long as it does; it reports its rectangle.
class CBillboardTimedEffect : public CEffect {
public:
    CBillboardTimedEffect(double duration, const D3DXVECTOR3& centre, float size, double start_time,
                          int32_t register_mode);
    ~CBillboardTimedEffect() override;
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* own = nullptr;  // owned; may be null
    D3DXVECTOR3 centre;
    float size;

protected:
    // dt, or 0 while the pause group is masked out.
    double UnpausedStep(double dt) const;
    // Advances the own billboard by dt and runs it; false once it has ended.
    bool StepOwn(double dt);
};

class CBlackHole final : public CBillboardTimedEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start time (negative = delay),
    // registered.
    CBlackHole(double duration, const D3DXVECTOR3* centre, float size, double start_time);
    // Makes the thunder ball and the rings at 0.01 s, then steps the own
    // billboard; false once it has ended (or without one).
    bool Update(double dt) override;

    double duration;
};

class CBlizzard final : public CBillboardTimedEffect {
public:
    // Kind 5, pause group 1, draw mask 1, the start time (negative = delay).
    // Held by its creator (it stays out of the effect table: the holder
    // updates, draws and deletes it) when `held` is set; otherwise registered.
    // Adds a fading "circle_11" ring besides its own billboard.
    CBlizzard(double duration, const D3DXVECTOR3* centre, float size, double start_time, bool held);
    // Steps the own billboard, then blows wind streaks and snow every
    // 0.01 s; false once the own billboard has ended (or without one).
    bool Update(double dt) override;
};

class CDarkMagic final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Sets up the whole
    // gathering (glows and sixty motes) for the charge time at once.
    CDarkMagic(double charge_time, const D3DXVECTOR3* centre, float size, int32_t sound, int32_t holes, int32_t big);
    // Bursts once the charge time is reached, then ends.
    bool Update(double dt) override;

    double charge_time;
    D3DXVECTOR3 centre;
    float size;
    int32_t sound;
    int32_t holes;
    int32_t big;

private:
    void Burst();
};

// What the two homing beams share: the beam in the effect table (kept by
// handle, as it is the table's), its head billboard, the head and the sparks.
class CHomingBeam : public CEffect {
public:
    CHomingBeam(const D3DXVECTOR3& head, const D3DXVECTOR3& target, float size);

    uint8_t arrived = 0;
    double beam_point_life = 0.3;
    D3DXVECTOR3 head;
    D3DXVECTOR3 target;
    float size;
    EffectHandle beam;        // the trail; none until the first update makes it
    int32_t head_index = -1;  // the head billboard's slot in the beam's list

protected:
    // The beam in the table, made (with its head billboard) when there is
    // none; null when it cannot be made.
    CEffectBeam* Beam(D3DCOLOR beam_colour, D3DCOLOR head_colour, bool depth_test);
    // The head billboard now lasts `duration` and fades out over its last 0.3 s.
    void FadeHead(CEffectBeam* trail, double duration);
    // One "ball_02" spark near the head falling away, in the colour's red,
    // green and blue with a random alpha.
    void ShedSpark(D3DCOLOR colour) const;
};

class CByako final : public CHomingBeam {
public:
    // Kind 16, pause group 1, draw mask 1, registered; the head starts at the
    // start, size 1.2.
    CByako(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target);
    // Flies the head; true until it has arrived.
    bool Update(double dt) override;

    double flight_time;
    D3DXVECTOR3 start;
};

class CDrain final : public CHomingBeam {
public:
    // Kind 16, pause group 1, draw mask 1, registered. The launch direction is
    // a unit vector; colour variant 1 is the blue trail, 0 the purple one.
    CDrain(const D3DXVECTOR3& head, const D3DXVECTOR3& target, const D3DXVECTOR3& launch_direction, float size,
           uint8_t colour_variant, double homing_rate);
    // Curves the head onto the target; true until it has arrived.
    bool Update(double dt) override;

    D3DXVECTOR3 launch_direction;
    uint8_t colour_variant;
    double homing_rate;
};

}  // namespace efEffect
