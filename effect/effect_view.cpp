/*
 * Condenses the device's fog state and the application's camera and viewport into one shared
 * CD3DXInfo, then projects points and computes fog alpha from those stored values. Prepare comes
 * first in a pass; later camera or fog changes go unseen until it runs again. The same object
 * hands out a shared render target, created on first request, and CaptureScreen fills it at most
 * once per Prepare through CopySurface, which falls back to DXBitBlt. Users return the target
 * through ReleaseTarget, which forgets it with the last reference.
 */
#include "effect/effect_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"

namespace {

// The logical size reported for the effect render target, whatever its real pixel size.
constexpr int kVirtualWidth = 1024;
constexpr int kVirtualHeight = 576;

CD3DXInfo g_view;

// Direct3D 9 passes float render states as raw bits in a DWORD. A cast would convert the number
// instead: 0x3F800000 must become 1.0, not 1065353216.
float FloatOf(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A reference-counted COM pointer released at the end of the scope.
template <class T>
struct Held {
    // Its address goes to calls such as GetRenderTarget, which add the reference given back below.
    // A copy of this struct would release it twice, so it is used as a plain local.
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

// On success the caller owns one reference to the surface. A texture without a plain 2D texture
// behind it fails.
bool SurfaceOf(D3DTexture* texture, IDirect3DDevice9* device, IDirect3DSurface9** out) {
    if (!texture) return SUCCEEDED(device->GetRenderTarget(0, out));
    IDirect3DTexture9* plain = texture->plain();
    return plain && SUCCEEDED(plain->GetSurfaceLevel(0, out));
}

}  // namespace

CD3DXInfo& EffectView() { return g_view; }

namespace {
bool g_camera_set = false;
ApplicationCamera g_test_camera;
}  // namespace

ApplicationCamera CurrentApplicationCamera() {
    // A camera set by a test wins even while an application exists.
    if (g_camera_set) return g_test_camera;
    ApplicationCamera camera;
    if (const D3DApplication* app = D3DApplication::Get()) {
        camera.look_at = app->target;
        camera.view_direction = app->view_direction;
        camera.up = app->up;
        camera.viewport = app->viewport;
    }
    return camera;
}

void SetApplicationCameraForTest(const ApplicationCamera* camera) {
    g_camera_set = camera != nullptr;
    if (camera) g_test_camera = *camera;
}

// Clears fog_on first and sets it last, so a failed read at any point leaves fog off, even if some
// of the other fields have already changed.
void CD3DXInfo::CaptureFog() {
    fog_on = 0;
    fog_mode = 0;
    IDirect3DDevice9* device = D3D_CurrentDevice();
    DWORD value = 0;
    if (!device || FAILED(device->GetRenderState(D3DRS_FOGENABLE, &value)) || !value) return;
    if (FAILED(device->GetRenderState(D3DRS_RANGEFOGENABLE, &value))) return;
    // Direct3D 9 applies range-based fog per vertex only, so the vertex mode counts when it is on.
    fog_mode_state = value ? D3DRS_FOGVERTEXMODE : D3DRS_FOGTABLEMODE;
    if (FAILED(device->GetRenderState(D3DRENDERSTATETYPE(fog_mode_state), &value))) return;
    fog_mode = int32_t(value);
    if (fog_mode == D3DFOG_EXP || fog_mode == D3DFOG_EXP2) {
        if (FAILED(device->GetRenderState(D3DRS_FOGDENSITY, &value))) return;
        // One field serves both kinds of fog: density for the exponential modes, start distance
        // for the linear one.
        fog_density_or_start = FloatOf(value);
    } else if (fog_mode == D3DFOG_LINEAR) {
        DWORD end = 0;
        if (FAILED(device->GetRenderState(D3DRS_FOGSTART, &value)) ||
            FAILED(device->GetRenderState(D3DRS_FOGEND, &end)))
            return;
        fog_density_or_start = FloatOf(value);
        fog_end = FloatOf(end);
    }
    if (FAILED(device->GetRenderState(D3DRS_FOGCOLOR, &value))) return;
    fog_on = 1;
}

bool CD3DXInfo::Prepare() {
    CaptureFog();
    if (D3DApplication* app = D3DApplication::Get()) {
        const D3DVIEWPORT9& vp = app->viewport;
        hw = float(vp.Width) / 2.0f;
        hh = float(vp.Height) / 2.0f;
        // Folds the viewport's origin into the projection: X = 100 and width 800 give hw = 400 and
        // ox = 1.25, so a centred point lands at 1.25 * 400 = 500. An empty viewport skips the
        // division.
        ox = hw > 0 ? 1.0f + float(vp.X) / hw : 1.0f;
        oy = hh > 0 ? 1.0f + float(vp.Y) / hh : 1.0f;

        D3DXVECTOR3 d = app->target - app->eye;
        camera_distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Yaw is 0 along +z and grows towards +x.
        yaw = float(std::atan2(double(d.x), double(d.z)));
        roll = 0;
        if (camera_distance > 0) {
            // Looking down gives a positive pitch: an eye 3 above the target and 4 away
            // horizontally gives asin(3 / 5), about 0.64. The clamp keeps a ratio rounded past 1
            // from yielding NaN.
            pitch = float(std::asin(std::clamp(double(-d.y / camera_distance), -1.0, 1.0)));
            view_direction = d / camera_distance;
        } else {
            pitch = 0;
            view_direction = D3DXVECTOR3{0, 0, 1};
        }
        // Up +y and direction +z give +x. The result is not normalized, so it is shorter than 1
        // when a unit up vector is not perpendicular to the view.
        D3DXVec3Cross(&side, &app->up, &view_direction);
        D3DXMatrixMultiply(&view_projection, &app->view, &app->projection);
        screen_scale = ProjectedUnitSize(nullptr, nullptr);
    }
    // Set without an application too; the camera values then stay as they were.
    prepared = 1;
    screen_copied = 0;
    return true;
}

// Stops CaptureScreen until the next Prepare. Project does not test the flag and goes on using the
// stored matrix.
bool CD3DXInfo::EndFrame() {
    bool was = prepared != 0;
    prepared = 0;
    screen_copied = 0;
    return was;
}

D3DTexture* CD3DXInfo::GetTarget() {
    if (target) {
        // An existing target is not refreshed here; a caller that needs the current screen calls
        // CaptureScreen.
        target->AddRef();
        return target;
    }
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return nullptr;
    D3DSURFACE_DESC desc{};
    {
        Held<IDirect3DSurface9> rt;
        if (FAILED(device->GetRenderTarget(0, &rt.p)) || FAILED(rt.p->GetDesc(&desc))) {
            log_printf("CD3DXInfo::GetTarget: GetRenderTarget: error");
            return nullptr;
        }
    }
    D3DTexture* texture = nullptr;
    // Render target 0's own format is the back buffer's, also when the
    // presentation parameters left it to the desktop (windowed, UNKNOWN).
    if (FAILED(D3D_CreateTexture(&texture, desc.Width, desc.Height, D3DUSAGE_RENDERTARGET, desc.Format,
                                 D3DPOOL_DEFAULT)) ||
        !texture) {
        log_printf("CD3DXInfo::GetTarget: CreateTexture: error");
        return nullptr;
    }
    texture->SetName("EffectRnderTarget");
    texture->texture_width = kVirtualWidth;
    texture->texture_height = kVirtualHeight;
    // The creation reference goes to the caller, so each GetTarget needs its own ReleaseTarget.
    // The member must be set before CaptureScreen, which refuses to run without a target; if the
    // view is not prepared, the texture is returned unfilled.
    target = texture;
    CaptureScreen();
    return texture;
}

bool CD3DXInfo::CaptureScreen() {
    if (!prepared || !target) return false;
    // The first successful copy stands for the whole pass, so anything drawn after it is missing
    // from the target.
    if (screen_copied) return true;
    if (!CopySurface(nullptr, nullptr, target, nullptr, D3DTEXF_NONE)) return false;
    screen_copied = 1;
    return true;
}

void CD3DXInfo::ReleaseTarget(D3DTexture* texture) {
    if (!texture || texture != target) return;
    // Clearing the pointer with the last reference makes the next GetTarget create a new texture.
    if (target->Release() <= 0) target = nullptr;
}

// Also drops references that users still hold, so their pointers become invalid. Default-pool
// textures must be gone before a Direct3D 9 device can be reset.
void CD3DXInfo::ReleaseAllTarget() {
    while (target) {
        if (target->Release() <= 0) target = nullptr;
    }
}

bool CD3DXInfo::Project(const D3DXVECTOR3& point, EffectScreenPoint* out) const {
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &point, &view_projection);
    if (clip.z < 0 || clip.w == 0) return false;
    float rhw = 1.0f / clip.w;
    // Clip x and y run from -1 to 1 with y upwards, screen y runs downwards: with hh = 300 and oy
    // = 1, a y / w of 0.5 gives 150, above the middle.
    out->x = (clip.x * rhw + ox) * hw;
    out->y = (oy - clip.y * rhw) * hh;
    out->depth = clip.z * rhw;
    out->rhw = rhw;
    // Size shrinks with depth: a scale of 800 at w = 4 is 200 pixels per unit.
    out->pixels_per_unit = screen_scale * rhw;
    return true;
}

DWORD CD3DXInfo::ApplyFogAlpha(DWORD argb, float w) const {
    // Both tests are needed, since CaptureFog sets fog_on even when the mode read is NONE.
    if (!fog_on || fog_mode == D3DFOG_NONE) return argb;
    float f;
    switch (fog_mode) {
        case D3DFOG_EXP: f = float(1.0 / std::exp(double(fog_density_or_start * w))); break;
        case D3DFOG_EXP2: {
            double dw = double(fog_density_or_start * w);
            f = float(1.0 / std::exp(dw * dw));
            break;
        }
        case D3DFOG_LINEAR:
            // A range that ends at or before its start is a step at the end:
            // clear in front of it, fully fogged from it on.
            if (fog_end <= fog_density_or_start) f = w < fog_end ? 1.0f : 0.0f;
            else f = (fog_end - w) / (fog_end - fog_density_or_start);
            break;
        default: return argb;
    }
    if (!(f > 0.0f)) f = 0.0f;  // NaN counts as fully fogged
    if (f > 1.0f) f = 1.0f;
    // Replaces the alpha and keeps the colour. 255 is clear and 0 fully fogged; the product is
    // truncated, so 0.25 gives 63.
    return (argb & 0x00FFFFFFu) | (DWORD(f * 255.0f) << 24);
}

DWORD ApplyFogAlpha(DWORD argb, float w) { return g_view.ApplyFogAlpha(argb, w); }

float ProjectedUnitSize(const D3DMATRIX* projection, const D3DVIEWPORT9* viewport) {
    D3DApplication* app = D3DApplication::Get();
    if (!projection || !viewport) {
        // One null argument is enough to need the application, even if the other was given.
        if (!app) return 0;
        if (!projection) projection = &app->projection;
        if (!viewport) viewport = &app->viewport;
    }
    const auto& m = projection->m;
    if (m[2][3] == 0) return 0;
    // With this z, a usual perspective matrix gives w = 1 and X = M11, so width 800 and M11 = 1.5
    // yield 600.
    float x = 1.0f / m[2][3];
    float big_x = m[0][0] + m[1][0] + x * m[2][0] + m[3][0];
    float big_w = m[0][3] + m[1][3] + x * m[2][3] + m[3][3];
    if (big_w == 0) return 0;
    return float(viewport->Width) / 2.0f * big_x / big_w;
}

bool CopySurface(D3DTexture* source, const RECT* source_rect, D3DTexture* dest, const RECT* dest_rect,
                 D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return false;
    Held<IDirect3DSurface9> src, dst, old_target;
    // Must come before the switch below, so that a null texture means the target bound on entry.
    if (!SurfaceOf(source, device, &src.p) || !SurfaceOf(dest, device, &dst.p)) return false;
    // Making the destination render target 0 resets the viewport: keep both.
    D3DVIEWPORT9 viewport{};
    bool have_viewport = SUCCEEDED(device->GetViewport(&viewport));
    bool switched = SUCCEEDED(device->GetRenderTarget(0, &old_target.p)) &&
                    SUCCEEDED(device->SetRenderTarget(0, dst.p));
    bool copied = SUCCEEDED(device->StretchRect(src.p, source_rect, dst.p, dest_rect, filter));
    if (!copied) {
        // The fallback cannot scale: it takes only the corner of dest_rect, so a 100 x 100 source
        // covers 100 x 100 pixels of a larger rectangle.
        POINT at{dest_rect ? dest_rect->left : 0, dest_rect ? dest_rect->top : 0};
        copied = DXBitBlt(dst.p, &at, src.p, source_rect);
    }
    // The target goes back first, because setting it resets the viewport again.
    if (switched) device->SetRenderTarget(0, old_target.p);
    if (have_viewport) device->SetViewport(&viewport);
    return copied;
}

bool DXBitBlt(IDirect3DSurface9* dest, const POINT* dest_point, IDirect3DSurface9* source,
              const RECT* source_rect) {
    D3DSURFACE_DESC sd{}, dd{};
    if (!dest || !source || FAILED(source->GetDesc(&sd)) || FAILED(dest->GetDesc(&dd))) return false;
    // Source rectangle within the source surface.
    LONG left = 0, top = 0, right = LONG(sd.Width), bottom = LONG(sd.Height);
    if (source_rect) {
        left = std::max(left, source_rect->left);
        top = std::max(top, source_rect->top);
        right = std::min(right, source_rect->right);
        bottom = std::min(bottom, source_rect->bottom);
    }
    LONG x = dest_point ? dest_point->x : 0, y = dest_point ? dest_point->y : 0;
    // A start left of the destination skips the source pixels that would fall outside: x = -10
    // moves left by 10.
    if (x < 0) { left -= x; x = 0; }
    if (y < 0) { top -= y; y = 0; }
    // Uses the shifted left and x, so it follows the step above. Width 640 and x = 600 leave at
    // most 40 columns.
    right = std::min(right, left + (LONG(dd.Width) - x));
    bottom = std::min(bottom, top + (LONG(dd.Height) - y));
    if (right <= left || bottom <= top) return true;

    HDC dc_dest = nullptr, dc_source = nullptr;
    if (FAILED(dest->GetDC(&dc_dest))) {
        log_printf("DXBitBlt: error 1");
        return false;
    }
    bool ok = false;
    if (FAILED(source->GetDC(&dc_source))) {
        log_printf("DXBitBlt: error 2");
    } else {
        ok = BitBlt(dc_dest, x, y, right - left, bottom - top, dc_source, left, top, SRCCOPY) != FALSE;
        if (!ok) log_printf("DXBitBlt: error 3");
        source->ReleaseDC(dc_source);
    }
    // Taken first, so it is released on the source's failure path too; the surface stays locked
    // until then.
    dest->ReleaseDC(dc_dest);
    return ok;
}

int GetVirtualScreenWidth() { return kVirtualWidth; }
