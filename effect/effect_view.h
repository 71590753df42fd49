// The effect view: a once-per-pass digest of the camera, viewport and fog
// through which effect code projects points by hand, and the holder of the
// effect render target (a copy of the screen for full-screen effects).
// Also the surface copies behind that screen copy and the fog factor that
// vertex writers put into the specular alpha.
#pragma once
#include <cstdint>

#include "media/d3d/d3d_texture.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A point projected through the effect view.
struct EffectScreenPoint {
    float x = 0, y = 0;   // screen pixels
    float depth = 0;      // z / w
    float rhw = 0;        // 1 / w
    float pixels_per_unit = 0;  // screen size of one world unit at this depth
};

class CD3DXInfo {
public:
    // Captures fog, viewport and camera values; clears "screen copied". True.
    bool Prepare();
    // Ends the preparation; returns whether it was prepared.
    bool EndFrame();
    // The effect render target with one more reference (made at the size of
    // render target 0, named "EffectRnderTarget", screen copied in), or null.
    D3DTexture* GetTarget();
    // Copies render target 0 into the effect render target once per
    // preparation. False when not prepared, without a target, or when the
    // copy failed (the next call tries again).
    bool CaptureScreen();
    // Drops one reference of the effect render target (other textures are ignored).
    void ReleaseTarget(D3DTexture* texture);
    // Destroys the effect render target whatever its count.
    void ReleaseAllTarget();
    // Projects a world point with the prepared view-projection; false (and
    // nothing written) when it lies behind the camera (clip z < 0).
    bool Project(const D3DXVECTOR3& point, EffectScreenPoint* out) const;
    // The fog factor of depth w as the alpha byte of `argb`; unchanged without fog.
    DWORD ApplyFogAlpha(DWORD argb, float w) const;

    uint8_t prepared = 0;
    uint8_t screen_copied = 0;
    int32_t fog_on = 0;
    DWORD fog_mode_state = D3DRS_FOGTABLEMODE;
    int32_t fog_mode = 0;              // D3DFOG_NONE .. D3DFOG_LINEAR
    float fog_density_or_start = 0;
    float fog_end = 0;
    float yaw = 0, pitch = 0, roll = 0;
    D3DXVECTOR3 view_direction{0, 0, 1};
    D3DXVECTOR3 side{1, 0, 0};
    float camera_distance = 0;
    D3DXMATRIX view_projection;
    float screen_scale = 0;            // pixels per world unit at w = 1
    float hw = 0, hh = 0;              // half viewport width and height
    float ox = 0, oy = 0;              // 1 + viewport x / hw, 1 + viewport y / hh
    D3DTexture* target = nullptr;      // holds no reference of its own

private:
    void CaptureFog();
};

// The program's one effect view.
CD3DXInfo& EffectView();

// The effect view's ApplyFogAlpha.
DWORD ApplyFogAlpha(DWORD argb, float w);

// Pixels per world unit at w = 1: viewport width / 2 * X / W of the row
// (1, 1, 1 / M34, 1) times M. Null arguments take the device's projection
// and viewport. 0 for a projection without perspective (M34 = 0).
float ProjectedUnitSize(const D3DMATRIX* projection, const D3DVIEWPORT9* viewport);

// Stretches the source rectangle of level 0 of `source` onto the destination
// rectangle of `dest` (a null texture is render target 0; null rectangles are
// whole surfaces), falling back to DXBitBlt. False when a surface cannot be
// obtained or both copies failed.
bool CopySurface(D3DTexture* source, const RECT* source_rect, D3DTexture* dest, const RECT* dest_rect,
                 D3DTEXTUREFILTERTYPE filter);
// A plain copy through the surfaces' device contexts, clipped to both
// surfaces. True when done (or nothing to copy); false, logged, when a
// description or a device context cannot be had or the copy failed.
bool DXBitBlt(IDirect3DSurface9* dest, const POINT* dest_point, IDirect3DSurface9* source, const RECT* source_rect);

// The virtual screen width (1024).
int GetVirtualScreenWidth();

// What builders and spawners read of the application's camera: the look-at
// point, the view direction (negated, the direction towards the camera), the
// up vector and the device viewport. A copy, so nothing writes back.
struct ApplicationCamera {
    D3DXVECTOR3 look_at{0, 0, 0};
    D3DXVECTOR3 view_direction{0, 0, 1};
    D3DXVECTOR3 up{0, 1, 0};
    D3DVIEWPORT9 viewport{0, 0, 0, 0, 0, 1};
};

// The application's camera as it stands (the defaults above without an
// application), or the one a test has set.
ApplicationCamera CurrentApplicationCamera();
// Tests: makes CurrentApplicationCamera return `camera` (copied); null goes
// back to the application's own.
void SetApplicationCameraForTest(const ApplicationCamera* camera);
