/*
 * Turns one popup request into a few self-running billboards. A spawn function allocates the
 * popup, and its constructor either splits the value into digits or leaves them unset for a sign.
 * The first Update reads the camera distance, fixes the scale from it and builds a row of digits
 * or a sign with its echo. The popup is then finished and the tracks set on the billboards carry
 * the motion, so the sizes chosen here do not follow later camera moves.
 */
#include "effect/popups.h"

#include <cmath>
#include <new>

#include "effect/billboard.h"
#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/spawners/spawn_conventions.h"

namespace {

constexpr int32_t kPopupKind = 8;
constexpr float kCloseDistance = 40.0f;
// Below this horizontal length the view direction gives no right.
constexpr float kFlatEpsilon = 1e-4f;

// A screen billboard of the popup family: kind 8, depth test off.
CBillboard* PopupBillboard(const char* texture, const BillboardRecord& record, double life) {
    // Creation can fail, so the billboard is tested here and again by the callers before they add
    // tracks.
    CBillboard* b = AddScreenBillboard(texture, record, life, kPopupKind);
    if (b) DepthTestOff(b);
    return b;
}

void RiseBy(CBillboard* b, float height, curve_t curve) {
    const float velocity[3] = {0, height, 0};
    b->SetTrack(kTrackPosition, TrackRateVec3, curve, velocity);
}

}  // namespace

uint64_t PopupMagnitude(int32_t value) {
    // In 64 bits: the magnitude of the most negative value does not fit 32.
    const int64_t wide = value;
    return wide < 0 ? uint64_t(-wide) : uint64_t(wide);
}

float PopupScale(float distance, bool big) {
    // The two branches meet at the limit: distance 40 gives 1, and distance 80 gives 2, or 3 when
    // big.
    float s = big ? 1.5f : 1.0f;
    if (distance > kCloseDistance) s = s * distance / kCloseDistance;
    return s;
}

float PopupSignSize(float distance) {
    return distance <= kCloseDistance ? 3.5f : distance / kCloseDistance * 2.625f;
}

D3DXVECTOR3 PopupLayoutAxis(const D3DXVECTOR3& view, const D3DXVECTOR3& side) {
    // The length test comes before the division, so a vertical view never divides by zero. A view
    // of (0, 0, 1) gives (1, 0, 0).
    const float l = std::sqrt(view.x * view.x + view.z * view.z);
    if (l > kFlatEpsilon) return D3DXVECTOR3(view.z / l, 0, -view.x / l);
    const float s = std::sqrt(side.x * side.x + side.z * side.z);
    if (s > kFlatEpsilon) return D3DXVECTOR3(side.x / s, 0, side.z / s);
    return D3DXVECTOR3(1, 0, 0);
}

void PopupDigitRect(int32_t digit, int32_t row, float out[4]) {
    // Cells are 32 by 40 texels on a 320 by 192 sheet, and the rectangle starts one texel inside
    // its cell to keep the neighbours out. Digit 3 of row 2 gives u 97/320 to 127/320 and v 81/192
    // to 119/192.
    out[0] = float(32 * digit + 1) / 320.0f;
    out[1] = float(40 * row + 1) / 192.0f;
    out[2] = float(32 * digit + 31) / 320.0f;
    // Row 4 is only 32 pixels high.
    out[3] = float(40 * row + (row == 4 ? 32 : 39)) / 192.0f;
}

