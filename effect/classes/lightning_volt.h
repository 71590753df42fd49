// Effects built around one owned tracker billboard: a billboard without a
// texture that is never drawn nor handed to a manager; its tracks move and
// size it so that the effect can report a screen rectangle. The lightning
// volt strikes three running bolts along a line, the flare burst only marks a
// rectangle, the planet thunder spark calls down thunder beams and bombs, the
// moving tornado sends 120 wind rings along the x axis.
//
// (The fading bolt ::CLightningVolt of effect_lightning.h is another class.)
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

// Three running bolts from the start point along the angle a (turned about
// y; angle 0 points along -z) over the length b; lives 0.02 b seconds.
class CLightningVolt final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1; registered (mode 5) when `register_flag`
    // is set, else held by its creator. A set style takes "thunder_00" for the
    // bolts, else "thunder_04". Plays "ef153" and "ef931".
    CLightningVolt(const D3DXVECTOR3& start, float angle, float length, float width, int32_t style,
                   double start_time, int32_t register_flag);
    ~CLightningVolt() override;
    // Advances the tracker (by 0 while the pause group is paused); ends with it.
    bool Update(double dt) override;
    // The tracker's rectangle with top and bottom moved out by half its height.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* tracker = nullptr;  // owned
    int32_t register_flag = 0;
};

// Only marks a rectangle for its life.
class CFlareBurst final : public CEffect {
public:
    // Kind 16, pause group 1, draw mask 1. Registered unless a holder takes it
    // (`held`): a flare that nobody holds would never be stepped or freed.
    CFlareBurst(double life, const D3DXVECTOR3& position, float offset_factor, float size, double start_time,
                bool held = false);
    ~CFlareBurst() override;
    bool Update(double dt) override;
    // The tracker's rectangle, unchanged.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* tracker = nullptr;  // owned
};

// A column of 120 wind rings that travels 15 a along x in 15 / v seconds.
class CMoveTornado final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1, registered. Plays "ef940", "ef077b",
    // "ef048" and "ef064".
    CMoveTornado(const D3DXVECTOR3& position, float direction, float size, D3DCOLOR colour, float speed,
                 double start_time);
    ~CMoveTornado() override;
    bool Update(double dt) override;
    // The middle 60 % of the tracker's rectangle in both directions.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    float size;
    D3DCOLOR colour;
    CBillboard* tracker = nullptr;  // owned
};

// Calls down four thunder beams 0.2 s apart (at 0, 10, 20 and 30 degrees),
// then at 1.4 two thunder bombs and two explosions; ends at 3.2.
class CPlanetThunderSpark final : public CEffect {
public:
    // Kind 5, pause group 1, draw mask 1. Registered unless a holder takes it
    // (`held`). Makes the first beam; plays "ef075", "ef077b" and "ef940".
    // The beams, bombs and blasts have fixed sizes; the size is kept with it.
    CPlanetThunderSpark(const D3DXVECTOR3& position, float size, double start_time, bool held = false);
    ~CPlanetThunderSpark() override;
    bool Update(double dt) override;
    // The tracker's rectangle, unchanged.
    void AddScreenRect(std::vector<EffectRect>& rects) override;

    CBillboard* tracker = nullptr;  // owned
    D3DXVECTOR3 position;
    float size;
    int32_t beams_made = 0;

private:
    void MakeBeam(float angle);
};

// The step the tracker classes share: false without a tracker; else the
// tracker advances by dt (by 0 while the effect's pause group is paused) and
// its result is returned.
bool StepTracker(const CEffect& effect, CBillboard* tracker, double dt);
// Appends the tracker's rectangle with top and bottom moved out by half its
// height (nothing without a tracker).
void AddTallTrackerRect(const CBillboard* tracker, std::vector<EffectRect>& rects);

}  // namespace efEffect
