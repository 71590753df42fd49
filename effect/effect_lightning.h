// Lightning and beam effects: the jagged bolt CEffectThunder (a smooth curve
// through start, middle and end with random jitter on its inner points,
// re-jittered on a period), the fading bolt CLightningVolt, the running bolt
// CLightningRun, the ball CThunderBall that keeps firing short bolts, and the
// trail ribbon CEffectBeam that an owner feeds a point every frame. All draw
// screen-space ribbons of pre-transformed vertices projected through the
// effect view.
#pragma once
#include <cstdint>
#include <vector>

#include "effect/billboard.h"
#include "effect/effect_table.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

inline constexpr int32_t kThunderMaxSegments = 32;
inline constexpr int32_t kBeamMaxPoints = 129;

class CEffectThunder : public CEffect {
public:
    // Pause group 1, draw mask 1, registered. The bolt is not built here
    // (Regenerate builds it).
    CEffectThunder(const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float width,
                   float jitter, int32_t segments, float period, int32_t kind);
    ~CEffectThunder() override;

    // Re-jitters on every boundary of the period crossed; never ends by itself.
    bool Update(double dt) override;
    bool Draw() override;

    // Clamps the segment count to 1..32, rebuilds the base curve when the
    // count changed, jitters the inner points and slides the texture.
    void Regenerate();
    // Loads the effect texture by name in place of the current one.
    bool SetTexture(const char* name);

    int32_t built_count = -1;
    D3DXVECTOR3 base[kThunderMaxSegments + 1] = {};
    D3DXVECTOR3 bolt[kThunderMaxSegments + 1] = {};
    D3DTexture* texture = nullptr;  // owned reference
    D3DXVECTOR3 start, middle, end;
    float width;
    float jitter;
    int32_t segments;
    double period;                  // 0: never re-jitters
    D3DCOLOR body_color = 0xFFFFA0FFu;
    float u_left = 0, u_right = 0.25f;
    float v_start = 0, v_end = 0.25f;
    int32_t first_visible = 0;
    int32_t last_visible;
    bool tapered = false;
    D3DCOLOR cap_color = 0xFF603EFAu;
    bool depth_test = true;

protected:
    // Automatic values for a jitter or segment count of 0 from the path length.
    void ApplyAutomatic(float jitter_, int32_t segments_);
};

// A bolt that fades out over its duration (and freezes for its last fifth).
class CLightningVolt : public CEffectThunder {
public:
    CLightningVolt(double duration, const D3DXVECTOR3& start, const D3DXVECTOR3& middle, const D3DXVECTOR3& end,
                   float width, bool rejitter, float jitter, int32_t segments, int32_t kind);
    bool Update(double dt) override;
    double duration;
};

// A bolt whose head runs from start to end with a tail of the given fraction.
class CLightningRun : public CEffectThunder {
public:
    CLightningRun(const char* texture_name, double duration, float tail, const D3DXVECTOR3& start,
                  const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                  int32_t segments, int32_t kind);
    bool Update(double dt) override;
    double duration;
    float tail;
};

// Null when the allocation fails or the width is 0 or less or not finite (no
// bolt is made then). A segment count of 0 means path length / width / 5.
bool BoltWidthDrawable(float width);
CLightningRun* CreateLightningRun(const char* texture_name, double duration, float tail, const D3DXVECTOR3& start,
                                  const D3DXVECTOR3& middle, const D3DXVECTOR3& end, float width, bool rejitter,
                                  float jitter, int32_t segments, int32_t kind);
CLightningVolt* CreateLightningVolt(double duration, const D3DXVECTOR3& start, const D3DXVECTOR3& middle,
                                    const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                                    int32_t segments, int32_t kind);
// A bolt from `height` above the base point down to it; with bend, its middle
// moves sideways by up to 40 % of the height. Automatic jitter and segments.
CLightningVolt* CreateLightningStrike(double duration, const D3DXVECTOR3& base, float height, float width,
                                      bool rejitter, bool bend, int32_t kind);

// x, or 0 at random (one generator step).
float EaseFlickerPass(double x);

// Fires short bolts (and "ball_02" sparks) from its centre every 0.015 s
// until it has made trunc(duration x 35) of them. Kind 16.
class CThunderBall : public CEffect {
public:
    CThunderBall(double duration, const D3DXVECTOR3& centre, float radius, float width_factor, int32_t sparks,
                 int32_t second_color);
    bool Update(double dt) override;

    double duration;
    D3DXVECTOR3 centre;
    float radius;
    float width_factor;
    float scale;              // radius / 18
    uint32_t bolts_made = 0;
    int32_t sparks;
    uint8_t second_color;
};

// A textured ribbon through the last 129 points an owner fed it; each point
// fades (or thins) over its lifetime. Billboards attached to it are drawn at
// its head.
class CEffectBeam : public CEffect {
public:
    CEffectBeam(D3DCOLOR color, float width, double lifetime, float v_speed, bool fade, int32_t kind);
    ~CEffectBeam() override;

    bool Update(double dt) override;
    bool Draw() override;

    // Appends a point (the oldest drops out when the beam holds 129).
    void AddPoint(const D3DXVECTOR3& point);
    // Moves the newest point (nothing while empty).
    void SetHeadPoint(const D3DXVECTOR3& point);
    // Takes the billboard; index -1 appends, a larger index grows the list with empty slots.
    void AttachBillboard(CBillboard* billboard, int32_t index);
    bool SetTexture(const char* name);
    int32_t point_count() const { return last_index + 1; }

    bool finished = false;
    int32_t last_index = -1;
    double ages[kBeamMaxPoints] = {};
    D3DXVECTOR3 points[kBeamMaxPoints] = {};
    D3DCOLOR color;
    float v[kBeamMaxPoints] = {};
    std::vector<CBillboard*> billboards;  // owned; null slots allowed
    D3DTexture* texture = nullptr;        // owned reference
    float u_left = 0, u_right = 1;
    float width;
    double lifetime;
    float v_speed;
    bool fade;
    bool depth_test = true;

private:
    // The v step from point `from` to the point p.
    float VStep(const D3DXVECTOR3& from, const D3DXVECTOR3& p) const;
};
