// Weapon-skill effects: quick slash streaks (one line, or a crossed pair)
// drawn three times in a row, delayed one-shot impact bursts of rings,
// sparks and glints, and spinning attacks that keep throwing streaks, wind
// and rays around a point. All are invisible controllers (kind 16)
// registered at once; none owns anything.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// The slash effects have no values of their own at construction: their
// builders write the members after making them.
class CKnifeSkill : public CEffect {
public:
    CKnifeSkill() : CEffect(16, 1, 1, 0, kRegisterUnheld) {}
    // One slash per 0.04-s boundary; false after the third.
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float length = 0;
    D3DCOLOR colour = 0;
    float rotation = 0;          // radians
    float thickness_factor = 1.0f;
    int32_t slashes_made = 0;

protected:
    // The slash billboards of one boundary.
    virtual void Slash();
    void SlashAt(float rotation_of_line);
};

// The same with each slash a cross of two lines at rotation + pi/4 and + 3 pi/4.
class CKillHit final : public CKnifeSkill {
protected:
    void Slash() override;
};

// A burst of rings, sparks, streaks and glints on its first update, after
// its start delay; then it ends.
class CKnifeSkill04 : public CEffect {
public:
    CKnifeSkill04(const D3DXVECTOR3& position, float size, double start_time);
    bool Update(double dt) override;

    double life = 1.0;           // kept, not read
    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;

protected:
    // Reppa's burst differs in its sounds and lays its streaks flat.
    bool flat_streaks = false;
};

class CReppa final : public CKnifeSkill04 {
public:
    // Size 5.
    CReppa(const D3DXVECTOR3& position, double start_time);
};

class CRotateAttack final : public CEffect {
public:
    // Two counter-turning cones and a rotate hit that ends 0.3 s before the life.
    CRotateAttack(double life, const D3DXVECTOR3& position, float size, float hit_size, D3DCOLOR colour,
                  D3DCOLOR cone_colour, D3DCOLOR hit_colour);
    // Slash streaks every 0.1 s; true while t < life - 0.3.
    bool Update(double dt) override;

    double life = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    D3DCOLOR colour = 0;
};

class CRotateBlow final : public CEffect {
public:
    // Two turning cylinders, two flat blasts and a smoke ring. Style set: blue, else red.
    CRotateBlow(double life, const D3DXVECTOR3& position, float size, float height, uint8_t style);
    // Wind rings climbing the column every 0.025 s, rays sliding out every
    // 0.01 s during the first half; true while t < life - 0.3.
    bool Update(double dt) override;

    double life = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    float height = 0;
    D3DCOLOR colour = 0;
    uint8_t style = 0;
};

}  // namespace efEffect
