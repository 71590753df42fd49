// The signs that rise over a battle unit: damage and heal numbers in five
// styles (the rows of "bt_number"), the miss sign and the level-up sign.
// A popup is a one-shot effect: its first update hands its billboards to the
// billboard manager of kind 8 and reports it finished; the billboards play on
// for up to 1.2 s. Popups keep their screen size when the camera pulls back
// beyond 40 units.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"

inline constexpr int32_t kPopupStyleMiss = 5;
inline constexpr int32_t kPopupStyleLevelUp = 6;
inline constexpr int32_t kPopupMaxDigits = 10;

namespace efEffect {

class CPopup final : public CEffect {
public:
    // A sign (miss or level up): no digits.
    CPopup(const D3DXVECTOR3& position, int32_t style);
    // A number: the magnitude of the value, split into at most ten decimal
    // digits, least significant first (0 gives one digit 0).
    CPopup(const D3DXVECTOR3& position, int32_t value, int32_t style, bool big);
    // Builds the billboards; always false, so the table deletes it.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    int32_t style;
    int32_t digits[kPopupMaxDigits];  // -1 beyond the digit count
    uint32_t digit_count = 0;
    uint32_t next_digit = 0;
    int32_t texture_row;
    uint8_t big = 0;

private:
    void BuildNumber(float scale);
    void BuildSign(float scale, float sign_size);
};

}  // namespace efEffect

// The magnitude a number popup shows: |value| formed in unsigned 64 bits, so
// the most negative value shows 2147483648. The sign of a change is told by
// the style, never by a minus.
uint64_t PopupMagnitude(int32_t value);

// Scale of a popup at a camera distance: 1 (1.5 when big), times D / 40
// beyond 40 units.
float PopupScale(float camera_distance, bool big);
// Size of the word signs: 3.5 up to 40 units, D / 40 x 2.625 beyond.
float PopupSignSize(float camera_distance);
// The horizontal right of a camera looking along `view` (the direction from
// the eye to the look-at point): (dz, 0, -dx) normalised; when the camera
// looks straight up or down, the horizontal part of `side`, else (1, 0, 0).
D3DXVECTOR3 PopupLayoutAxis(const D3DXVECTOR3& view, const D3DXVECTOR3& side);
// The "bt_number" rectangle (u0, v0, u1, v1) of a digit in a row.
void PopupDigitRect(int32_t digit, int32_t row, float out[4]);

// Creators: numbers in styles 0 to 4, the miss and the level-up sign. Null
// when the popup cannot be allocated. The third argument of the number
// creators is the big flag everywhere (1.5 times the size, standing and
// shrinking in place of rising); the singly effects pass "argument < 0" as
// that flag. The value may be negative: its magnitude is shown.
efEffect::CPopup* SpawnPopupNumber0(const D3DXVECTOR3& position, int32_t value, bool big);
efEffect::CPopup* SpawnPopupNumber1(const D3DXVECTOR3& position, int32_t value, bool big);
efEffect::CPopup* SpawnPopupNumber2(const D3DXVECTOR3& position, int32_t value, bool big);
efEffect::CPopup* SpawnPopupNumber3(const D3DXVECTOR3& position, int32_t value, bool big);
efEffect::CPopup* SpawnPopupNumber4(const D3DXVECTOR3& position, int32_t value, bool big);
efEffect::CPopup* SpawnPopupMiss(const D3DXVECTOR3& position);
efEffect::CPopup* SpawnPopupLevelUp(const D3DXVECTOR3& position);
