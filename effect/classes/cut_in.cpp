/*
 * Slides a picture across the screen in four timed segments, with a grey shadow, fading
 * afterimages and streak planes. The constructor looks up the picture's offset, tint and
 * directions, loads the texture and has SetupCutInMotion prepare the movement. Update finds the
 * current segment and writes the newest position, exit value and shadow state, then shifts the
 * afterimage history. Draw reads that state and changes none of the motion; it layers the parts by
 * drawing order, as depth testing is off.
 */
#include "effect/classes/cut_in.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "effect/billboard_manager.h"
#include "effect/effect_files.h"
#include "effect/effect_math.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/state_guards.h"
#include "shell/shell_state.h"

namespace efEffect {

namespace {

using namespace effect_math;

// The rows are filled by position, so changing the order of the fields in CutInLook would silently
// shift the values in the table below.
struct CutInRow {
    int32_t picture;
    CutInLook look;
};

// Offset, tint (red, green, blue), entry and exit directions per picture.
const CutInRow kCutInRows[] = {
    {10, {0, 150, 50, 200, 50, 1, -1, -3, 1}},      {20, {60, 90, 50, 50, 200, -2, 1, 1, 1}},
    {30, {60, 120, 150, 150, 50, -1, -1, -3, 1}},   {40, {50, 140, 200, 50, 50, 1, -3, -3, 1}},
    {50, {80, 100, 200, 100, 50, 1, -1, -4, -5}},   {60, {0, 120, 255, 255, 255, 0, -1, 0, -1}},
    {1020, {0, 180, 50, 200, 50, 0, -1, 0, -1}},    {1030, {0, 260, 50, 50, 200, -4, 1, -4, 1}},
    {1060, {0, 260, 200, 50, 50, 4, -1, 4, -1}},    {1080, {-20, 180, 150, 150, 50, 4, -1, 0, -1}},
    {1320, {0, 260, 50, 50, 200, 3, -1, 3, -1}},    {1330, {0, 260, 200, 100, 50, 4, 1, 4, 1}},
    {1340, {0, 260, 50, 200, 50, -1, 0, -1, 0}},    {1350, {0, 180, 200, 50, 50, -4, -1, 0, -1}},
    {1590, {0, 260, 200, 100, 50, 0, -1, 0, -1}},
};

// The table's directions count by their bearing alone: (4, -1) becomes about (0.97, -0.24). A zero
// vector stays zero instead of dividing by 0.
D3DXVECTOR3 CutInDirection(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    return length > 0 ? D3DXVECTOR3(x / length, y / length, 0) : D3DXVECTOR3(0, 0, 0);
}

// Loads the cut-in picture into the resource list and returns one more
// reference of it for the picture slot; null when it does not load.
D3DTexture* LoadCutInPicture(const std::string& name, SEffectResources& resources) {
    if (name.empty()) return nullptr;
    const resource_path_t path = resource_path_t::from_key(kPathKeyCutIn, name.c_str());
    if (path.empty()) return nullptr;
    D3DTexture* texture = nullptr;
    if (FAILED(D3D_CreateTextureFromFile(path, &texture, 0, 0, GetImageTextureFormat(path.c_str()), D3DPOOL_MANAGED,
                                         D3DX_FILTER_NONE, 0)) ||
        !texture)
        return nullptr;
    resources.textures.push_back(texture);
    // The list keeps the reference from creation and the picture slot gets this second one, which
    // the destructor releases. Without it the same reference would be given back twice.
    texture->AddRef();
    return texture;
}

}  // namespace

// A picture that is not in the table gets a default look instead of an error.
CutInLook CutInLookOf(int32_t picture) {
    for (const CutInRow& row : kCutInRows)
        if (row.picture == picture) return row.look;
    return CutInLook{};
}

std::string CutInPictureName(int32_t picture, int32_t letter) {
    // The limits keep the number to four digits and the letter within a to z. Picture 7 with
    // letter 1 ends in cutin07b, and picture 100 with letter 0 in cutin0100a. The empty name for
    // other input leads to a null picture, which Draw skips.
    if (picture < 0 || picture > 9999 || letter < 0 || letter > 25) return {};
    char name[32];
    std::snprintf(name, sizeof name, picture <= 99 ? "effect\\cutin%02d%c" : "effect\\cutin%04d%c", int(picture),
                  char('a' + letter));
    return name;
}

CCutIn::CCutIn(int32_t picture_number, int32_t letter, float intensity_, const D3DXVECTOR3* start, const float* scale,
               uint32_t afterimages, uint8_t mirror_)
    : CResourceEffect(8, 1, 1, 0, kRegisterAppend),
      intensity(intensity_),
      mirror(mirror_),
      afterimage_count(std::min(afterimages, kCutInMaxAfterimages)) {
    // Start and scale are optional; a null pointer keeps the member's default.
    if (start) start_position = *start;
    if (scale) {
        trail_scale[0] = scale[0];
        trail_scale[1] = scale[1];
    }
    const double view_scale = shell::shell_state().view_scale;
    // A view scale of 0 or less falls back to 1, since it multiplies the picture's size and would
    // otherwise collapse or flip it.
    window_scale = view_scale > 0 ? float(view_scale) : 1.0f;
    picture = LoadCutInPicture(CutInPictureName(picture_number, letter), resources);

    const CutInLook look = CutInLookOf(picture_number);
    picture_offset[0] = look.offset_x;
    picture_offset[1] = look.offset_y;
    tint[0] = float(look.red) / 255;
    tint[1] = float(look.green) / 255;
    tint[2] = float(look.blue) / 255;
    tint[3] = 1;
    const D3DXVECTOR3 e = CutInDirection(look.entry_x, look.entry_y);
    const D3DXVECTOR3 x = CutInDirection(look.exit_x, look.exit_y);

    SetupCutInMotion(&e, &x, nullptr);
}

CCutIn::~CCutIn() {
    // The streak planes belong to this effect, which updates, draws and deletes them itself.
    for (C2DPlane*& p : streaks) {
        delete p;
        p = nullptr;
    }
    if (picture) picture->Release();
}

double CCutIn::TotalTime() const {
    return segment_durations[0] + segment_durations[1] + segment_durations[2] + segment_durations[3];
}

bool CCutIn::Update(double dt) {
    // The loop walks to the segment that holds the current time, with start as the sum of those
    // before it. With durations of 0.2 and 0.5, a time of 0.3 gives segment 1, start 0.2 and u =
    // 0.2. It stops at the last segment, so i stays within 0 to 3 even when the time is past the
    // end.
    double start = 0;
    int i = 0;
    while (i < 3 && time >= start + segment_durations[i]) start += segment_durations[i++];
    // A segment without an easing function is a hold, and shows the keys at index 3. Running past
    // the last segment ends the effect just here; were that segment eased, it would stay at its
    // end keys and go on.
    if (!segment_easing[i]) {
        if (time >= start + segment_durations[i]) return false;
        afterimage_positions[0] = path_points[3];
        exit_value = exit_keys[3];
        shadow_offset = shadow_keys[3];
        shadow_alpha = shadow_alpha_keys[3];
    } else {
        // One of the first three segments with a duration of 0 is stepped over by the loop as soon
        // as its start is reached, so it does not get to this division.
        const double u = std::clamp((time - start) / segment_durations[i], 0.0, 1.0);
        const float eased = segment_easing[i](u);
        // The easing curve shapes the position alone; the exit value and the shadow keys move
        // linearly with u.
        afterimage_positions[0] = path_points[i] + (path_points[i + 1] - path_points[i]) * eased;
        exit_value = exit_keys[i] + float(u) * (exit_keys[i + 1] - exit_keys[i]);
        shadow_offset = shadow_keys[i] + (shadow_keys[i + 1] - shadow_keys[i]) * float(u);
        shadow_alpha = shadow_alpha_keys[i] + float(u) * (shadow_alpha_keys[i + 1] - shadow_alpha_keys[i]);
    }
    for (C2DPlane*& p : streaks) {
        if (!p) continue;
        // The plane's clock is advanced by hand before its Update. A plane that reports its end
        // leaves a null slot, which the loops over the streaks skip.
        p->time += dt;
        if (!p->Update(dt)) {
            delete p;
            p = nullptr;
        }
    }
    const int32_t ticks = std::max(0, CountPeriodicTicks(afterimage_interval, time, dt));
    for (int32_t n = 0; n < std::min<int32_t>(ticks, kCutInMaxAfterimages) && afterimage_count >= 2; ++n) {
        // The copy runs from the oldest slot down. Going up from slot 0 would spread the newest
        // position over the whole trail. With four images it copies 2 to 3, 1 to 2 and 0 to 1, and
        // slot 0 keeps the position set above.
        for (int32_t k = int32_t(afterimage_count) - 2; k >= 0; --k) {
            afterimage_positions[k + 1] = afterimage_positions[k];
            afterimage_scales[k + 1] = afterimage_scales[k];
        }
    }
    return true;
}

bool CCutIn::Draw() {
    // Without a picture, or at intensity 0, the streaks are left out as well.
    if (intensity == 0 || !picture) return true;
    // The depth of the camera's look-at point moved to the plane depth, as
    // the view and projection of this pass place it; a point the projection
    // cannot place (w = 0) keeps the depth in force.
    const D3DXVECTOR3 look_at = CurrentApplicationCamera().look_at;
    const D3DXVECTOR3 anchor(look_at.x, look_at.y, plane_depth);
    const float saved_depth = D3D_GetDrawDepth();
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &anchor, &EffectView().view_projection);
    const float z = clip.z / clip.w;
    const float depth = std::isfinite(z) ? z : saved_depth;
    D3D_SetDrawDepth(depth);
    {
        TextureStageGuard colour_op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        RenderStateGuard source_blend(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        RenderStateGuard dest_blend(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // With the depth test off, later draws cover earlier ones: streaks first, then the shadow,
        // then the images from oldest to newest.
        RenderStateGuard z(D3DRS_ZENABLE, D3DZB_FALSE);
        RenderStateGuard z_write(D3DRS_ZWRITEENABLE, FALSE);
        for (C2DPlane* p : streaks) {
            if (!p) continue;
            p->position.z = depth;
            // These guards end with the loop body, so wrapping and additive blending apply to the
            // streak and not to the pictures after it.
            SamplerStateGuard wrap_u(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            SamplerStateGuard wrap_v(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            RenderStateGuard additive(D3DRS_DESTBLEND, D3DBLEND_ONE);
            p->DrawSingle();
        }
        const CD3DXInfo& view = EffectView();
        const float cx = view.ox * view.hw, cy = view.oy * view.hh;
        const float width = float(picture->image_width), height = float(picture->image_height);
        // A texture height of 0 gives a picture of no width instead of a division by 0.
        const float aspect = height > 0 ? width / height : 0.0f;
        const D3DRectF source{0, 0, width, height};
        // Where the picture lies for a path point and an afterimage scale: its
        // centre shifted by the offset and the viewport centre. The mirrored
        // picture swaps the left and right edges, so it shows flipped
        // whatever the sampler addressing in force.
        const auto place = [&](const D3DXVECTOR3& at, const D3DXVECTOR2& scale) {
            const float sx = scale.x * picture_scale[0] * window_scale;
            const float sy = scale.y * picture_scale[1] * window_scale;
            const float x = at.x + picture_offset[0] * sx + cx;
            const float y = at.y + picture_offset[1] * sy + cy;
            // The picture is 1024 units high at scale 1 whatever its pixel size, and its width
            // follows the aspect. With an aspect of 0.5 and x = 400 the edges are 144 and 656;
            // mirrored, the left edge is 656 and the right 144.
            const float half_w = 512 * sx * aspect * (mirror ? -1.0f : 1.0f), half_h = 512 * sy;
            return D3DRectF{x - half_w, y - half_h, x + half_w, y + half_h};
        };
        // The grey copy sweeps behind the newest picture, moved by the shadow
        // offset.
        if (afterimage_count > 0 && shadow_alpha > 0) {
            const float grey = float(kCutInShadowGrey) / 255;
            D3DTexture::DrawRect(picture, place(afterimage_positions[0] + shadow_offset, afterimage_scales[0]), &source,
                                 PackColour(grey, grey, grey, shadow_alpha * intensity));
        }
        for (int32_t k = int32_t(afterimage_count) - 1; k >= 0; --k) {
            const D3DRectF dest = place(afterimage_positions[k], afterimage_scales[k]);
            // The weight falls with age: four images get 1, 0.75, 0.5 and 0.25 from newest to
            // oldest.
            const float w = float(int32_t(afterimage_count) - k) / float(afterimage_count);
            // The picture stays at full strength until the exit value reaches 0.5 and then fades
            // linearly: 0.75 gives half, 1 gives nothing. Both branches give 1 at 0.5, so there is
            // no jump.
            const float fade = (exit_value < 0.5f ? 1.0f : 2.0f - 2.0f * exit_value) * intensity * w;
            const float alpha = k == 0 ? fade : fade * 0.4f;
            // The newest image has weight 1 and so shows its own colours; older ones lean towards
            // the tint. A tint part of 0.2 at weight 0.25 becomes 0.4.
            const D3DCOLOR colour = PackColour(tint[0] + (1 - tint[0]) * w, tint[1] + (1 - tint[1]) * w,
                                               tint[2] + (1 - tint[2]) * w, alpha);
            D3DTexture::DrawRect(picture, dest, &source, colour);
            if (exit_value > 0) {
                // During the exit the image is added once more at four times its brightness, which
                // burns it towards white. The strength follows exit value times alpha, so it peaks
                // at 0.5 and is gone at 1 along with the picture.
                TextureStageGuard whiten(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
                RenderStateGuard additive(D3DRS_DESTBLEND, D3DBLEND_ONE);
                D3DTexture::DrawRect(picture, dest, &source, PackColour(exit_value, exit_value, exit_value, alpha));
            }
        }
    }
    // The draw depth is not covered by a guard, so it is put back by hand; a return added above
    // this line would leave the changed depth in force.
    D3D_SetDrawDepth(saved_depth);
    return true;
}

}  // namespace efEffect
