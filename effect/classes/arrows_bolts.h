// The flying arrow of the bow skills and the magic bolt: an arrow mesh (a bolt
// has none) that flies in a smooth curve from the start through the apex to
// the target in the flight time, trailing a beam, sparks and, with a trail
// level, a glow and particles; with a hit level and no trail it ends in a
// burst of hit particles at the target. It owns its beam, mesh and glow and
// draws them itself.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "effect/effect_lightning.h"
#include "effect/effect_table.h"
#include "media/mesh/d3d_object.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CArrow final : public CEffect {
public:
    // Kind 5 with a beam or a trail, else 0; pause group 1, draw mask 1,
    // registered. Without the bolt flag the mesh "arrow01" is loaded (shared
    // as "arrow") and, with a trail level, a glow is made; with a beam width
    // the beam is made and taken out of the effect table at once.
    CArrow(double flight_time, const D3DXVECTOR3* start, const D3DXVECTOR3* apex, const D3DXVECTOR3* target,
           float scale, float beam_width, float spark_size, int32_t trail_level, int32_t hit_level, uint8_t bolt);
    ~CArrow() override;

    bool Update(double dt) override;
    bool Draw() override;

    // The path point at progress p (two quadratic segments meeting at the apex).
    D3DXVECTOR3 PathPoint(float p) const;
    // The normalised flight direction at progress p.
    D3DXVECTOR3 FlightDirection(float p) const;

    D3DObject* mesh = nullptr;  // one reference, may be null
    double flight_time;
    D3DXVECTOR3 start, apex, target;
    float scale;
    float beam_width;
    float spark_size;
    uint8_t bolt;
    int32_t trail_level;
    int32_t hit_level;
    CEffectBeam* beam = nullptr;  // owned, out of the effect table
    CBillboard* glow = nullptr;   // owned, not in a manager
    D3DXMATRIX world;

private:
    bool BeamActive() const;
    void HitBurst() const;
    void Trail(const D3DXVECTOR3& head, const D3DXVECTOR3& direction) const;
};

}  // namespace efEffect