namespace efEffect {

CPopup::CPopup(const D3DXVECTOR3& position_, int32_t style_)
    : CEffect(16, 1, 1, 0, kRegisterByKind), position(position_), style(style_), texture_row(style_) {
    // The number constructor delegates here first and then overwrites from the front, so unused
    // slots keep -1.
    for (int32_t& d : digits) d = -1;
}

CPopup::CPopup(const D3DXVECTOR3& position_, int32_t value, int32_t style_, bool big_)
    : CPopup(position_, style_) {
    uint64_t rest = PopupMagnitude(value);
    // Testing at the end lets 0 store one digit. 305 is stored as 5, 0, 3, and the largest
    // magnitude, 2147483648, just fits the ten slots.
    do {
        digits[digit_count++] = int32_t(rest % 10);
        rest /= 10;
    } while (rest != 0 && digit_count < kPopupMaxDigits);
    big = big_ ? 1 : 0;
}

bool CPopup::Update(double) {
    const CD3DXInfo& view = EffectView();
    const float d = view.camera_distance;
    const float s = PopupScale(d, big != 0);
    // A style outside 0 to 6 builds nothing, yet the popup still ends.
    if (style >= 0 && style <= 4) {
        BuildNumber(s);
    } else if (style == kPopupStyleMiss || style == kPopupStyleLevelUp) {
        BuildSign(s, PopupSignSize(d));
    }
    return false;
}

void CPopup::BuildNumber(float s) {
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR3 right = PopupLayoutAxis(view.view_direction, view.side);
    const float w = s * 0.84f * 0.93f, h = s * 1.05f * 0.93f;
    const uint32_t n = digit_count;
    // A continue still runs the loop's step, so a digit whose billboard fails leaves a gap and the
    // others keep their places.
    for (uint32_t i = next_digit; i < n; next_digit = ++i) {
        float uv[4];
        PopupDigitRect(digits[i], texture_row, uv);
        // Centres the row on the position with a spacing of 1.12 s. Three digits at s = 1 get
        // 1.12, 0 and -1.12; index 0 is the least significant digit, so it lands furthest right.
        const float k = float(n - 1) * 0.56f * s - float(i) * 1.12f * s;
        D3DXVECTOR3 centre = position + right * k;
        if (!big) {
            CBillboard* b = PopupBillboard("bt_number", BillboardInit(centre, w, h, 0xFFFFFFFFu, 0, {0, 0}, uv), 0.7);
            if (!b) continue;
            RiseBy(b, 1.5f * s, t_sqrt);
            AlphaFade(b, 0, 0.75f);
        } else {
            // A big digit does not rise. It stands at 0.75 s, half the other form's 1.5 s, and
            // shrinks from three times its final size.
            centre.y += 1.5f * s * 0.5f;
            CBillboard* b =
                PopupBillboard("bt_number", BillboardInit(centre, 3 * w, 3 * h, 0xFFFFFFFFu, 0, {0, 0}, uv), 0.7);
            if (!b) continue;
            SizeTo(b, w, h, EaseSquareIn20);
            AlphaFade(b, 0.2f, 0.75f);
        }
    }
}

void CPopup::BuildSign(float s, float g) {
    const char* texture = style == kPopupStyleMiss ? "bt_miss" : "B_lvup";
    const float a = 3 * s;
    // Width stays twice the height throughout. At distance 40 the sign grows from 1.75 by 0.875 to
    // 3.5 by 1.75.
    if (CBillboard* b = PopupBillboard(texture, BillboardInit(position, g / 2, g / 4, 0xFFFFFFFFu), 1.2)) {
        RiseBy(b, a, EaseDropBounce);
        SizeTo(b, g, g / 2, EaseLinearIn30);
        AlphaFade(b, 0, 0.8f);
    }
    // The echo is a faint copy (alpha 40 of 255) placed at half the rise height, growing to twice
    // the sign's size. It is made even if the main sign failed.
    const D3DXVECTOR3 raised = position + D3DXVECTOR3(0, a / 2, 0);
    if (CBillboard* echo = PopupBillboard(texture, BillboardInit(raised, g, g / 2, 0x28FFFFFFu), 0.5)) {
        SizeTo(echo, 2 * g, g, t_sqrt);
        AlphaFade(echo, 0, 0.5f);
        StartAt(echo, -0.36);
    }
}

}  // namespace efEffect

namespace {

efEffect::CPopup* NewNumber(const D3DXVECTOR3& position, int32_t value, int32_t style, bool big) {
    if (!SpawnAllocationAllowed("efEffect::CPopup")) return nullptr;
    return new (std::nothrow) efEffect::CPopup(position, value, style, big);
}

efEffect::CPopup* NewSign(const D3DXVECTOR3& position, int32_t style) {
    if (!SpawnAllocationAllowed("efEffect::CPopup")) return nullptr;
    return new (std::nothrow) efEffect::CPopup(position, style);
}

}  // namespace

efEffect::CPopup* SpawnPopupNumber0(const D3DXVECTOR3& p, int32_t v, bool big) { return NewNumber(p, v, 0, big); }
efEffect::CPopup* SpawnPopupNumber1(const D3DXVECTOR3& p, int32_t v, bool big) { return NewNumber(p, v, 1, big); }
efEffect::CPopup* SpawnPopupNumber2(const D3DXVECTOR3& p, int32_t v, bool big) { return NewNumber(p, v, 2, big); }
efEffect::CPopup* SpawnPopupNumber3(const D3DXVECTOR3& p, int32_t v, bool big) { return NewNumber(p, v, 3, big); }
efEffect::CPopup* SpawnPopupNumber4(const D3DXVECTOR3& p, int32_t v, bool big) { return NewNumber(p, v, 4, big); }
efEffect::CPopup* SpawnPopupMiss(const D3DXVECTOR3& p) { return NewSign(p, kPopupStyleMiss); }
efEffect::CPopup* SpawnPopupLevelUp(const D3DXVECTOR3& p) { return NewSign(p, kPopupStyleLevelUp); }
