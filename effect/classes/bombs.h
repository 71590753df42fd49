// Fire bombs. The scatter bomb marks the ground with a shrinking ring, then
// scatters sixteen pairs of fires and one central fire; each fire burns on the
// ground and then launches a meteor, a fireball with a beam tail that leaps
// (or, for the central fire, drops from above) and explodes where it lands.
// The molotov is a bottle of fire: smoke, hopping sparks and two expanding
// rings.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CEffectBeam;

namespace efEffect {

class CBrisaBomb final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Lays the ground mark,
    // which lives the whole life.
    CBrisaBomb(double life, const D3DXVECTOR3* position, float size);
    // A second ring at 0.2 of the life; at 0.3 of the life the 33 fires, the
    // sounds and the end.
    bool Update(double dt) override;

    double life;
    D3DXVECTOR3 position;
    float size;
};

class CBrisaBombFire final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered.
    CBrisaBombFire(double burn_time, const D3DXVECTOR3& position, float size, uint8_t quiet, uint8_t loud);
    // Embers (unless quiet), a glow 0.5 s before the burn time, and at the
    // burn time rubble and the meteor, which replaces it.
    bool Update(double dt) override;

    double burn_time;
    double spare = 1.0;  // carried with the fire; nothing reads it
    D3DXVECTOR3 position;
    float size;
    uint8_t quiet;  // no embers, and the meteor falls from above
    uint8_t loud;   // the meteor plays its sounds
};

class CBrisaBombMeteo final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered. Makes the beam (which
    // the effect table owns) with its first point at the position, raised by
    // the height when from above, and its "ball_03" head; loud plays "ef933".
    CBrisaBombMeteo(double life, const D3DXVECTOR3* position, float size, float height, uint8_t from_above,
                    uint8_t loud);
    // The landing at the life; the beam's head leaps (or falls) until then;
    // false from life + tail time on.
    bool Update(double dt) override;
    // The beam while it is still in the effect table, else null.
    CEffectBeam* Beam() const;

    double life;
    double tail_time = 0.6;
    D3DXVECTOR3 position;
    float size;
    float height;
    uint8_t from_above;
    uint8_t loud;
    EffectHandle beam;  // the table owns the beam; it may end first

private:
    void Land() const;
};

struct MolotovRecord {
    const D3DXVECTOR3* position = nullptr;
    float size = 1;
    float ring_size = 0;        // rings only when above 0
    double spark_interval = 0.1;
    double spark_life = 1;
    float spark_size = 1;
    float spark_speed = 1;
    int32_t spark_count = 0;
    D3DCOLOR colour = 0;
    D3DCOLOR spark_colour = 0;
    uint8_t kind_flag = 0;      // billboard and model kind 3 when set, else 5
};

class CMolotov final : public CResourceEffect {
public:
    // Kind 16, pause group 1, draw mask 1, registered; keeps "smoke_00" loaded.
    explicit CMolotov(const MolotovRecord& record);
    // Smoke, sparks up to the spark count and at most two rings; false from 0.5 s on.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float size;
    float ring_size;
    int32_t rings_made = 0;
    double spark_interval;
    double spark_life;
    float spark_size;
    float spark_speed;
    int32_t sparks_made = 0;
    int32_t spark_count;
    D3DCOLOR colour;
    D3DCOLOR spark_colour;
    uint8_t kind_flag;

private:
    void Spark() const;
    void Ring(int32_t kind) const;
};

}  // namespace efEffect
