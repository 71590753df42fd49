// The full-screen character cut-in before a special skill: a large picture
// of the acting character slides in from off screen, drifts across the
// middle and shoots out, trailing tinted afterimages, while two scrolling
// streak layers and a coloured flash sweep across at the same angle. Each
// picture number has its own placement, tint and flight directions.
#pragma once
#include <cstdint>
#include <string>

#include "effect/billboard.h"
#include "effect/effect_resources.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// Where a picture sits, how it is tinted and how it flies.
struct CutInLook {
    float offset_x = 0, offset_y = 0;  // picture pixels from the path point to the picture's centre
    uint8_t red = 100, green = 50, blue = 150;
    float entry_x = 1, entry_y = -3;   // screen axes (x right, y down), not normalised
    float exit_x = -3, exit_y = 1;
};
// The look of a picture number (the "other" row for numbers without one).
CutInLook CutInLookOf(int32_t picture);

// The file name of a picture: "effect\cutinNNx" (two digits up to 99, four
// from 100) with the letter 'a' + letter index; empty for a picture number
// outside 0..9999 or a letter index outside 0..25.
std::string CutInPictureName(int32_t picture, int32_t letter);

inline constexpr uint32_t kCutInMaxAfterimages = 16;
// The grey of the copy that sweeps behind the picture.
inline constexpr uint8_t kCutInShadowGrey = 0x80;
inline constexpr double kCutInAfterimageInterval = 1.0 / 15.0;

class CCutIn final : public CResourceEffect {
public:
    // The start position and the scale pair (the trail scale) are kept as
    // given; the timeline supersedes both: the path starts off screen and
    // every afterimage is drawn at scale (1, 1). Counts above 16 are taken
    // as 16.
    CCutIn(int32_t picture, int32_t letter, float intensity, const D3DXVECTOR3* start, const float* scale,
           uint32_t afterimages, uint8_t mirror);
    ~CCutIn() override;
    bool Update(double dt) override;
    bool Draw() override;

    // The whole timeline: slide in, drift, exit, then the hold while the
    // afterimages run out.
    double TotalTime() const;

    // Lays out the flight against the viewport's diagonal (made once by the
    // constructor): key times, easings, picture offsets, shadow offsets,
    // exit levels, shadow alphas and the afterimages; the two streak planes
    // (any plane in a slot is deleted first) and the glow plane, which is
    // handed to its billboard manager and returned (null when refused).
    // Directions are screen axes (x right, y down); the exit direction
    // (null: the entry's) moves the last picture offset only, the sweep
    // direction (null: the entry's) the shadow offsets only.
    C2DPlane* SetupCutInMotion(const D3DXVECTOR3* entry, const D3DXVECTOR3* exit, const D3DXVECTOR3* sweep);

    D3DXVECTOR3 start_position{0, 0, 0};
    float trail_scale[2] = {1, 1};
    float window_scale = 1.0f;
    float picture_scale[2] = {1.2f, 1.2f};
    float picture_offset[2] = {0, 0};
    float tint[4] = {0, 0, 0, 1};
    float intensity = 1.0f;
    uint8_t mirror = 0;
    D3DTexture* picture = nullptr;         // one reference; null when it did not load
    C2DPlane* streaks[2] = {nullptr, nullptr};
    double afterimage_interval = kCutInAfterimageInterval;
    uint32_t afterimage_count = 0;
    D3DXVECTOR3 afterimage_positions[kCutInMaxAfterimages];  // newest first, pixels from the screen centre
    D3DXVECTOR2 afterimage_scales[kCutInMaxAfterimages];
    float exit_value = 0;
    float plane_depth = 5.0f;
    double segment_durations[4] = {};
    curve_t segment_easing[4] = {};        // null: the hold
    D3DXVECTOR3 path_points[4];
    float exit_keys[4] = {0, 0, 0, 1};
    // The grey copy of the picture, drawn behind it: its offset from the
    // picture (pixels) and alpha per key, and the values the update last
    // worked out.
    D3DXVECTOR3 shadow_keys[4];
    float shadow_alpha_keys[4] = {0, 1, 1, 0};
    D3DXVECTOR3 shadow_offset{0, 0, 0};
    float shadow_alpha = 0;
};

}  // namespace efEffect
