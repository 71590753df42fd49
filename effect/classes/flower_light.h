// The flower light: a lasting glow on the ground at a place. Pale
// green-yellow ripples spread every 0.1 s, a large ring every 0.9 s,
// petal-like streaks fly up and outwards and soft glows rise. It keeps going
// until its owner ends it through the effect setters: SetFlag(0) lets it
// idle (its time runs on), SetFlag(1) resumes, SetAlpha(0) ends it at its
// next update. It draws nothing itself; every part goes to the billboard
// managers and lives on after it.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

namespace efEffect {

class CFlowerLight final : public CEffect {
public:
    // Kind 16, group 1, mask 1, start 0, registered unless a holder takes it
    // (`held`); emitting.
    CFlowerLight(const D3DXVECTOR3& position, float size, bool held = false);
    // false once stopped; emits while emitting.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // The radius scale of what is made from now on.
    void SetScale(float s) override { size = s; }
    // 0 stops it (it ends at its next update); any other level clears that.
    void SetAlpha(int32_t level) override { stop = level == 0 ? 1 : 0; }
    // Emitting = on is not 0; returns it.
    bool SetFlag(int32_t on, int32_t) override {
        emitting = on != 0 ? 1 : 0;
        return emitting != 0;
    }

    D3DXVECTOR3 position;
    float size;
    uint8_t emitting = 1;
    uint8_t stop = 0;
};

}  // namespace efEffect
