// Emitters of soft particles: a ring of billowing smoke, a bubbling smoke
// column (timed, or endless for the dispatcher's fallback), a tornado of
// stacked wind rings and a gust of wind with its shock pulses. Each is an
// invisible controller effect (kind 16) that preloads the textures its
// billboards use into its resource lists and emits on fixed time grids, so
// what it makes does not depend on the frame rate.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// A ring of smoke puffs thrown outwards and lifted on ballistic paths for
// 0.6 s of effect time, darkening as they go.
struct SmokeRecord {
    const D3DXVECTOR3* position = nullptr;
    float size_factor = 1.0f;
    double period = 0.015;       // seconds between puffs; 0 makes none
    float start_radius = 0;
    float end_radius = 0;
    D3DCOLOR color = 0;
    const D3DXVECTOR3* drift = nullptr;  // added to every puff's start velocity
};

class CSmoke final : public CResourceEffect {
public:
    explicit CSmoke(SmokeRecord record);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float size_factor = 1.0f;
    double period = 0.015;
    float start_radius = 0, end_radius = 0;
    D3DCOLOR color = 0;
    uint32_t alpha = 0;          // the colour's alpha byte
    uint8_t drift_flag = 0;
    D3DXVECTOR3 drift{0, 0, 0};
};

// Smoke clusters in two alternating colours bubbling up for 1 / rate s.
struct SmokeBallRecord {
    const D3DXVECTOR3* position = nullptr;
    D3DCOLOR color_a = 0, color_b = 0;
    double rate = 1.0;           // > 0; anything else is taken as 1
    int32_t sound = 0;
};

class CSmokeBall final : public CResourceEffect {
public:
    explicit CSmokeBall(SmokeBallRecord record);
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    D3DCOLOR color_a = 0, color_b = 0;
    double rate = 1.0;
    uint8_t toggle = 0;
};

// The same kind of column without an end of its own; its strength follows
// its alpha level. Held (taken_by_holder), the holder updates, draws and
// deletes it, and a level of 0 only silences it. Unheld, it is registered
// in the effect table, and a level set to 0 (or a colour set with alpha 0)
// ends it there (through a handle: FindEffect, then SetAlpha or SetColor);
// otherwise it lasts until the table is cleared when the mode ends.
struct SmokeTestRecord {
    const D3DXVECTOR3* position = nullptr;
    float size = 1.0f;
    D3DCOLOR color = 0;
    double rate = 1.0;           // > 0; anything else is taken as 1
};

class CSmokeTest final : public CResourceEffect {
public:
    CSmokeTest(SmokeTestRecord record, bool taken_by_holder);
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    void SetScale(float s) override { size = s; }
    void SetColor(D3DCOLOR argb) override;
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position{0, 0, 0};
    float size = 1.0f;
    D3DCOLOR color = 0;
    int32_t alpha_level = 255;
    double rate = 1.0;
    bool held = false;
};

// A column of wind rings stacked from the foot up, with swirling wind
// sprites in its middle.
struct TornadoRecord {
    const D3DXVECTOR3* foot = nullptr;
    float width = 1.0f;
    float height = 1.0f;
    int32_t sound = 0;
};

class CTornado final : public CResourceEffect {
public:
    explicit CTornado(TornadoRecord record);
    bool Update(double dt) override;

    double speed = 1.5;
    D3DXVECTOR3 foot{0, 0, 0};
    D3DXVECTOR3 centre{0, 0, 0};
    float width = 1.0f, height = 1.0f;
    int32_t rings_emitted = 0;
    int32_t ring_total = 0;      // the integer part of 6 x height (at most the spawn count cap)
    int32_t sound = 0;
};

// A gust of wind sprites, then two shock pulses (and, by level, hit
// flashes, sparks and ring pulses), optionally with spinning wind discs.
class CWindSonic final : public CResourceEffect {
public:
    CWindSonic(const D3DXVECTOR3* position, float size, int32_t level, uint8_t flags);
    bool Update(double dt) override;

    double period = 0.3;
    D3DXVECTOR3 position{0, 0, 0};
    float size = 1.0f;
    int32_t level = 0;
    int32_t sprites_emitted = 0;
    int32_t pulses = 0;
    uint8_t spin = 0;
    uint8_t extra_sound = 0;
};

}  // namespace efEffect
